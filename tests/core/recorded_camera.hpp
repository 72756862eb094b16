// Camera and wheel routines that record their calls instead of driving a port: a frame read
// writes 4242 into the buffer's first pixel. Tests of the core's exposures and runs use them.
#pragma once

#include "app/core/camera/CameraNames.hpp"
#include "app/core/capture/CameraThread.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrel::core::test {

// Every routine the recorder hands out writes its name and arguments here.
struct Call {
    std::string name;
    std::vector<int> args; // after the port; buffer left out
    friend bool operator==(const Call&, const Call&) = default;
};
inline std::vector<Call>* g_calls = nullptr;

template <size_t I> struct Recorded;

inline constexpr const char* kRoutines[] = {"Wiper",           "fastWiper",     "Clearvert",
                                            "fastClearvert",   "Integrater",    "Endintegrate",
                                            "Reader",          "fastReader",    "Frameread",
                                            "Frameread2b2",    "FastFrameread", "FastFrameread2b2",
                                            "Lineread",        "Lineread2b2",   "FastLineread",
                                            "FastLineread2b2", "Rotor"};

// The wheel: (lpt, com, unit, position, wheel type).
inline void rotor(int32_t lpt, int32_t com, int32_t unit, int32_t position, int32_t type) {
    g_calls->push_back({"Rotor", {lpt, com, unit, position, type}});
}

template <size_t I> void port(int32_t) {
    g_calls->push_back({kRoutines[I], {}});
}
template <size_t I> void portShort(int32_t, int32_t a) {
    g_calls->push_back({kRoutines[I], {a}});
}
template <size_t I> void portShortLong(int32_t, int32_t a, int32_t b) {
    g_calls->push_back({kRoutines[I], {a, b}});
}
template <size_t I> void frame(int32_t, int32_t, int32_t, uint16_t* buffer, int32_t ints) {
    buffer[0] = 4242;
    g_calls->push_back({kRoutines[I], {ints}});
}
template <size_t I>
void window(int32_t, int32_t, int32_t, uint16_t* buffer, int32_t x, int32_t y, int32_t h, int32_t w,
            int32_t ints) {
    buffer[0] = 4242;
    g_calls->push_back({kRoutines[I], {x, y, h, w, ints}});
}

class Recorder : public RoutineSource {
  public:
    void* routine(std::string_view file, std::string_view name) override {
        files.emplace_back(file);
        static void* const table[] = {reinterpret_cast<void*>(&portShort<0>),
                                      reinterpret_cast<void*>(&portShort<1>),
                                      reinterpret_cast<void*>(&portShortLong<2>),
                                      reinterpret_cast<void*>(&portShortLong<3>),
                                      reinterpret_cast<void*>(&port<4>),
                                      reinterpret_cast<void*>(&port<5>),
                                      reinterpret_cast<void*>(&portShortLong<6>),
                                      reinterpret_cast<void*>(&portShortLong<7>),
                                      reinterpret_cast<void*>(&frame<8>),
                                      reinterpret_cast<void*>(&frame<9>),
                                      reinterpret_cast<void*>(&frame<10>),
                                      reinterpret_cast<void*>(&frame<11>),
                                      reinterpret_cast<void*>(&window<12>),
                                      reinterpret_cast<void*>(&window<13>),
                                      reinterpret_cast<void*>(&window<14>),
                                      reinterpret_cast<void*>(&window<15>),
                                      reinterpret_cast<void*>(&rotor)};
        for (size_t i = 0; i < std::size(kRoutines); ++i)
            if (name == kRoutines[i]) return table[i];
        return nullptr;
    }
    std::vector<std::string> files;
};

// Runs the call, and while it runs lets the test act as the clock does.
class Runner : public CameraRunner {
  public:
    void run(const CameraCall& call) override {
        call();
        if (duringCall) duringCall();
    }
    std::function<void()> duringCall;
};

} // namespace ombrel::core::test

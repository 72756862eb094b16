/*
 * Turns a camera setup into calls that can be run later. Each public method picks routine names
 * for the model and interface, fetches their addresses from the routine source, and returns a
 * closure holding copies of the port and delays. Later changes to the setup therefore don't reach
 * a call already made. An empty result means a missing routine or an unfit buffer, and must be
 * tested for, since invoking an empty std::function throws. The closures keep bare function and
 * pixel pointers, so library and buffer must outlive them.
 */
#include "camera/camera_driver.hpp"

#include "portio/portio.hpp"

#include <vector>

namespace ombrel::camera {

namespace {

using PortFn = void (*)(int32_t);
using PortShortFn = void (*)(int32_t, int32_t);
using PortShortLongFn = void (*)(int32_t, int32_t, int32_t);
using FrameFn = void (*)(int32_t, int32_t, int32_t, uint16_t*, int32_t);
using WindowFn = void (*)(int32_t, int32_t, int32_t, uint16_t*, int32_t, int32_t, int32_t,
                          int32_t, int32_t);

// How many arguments after the port a routine of the exposure steps takes.
int delaysTaken(std::string_view name) {
    if (name == "Integrater" || name == "Endintegrate") return 0;
    if (name == "Wiper" || name == "fastWiper") return 1;
    return 2; // Clearvert, Reader and their fast forms
}

} // namespace

// The cast checks nothing: Fn must match the routine's real parameters. A null address stays null
// for the caller to test.
template <typename Fn> Fn CameraDriver::bind(const CameraSetup& setup, std::string_view name) {
    return reinterpret_cast<Fn>(source_->routine(libraryFile(setup.model), name));
}

// Binds every routine before any runs, so one missing name gives an empty call, not a half-made
// sequence. An HX516 start on the normal interface becomes Wiper(port, short), then
// Clearvert(port, short, long).
CameraCall CameraDriver::steps(const CameraSetup& setup, const RoutineSteps& routines) {
    std::vector<CameraCall> calls;
    const int32_t port = setup.port, shortDelay = setup.shortDelay, longDelay = setup.longDelay;
    for (std::string_view name : routines.routines()) {
        switch (delaysTaken(name)) {
        case 0: {
            auto fn = bind<PortFn>(setup, name);
            if (fn == nullptr) return {};
            calls.emplace_back([fn, port] { fn(port); });
            break;
        }
        case 1: {
            auto fn = bind<PortShortFn>(setup, name);
            if (fn == nullptr) return {};
            calls.emplace_back([fn, port, shortDelay] { fn(port, shortDelay); });
            break;
        }
        default: {
            auto fn = bind<PortShortLongFn>(setup, name);
            if (fn == nullptr) return {};
            calls.emplace_back(
                [fn, port, shortDelay, longDelay] { fn(port, shortDelay, longDelay); });
            break;
        }
        }
    }
    return [calls = std::move(calls)] {
        for (const CameraCall& call : calls)
            call();
    };
}

CameraCall CameraDriver::startExposure(const CameraSetup& setup) {
    return steps(setup, startRoutines(setup.model, setup.interface()));
}

CameraCall CameraDriver::endExposure(const CameraSetup& setup) {
    return steps(setup, endRoutines(setup.model, setup.interface()));
}

CameraCall CameraDriver::readFull(const CameraSetup& setup, std::span<uint16_t> buffer) {
    const FrameSize frame = setup.frame();
    // Counted in pixels, not bytes: an unbinned HX516 frame needs 660 x 500 = 330,000 elements.
    if (buffer.size() < static_cast<size_t>(frame.columns) * static_cast<size_t>(frame.rows))
        return {};
    auto fn = bind<FrameFn>(setup, fullReadRoutine(setup.model, setup.interface(), setup.binned));
    if (fn == nullptr) return {};
    const int32_t port = setup.port, shortDelay = setup.shortDelay, longDelay = setup.longDelay;
    const int32_t ints = setup.interruptsOff ? 1 : 0;
    uint16_t* pixels = buffer.data();
    return [=] { fn(port, shortDelay, longDelay, pixels, ints); };
}

CameraCall CameraDriver::readFocus(const CameraSetup& setup, std::span<uint16_t> buffer,
                                   FocusWindow shown) {
    // Signs are tested first, because a negative side cast to size_t would become a huge number.
    if (shown.width <= 0 || shown.height <= 0 ||
        buffer.size() < static_cast<size_t>(shown.width) * static_cast<size_t>(shown.height))
        return {};
    const CameraInterface iface = setup.interface();
    auto fn = bind<WindowFn>(setup, focusReadRoutine(setup.model, iface, setup.binned));
    if (fn == nullptr) return {};
    // Fast machines outrun the fast interface between two focus frames.
    const uint64_t pause = setup.focusDelay && iface == CameraInterface::Fast
                               ? static_cast<uint64_t>(setup.delayUnit) * 1000000u
                               : 0;
    // Only x and y move, so the size checked above still holds: on an unbinned SXL8, (100, 50)
    // becomes (102, 40).
    const FocusWindow w = focusReadWindow(setup.model, iface, setup.binned, shown);
    const int32_t port = setup.port, shortDelay = setup.shortDelay, longDelay = setup.longDelay;
    const int32_t ints = setup.interruptsOff ? 1 : 0;
    uint16_t* pixels = buffer.data();
    return [=] {
        // A million microseconds' worth of iterations, about one second: a delayUnit of 500 gives
        // 500,000,000.
        if (pause > 0) portio::busyWait(pause);
        // Height goes before width; both are int32_t, so the compiler would not notice a swap.
        fn(port, shortDelay, longDelay, pixels, w.x, w.y, w.height, w.width, ints);
    };
}

} // namespace ombrel::camera

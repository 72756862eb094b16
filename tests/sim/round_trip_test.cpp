// The simulated cameras driven by the real camera libraries: every full-frame and focus readout
// of every model and interface must deliver the simulator's own samples at the sensor positions
// its traffic reaches, and a focus window must match the crop of a full frame of the same scene.
#include "portio/portio.hpp"
#include "sim/simulator.hpp"
#include "tools/camera_library.hpp"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace ombrel {
namespace {

using portio::SimulatedCamera;
using testing::CameraLibrary;

constexpr int32_t kBase = 0x278;
constexpr uint16_t kGuard = 0xa5a5;
constexpr int kGuardLength = 64;

struct Camera {
    const char* name;
    const char* library;
    const char* simulated; // OMBREL_SIM_CAMERA
    bool fast;
    int width, height;    // stored full frame
    int firstStoredClock; // column clock of stored column 0
};

void PrintTo(const Camera& camera, std::ostream* out) {
    *out << camera.name;
}

std::string caseName(const ::testing::TestParamInfo<Camera>& info) {
    return info.param.name;
}

const Camera kCameras[] = {
    {"SXL8", "libcamlib1.so", "sxl8@278", false, 512, 512, 16},
    {"HX516", "libcamlib2.so", "hx516@278", false, 660, 500, 19},
    {"HX516fast", "libcamlib2.so", "hx516@278", true, 660, 500, 19},
    {"MX516", "libcamlib3.so", "mx516@278", false, 510, 290, 18},
    {"MX516fast", "libcamlib3.so", "mx516@278", true, 510, 290, 18},
};

bool isSxl8(const Camera& c) {
    return std::string(c.simulated).rfind("sxl8", 0) == 0;
}
bool isHx516(const Camera& c) {
    return std::string(c.simulated).rfind("hx516", 0) == 0;
}

// What the routines keep of a sample: 12 bits on the SXL8, 15 on the serial interface.
uint16_t keptBits(const Camera& c) {
    return isSxl8(c) ? 0xfff0 : c.fast ? 0xffff : 0xfffe;
}

// The physical row in the horizontal register during row R of a full-frame read, -1 when the
// register was emptied: the SXL8 shifts 15 rows before its first, the HX516 flushes after its
// ten, the MX516 shifts ten (nine on the fast interface) and does not flush.
int fullFrameRow(const Camera& c, int row) {
    if (isSxl8(c)) return 14 + row;
    if (isHx516(c)) return row == 0 ? -1 : 9 + row;
    return c.fast ? 8 + row : 9 + row;
}

// Window row i of a focus read at top y (already doubled when binned).
int windowRow(const Camera& c, int y, int i) {
    if (isSxl8(c)) return fullFrameRow(c, y + i);
    if (!c.fast) return fullFrameRow(c, y - 9 + i);
    // The fast reads skip y rows, then (HX516) flush, then read.
    if (isHx516(c)) return i == 0 ? -1 : y + i - 1;
    return y + i - 1;
}

int windowClock(const Camera& c, int x, int j) {
    return c.firstStoredClock + x + j;
}

// Stores a stream of readings the way the readouts do: one behind on the fast interface,
// summed 2 × 2 (16-bit) when binned.
std::vector<uint16_t> stored(const std::vector<uint16_t>& readings, int width, int height,
                             bool fast, bool binned) {
    std::vector<uint16_t> values(readings.size());
    for (std::size_t k = 0; k < readings.size(); ++k) {
        values[k] = fast ? (k == 0 ? 0 : readings[k - 1]) : readings[k];
    }
    if (!binned) return values;
    std::vector<uint16_t> sums(static_cast<std::size_t>(width / 2) * (height / 2), 0);
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            uint16_t& sum = sums[static_cast<std::size_t>(i / 2) * (width / 2) + j / 2];
            sum = static_cast<uint16_t>(sum + values[static_cast<std::size_t>(i) * width + j]);
        }
    }
    return sums;
}

class SimulatedRoundTrip : public ::testing::TestWithParam<Camera> {
  protected:
    void SetUp() override {
        setenv("OMBREL_PORT", "simulator", 1);
        setenv("OMBREL_SIM_CAMERA", GetParam().simulated, 1);
        setenv("OMBREL_SIM_NOISE", "0", 1);
        setenv("OMBREL_SIM_EXPOSURE", "2", 1);
        portio::resetFromEnvironment();
        portio::setDelayRate(0);
        library = std::make_unique<CameraLibrary>(GetParam().library, GetParam().fast);
        ASSERT_TRUE(library->complete()) << GetParam().library;
        simulator = sim::activeSimulator();
        ASSERT_NE(simulator, nullptr);
        ASSERT_NE(simulator->camera(), nullptr);
    }
    void TearDown() override {
        library.reset();
        for (const char* name : {"OMBREL_SIM_CAMERA", "OMBREL_SIM_NOISE", "OMBREL_SIM_EXPOSURE"}) {
            unsetenv(name);
        }
        setenv("OMBREL_PORT", "none", 1);
        portio::resetFromEnvironment();
    }

    void expose() const { library->expose(kBase, isSxl8(GetParam())); }

    // What the camera presents at a physical position (an emptied register: the bias).
    uint16_t reading(int row, int clock) const {
        const uint16_t sample =
            row < 0 ? static_cast<uint16_t>(sim::kBias) : simulator->camera()->sampleAt(row, clock);
        return sample & keptBits(GetParam());
    }

    std::vector<uint16_t> fullFrameReadings() const {
        const Camera& c = GetParam();
        std::vector<uint16_t> readings;
        for (int r = 0; r < c.height; ++r) {
            for (int col = 0; col < c.width; ++col) {
                readings.push_back(reading(fullFrameRow(c, r), c.firstStoredClock + col));
            }
        }
        return readings;
    }

    // Reads into a buffer with a guard zone on both sides; checks the guards.
    std::vector<uint16_t> readGuarded(const std::function<void(uint16_t*)>& read, int count) {
        std::vector<uint16_t> buffer(static_cast<std::size_t>(count) + 2 * kGuardLength, kGuard);
        read(buffer.data() + kGuardLength);
        for (int g = 0; g < kGuardLength; ++g) {
            EXPECT_EQ(buffer[g], kGuard) << "written before the buffer";
            EXPECT_EQ(buffer[buffer.size() - 1 - g], kGuard) << "written past the buffer";
        }
        return {buffer.begin() + kGuardLength, buffer.end() - kGuardLength};
    }

    std::unique_ptr<CameraLibrary> library;
    sim::Simulator* simulator = nullptr;
};

TEST_P(SimulatedRoundTrip, FullFrameDeliversTheSimulatedSamples) {
    const Camera& c = GetParam();
    for (const bool binned : {false, true}) {
        expose();
        const int count = binned ? (c.width / 2) * (c.height / 2) : c.width * c.height;
        const std::vector<uint16_t> frame = readGuarded(
            [&](uint16_t* buffer) {
                (binned ? library->frameread2b2 : library->frameread)(kBase, 0, 0, buffer, 0);
            },
            count);
        const std::vector<uint16_t> expected =
            stored(fullFrameReadings(), c.width, c.height, c.fast, binned);
        ASSERT_EQ(frame.size(), expected.size());
        std::size_t mismatches = 0;
        std::size_t first = 0;
        for (std::size_t k = 0; k < frame.size(); ++k) {
            if (frame[k] != expected[k] && mismatches++ == 0) first = k;
        }
        EXPECT_EQ(mismatches, 0u) << (binned ? "binned" : "unbinned") << ", first at " << first
                                  << ": " << frame[first] << " != " << expected[first];
    }
}

TEST_P(SimulatedRoundTrip, TheExposureReachesTheSensor) {
    const Camera& c = GetParam();
    expose();
    std::vector<uint16_t> frame(static_cast<std::size_t>(c.width) * c.height);
    library->frameread(kBase, 0, 0, frame.data(), 0);
    // Stars and hot pixels: well above the sky of a two-second exposure.
    const double sky = sim::kBias + 2 * (sim::kSkyPerSecond + sim::kDarkPerSecond);
    std::size_t bright = 0;
    for (uint16_t v : frame)
        bright += v > sky + 2000 ? 1 : 0;
    EXPECT_GT(bright, 50u);
    EXPECT_NEAR(frame[frame.size() / 2 + c.width / 3], sky, 3000);
    EXPECT_DOUBLE_EQ(simulator->camera()->lastExposureSeconds(), 2.0);
}

struct Window {
    int x, y, ysize, xsize;
};

TEST_P(SimulatedRoundTrip, FocusWindowsDeliverTheSimulatedSamples) {
    const Camera& c = GetParam();
    const std::vector<Window> windows = {{100, 50, 20, 30}, {0, 12, 8, 10}, {7, 31, 13, 6}};
    for (const bool binned : {false, true}) {
        for (const Window& w : windows) {
            expose();
            const int factor = binned ? 2 : 1;
            const int x = w.x * factor, y = w.y * factor;
            const int width = w.xsize * factor, height = w.ysize * factor;
            std::vector<uint16_t> readings;
            for (int i = 0; i < height; ++i) {
                for (int j = 0; j < width; ++j) {
                    readings.push_back(reading(windowRow(c, y, i), windowClock(c, x, j)));
                }
            }
            const std::vector<uint16_t> window = readGuarded(
                [&](uint16_t* buffer) {
                    (binned ? library->lineread2b2 : library->lineread)(kBase, 0, 0, buffer, w.x,
                                                                        w.y, w.ysize, w.xsize, 1);
                },
                w.xsize * w.ysize);
            EXPECT_EQ(window, stored(readings, width, height, c.fast, binned))
                << (binned ? "binned" : "unbinned") << " window at " << w.x << "," << w.y;
        }
    }
}

// Windows that reach past the sensor's edges store only what the camera clocks out, packed;
// what they store is still the simulator's samples at those positions.
TEST_P(SimulatedRoundTrip, FocusWindowsAtTheEdgesStoreWhatIsClocked) {
    const Camera& c = GetParam();
    const bool sxl8 = isSxl8(c);
    const int rows = c.height;
    const int clocks = sxl8 ? 528 : isHx516(c) ? 708 : 554; // the last readable clock + 1
    const int firstClock = sxl8 ? 16 : 0;
    const std::vector<Window> windows = {
        {c.width - 2, 40, 6, 4},   // past the last stored column
        {c.width + 20, 60, 5, 40}, // in the overscan, past the last column clock
        {30, rows - 4, 10, 12},    // past the last row
        {30, 5, 8, 6},             // above the first row (normal interface)
        {30, sxl8 ? 0 : 9, 4, 5},  // the first row
        {0, 20, 3, 3},             // the first stored column
    };
    for (const Window& w : windows) {
        expose();
        std::vector<uint16_t> readings;
        for (int i = 0; i < w.ysize; ++i) {
            // Which row of the row loop window row i is, and whether the loop reaches it.
            const int loopRow = c.fast ? i : sxl8 ? w.y + i : w.y - 9 + i;
            const int lastLoopRow = c.fast ? rows - 1 - w.y : rows - 1;
            if (loopRow < 0 || loopRow > lastLoopRow) continue;
            for (int j = 0; j < w.xsize; ++j) {
                const int clock = windowClock(c, w.x, j);
                if (clock < firstClock || clock >= clocks) continue;
                readings.push_back(reading(windowRow(c, w.y, i), clock));
            }
        }
        std::vector<uint16_t> buffer(static_cast<std::size_t>(w.xsize) * w.ysize + kGuardLength,
                                     kGuard);
        library->lineread(kBase, 0, 0, buffer.data(), w.x, w.y, w.ysize, w.xsize, 0);
        const std::vector<uint16_t> expected =
            stored(readings, static_cast<int>(readings.size()), 1, c.fast, false);
        const std::vector<uint16_t> window(buffer.begin(),
                                           buffer.begin() + static_cast<long>(expected.size()));
        EXPECT_EQ(window, expected) << "window at " << w.x << "," << w.y;
        EXPECT_EQ(buffer[expected.size()], kGuard)
            << "window at " << w.x << "," << w.y << " stored more than it clocked";
    }
}

// On the normal interface a focus window is the matching crop of a full frame of the same
// scene (binned: the 2 × 2 sums over the doubled window of the unbinned frame).
// (The fast interface stores one pixel behind, so its windows are checked against the samples
// above.)
class NormalInterfaceCrop : public SimulatedRoundTrip {};

TEST_P(NormalInterfaceCrop, FocusWindowIsTheCropOfTheFullFrame) {
    const Camera& c = GetParam();
    expose();
    std::vector<uint16_t> frame(static_cast<std::size_t>(c.width) * c.height);
    library->frameread(kBase, 0, 0, frame.data(), 0);
    // Window rows start at frame row y on the SXL8 and at y - 9 on the others.
    const int rowOffset = isSxl8(c) ? 0 : -9;
    for (const bool binned : {false, true}) {
        const Window w{60, 40, 12, 16};
        expose();
        std::vector<uint16_t> window(static_cast<std::size_t>(w.xsize) * w.ysize);
        (binned ? library->lineread2b2 : library->lineread)(kBase, 0, 0, window.data(), w.x, w.y,
                                                            w.ysize, w.xsize, 0);
        const int factor = binned ? 2 : 1;
        std::vector<uint16_t> crop;
        for (int i = 0; i < w.ysize * factor; ++i) {
            for (int j = 0; j < w.xsize * factor; ++j) {
                const int row = w.y * factor + rowOffset + i;
                crop.push_back(frame[static_cast<std::size_t>(row) * c.width + w.x * factor + j]);
            }
        }
        EXPECT_EQ(window, stored(crop, w.xsize * factor, w.ysize * factor, false, binned))
            << (binned ? "binned" : "unbinned");
    }
}

INSTANTIATE_TEST_SUITE_P(Cameras, SimulatedRoundTrip, ::testing::ValuesIn(kCameras), caseName);
INSTANTIATE_TEST_SUITE_P(Cameras, NormalInterfaceCrop,
                         ::testing::Values(kCameras[0], kCameras[1], kCameras[3]), caseName);

} // namespace
} // namespace ombrel

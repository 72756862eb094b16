// A sub-frame read through the focus-window routines on the simulated cameras is the same area of
// a full frame of the same scene, pixel for pixel, around a star and at the frame's corners.
// Not yet so, and so not listed: the fast interface (its window's first value and its last rows
// at the bottom of the frame) and the binned HX516 and MX516 windows, whose 2 x 2 pairs are not
// the full frame's.
#include "indi/routine_library.hpp"
#include "indi/subframe.hpp"

#include "portio/portio.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace ombrel::indi {
namespace {

using camera::CameraModel;

struct Case {
    const char* name;
    CameraModel model;
    bool fast;
    bool binned;
};

// GoogleTest finds this by its name and prints the case name in failures instead of the raw bytes
// of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class SubFrame : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        setenv("OMBREL_PORT", "simulator", 1);
        // The full frame and each window come from separate exposures, so the scene has to repeat
        // exactly for a pixel by pixel comparison.
        setenv("OMBREL_SIM_NOISE", "0", 1);
        setenv("OMBREL_SIM_EXPOSURE", "2", 1);
        // Indexed by the number behind the model, so the names must stand in the order of
        // CameraModel's values.
        const char* cameras[] = {"", "sxl8", "hx516", "mx516"};
        setenv("OMBREL_SIM_CAMERA", cameras[static_cast<int>(GetParam().model)], 1);
        // Reads the variables set above, so it has to come after them.
        portio::resetFromEnvironment();
        portio::setDelayRate(0);
        setup.model = GetParam().model;
        setup.port = 0x378;
        setup.fast = GetParam().fast;
        setup.binned = GetParam().binned;
    }
    // The variables outlive the test within the process. They are cleared first and the backend
    // chosen again last, so that the next test does not inherit the simulator.
    void TearDown() override {
        unsetenv("OMBREL_SIM_NOISE");
        unsetenv("OMBREL_SIM_EXPOSURE");
        unsetenv("OMBREL_SIM_CAMERA");
        setenv("OMBREL_PORT", "none", 1);
        portio::resetFromEnvironment();
    }

    // Both calls are fetched before the first one runs, so a missing end routine cannot leave an
    // exposure started. A failed assertion leaves only this method; its caller carries on.
    void expose() {
        const camera::CameraCall start = driver.startExposure(setup);
        const camera::CameraCall end = driver.endExposure(setup);
        ASSERT_TRUE(start && end) << problems;
        start();
        end();
    }

    std::vector<uint16_t> fullFrame() {
        const camera::FrameSize frame = setup.frame();
        std::vector<uint16_t> pixels(static_cast<size_t>(frame.columns * frame.rows));
        expose();
        const camera::CameraCall read = driver.readFull(setup, pixels);
        EXPECT_TRUE(read) << problems;
        if (read) read();
        return pixels;
    }

    // Takes a new exposure and returns the area row by row, starting at its first row. The window
    // actually read may begin with extra rows, which are cut off before returning.
    std::vector<uint16_t> window(Area area) {
        const camera::FocusWindow shown =
            shownWindow(setup.model, setup.interface(), setup.binned, area);
        std::vector<uint16_t> pixels(static_cast<size_t>(shown.width * shown.height));
        expose();
        const camera::CameraCall read = driver.readFocus(setup, pixels, shown);
        EXPECT_TRUE(read) << problems;
        if (read) read();
        // Rows are counted in units of area.width, so the window must be as wide as the area: 2
        // dropped rows of 24 columns remove 48 values.
        pixels.erase(pixels.begin(),
                     pixels.begin() + droppedRows(setup.interface(), area) * area.width);
        return pixels;
    }

    // The order of these members matters: the library's callback appends to problems, and the
    // driver is built on the library. Destruction runs the other way round.
    std::string problems;
    RoutineLibrary library{[this](const std::string& text) { problems += text + "\n"; },
                           OMBREL_BIN_DIR};
    camera::CameraDriver driver{library};
    camera::CameraSetup setup;
};

TEST_P(SubFrame, IsTheSameAreaOfTheFullFrame) {
    const std::vector<uint16_t> full = fullFrame();
    const camera::FrameSize frame = setup.frame();
    const int w = 24, h = 16;
    size_t brightest = 0;
    // The margin of one area size on each side keeps the star's area inside the frame: a star at
    // column 24 gives an area from column 15, one at columns - 25 an area ending 10 columns before
    // the edge.
    for (int r = h; r < frame.rows - h; ++r)
        for (int c = w; c < frame.columns - w; ++c) {
            const size_t at = static_cast<size_t>(r * frame.columns + c);
            if (full[at] > full[brightest]) brightest = at;
        }
    // Undoes at = r * columns + c: the quotient is the row, the remainder the column.
    const int starRow = static_cast<int>(brightest) / frame.columns;
    const int starColumn = static_cast<int>(brightest) % frame.columns;
    // The first area has the star at its column 9 and row 7; the others touch the four corners of
    // the frame.
    const Area areas[] = {{starColumn - 9, starRow - 7, w, h},
                          {0, 0, w, h},
                          {frame.columns - w, frame.rows - h, w, h},
                          {0, frame.rows - h, w, h},
                          {frame.columns - w, 0, w, h}};
    for (const Area& area : areas) {
        const std::vector<uint16_t> sub = window(area);
        // Differences are counted, so a bad area gives one message instead of up to 24 x 16 = 384.
        int differing = 0;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                const uint16_t want =
                    full[static_cast<size_t>((area.y + r) * frame.columns + area.x + c)];
                if (sub[static_cast<size_t>(r * w + c)] != want) ++differing;
            }
        EXPECT_EQ(differing, 0) << "area at column " << area.x << ", row " << area.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, SubFrame,
    ::testing::Values(Case{"SXL8", CameraModel::Sxl8, false, false},
                      Case{"SXL8binned", CameraModel::Sxl8, false, true},
                      Case{"HX516", CameraModel::Hx516, false, false},
                      Case{"MX516", CameraModel::Mx516, false, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ombrel::indi

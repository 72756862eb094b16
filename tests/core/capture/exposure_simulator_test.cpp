// Exposures from the core through the real camera libraries on the simulated cameras: a full
// frame of each model and interface, binned or not, holds the simulated sky, and a focus frame
// drawn over a star of that full frame holds the star where the readout's window puts it.
#include "app/core/Core.hpp"
#include "tests/support/arrange_state.hpp"

#include "portio/portio.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace ombrel::core {
namespace {

struct Camera {
    const char* name;
    CameraModel model;
    bool fast;
    bool binned;
    // Where a star of the full frame lands in a focus frame, relative to where the frame is
    // drawn over the full frame (rows down, columns right). The read window is not the drawn
    // place: the SXL8's starts two rows higher and two columns further right, the normal
    // interface's one row higher, the fast interface's nine or ten rows higher (it skips rows
    // without the dummy rows a full frame passes). Binned windows are doubled on the sensor: the
    // MX516's starts three and a half binned rows lower, its odd start row pairing rows across
    // the full frame's pairs.
    double rowShift;
    double columnShift;
};

void PrintTo(const Camera& camera, std::ostream* out) {
    *out << camera.name;
}

class SimulatedExposure : public ::testing::TestWithParam<Camera> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setenv("OMBREL_PORT", "simulator", 1);
        setenv("OMBREL_SIM_NOISE", "0", 1);
        setenv("OMBREL_SIM_EXPOSURE", "2", 1);
        portio::resetFromEnvironment();
        portio::setDelayRate(0);
        CoreOptions options;
        options.settingsPath = dir.path() + "/Ombrel.ini";
        options.libraryFolder = OMBREL_BIN_DIR;
        options.programFolder = dir.path();
        core = std::make_unique<Core>(options);
        core->initialState();
        core->loadSettings();
        test::arrange(*core).camera.simulated = true;
        test::arrange(*core).stretch.applyStretch = false; // the frames as read
        test::arrange(*core).camera.fastInterface = GetParam().fast;
        core->camera.setBin2x2(GetParam().binned);
        core->camera.selectModel(GetParam().model);
        core->focusFrame.resizeBuffers();
    }
    void TearDown() override {
        core.reset();
        unsetenv("OMBREL_SIM_NOISE");
        unsetenv("OMBREL_SIM_EXPOSURE");
        setenv("OMBREL_PORT", "none", 1);
        portio::resetFromEnvironment();
    }

    void takeFullFrame() {
        Capture& a = core->capture;
        if (test::arrange(*core).run.focusDisplay) a.toggleFocusDisplay();
        a.toggleStartStop();
        a.tick(MainTimer::Wait); // no wait before taking
        a.tick(MainTimer::Exposure);
        ASSERT_NE(core->capture.mode(), CaptureMode::FullFrame);
    }

    void takeFocusFrame() {
        Capture& a = core->capture;
        if (!test::arrange(*core).run.focusDisplay) a.toggleFocusDisplay();
        a.toggleFocusMode();
        ASSERT_EQ(core->capture.mode(), CaptureMode::Focusing);
        const FrameBuffer& focus = test::arrange(*core).frames.focusBuffer;
        const auto read = [&] {
            return std::any_of(focus.pixels.begin(), focus.pixels.end(),
                               [](uint16_t p) { return p != 0; });
        };
        for (int tick = 0; tick < 200 && !read(); ++tick)
            a.tick(a.timers().exposureTimer ? MainTimer::Exposure : MainTimer::FineExposure);
        a.toggleFocusMode();
        ASSERT_NE(core->capture.mode(), CaptureMode::Focusing);
        ASSERT_TRUE(read()) << "no focus frame was read";
    }

    QTemporaryDir dir;
    std::unique_ptr<Core> core;
};

struct Place {
    int row;
    int column;
};

struct Centre {
    double row;
    double column;
};

// The light-weighted centre of the star around `peak`, above the darkest pixel near it.
Centre centroid(const FrameBuffer& frame, Place peak) {
    const int radius = 3;
    const auto at = [&](int r, int c) {
        return static_cast<double>(frame.pixels[static_cast<size_t>(r) * frame.columns + c]);
    };
    double floor = at(peak.row, peak.column);
    for (int r = peak.row - radius; r <= peak.row + radius; ++r)
        for (int c = peak.column - radius; c <= peak.column + radius; ++c)
            floor = std::min(floor, at(r, c));
    double weight = 0, row = 0, column = 0;
    for (int r = peak.row - radius; r <= peak.row + radius; ++r)
        for (int c = peak.column - radius; c <= peak.column + radius; ++c) {
            const double light = at(r, c) - floor;
            weight += light;
            row += light * r;
            column += light * c;
        }
    return {row / weight, column / weight};
}

// The brightest pixel of the buffer at least `margin` pixels inside its edges.
Place brightest(const FrameBuffer& frame, int margin) {
    Place best{-1, -1};
    uint16_t value = 0;
    for (int r = margin; r < frame.rows - margin; ++r)
        for (int c = margin; c < frame.columns - margin; ++c) {
            const uint16_t p = frame.pixels[static_cast<size_t>(r) * frame.columns + c];
            if (p > value) {
                value = p;
                best = {r, c};
            }
        }
    return best;
}

// The brightest star of the full frame that an operator would focus on: `margin` pixels inside
// the edges, no other star within `clear` pixels brighter than a fiftieth of it, and none half
// as bright within `reach` rows and columns, where a focus frame around it may reach (the local
// maxima of a frame without noise are the stars and the hot pixels).
Place isolatedStar(const FrameBuffer& frame, int margin, double clear, int reach) {
    std::vector<uint16_t> sorted = frame.pixels;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2),
                     sorted.end());
    const double sky = sorted[sorted.size() / 2];
    const auto at = [&](int r, int c) {
        return static_cast<double>(frame.pixels[static_cast<size_t>(r) * frame.columns + c]);
    };
    struct Peak {
        Place place;
        double height;
    };
    std::vector<Peak> peaks;
    for (int r = 1; r < frame.rows - 1; ++r)
        for (int c = 1; c < frame.columns - 1; ++c) {
            const double v = at(r, c);
            bool top = v > sky + 20;
            for (int dr = -1; dr <= 1 && top; ++dr)
                for (int dc = -1; dc <= 1 && top; ++dc)
                    if ((dr || dc) && at(r + dr, c + dc) >= v) top = false;
            if (top) peaks.push_back({{r, c}, v - sky});
        }
    std::sort(peaks.begin(), peaks.end(),
              [](const Peak& a, const Peak& b) { return a.height > b.height; });
    for (const Peak& p : peaks) {
        if (p.place.row < margin || p.place.column < margin || p.place.row >= frame.rows - margin ||
            p.place.column >= frame.columns - margin)
            continue;
        const bool alone = std::none_of(peaks.begin(), peaks.end(), [&](const Peak& q) {
            const double dr = q.place.row - p.place.row, dc = q.place.column - p.place.column;
            if (&q == &p) return false;
            if (q.height > p.height / 50 && dr * dr + dc * dc < clear * clear) return true;
            return q.height > p.height / 2 && std::abs(dr) < reach && std::abs(dc) < reach;
        });
        if (alone) return p.place;
    }
    return {-1, -1};
}

TEST_P(SimulatedExposure, AFullFrameHoldsTheSky) {
    takeFullFrame();
    const ProgramState& s = test::arrange(*core);
    const FrameSize frame = frameSize(GetParam().model, GetParam().binned);
    ASSERT_EQ(s.frames.fullBuffer.pixels.size(), static_cast<size_t>(frame.columns * frame.rows));
    std::vector<uint16_t> sorted = s.frames.fullBuffer.pixels;
    std::sort(sorted.begin(), sorted.end());
    const uint16_t median = sorted[sorted.size() / 2];
    const uint16_t brightest = sorted.back();
    // A sky background above nothing, and stars well above the sky.
    EXPECT_GT(median, 0);
    EXPECT_GT(brightest, median * 4) << "median " << median << ", brightest " << brightest;
    EXPECT_TRUE(QFile::exists(s.files.tempFolder + "S8buffer.bmp"));
}

TEST_P(SimulatedExposure, AFocusFrameDrawnOverAStarHoldsItWhereTheWindowIsRead) {
    takeFullFrame();
    const int size = 40;
    const int inside = 20; // where the star is drawn in the frame
    const Place star = brightest(test::arrange(*core).frames.fullBuffer, size);
    ASSERT_GE(star.row, 0);
    const Centre full = centroid(test::arrange(*core).frames.fullBuffer, star);

    // The frame's place is in main-window terms: the full frame's image starts 8 pixels down.
    FocusFrameValues& run = test::arrange(*core).focusFrame;
    run.focusWidth = size;
    run.focusHeight = size;
    const int left = star.column - inside;
    const int top = star.row + 8 - inside;
    run.focusX = left;
    run.focusY = top;
    core->focusFrame.resizeBuffers();
    takeFocusFrame();

    const Centre seen = centroid(test::arrange(*core).frames.focusBuffer,
                                 brightest(test::arrange(*core).frames.focusBuffer, 3));
    const Camera& camera = GetParam();
    EXPECT_NEAR(seen.row, full.row - (top - 8) + camera.rowShift, 0.25);
    EXPECT_NEAR(seen.column, full.column - left + camera.columnShift, 0.25);
}

// The focus aid through the camera: a focus frame drawn over a star, with the simulated seeing
// at 2, 3 and 5 pixels. The simulator draws its stars point-sampled at pixel centres, so an
// unbinned star shows the seeing itself; a binned pixel sums four such samples half a sensor
// pixel apart, which adds 1/16 of a binned pixel squared to the star's variance on each axis.
// Binned, a star must still be sampled by two binned pixels or more, as the measurement is made
// for: a seeing of 4 and 5 (a seeing of 2 is a binned star of 1.16 pixels, whose HFD reads about
// 25 % wide). The binned frames are small (the MX516's is 255 x 145): a 28-pixel focus frame.
TEST_P(SimulatedExposure, TheFocusAidFollowsTheSeeing) {
    const Camera& camera = GetParam();
    const std::vector<double> seeings =
        camera.binned ? std::vector<double>{4.0, 5.0} : std::vector<double>{2.0, 3.0, 5.0};
    for (const double seeing : seeings) {
        SCOPED_TRACE(seeing);
        core.reset();
        setenv("OMBREL_SIM_SEEING", std::to_string(seeing).c_str(), 1);
        SetUp();
        // Short enough that no star of this sky saturates, binned sums included.
        setenv("OMBREL_SIM_EXPOSURE", "0.1", 1);
        portio::resetFromEnvironment();
        unsetenv("OMBREL_SIM_SEEING");
        takeFullFrame();
        // The focus frame is drawn so that the star lands in its middle (the read window's
        // shift from the drawn place is the camera's own, above).
        const int size = camera.binned ? 28 : 48;
        const double starFwhm = camera.binned ? seeing / 2 : seeing;
        const Place star = isolatedStar(test::arrange(*core).frames.fullBuffer, size,
                                        4.0 * starFwhm + 6.0, size / 2 + 2);
        ASSERT_GE(star.row, 0);
        FocusFrameValues& run = test::arrange(*core).focusFrame;
        run.focusWidth = size;
        run.focusHeight = size;
        run.focusX = star.column + std::lround(camera.columnShift) - size / 2;
        run.focusY = star.row + 8 + std::lround(camera.rowShift) - size / 2;
        core->focusFrame.resizeBuffers();
        test::arrange(*core).star.reset();
        takeFocusFrame();

        const StarWatch& watch = test::arrange(*core).star;
        ASSERT_GE(watch.frames, 1);
        ASSERT_TRUE(watch.last.has_value()) << "no star in the focus frame";
        const double sigma = camera.binned ? seeing / 2.0 / 2.3548 : seeing / 2.3548;
        const double expected =
            2.3548 * std::sqrt(sigma * sigma + (camera.binned ? 1.0 / 16.0 : 0.0));
        EXPECT_NEAR(watch.last->fwhm / expected, 1.0, 0.1)
            << "FWHM " << watch.last->fwhm << " against " << expected;
        EXPECT_NEAR(watch.last->hfd / expected, 1.0, 0.1)
            << "HFD " << watch.last->hfd << " against " << expected;
        EXPECT_FALSE(watch.last->saturated);
        std::cout << camera.name << " seeing " << seeing << ": FWHM " << watch.last->fwhm
                  << ", HFD " << watch.last->hfd << ", expected " << expected << ", peak "
                  << watch.last->peak << '\n';
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, SimulatedExposure,
    ::testing::Values(Camera{"SXL8", CameraModel::Sxl8, false, false, 2, -2},
                      Camera{"SXL8binned", CameraModel::Sxl8, false, true, 2, 0},
                      Camera{"HX516", CameraModel::Hx516, false, false, 1, 0},
                      Camera{"HX516fast", CameraModel::Hx516, true, false, 10, 0},
                      Camera{"HX516fastBinned", CameraModel::Hx516, true, true, 5, 0},
                      Camera{"MX516", CameraModel::Mx516, false, false, 1, 0},
                      Camera{"MX516fast", CameraModel::Mx516, true, false, 9, 0},
                      Camera{"MX516binned", CameraModel::Mx516, false, true, -3.5, 0}),
    [](const ::testing::TestParamInfo<Camera>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ombrel::core

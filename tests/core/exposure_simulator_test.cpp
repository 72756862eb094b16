// Exposures from the core through the real camera libraries on the simulated cameras: a full
// frame of each model and interface, binned or not, holds the simulated sky.
#include "app/core/Core.hpp"

#include "portio/portio.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace ombrel::core {
namespace {

struct Camera {
    // Ends up as the suffix of the test's name, so it must be unique and hold only letters, digits
    // or underscores.
    const char* name;
    CameraModel model;
    bool fast;
    bool binned;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Camera's namespace;
// without it a failure would print the raw bytes.
void PrintTo(const Camera& camera, std::ostream* out) {
    *out << camera.name;
}

class SimulatedExposure : public ::testing::TestWithParam<Camera> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The last argument, 1, overwrites a value inherited from the shell. The variables must be
        // in place before resetFromEnvironment.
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
        // Set after initialState and loadSettings, so that neither can overwrite the values of the
        // case.
        core->state.camera.Simulator = true;
        core->state.camera.HXFast = GetParam().fast;
        core->setBin2x2(GetParam().binned);
        core->selectCamera(GetParam().model);
        core->redimFocusArrays();
    }
    void TearDown() override {
        // The core goes first, while the simulated port is still selected. If SetUp stopped early,
        // TearDown still runs and the pointer is null, which reset accepts.
        core.reset();
        unsetenv("OMBREL_SIM_NOISE");
        unsetenv("OMBREL_SIM_EXPOSURE");
        setenv("OMBREL_PORT", "none", 1);
        portio::resetFromEnvironment();
    }

    void takeFullFrame() {
        Acquisition& a = core->acquisition;
        if (core->state.run.focusDisplay) a.hideframe_Click();
        a.Command6_Click();
        a.tick(MainTimer::Timer1);
        ASSERT_EQ(core->state.fullIdle, 1);
    }

    // Declared before the core, so it is destroyed after it and the folder outlives its user.
    QTemporaryDir dir;
    std::unique_ptr<Core> core;
};

TEST_P(SimulatedExposure, AFullFrameHoldsTheSky) {
    takeFullFrame();
    const ProgramState& s = core->state;
    const FrameSize frame = frameSize(GetParam().model, GetParam().binned);
    // An assertion rather than an expectation: on an empty frame the indexing and back() below
    // would be undefined.
    ASSERT_EQ(s.imageArray.pixels.size(), static_cast<size_t>(frame.columns * frame.rows));
    std::vector<uint16_t> sorted = s.imageArray.pixels;
    std::sort(sorted.begin(), sorted.end());
    const uint16_t median = sorted[sorted.size() / 2];
    const uint16_t brightest = sorted.back();
    // A sky background above nothing, and stars well above the sky.
    EXPECT_GT(median, 0);
    // The product is an int, so it does not wrap at 16 bits. A median of 16383 gives 65532, which
    // a full-scale pixel still exceeds; from 16384 up no pixel could.
    EXPECT_GT(brightest, median * 4) << "median " << median << ", brightest " << brightest;
    EXPECT_TRUE(QFile::exists(s.TempFiles + "S8buffer.bmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Models, SimulatedExposure,
    ::testing::Values(Camera{"SXL8", CameraModel::Sxl8, false, false},
                      Camera{"SXL8binned", CameraModel::Sxl8, false, true},
                      Camera{"HX516", CameraModel::Hx516, false, false},
                      Camera{"HX516fast", CameraModel::Hx516, true, false},
                      Camera{"HX516fastBinned", CameraModel::Hx516, true, true},
                      Camera{"MX516", CameraModel::Mx516, false, false},
                      Camera{"MX516fast", CameraModel::Mx516, true, false},
                      Camera{"MX516binned", CameraModel::Mx516, false, true}),
    [](const ::testing::TestParamInfo<Camera>& info) { return std::string(info.param.name); });

} // namespace
} // namespace ombrel::core

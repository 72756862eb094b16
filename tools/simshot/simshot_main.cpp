// ombrel-simshot [folder]: one exposure of the simulated sky with each camera model, taken
// through the real camera libraries with the calibrated delays as the program takes it, saved as
// sim-<model>.fts (through SaveFits) and sim-<model>.png in the folder (default
// "simulated-frames").
#include "portio/portio.hpp"
#include "portio/simulator_setup.hpp"
#include "tools/camera_library.hpp"
#include "tools/simshot/png_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace ombrel;

using SaveFitsFn = void (*)(const char*, const uint16_t*, int32_t, int32_t, int32_t, const char*,
                            int32_t);
using TimetestFn = void (*)(int16_t*);

struct Model {
    const char* name;
    const char* library;
    portio::SimulatedCamera camera;
    int width, height;
};

// The display levels: the sky a little above black, the brighter stars white.
std::pair<uint16_t, uint16_t> displayLevels(std::vector<uint16_t> pixels) {
    // Sorts the by-value copy, so the caller's frame keeps its pixel order for the PNG.
    std::sort(pixels.begin(), pixels.end());
    // The frame must not be empty. For 262144 pixels, low is sorted index 26214 and high is index
    // 261619, which leaves 524 pixels after it.
    const uint16_t low = pixels[pixels.size() / 10];
    const uint16_t high = pixels[pixels.size() - pixels.size() / 500 - 1];
    // A span of at least 256 keeps the noise of a nearly flat sky from being stretched to full
    // contrast: low 1000 and high 1040 give 1000 and 1256.
    return {low, std::max<uint16_t>(high, static_cast<uint16_t>(low + 256))};
}

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const fs::path folder = argc > 1 ? argv[1] : "simulated-frames";
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "ombrel-simshot: cannot create %s: %s\n", folder.c_str(),
                     error.message().c_str());
        return 1;
    }
    // The final 0 keeps a value that is already in the environment.
    setenv("OMBREL_SIM_EXPOSURE", "2", 0); // two seconds of sky, without waiting for them

    // Stays loaded until main returns, because saveFits points into it and is called for each
    // model, whichever camera library that model uses.
    testing::SharedLibrary camlib1("libcamlib1.so");
    auto timetest = camlib1.bind<TimetestFn>("Timetest");
    auto saveFits = camlib1.bind<SaveFitsFn>("SaveFits");
    if (timetest == nullptr || saveFits == nullptr) {
        std::fprintf(stderr, "ombrel-simshot: libcamlib1.so or its routines are missing\n");
        return 1;
    }
    int16_t delayUnit = 0;
    timetest(&delayUnit);
    // The delays are loop counts: at 100 iterations per microsecond, the short one is 200 (2
    // microseconds) and the long one 1000 (10 microseconds).
    const int32_t shortDelay = 2 * delayUnit;
    const int32_t longDelay = 10 * delayUnit;
    std::printf("Timetest: %d iterations per microsecond\n", delayUnit);

    const Model models[] = {
        {"sxl8", "libcamlib1.so", portio::SimulatedCamera::Sxl8, 512, 512},
        {"hx516", "libcamlib2.so", portio::SimulatedCamera::Hx516, 660, 500},
        {"mx516", "libcamlib3.so", portio::SimulatedCamera::Mx516, 510, 290},
    };
    constexpr int32_t kPort = 0x378;
    int failures = 0;
    for (const Model& model : models) {
        portio::configureSimulator({model.camera, kPort, 0});
        portio::selectBackend("simulator");
        // Opened anew for each model and closed at the end of the pass. A model that cannot be
        // loaded counts as a failure, and the loop goes on with the next.
        testing::CameraLibrary camera(model.library, false);
        if (!camera.complete()) {
            std::fprintf(stderr, "ombrel-simshot: %s is missing routines\n", model.library);
            ++failures;
            continue;
        }
        camera.wiper(kPort, shortDelay);
        camera.clearvert(kPort, shortDelay, longDelay);
        // complete() does not cover the integration routines, hence the null test here; the other
        // two models go straight from the clear to the reader.
        if (camera.integrater != nullptr && model.camera == portio::SimulatedCamera::Sxl8) {
            camera.integrater(kPort);
            camera.endintegrate(kPort);
        }
        camera.reader(kPort, shortDelay, longDelay);
        // Frameread gets a bare pointer, so the model's width and height have to cover all that it
        // writes.
        std::vector<uint16_t> frame(static_cast<std::size_t>(model.width) * model.height);
        camera.frameread(kPort, shortDelay, longDelay, frame.data(), 0);

        const std::string base = (folder / ("sim-" + std::string(model.name))).string();
        // SaveFits takes the height before the width, the reverse of writeStretchedPng. It returns
        // nothing, so the result is judged below by whether the file exists.
        saveFits((base + ".fts").c_str(), frame.data(), model.height, model.width, 16, "", 0);
        const auto [low, high] = displayLevels(frame);
        const bool png =
            tools::writeStretchedPng(base + ".png", frame, model.width, model.height, low, high);
        const bool fits = fs::exists(base + ".fts");
        std::printf("%-6s %d x %d: %s.fts%s, %s.png%s\n", model.name, model.width, model.height,
                    base.c_str(), fits ? "" : " (not written)", base.c_str(),
                    png ? "" : " (not written)");
        // A model counts once, even when both its files are missing; any failure makes the exit
        // status 1.
        failures += (png && fits) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

// The dark library: which master serves a frame, masters written and found again, files in the
// folder that are no master left alone, and a master used for a frame without a kept dark.
#include "app/core/Core.hpp"
#include "app/core/darklibrary/DarkLibrary.hpp"
#include "tests/support/arrange_state.hpp"

#include "portio/portio.hpp"
#include "sim/simulator.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numeric>
#include <string>

namespace ombrel::core {
namespace {

// Checks how a master dark is chosen, made, stored and used. The table at the top hands keys and
// entries made by hand to chooseMaster(), with no camera or files. The fixture's tests run a Core
// on a simulated camera and filter wheel: takeDarks() starts a series, tickDarks() plays the
// timers until it ends, and the tests then look at the folder, the messages and what darkFor()
// returns. The simulated exposure and the program's own are set apart and have to agree. Steps
// that turn the wheel run inside turningTheWheel(), because delays are otherwise switched off.
MasterKey fullKey(CameraModel model = CameraModel::Hx516, int binning = 1) {
    // The size comes from the camera code itself, so the key equals the one that a series taken
    // through the core writes; the restart test compares the two.
    const camera::FrameSize size = camera::frameSize(model, binning == 2);
    MasterKey key;
    key.model = model;
    key.binning = binning;
    key.width = size.columns;
    key.height = size.rows;
    return key;
}

// The place is a parameter because it is part of the match: a focus master at (0, 0) does not
// serve a frame at (214, 150), though both are 100 × 80.
MasterKey focusKey(int x = 214, int y = 150) {
    MasterKey key;
    key.model = CameraModel::Hx516;
    key.kind = FrameKind::Focus;
    key.width = 100;
    key.height = 80;
    key.focusX = x;
    key.focusY = y;
    return key;
}

MasterEntry entry(const MasterKey& key, double exposure) {
    MasterEntry e;
    e.key = key;
    e.exposureSeconds = exposure;
    e.combined = 9;
    return e;
}

struct ChoiceCase {
    const char* name;
    std::vector<MasterEntry> library;
    MasterKey frame;
    double exposure;
    // The kind of choice and up to two positions in `library`; -1 stands for no second master and
    // {} for no choice.
    MasterChoice expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChoiceCase; without it a failing case is printed as raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out) {
    *out << c.name;
}

class ChooseMaster : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseMaster, PicksTheExactOrTheTwoNearestOfTheSameFrameOnly) {
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(chooseMaster(c.library, c.frame, c.exposure), c.expected);
}

MasterKey with(MasterKey key, void (*change)(MasterKey&)) {
    change(key);
    return key;
}

using How = MasterChoice::How;

// Numbers in the expected choices are positions in the case's own list, not exposures. For a 4 s
// frame and masters of 30, 10, 2 and 1 s the distances are 26, 6, 2 and 3, so 2 s and 1 s win;
// given shorter first, that is {3, 2}. A list with 30, 8 and 2 s gives 2 s and 8 s, or {2, 1}. Two
// equal exposures give no slope to scale by, and an exposure of -1 means unknown.
INSTANTIATE_TEST_SUITE_P(
    Library, ChooseMaster,
    ::testing::Values(
        ChoiceCase{"empty", {}, fullKey(), 2, {}},
        ChoiceCase{"exact among others",
                   {entry(fullKey(), 1), entry(fullKey(), 2), entry(fullKey(), 10)},
                   fullKey(),
                   2,
                   {How::Exact, 1, -1}},
        ChoiceCase{"exact within a millisecond",
                   {entry(fullKey(), 2.0004)},
                   fullKey(),
                   2,
                   {How::Exact, 0, -1}},
        ChoiceCase{"the newest (first) of two of the exposure",
                   {entry(fullKey(), 4), entry(fullKey(), 4)},
                   fullKey(),
                   4,
                   {How::Exact, 0, -1}},
        ChoiceCase{
            "scaled from the two nearest, shorter first",
            {entry(fullKey(), 30), entry(fullKey(), 10), entry(fullKey(), 2), entry(fullKey(), 1)},
            fullKey(),
            4,
            {How::Scaled, 3, 2}},
        ChoiceCase{"scaled between the two nearest",
                   {entry(fullKey(), 30), entry(fullKey(), 8), entry(fullKey(), 2)},
                   fullKey(),
                   4,
                   {How::Scaled, 2, 1}},
        ChoiceCase{"scaled beyond both",
                   {entry(fullKey(), 1), entry(fullKey(), 2)},
                   fullKey(),
                   8,
                   {How::Scaled, 0, 1}},
        ChoiceCase{"two of one exposure cannot be scaled",
                   {entry(fullKey(), 1), entry(fullKey(), 1)},
                   fullKey(),
                   8,
                   {}},
        ChoiceCase{"one master of another exposure is not enough",
                   {entry(fullKey(), 1)},
                   fullKey(),
                   2,
                   {}},
        ChoiceCase{"another camera never",
                   {entry(fullKey(CameraModel::Sxl8), 2), entry(fullKey(), 1), entry(fullKey(), 4)},
                   fullKey(),
                   2,
                   {How::Scaled, 1, 2}},
        ChoiceCase{
            "another binning never", {entry(fullKey(CameraModel::Hx516, 2), 2)}, fullKey(), 2, {}},
        ChoiceCase{"another interface never",
                   {entry(with(fullKey(), [](MasterKey& k) { k.fastInterface = true; }), 2)},
                   fullKey(),
                   2,
                   {}},
        ChoiceCase{"a focus frame elsewhere never",
                   {entry(focusKey(0, 0), 2), entry(focusKey(), 1), entry(focusKey(), 3)},
                   focusKey(),
                   2,
                   {How::Scaled, 1, 2}},
        ChoiceCase{
            "a focus master for the full frame never", {entry(focusKey(), 2)}, fullKey(), 2, {}},
        ChoiceCase{"an unknown exposure gets none", {entry(fullKey(), 2)}, fullKey(), -1, {}}));

// A core on the simulated HX516 and Homeyer wheel, with its dark library in a folder of its own
// and its log kept.
class DarkLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The environment has to be complete before make(), which builds the core and connects it
        // to the simulator. The fixed seed lets a run be repeated.
        setenv("OMBREL_PORT", "simulator", 1);
        setenv("OMBREL_SIM_SEED", "7", 1);
        setenv("OMBREL_SIM_WHEEL", "lpt1", 1);
        setExposure(2);
        library = dir.path() + "/darks";
        make();
    }
    void TearDown() override {
        // The core goes first, while the simulated ports still stand. The reset at the end then
        // reads the changed environment, so the simulator does not stay on for later tests.
        core.reset();
        unsetenv("OMBREL_SIM_EXPOSURE");
        unsetenv("OMBREL_SIM_SEED");
        unsetenv("OMBREL_SIM_WHEEL");
        setenv("OMBREL_PORT", "none", 1);
        portio::resetFromEnvironment();
    }

    // The simulated exposure: the tests' ticks take no time.
    void setExposure(double seconds) {
        setenv("OMBREL_SIM_EXPOSURE", std::to_string(seconds).c_str(), 1);
        // The ports are set up anew with the exposure just written, so a core that already exists
        // must connect again. In SetUp() there is none yet.
        portio::resetFromEnvironment();
        if (core) core->camera.connect();
    }

    void make() {
        // The old core is destroyed before the new one starts, so the two do not share the ports.
        // A test can call this as a restart: the folders stay, so masters on disk outlive the
        // core.
        core.reset();
        CoreOptions options;
        options.settingsPath = dir.path() + "/Ombrel.ini";
        options.libraryFolder = OMBREL_BIN_DIR;
        options.programFolder = dir.path();
        options.logFolder = dir.path() + "/logs";
        options.darkLibraryFolder = library;
        core = std::make_unique<Core>(options);
        // Hooked up before initialState(), so that messages from the start on are kept. The list
        // is not emptied by a restart.
        core->messageObserver = [this](int16_t status, const QString& text) {
            messages.push_back({status, text});
        };
        core->initialState();
        core->loadSettings();
        // Set after loadSettings(), so that a loaded value cannot take its place.
        test::arrange(*core).camera.simulated = true;
        test::arrange(*core).stretch.applyStretch = false; // the frames as read
        core->camera.selectModel(CameraModel::Hx516);
        core->focusFrame.resizeBuffers();
        // The Homeyer wheel on LPT1: darks are taken through its dark position.
        ProgramState& s = state();
        s.wheel.type = WheelType::Homeyer;
        s.wheel.portLpt = 1;
        s.wheel.portCom = 0;
        s.wheel.currentFilter = 1;
        s.camera.hiResTimers = true;
        // The wheel's pulses are timed: its waits take their real time. The readouts' waits take
        // none, so that a series of darks is read quickly.
        core->camera.calibrateDelays();
        // Read back before the rate is set to 0, which would lose it; turningTheWheel() needs it.
        calibratedRate = static_cast<int16_t>(portio::delayRate());
        portio::setDelayRate(0);
        core->camera.connect();
    }

    // `step`, which may turn the wheel, with the waits taking their real time.
    void turningTheWheel(const std::function<void()>& step) {
        portio::setDelayRate(calibratedRate);
        step();
        portio::setDelayRate(0);
    }

    ProgramState& state() { return test::arrange(*core); }

    // The full frame's exposure in whole seconds, in the full display.
    void fullExposure(int seconds) {
        if (state().run.focusDisplay) core->capture.toggleFocusDisplay();
        core->capture.chooseExposureScale(ExposureOf::FullFrame, 1);
        core->capture.setExposureSlider(ExposureOf::FullFrame, seconds);
    }

    // Ticks until Take Darks ends (or `stopAfter` darks are in, when given).
    void tickDarks(int stopAfter = -1) {
        Capture& c = core->capture;
        // The limit of 10,000 ticks ends the loop for a series that does not finish; takeDarks()
        // then fails on its check for idle.
        for (int tick = 0; tick < 10000 && c.isTakingDarks(); ++tick) {
            if (stopAfter >= 0 && state().darkSeries.taken >= stopAfter) return;
            // In a series of 5 the last dark is the one with `taken` at 4. When at most one tick
            // of it is left, that tick also moves the wheel, which needs the real delays.
            const DarkSeriesState& series = state().darkSeries;
            // The wait for the wheel comes first: an exposure timer is ticked only when no wait is
            // running.
            if (c.timers().waitTimer) {
                c.tick(MainTimer::Wait);
                continue;
            }
            const MainTimer timer =
                c.timers().exposureTimer ? MainTimer::Exposure : MainTimer::FineExposure;
            // The tick that ends the last dark turns the wheel back.
            if (series.taken == series.count - 1 && c.exposureTicksLeft() <= 1)
                turningTheWheel([&] { c.tick(timer); });
            else
                c.tick(timer);
        }
    }

    void takeDarks(int count) {
        core->darks.setDarksToTake(count);
        turningTheWheel([this] { core->capture.toggleTakeDarks(); });
        ASSERT_TRUE(core->capture.isTakingDarks());
        tickDarks();
        ASSERT_TRUE(core->capture.isIdle());
    }

    // One full frame as read, without a run.
    std::vector<uint16_t> takeFullFrame() {
        Capture& c = core->capture;
        if (state().run.focusDisplay) c.toggleFocusDisplay();
        turningTheWheel([&] { c.toggleStartStop(); });
        for (int tick = 0; tick < 100 && c.isTakingFullFrames(); ++tick)
            c.tick(c.timers().waitTimer       ? MainTimer::Wait
                   : c.timers().exposureTimer ? MainTimer::Exposure
                                              : MainTimer::FineExposure);
        EXPECT_FALSE(c.isTakingFullFrames()) << "the full frame was never read";
        return state().frames.fullBuffer.pixels;
    }

    QString logText() {
        core->nightLog.flush();
        QString text;
        for (const QString& name : QDir(dir.path() + "/logs").entryList(QDir::Files)) {
            QFile f(dir.path() + "/logs/" + name);
            if (f.open(QIODevice::ReadOnly)) text += QString::fromUtf8(f.readAll());
        }
        return text;
    }

    // Looks for part of a message's text with the given status: in these tests 1 goes with
    // refusals and failures, 0 with plain reports.
    bool said(const QString& part, int16_t status) const {
        return std::any_of(messages.begin(), messages.end(), [&](const auto& m) {
            return m.first == status && m.second.contains(part);
        });
    }

    QTemporaryDir dir;
    QString library;
    int16_t calibratedRate = 0;
    std::unique_ptr<Core> core;
    std::vector<std::pair<int16_t, QString>> messages;
};

TEST_F(DarkLibraryTest, TakeDarksWritesAMasterWithItsCardsThatIsFoundAfterARestart) {
    fullExposure(2);
    takeDarks(5);
    ASSERT_TRUE(said("Master dark of 5 darks kept: HX516 bin 1 full frame 2 s", 0))
        << messages.back().second.toStdString();
    const QStringList files = QDir(library).entryList(QDir::Files);
    // The name is built from the frame and the exposure to three decimals, with nothing of the
    // date or the number of darks in it.
    ASSERT_EQ(files, QStringList{"hx516-bin1-full-normal-2.000s.fts"});

    // A processing program reads the standard cards.
    QFile file(library + "/" + files[0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A FITS header comes in blocks of 2880 bytes, 36 cards of 80 characters. The fixed format
    // right-aligns numbers to column 30, hence the runs of blanks below.
    const QString header = QString::fromLatin1(file.read(2880));
    for (const char* card :
         {"IMAGETYP= 'Master Dark'", "EXPTIME =                    2",
          "NCOMBINE=                    5", "XBINNING=                    1", "INSTRUME= 'HX516'",
          "FRAMEKND= 'Full'", "NAXIS1  =                  660"})
        EXPECT_TRUE(header.contains(QLatin1String(card))) << card;

    make(); // Exit and start again
    // The list is held by reference before rescan() and read after it, so this relies on masters()
    // handing out the library's own list.
    const auto& masters = core->darkLibrary.masters();
    core->darkLibrary.rescan();
    ASSERT_EQ(masters.size(), 1u);
    EXPECT_EQ(masters[0].key, fullKey());
    EXPECT_EQ(masters[0].combined, 5);
    EXPECT_DOUBLE_EQ(masters[0].exposureSeconds, 2);
    EXPECT_GT(masters[0].hotPixels, 10);

    // Dark Subtract without a kept dark: the master is subtracted and named once.
    fullExposure(2);
    core->darks.setSubtractDarks(true);
    messages.clear();
    const std::vector<uint16_t> first = takeFullFrame();
    takeFullFrame();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const auto& m) {
                                return m.second ==
                                       "Master dark HX516 bin 1 full frame 2 s subtracted";
                            }),
              1);
    EXPECT_FALSE(said("No fullframe dark loaded", 1));
    // The bias is gone: the background of a subtracted frame sits near the sky's level alone.
    std::vector<uint16_t> sorted = first;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    EXPECT_LT(sorted[sorted.size() / 2], 600) << "the bias of about 1200 was not taken away";
}

TEST_F(DarkLibraryTest, AKeptDarkWinsAndWithNeitherTheMessagesStandAsBefore) {
    core->darks.setSubtractDarks(true);
    fullExposure(2);
    takeFullFrame();
    EXPECT_TRUE(said("No fullframe dark loaded. Cannot subtract dark", 1));
    takeDarks(3);
    core->darks.keepFullDark();
    // Cleared because the series itself reported a "Master dark" as kept, which the check below
    // would match.
    messages.clear();
    takeFullFrame();
    EXPECT_FALSE(said("Master dark", 0));
}

TEST_F(DarkLibraryTest, AMasterIsScaledFromTheTwoNearestWhenNoneOfTheExposureExists) {
    // Masters at 1 s and 4 s; a 2 s frame gets one scaled from them, within a few percent of a
    // real 2 s master in its level and in its hot pixels.
    const MasterKey key = fullKey();
    for (int seconds : {1, 4}) {
        // Both have to be set: the first tells the simulator how long an exposure to imitate, the
        // second tells the program which exposure to file the master under.
        setExposure(seconds);
        fullExposure(seconds);
        takeDarks(5);
    }
    const LibraryDark* scaled = core->darkLibrary.darkFor(key, 2);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->description, "HX516 bin 1 full frame 2 s, scaled from 1 s and 4 s");
    // Copied, since the pointer leads into the library, and the new series and the next darkFor()
    // may change what it points at.
    const LibraryDark scaledCopy = *scaled;
    setExposure(2);
    fullExposure(2);
    takeDarks(5);
    const LibraryDark* real = core->darkLibrary.darkFor(key, 2);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->description, "HX516 bin 1 full frame 2 s");

    const auto mean = [](const std::vector<uint16_t>& p) {
        return std::accumulate(p.begin(), p.end(), 0.0) / static_cast<double>(p.size());
    };
    EXPECT_NEAR(mean(scaledCopy.pixels), mean(real->pixels), 0.02 * mean(real->pixels));
    ASSERT_GT(real->hotPixels.size(), 20u);
    size_t shared = 0;
    double worst = 0;
    for (uint32_t i : real->hotPixels) {
        // The binary search needs the positions in rising order. Hot pixels of the real master
        // that the scaled one lacks are left out of `worst` and caught by the count below.
        if (!std::binary_search(scaledCopy.hotPixels.begin(), scaledCopy.hotPixels.end(), i))
            continue;
        ++shared;
        const double r = real->pixels[i], s = scaledCopy.pixels[i];
        worst = std::max(worst, std::abs(s - r) / r);
    }
    EXPECT_GE(shared, real->hotPixels.size() * 95 / 100);
    EXPECT_LT(worst, 0.05);
}

TEST_F(DarkLibraryTest, AMasterOfManyDarksLeavesLessNoiseThanASingleDark) {
    // Short exposures, where the read noise of the dark weighs as much as the light's own.
    setExposure(0.01);
    fullExposure(1);
    // fullExposure() has switched to the full display; this scale and slider then replace its 1 s,
    // and the master is looked up at 0.01 s below.
    core->capture.chooseExposureScale(ExposureOf::FullFrame, 3);
    core->capture.setExposureSlider(ExposureOf::FullFrame, 1);
    const MasterKey key = fullKey();
    takeDarks(16);
    ASSERT_NE(core->darkLibrary.darkFor(key, 0.01), nullptr);
    // Copied now, because the series of one below has the same frame and exposure and takes this
    // master's place in the library.
    const std::vector<uint16_t> master = core->darkLibrary.darkFor(key, 0.01)->pixels;
    // One dark: a series of one, as no operator can ask for.
    state().frames.darksToTake = 1;
    turningTheWheel([this] { core->capture.toggleTakeDarks(); });
    tickDarks();
    const std::vector<uint16_t> single = core->darkLibrary.darkFor(key, 0.01)->pixels;
    ASSERT_NE(master, single);
    const std::vector<uint16_t> light = takeFullFrame();
    std::vector<uint16_t> sorted = light;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    ASSERT_GT(sorted[sorted.size() / 2], master[master.size() / 2]) << "a light with the sky in it";
    // The spread of light - dark, robustly (stars and hot pixels do not count).
    const auto spread = [&](const std::vector<uint16_t>& dark) {
        std::vector<double> d;
        for (size_t i = 0; i < master.size(); ++i)
            d.push_back(double(light[i]) - double(dark[i]));
        std::vector<double> s = d;
        std::nth_element(s.begin(), s.begin() + s.size() / 2, s.end());
        const double median = s[s.size() / 2];
        for (double& v : d)
            v = std::abs(v - median);
        std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
        // The median distance from the median, times 1.4826, equals the standard deviation for
        // normal noise; a few extreme pixels barely move it.
        return 1.4826 * d[d.size() / 2];
    };
    const double ratio = spread(single) / spread(master);
    RecordProperty("noise_ratio", std::to_string(ratio));
    // If the light and a single dark carry equal noise, their difference has √2 = 1.41 times that
    // noise; with the noise of 16 darks averaged it is √(1 + 1/16) = 1.03. The ratio is then about
    // 1.37, so 1.2 leaves room.
    EXPECT_GE(ratio, 1.2) << "single " << spread(single) << ", master " << spread(master);
}

TEST_F(DarkLibraryTest, StopInTheMiddleKeepsNothingAndTheWheelGoesBack) {
    fullExposure(1);
    core->darks.setDarksToTake(9);
    turningTheWheel([this] { core->capture.toggleTakeDarks(); });
    tickDarks(3);
    ASSERT_EQ(state().darkSeries.taken, 3);
    EXPECT_EQ(state().wheel.currentFilter, 3) << "the Homeyer wheel's dark position";
    // Once the wheel has settled the Message line counts the darks again.
    const auto settled = std::find_if(messages.rbegin(), messages.rend(), [](const auto& m) {
        return m.second.startsWith("Waiting for filter wheel -  ");
    });
    ASSERT_NE(settled, messages.rend());
    // The predecessor of a reverse iterator is the message that came after, so there must be one
    // before std::prev() is used below.
    ASSERT_NE(settled, messages.rbegin());
    EXPECT_EQ(std::prev(settled)->second, "Taking dark 1 of 9 for a master of 1 s");
    ASSERT_NE(sim::activeSimulator(), nullptr);
    ASSERT_NE(sim::activeSimulator()->wheel(), nullptr);
    EXPECT_EQ(sim::activeSimulator()->wheel()->transmission(), 0.0) << "no light on the darks";
    turningTheWheel([this] { core->capture.toggleStartStop(); }); // it stops darks too
    EXPECT_EQ(state().wheel.currentFilter, 1);
    EXPECT_TRUE(core->capture.isIdle());
    EXPECT_FALSE(state().darkSeries.underway);
    EXPECT_TRUE(said("Take Darks stopped: no master kept", 0));
    EXPECT_FALSE(QDir(library).exists() && !QDir(library).entryList(QDir::Files).isEmpty());
}

TEST_F(DarkLibraryTest, AnUnwritableFolderSaysSoInRedAndLeavesNothing) {
    QFile blocker(dir.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    library = dir.path() + "/blocker/darks"; // below a file: no folder can be made there
    // The core was built with the folder from SetUp(), so it is built anew to take this one.
    make();
    fullExposure(1);
    takeDarks(3);
    EXPECT_TRUE(said("Master dark not kept: the folder " + library + " cannot be made", 1));
    EXPECT_TRUE(core->darkLibrary.masters().empty());
}

TEST_F(DarkLibraryTest, FilesThatHoldNoWholeMasterAreIgnoredWithALineAndKept) {
    fullExposure(1);
    takeDarks(3);
    const QString good = library + "/hx516-bin1-full-normal-1.000s.fts";
    ASSERT_TRUE(QFile::exists(good));
    // A copy cut short, a master of a frame this camera does not read, and a file that is no FITS.
    ASSERT_TRUE(QFile::copy(good, library + "/cut.fts"));
    QFile cut(library + "/cut.fts");
    // Half the file still holds the whole header, so the cards can be read and the missing pixels
    // have to give it away.
    ASSERT_TRUE(cut.resize(cut.size() / 2));
    std::vector<uint16_t> small(100 * 100, 1000);
    MasterKey wrongSize = fullKey();
    wrongSize.width = wrongSize.height = 100;
    wrongSize.model = CameraModel::Sxl8;
    // store() returns an error text, empty on success. It accepts a size that the camera does not
    // read; the size is judged when the folder is scanned.
    ASSERT_EQ(core->darkLibrary.store(wrongSize, 3, 9, QDateTime::currentDateTimeUtc(), small), "");
    QFile junk(library + "/notes.fts");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();

    core->darkLibrary.rescan();
    ASSERT_EQ(core->darkLibrary.masters().size(), 1u);
    EXPECT_EQ(core->darkLibrary.masters()[0].path, good);
    const QString log = logText();
    EXPECT_TRUE(log.contains("cut.fts ignored")) << log.toStdString();
    EXPECT_TRUE(log.contains("100 x 100 pixels, not the 512 x 512"));
    EXPECT_TRUE(log.contains("notes.fts ignored"));
    // Said once, however often the folder is looked at.
    core->darkLibrary.rescan();
    EXPECT_EQ(logText().count("notes.fts ignored"), 1);
    // The good master, the cut copy, the 100 × 100 one and the notes: ignoring a file must not
    // delete it.
    EXPECT_EQ(QDir(library).entryList(QDir::Files).size(), 4);
}

TEST_F(DarkLibraryTest, ANewMasterReplacesTheOldOfTheSameFrameAndExposureOnly) {
    std::vector<uint16_t> first(660 * 500, 1000), second(660 * 500, 1100);
    const MasterKey key = fullKey();
    const QDateTime when = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(core->darkLibrary.store(key, 2, 9, when, first), "");
    ASSERT_EQ(core->darkLibrary.store(key, 4, 9, when, first), "");
    ASSERT_EQ(core->darkLibrary.store(key, 2, 16, when, second), "");
    // Three were stored, but the second one of 2 s took the place of the first, which leaves 2 s
    // and 4 s.
    ASSERT_EQ(core->darkLibrary.masters().size(), 2u);
    const LibraryDark* dark = core->darkLibrary.darkFor(key, 2);
    ASSERT_NE(dark, nullptr);
    EXPECT_EQ(dark->pixels[0], 1100);
    EXPECT_TRUE(core->darkLibrary.remove(core->darkLibrary.masters()[0].path));
    EXPECT_EQ(core->darkLibrary.masters().size(), 1u);
}

// The focus aid on a focus frame whose star has a hot pixel beside it: with a master of this focus
// frame in the library, the hot pixel is replaced before the star is looked for and the HFD is
// the clean frame's; without one it is not.
TEST_F(DarkLibraryTest, TheFocusAidMeasuresTheStarAndNotTheHotPixelTheLibraryKnows) {
    constexpr int kSide = 100;
    std::vector<uint16_t> clean(kSide * kSide);
    uint64_t noise = 5;
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            // A fixed generator in place of a random one, so the frame is the same in each run;
            // its top four bits add 0 to 15.
            noise = noise * 6364136223846793005ull + 1442695040888963407ull;
            const double dr = r - 50.3, dc = c - 49.6;
            // A Gaussian star centred between pixels, with a sigma of 1.3. Half of its light lies
            // within a radius of 1.177 × 1.3, so its ideal HFD is about 3.1 pixels.
            const double star = 9000 * std::exp(-(dr * dr + dc * dc) / (2 * 1.3 * 1.3));
            clean[static_cast<size_t>(r * kSide + c)] =
                static_cast<uint16_t>(1200 + star + static_cast<double>(noise >> 60));
        }
    std::vector<uint16_t> spoiled = clean;
    // Row 52, column 52 is about 3 pixels from the star's centre, near enough to spoil its
    // measurement; row 10, column 80 is far off, and brighter than the star.
    const size_t beside = 52 * kSide + 52, away = 10 * kSide + 80;
    spoiled[beside] += 8000;
    spoiled[away] += 20000;
    const auto hfd = [&](std::vector<uint16_t>& pixels) {
        // Cleared first, so that a star from the frame before is not read as this one's; -1 stands
        // for no star found.
        core->focusAid.resetGraph();
        core->focusAid.measureFocusFrame(Frame{FrameKind::Focus, pixels, kSide, kSide, 1, 1.0});
        const auto& last = core->state().star.last;
        return last ? last->hfd : -1.0;
    };
    const double truth = hfd(clean);
    ASSERT_GT(truth, 1.0);
    EXPECT_GT(std::abs(hfd(spoiled) - truth), 0.05 * truth) << "the hot pixel beside the star";

    // A master of this focus frame (its size and place) holding both hot pixels.
    std::vector<uint16_t> master(kSide * kSide, 1200);
    master[beside] = 9200;
    master[away] = 21200;
    const Frame frame{FrameKind::Focus, spoiled, kSide, kSide, 1, 1.0};
    // The key is derived from the same state and kind of frame as the measurement, with the same
    // exposure of 1 s, or the library would not offer this master.
    ASSERT_EQ(core->darkLibrary.store(masterKeyOf(core->state(), frame), 1.0, 9,
                                      QDateTime::currentDateTimeUtc(), master),
              "");
    EXPECT_NEAR(hfd(spoiled), truth, 0.05 * truth);
    EXPECT_EQ(spoiled[beside], clean[beside] + 8000) << "the frame itself is left as read";
}

} // namespace
} // namespace ombrel::core

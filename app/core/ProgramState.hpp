// The program's state, grouped by the component of the core that owns each part (camera,
// capture, run, files, wheel, window layout, frames, contrast), and the values the windows hand
// in. Those that mirror a Settings store key keep the key's letters in the settings table only.
#pragma once

#include "app/core/NumericText.hpp"
#include "app/core/camera/CameraNames.hpp"
#include "app/core/files/Directories.hpp"
#include "app/core/focus/StarMeasure.hpp"
#include "app/core/frames/Frame.hpp"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ombrel::core {

// A buffer of 16-bit pixels owned by the program and handed to the libraries by the address of
// its first element. Re-dimensioning discards the content (all pixels 0 afterwards).
struct FrameBuffer {
    int columns = 0;
    int rows = 0;
    std::vector<uint16_t> pixels;

    void dim(int newColumns, int newRows) {
        columns = newColumns;
        rows = newRows;
        pixels.assign(static_cast<size_t>(newColumns) * static_cast<size_t>(newRows), 0);
    }
    uint16_t* data() { return pixels.empty() ? nullptr : pixels.data(); }
    const uint16_t* data() const { return pixels.empty() ? nullptr : pixels.data(); }
};

// What the Setup Run window shows: the run's quantities and file suffixes per filter position,
// the file options and the run options. Text boxes are held as their text, numeric boxes with
// the number read from it.
struct SetupRunValues {
    std::array<NumericText, 6> quantities;
    std::array<QString, 6> fileSuffixes;
    bool zeroOtherFilters = false;
    bool interlaced = false;
    bool periodicDarks = false;
    QString filePrefix = QStringLiteral("IMG-");
    NumericText startNumber = QStringLiteral("0");
    NumericText totalCount = QStringLiteral("0");
    NumericText countIncrement = QStringLiteral("1");
    bool saveImages = false;
    bool repeatRun = false;
    bool interruptsOff = false;
    bool saveProcessed = false;
    // The Run window's wait before an exposure.
    NumericText waitSeconds = QStringLiteral("15");
    bool waitOnce = false;
    bool waitAlways = false;
};

// What the start button offers, which its caption says (startStopCaption gives the words).
enum class StartStopLabel {
    StartFocus,      // "Start Focus": focus mode stopped, or the program started
    StartFocusAgain, // "Start Focus ": back in the focus display, or after a run there ended
    StopFocus,       // "Stop Focus"
    StartFull,       // "Start Full": full frames paused or ended, or the program started there
    StopFull,        // "Stop Full"
    StartFullFrame,  // "Start Full Frame": just switched to the full display
};

// What the focus-display button offers (focusDisplayCaption gives the words).
enum class FocusDisplayLabel {
    FocusOff,     // "Focus Off": the program started in the focus display
    FocusOn,      // "Focus On": the program started in the full display
    FocusModeOn,  // "Focus Mode On": switched to the full display
    FocusModeOff, // "Focus Mode Off": switched back to the focus display
};

// The Run window's stretch options: the limits as typed, whether the stretch is applied after
// every readout, Auto and ZF.
struct StretchValues {
    NumericText stretchMin = QStringLiteral("0");
    NumericText stretchMax = QStringLiteral("100");
    bool applyStretch = true;
    bool autoStretch = false;
    bool limitsAs16Bit = false;
};

// The focus frame and its reticle as the Run window sets them.
struct FocusFrameValues {
    // The focus frame's place (its top-left corner) and size in the main window's pixels; the
    // place may hold half pixels after centring or resizing.
    double focusX = 214;
    double focusY = 214;
    double focusWidth = 100;
    double focusHeight = 100;
    // The steps of a move and of a resize, as typed.
    NumericText focusMoveStep = QStringLiteral("5");
    NumericText focusSizeStep = QStringLiteral("5");
    bool reticle = true;
    // The reticle: a circle of this diameter centred on the focus frame (main-window pixels).
    int reticleSize = 17;
    double reticleLeft = 0;
    double reticleTop = 0;
};

// What the Run window's exposure controls and mode buttons show.
struct RunValues {
    bool focusDisplay = true; // the focus frame shown over the full frame
    // The exposure scales: index 0 Minutes, 1 Seconds, 2 10ths, 3 100ths; sliders 1..100.
    int fullFrameScale = 1;
    int fullFrameSlider = 1;
    int focusScale = 1;
    int focusSlider = 1;
    // What the start and focus-display buttons offer.
    StartStopLabel startStop = StartStopLabel::StartFocus;
    FocusDisplayLabel focusDisplayLabel = FocusDisplayLabel::FocusOff;
    // The heartbeat: it turns at every frame read (heartbeatText shows it).
    bool heartbeat = false;
};

// The Image Histogram window: its levels and marker places, and the last histogram pass.
struct HistogramValues {
    int16_t blackLevel = 0; // bands, 0 to 300
    int16_t whiteLevel = 255;
    int16_t blackMarker = 0; // x of the drawn markers (level + 10 once drawn)
    int16_t whiteMarker = 0;
    QString blackLevelText = QStringLiteral("0"); // the level boxes' text
    QString whiteLevelText = QStringLiteral("255");
    bool useLevels = false; // only while "Ok" applies the levels
    bool shown = false;
    std::array<int32_t, 257> histCounts{}; // bands 0 to 256 (256 never counted)
    int32_t histLow = 255; // lowest band 1..254 holding a sample; 255 when none does
    int32_t histHigh = 0;  // highest band 1..254 holding a sample; 0 when none does
};

// Which darks the Info window says are kept; the words differ with which was kept last.
enum class DarksShown {
    None,              // "None"
    FocusKeptWithFull, // "Full+Focus": a focus dark kept, a full one kept before
    FocusKeptOnly,     // "Focus-Full"
    FullKeptWithFocus, // "Full+Foc": a full dark kept, a focus one kept before
    FullKeptOnly,      // "Full-Foc"
};

// What the run's end-time box shows: nothing yet, a time of day, or one of the two dashes that
// clear it (after a reset, and when a run ends or is cleared).
enum class EndTimeShown { Blank, At, ClearedByReset, ClearedAtEnd };

// The Info window's figures, kept as what they count; infoText gives each box's words.
struct InfoValues {
    int64_t exposureSecondsLeft = 0;        // of the exposure being counted down
    QString currentFilter;                  // the filter's name
    QString shown = QStringLiteral("None"); // the file shown, "None" or "Not Saved"
    std::optional<int32_t> filterCount;     // the image of the filter (or dark) being taken
    DarksShown darks = DarksShown::None;
    int64_t runSecondsLeft = 0;
    EndTimeShown endTime = EndTimeShown::Blank;
    int64_t endSecondsOfDay = 0; // when endTime is At
    std::optional<int64_t> saved;
    std::optional<int64_t> runTotal;
    // The last read's download figure; 0 or less shows as "<1".
    std::optional<double> downloadSeconds;
};

// The Info window's value boxes that the program fills, with the boxes' objectNames.
enum class InfoField {
    ExposureLeft, // "Text1_1": hh:mm:ss
    Filter,       // "Text1_3"
    Shown,        // "Text1_5"
    FilterCount,  // "Text1_7"
    Darks,        // "Text1_9"
    RunLeft,      // "Text1_11": hh:mm:ss
    EndTime,      // "Text1_13": hh:mm
    Saved,        // "Text1_15"
    RunTotal,     // "Text1_17"
    Download,     // "Text1_19"
};

// What the camera does for the operator: the capture's phase, which only the capture changes
// (Capture::mode and its predicates read it).
enum class CaptureMode {
    Idle,        // nothing: the start button starts focus mode or full frames
    Focusing,    // the focus frame, exposed and read again and again
    FullFrame,   // full frames, one after another while a run lasts
    TakingDarks, // Take Darks: darks of the frame and exposure in use, for a master
};

// Capture: the exposure being counted down and how long the readouts took.
struct CaptureState {
    float sliderStepSeconds = 1; // what one step of the shown slider is worth
    int32_t exposureSeconds = 0;
    int32_t countdownSeconds = 0;
    // The download times in seconds, as measured or stored.
    NumericText lastDownloadTime;
    NumericText downloadTimeWithFocus; // the last full frame read with the focus display on
    NumericText downloadTimeFull;      // and with it off
    bool focusTaken = false;           // a focus exposure has been started
    // The length of the last exposure armed, in seconds; negative when not known (a loaded file).
    double lastExposureSeconds = -1;
};

// The run: the sequencer's counters, what has been taken, and its wait before an exposure.
struct RunProgress {
    int16_t runFilter = 0; // the filter position being taken (1..6); 0 when the run is done
    bool darkPending = false;
    std::array<int32_t, 6> takenCount{};
    int32_t darksTaken = 0;
    int32_t largestQuantity = 0;
    int32_t runRemaining = 0;
    int32_t exposureInFilter = 1; // the next exposure within the current filter block
    int32_t fileNumber = 1;       // the number in the last file name
    std::array<int32_t, 6> plannedQuantities{};
    int32_t cycleNumber = 0;
    bool waitedOnce = false; // "Once" has waited since the program started
    int32_t waitLeft = 0;    // seconds of the wait still to show
    QString waitPrefix;
};

// The Fits Header Information window's eleven rows: keyword, value, comment.
struct FitsHeaderRow {
    QString keyword;
    QString value;
    QString comment;
};

// Files: the image folders, the file being saved or loaded, and the header rows.
struct FileState {
    QString currentFile;
    QString filePath;
    QString fitsHeader;
    QString openFolder;
    QString saveFolder;
    QString tempFolder; // where the display bitmaps are written
    // The image shown is on disk: saved since it was read, so that no step saves it twice.
    bool shownImageSaved = false;
    std::array<FitsHeaderRow, 11> fitsRows{{
        {"OBJECT", "", " /"},
        {"OBSERVER", "", " /"},
        {"ORIGIN", "", " / Location of Imaging Site"},
        {"DATE-OBS", "Date", " / Updated when saved. Local time"},
        {"TIME", "Time", " / Updated when saved. Local time"},
        {"TELESCOP", "", " / Description"},
        {"EXPTIME", "", " / Exposure time in Seconds"},
        {"CAMERA", "", " / "},
        {"CCD-TEMP", "", " / Camera temperture in Celsius"},
        {"APERTURE", "", " / Scope Aperture in Millimetres"},
        {"FOCALLEN", "", " / Scope focal length in Millimetres"},
    }};
};

// The camera in use: its model and port, the busy-wait delays calibrated at start-up, and the
// Camera Setup window's options.
struct CameraState {
    // The camera model chosen; none until the settings are read.
    std::optional<CameraModel> model;
    int16_t port = 0; // 888, 632 or 956
    int16_t delayUnit = 0;
    int16_t shortDelay = 0;
    int16_t longDelay = 0;
    bool hiResTimers = false; // the clock resolves a microsecond (a motorised wheel needs it)
    bool bin2x2 = false;      // the Setup Run window's "Bin 2x2"
    bool fastInterface = false;
    bool focusDelay = false;
    bool simulated = false;
};

// The filter wheel: its type, ports and position, the Filter Transport window's wheel boxes and
// its table of filter names (positions 1 to 6 of the Homeyer and manual wheels, then of the
// CFW-8).
struct WheelState {
    WheelType type = WheelType::None;
    int16_t portLpt = 0;
    int16_t portCom = 0;
    int16_t currentFilter = 0;
    // A motorised wheel has been driven to currentFilter since the program started or since its
    // type or port changed. Until then the stored position is a belief only: the wheel may have
    // been turned by hand or powered off, so the first move sends its pulses whatever it says.
    bool driven = false;
    bool wheelMoved = false; // the last wheel change started a motorised move
    QString manualPrompt;    // the text of the manual filter change prompt, when one is up
    bool manualPromptShown = false;
    bool useHomeyer = true;
    bool useCfw8 = false;
    bool useManual = false;
    bool useNone = false;
    std::array<QString, 12> filterNames{"Clear", "Flat",  "Dark", "Red",   "Green", "Blue",
                                        "Red",   "Green", "Blue", "Clear", "Dark",  "n/a"};
    // The port buttons' tips speak of the CFW-8 rather than the Homeyer wheel.
    bool cfw8Tips = false;
    // The window is open: its boxes, not the type, say which wheel is chosen.
    bool open = false;
    // The Setup Run rows the wheel gives: the filter buttons' captions (the filter names, "Qty",
    // "NA") and which rows may be used.
    std::array<QString, 6> filterCaptions{"Clear", "Flat", "Dark", "Red", "Green", "Blue"};
    std::array<bool, 6> rowEnabled{true, true, true, true, true, true};
    // A row's suffix box may be locked on its own (the first row without a wheel).
    std::array<bool, 6> suffixEnabled{true, true, true, true, true, true};
};

// The four windows' stored positions in twips, kept as the text read; a top of 0 means none
// stored.
struct WindowLayoutState {
    NumericText infoTop, infoLeft, mainTop, mainLeft, setupRunTop, setupRunLeft, runWindowTop,
        runWindowLeft;
};

// Frames: the full and focus buffers, the darks kept and the display bitmap's header.
struct FrameState {
    FrameBuffer fullBuffer;
    FrameBuffer fullDarkBuffer;
    FrameBuffer undoBuffer;
    FrameBuffer focusBuffer;
    FrameBuffer focusDarkBuffer;
    // The buffer shown and saved: the full frame's or the focus frame's; none before the first
    // frame.
    std::optional<FrameKind> shown;
    // Its first pixel; none before the first frame.
    uint16_t* shownPixels() {
        if (!shown) return nullptr;
        return *shown == FrameKind::Focus ? focusBuffer.data() : fullBuffer.data();
    }
    const uint16_t* shownPixels() const {
        if (!shown) return nullptr;
        return *shown == FrameKind::Focus ? focusBuffer.data() : fullBuffer.data();
    }
    bool subtractDarks = false; // the Setup Run window's box: every frame read has its dark taken
    // "Repair Hot Pixels": the hot pixels the dark library knows are replaced in every frame read,
    // before it is saved or shown.
    bool repairHotPixels = false;
    int darksToTake = 9; // how many darks Take Darks combines into a master (3 to 64)
    bool fullDarkKept = false;
    bool focusDarkKept = false;
    int16_t focusDarkX = 0; // the focus frame's size when its dark was kept
    int16_t focusDarkY = 0;
    int16_t fullFrameWidth = 0; // the full frame as shown, in pixels
    int16_t fullFrameHeight = 0;
    int16_t loadedFocusLeft = 129;
    // The focus size at the last focus display; 0 before it.
    double shownFocusX = 0;
    double shownFocusY = 0;
    // Entries 1..1078 hold the display bitmap header; entry 0 is never used.
    std::array<uint8_t, 1079> bmpHeaderTemplate{};
};

// Take Darks under way: how many of how many darks are taken.
struct DarkSeriesState {
    bool underway = false;
    FrameKind kind = FrameKind::Full;
    double exposureSeconds = 0;
    int taken = 0;
    int count = 0;
};

// Contrast beyond the histogram: Min and Max remembered when ZF is switched on, and the boxes'
// text before the last key.
struct ContrastState {
    int16_t savedMinStretch = 0;
    int16_t savedMaxStretch = 0;
    NumericText lastMinText;
    NumericText lastMaxText;
};

// The numeric boxes that count with the mouse, as the windows hand them in: the Setup Run
// quantities and start number, then the Run window's boxes.
enum class MouseBox : int16_t {
    None,
    Quantity1,
    Quantity2,
    Quantity3,
    Quantity4,
    Quantity5,
    Quantity6,
    StartNumber,
    FocusMoveStep,
    FocusSizeStep,
    StretchMin,
    StretchMax,
    WaitSeconds,
};
// The quantity box of Setup Run row `row` (0 to 5).
inline MouseBox quantityBox(size_t row) {
    return static_cast<MouseBox>(static_cast<size_t>(MouseBox::Quantity1) + row);
}

// The Interface Setup window's boxes, night vision and the numeric box the mouse counts in.
struct InterfaceOptions {
    bool pictureButtons = false; // "3D Buttons": pictures instead of captions
    bool backgroundPicture = false;
    bool nightVision = false;
    MouseBox mouseBox = MouseBox::None;
};

// The program's state, one part per component of the core. The windows show it; the settings
// table points into it.
struct ProgramState {
    CameraState camera;
    CaptureState capture;
    RunProgress runs;
    FileState files;
    WheelState wheel;
    WindowLayoutState layout;
    FrameState frames;
    ContrastState contrast;
    HistogramValues histogram;
    DirectorySetupValues directories;
    SetupRunValues setupRun;
    RunValues run;
    StretchValues stretch;
    FocusFrameValues focusFrame;
    InterfaceOptions iface;
    InfoValues info;
    // The focus aid: the star of the last frame measured and the HFD graph.
    StarWatch star;
    DarkSeriesState darkSeries;
};

} // namespace ombrel::core

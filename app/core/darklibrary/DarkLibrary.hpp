// The dark library: master darks kept on disk from night to night, one FITS file each under
// $XDG_DATA_HOME/Ombrel/darks, for a camera model, binning, frame (the full frame, or a focus
// frame of a size and place), interface and exposure. A frame whose dark is not kept in memory
// gets the master of its exposure, or one scaled from the two masters of the nearest exposures;
// each master's hot pixels let the focus aid and the display replace them.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/camera/CameraNames.hpp"
#include "app/core/camera/Libraries.hpp"
#include "app/core/frames/Frame.hpp"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace ombrel::core {

struct ProgramState;

// What a master was taken for: a master is only ever used for frames of the same key.
struct MasterKey {
    CameraModel model = CameraModel::Sxl8;
    int binning = 1;
    FrameKind kind = FrameKind::Full;
    int width = 0, height = 0;
    int focusX = 0, focusY = 0; // the focus frame's place; 0 for a full frame
    bool fastInterface = false;
    friend bool operator==(const MasterKey&, const MasterKey&) = default;
};

// The key of a frame read with the camera as the state has it now.
MasterKey masterKeyOf(const ProgramState& state, const Frame& frame);

// A master in the library, as its header describes it.
struct MasterEntry {
    QString path;
    MasterKey key;
    double exposureSeconds = 0;
    int combined = 0;  // NCOMBINE
    QString dateObs;   // DATE-OBS: when the first of its darks was taken (UTC)
    int hotPixels = 0; // as counted when it was written
};

// Which masters serve a frame of `key` and `exposure`: the one of that exposure, else the two
// of the exposures nearest to it (different from each other) for a scaled master, else none.
struct MasterChoice {
    enum class How { None, Exact, Scaled };
    How how = How::None;
    int first = -1, second = -1; // indexes into the masters given; second only when scaled
    friend bool operator==(const MasterChoice&, const MasterChoice&) = default;
};
MasterChoice chooseMaster(std::span<const MasterEntry> masters, const MasterKey& key,
                          double exposure);

// Two exposures are the same within a millisecond.
bool sameExposure(double a, double b);

// A dark made for a frame from the library: its pixels, its hot pixels and the words that name it.
struct LibraryDark {
    std::vector<uint16_t> pixels;
    std::vector<uint32_t> hotPixels;
    QString description; // "HX516 bin 1 full frame 4 s" or "... 4 s, scaled from 2 s and 10 s"
};

class DarkLibrary {
  public:
    DarkLibrary(Libraries& libraries, ComponentOutlet& outlet);

    // $XDG_DATA_HOME/Ombrel/darks (~/.local/share/Ombrel/darks without it).
    static QString defaultFolder();
    const QString& folder() const { return folder_; }
    void setFolder(const QString& folder);

    // The masters found at the last look at the folder, newest first. A file there that cannot
    // be read or describes no master is left alone, with one line in the log.
    const std::vector<MasterEntry>& masters() const { return masters_; }
    void rescan();

    // Writes a master of `combined` darks (the first taken at `firstDark`). A master of the same
    // key and exposure is replaced once the new one is whole. The empty text when written, else
    // why not (nothing half-written is left).
    QString store(const MasterKey& key, double exposure, int combined, const QDateTime& firstDark,
                  std::span<const uint16_t> pixels);
    // Deletes a master's file; false when it could not.
    bool remove(const QString& path);

    // The dark for a frame of `key` and `exposure`, from the library; nothing when no master
    // fits. Kept until the library changes, so that a frame after frame costs no file reads.
    const LibraryDark* darkFor(const MasterKey& key, double exposure);
    // The hot pixels of a frame of `key`: those of any master of that key (hot pixels do not
    // depend on the exposure); nothing when the library has none.
    const std::vector<uint32_t>* hotPixelsFor(const MasterKey& key);

    // The file name a master of `key` and `exposure` is written under.
    static QString fileNameFor(const MasterKey& key, double exposure);

  private:
    std::optional<std::vector<uint16_t>> readPixels(const MasterEntry& entry);
    void log(const QString& text);

    Libraries& libraries_;
    ComponentOutlet& outlet_;
    QString folder_;
    std::vector<MasterEntry> masters_;
    bool scanned_ = false;
    // The last dark made, for which key and exposure.
    std::optional<std::pair<MasterKey, double>> madeFor_;
    std::optional<LibraryDark> made_;
    std::map<QString, std::vector<uint32_t>> hotByPath_;
    QSet<QString> ignored_; // files already said to be no master, said once a start
};

// Words for a master's key: "HX516 bin 1 full frame" or "SXL-8 bin 2 focus 100 x 80 at 214,150".
QString describeKey(const MasterKey& key);
// An exposure as the library's words give it: "2 s", "0.5 s".
QString exposureWords(double seconds);

} // namespace ombrel::core

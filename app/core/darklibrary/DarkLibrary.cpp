/*
 * Keeps master darks as FITS files in one folder and finds or makes the dark that fits a frame. A
 * scan turns each file's header into an entry, newest first; a choice by key and exposure then
 * picks one entry, or two to scale between, and their pixels are read when first needed. The cards
 * that store writes are the ones describeFile demands, so the two must change together. The last
 * dark made and the hot pixel lists are caches over the scanned files, dropped whenever the folder
 * is set or scanned again.
 */
#include "app/core/darklibrary/DarkLibrary.hpp"

#include "app/core/ProgramState.hpp"
#include "app/core/darklibrary/MasterDark.hpp"
#include "app/core/files/FitsRoutines.hpp"
#include "app/core/files/ImageFiles.hpp"
#include "app/core/settings/SettingsStore.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>

namespace ombrel::core {

namespace {

// Written by store as IMAGETYP and demanded by describeFile: with another text here, masters
// already on disk would be ignored.
const QString kMasterType = QStringLiteral("Master Dark");

std::optional<double> cardNumber(const std::map<QString, QString>& cards, const char* keyword) {
    const auto found = cards.find(QLatin1String(keyword));
    if (found == cards.end()) return std::nullopt;
    bool ok = false;
    const double value =
        QString(found->second).replace(QLatin1Char('D'), QLatin1Char('E')).toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString cardText(const std::map<QString, QString>& cards, const char* keyword) {
    const auto found = cards.find(QLatin1String(keyword));
    return found == cards.end() ? QString() : found->second;
}

// The caption must match exactly, case included. store writes modelCaption into INSTRUME, so that
// text has to equal a caption in this table for a master to be found again.
std::optional<CameraModel> modelNamed(const QString& caption) {
    for (const camera::ModelInfo& info : camera::kModels)
        if (caption ==
            QLatin1String(info.caption.data(), static_cast<qsizetype>(info.caption.size())))
            return info.model;
    return std::nullopt;
}

// The range keeps the casts to int that follow such a check exact: 1392 passes, 2.5, -1 and 70000
// do not.
bool whole(double value) {
    return value == std::floor(value) && value >= 0 && value <= 65535;
}

// What a file's header says of the master it holds, or why it holds none.
struct Described {
    // Set when the file holds a usable master; otherwise whyNot gives the reason for the log.
    std::optional<MasterEntry> entry;
    QString whyNot;
};

// The checks run in order and the first that fails gives the reason. DATE-OBS and HOTPIX are not
// demanded: without them the entry has an empty date, which sorts it as the oldest, and a count of
// 0.
Described describeFile(const QString& path) {
    const auto refuse = [](const QString& why) { return Described{std::nullopt, why}; };
    const std::map<QString, QString> cards = readFitsCards(path);
    if (cards.empty()) return refuse(QStringLiteral("no FITS header that can be read"));
    if (cardText(cards, "IMAGETYP") != kMasterType)
        return refuse(QStringLiteral("not a master dark"));
    const auto bitpix = cardNumber(cards, "BITPIX");
    const auto naxis1 = cardNumber(cards, "NAXIS1"), naxis2 = cardNumber(cards, "NAXIS2");
    if (!bitpix || *bitpix != 16 || !naxis1 || !naxis2 || !whole(*naxis1) || !whole(*naxis2) ||
        *naxis1 < 1 || *naxis2 < 1)
        return refuse(QStringLiteral("not a 16-bit image"));
    MasterEntry e;
    e.path = path;
    const auto model = modelNamed(cardText(cards, "INSTRUME"));
    if (!model) return refuse(QStringLiteral("no camera model this program drives"));
    e.key.model = *model;
    // The key has a single binning for both directions, so the two cards must be there and agree.
    const auto xbin = cardNumber(cards, "XBINNING"), ybin = cardNumber(cards, "YBINNING");
    if (!xbin || !ybin || *xbin != *ybin || (*xbin != 1 && *xbin != 2))
        return refuse(QStringLiteral("no binning of 1 or 2"));
    e.key.binning = static_cast<int>(*xbin);
    const QString kind = cardText(cards, "FRAMEKND");
    if (kind != QLatin1String("Full") && kind != QLatin1String("Focus"))
        return refuse(QStringLiteral("no frame kind"));
    e.key.kind = kind == QLatin1String("Focus") ? FrameKind::Focus : FrameKind::Full;
    e.key.width = static_cast<int>(*naxis1);
    e.key.height = static_cast<int>(*naxis2);
    const QString iface = cardText(cards, "INTERFAC");
    if (iface != QLatin1String("Fast") && iface != QLatin1String("Normal"))
        return refuse(QStringLiteral("no interface"));
    e.key.fastInterface = iface == QLatin1String("Fast");
    if (e.key.kind == FrameKind::Full) {
        // A full frame has one possible size for its model and binning, so any other size means
        // the header contradicts itself.
        const camera::FrameSize size = camera::frameSize(*model, e.key.binning == 2);
        if (size.columns != e.key.width || size.rows != e.key.height)
            return refuse(QStringLiteral("%1 x %2 pixels, not the %3 x %4 of the camera's frame")
                              .arg(e.key.width)
                              .arg(e.key.height)
                              .arg(size.columns)
                              .arg(size.rows));
    } else {
        // A focus frame may have any size, but its place is needed: a frame of the same size
        // elsewhere covers other pixels of the sensor, and its dark would not fit.
        const auto x = cardNumber(cards, "FOCUSX"), y = cardNumber(cards, "FOCUSY");
        if (!x || !y || !whole(*x) || !whole(*y))
            return refuse(QStringLiteral("no focus frame place"));
        e.key.focusX = static_cast<int>(*x);
        e.key.focusY = static_cast<int>(*y);
    }
    const auto exposure = cardNumber(cards, "EXPTIME");
    if (!exposure || *exposure < 0) return refuse(QStringLiteral("no exposure"));
    e.exposureSeconds = *exposure;
    const auto combined = cardNumber(cards, "NCOMBINE");
    if (!combined || !whole(*combined) || *combined < 1)
        return refuse(QStringLiteral("no count of darks combined"));
    e.combined = static_cast<int>(*combined);
    e.dateObs = cardText(cards, "DATE-OBS");
    e.hotPixels = static_cast<int>(cardNumber(cards, "HOTPIX").value_or(0));
    // A file cut short (a copy that stopped, a full disk elsewhere) holds no whole master.
    const qint64 expected = fitsFileSize(qint64{e.key.width} * e.key.height);
    // A longer file is accepted, since the pixels are all there. The pixel count is multiplied in
    // 64 bits, because two sides of up to 65535 overflow an int.
    if (QFileInfo(path).size() < expected)
        return refuse(QStringLiteral("%1 bytes, a whole master has %2")
                          .arg(QFileInfo(path).size())
                          .arg(expected));
    return {e, {}};
}

// Gives 0 when there is no file to look at, which store relies on to tell a new file from a
// replaced one.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// The size, binning and kind come from the frame, but the model, interface and focus place come
// from the state. Call it while the state still holds what the frame was read with, or the key
// will name another dark. The focus place stays 0 for a full frame, so that equal full frames
// compare equal.
MasterKey masterKeyOf(const ProgramState& state, const Frame& frame) {
    MasterKey key;
    key.model = state.camera.model.value_or(CameraModel::Sxl8);
    key.binning = frame.binning;
    key.kind = frame.kind;
    key.width = frame.width;
    key.height = frame.height;
    if (frame.isFocus()) {
        key.focusX = roundToInt16(state.focusFrame.focusX);
        key.focusY = roundToInt16(state.focusFrame.focusY);
    }
    key.fastInterface = state.camera.fastInterface;
    return key;
}

// Half a millisecond either way, to go with the header's exposure, which store rounds to the
// millisecond: a dark of 2.0004 s is written as 2 and still matches, while 2 and 2.001 s stay
// apart.
bool sameExposure(double a, double b) {
    return std::abs(a - b) < 0.0005;
}

// An exact exposure wins at once, even when other masters of the key came before it in the list.
// Otherwise two different exposures are needed to scale from, so a key with a single other
// exposure gets no master. The indexes returned hold only as long as the list given is unchanged.
MasterChoice chooseMaster(std::span<const MasterEntry> masters, const MasterKey& key,
                          double exposure) {
    if (exposure < 0) return {};
    // The masters are newest first: the first of an exposure is the one used.
    std::vector<int> fitting;
    for (int i = 0; i < static_cast<int>(masters.size()); ++i) {
        const MasterEntry& m = masters[static_cast<size_t>(i)];
        if (!(m.key == key)) continue;
        if (sameExposure(m.exposureSeconds, exposure)) return {MasterChoice::How::Exact, i, -1};
        // One index is kept for each exposure. Two masters of 4 s must not become the pair to
        // scale from, as they would give no slope between exposures.
        const bool seen = std::any_of(fitting.begin(), fitting.end(), [&](int j) {
            return sameExposure(masters[static_cast<size_t>(j)].exposureSeconds, m.exposureSeconds);
        });
        if (!seen) fitting.push_back(i);
    }
    if (fitting.size() < 2) return {};
    std::stable_sort(fitting.begin(), fitting.end(), [&](int a, int b) {
        const double ea = masters[static_cast<size_t>(a)].exposureSeconds,
                     eb = masters[static_cast<size_t>(b)].exposureSeconds;
        const double da = std::abs(ea - exposure), db = std::abs(eb - exposure);
        // Nearest first, and the shorter exposure on a tie: for 5 s with masters of 3, 4 and 7 s
        // the order is 4, 3, 7.
        return da != db ? da < db : ea < eb;
    });
    // The pair is returned by rising exposure, not by nearness. For 5 s with masters of 2, 4 and
    // 10 s the nearest are 4 and 2, returned as 2 and 4, so the wanted exposure may lie outside
    // the pair.
    int first = fitting[0], second = fitting[1];
    if (masters[static_cast<size_t>(first)].exposureSeconds >
        masters[static_cast<size_t>(second)].exposureSeconds)
        std::swap(first, second);
    return {MasterChoice::How::Scaled, first, second};
}

QString exposureWords(double seconds) {
    return QString::number(std::round(seconds * 1000) / 1000, 'g', 10) + QStringLiteral(" s");
}

QString describeKey(const MasterKey& key) {
    QString words =
        modelCaption(key.model) + QStringLiteral(" bin ") + QString::number(key.binning);
    if (key.kind == FrameKind::Full)
        words += QStringLiteral(" full frame");
    else
        words += QStringLiteral(" focus %1 x %2 at %3,%4")
                     .arg(key.width)
                     .arg(key.height)
                     .arg(key.focusX)
                     .arg(key.focusY);
    if (key.fastInterface) words += QStringLiteral(" fast");
    return words;
}

DarkLibrary::DarkLibrary(Libraries& libraries, ComponentOutlet& outlet)
    : libraries_(libraries), outlet_(outlet) {}

// A relative XDG_DATA_HOME is passed over as if unset, as the XDG base directory rules ask;
// otherwise the library would move with the working directory.
QString DarkLibrary::defaultFolder() {
    QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/Ombrel/darks");
}

// Only forgets the old folder. The new one is scanned by the next darkFor, hotPixelsFor or rescan,
// and until then masters() is empty. Pointers returned earlier by darkFor and hotPixelsFor are no
// longer valid.
void DarkLibrary::setFolder(const QString& folder) {
    folder_ = folder;
    scanned_ = false;
    masters_.clear();
    madeFor_.reset();
    made_.reset();
    hotByPath_.clear();
}

void DarkLibrary::log(const QString& text) {
    outlet_.log(NightLog::Level::Warning, text);
}

// Also ends the life of the pointers that darkFor and hotPixelsFor returned. The sort compares
// DATE-OBS as text, which gives the order in time because store writes year first with fixed
// widths.
void DarkLibrary::rescan() {
    // Set before the early returns, so that a missing folder counts as scanned and is not looked
    // for again at every frame.
    scanned_ = true;
    masters_.clear();
    madeFor_.reset();
    made_.reset();
    hotByPath_.clear();
    if (folder_.isEmpty()) return;
    const QDir dir(folder_);
    if (!dir.exists()) return;
    const QStringList names =
        dir.entryList({QStringLiteral("*.fts"), QStringLiteral("*.fits"), QStringLiteral("*.fit")},
                      QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const Described d = describeFile(path);
        if (d.entry) {
            masters_.push_back(*d.entry);
        } else if (!ignored_.contains(path)) {
            // ignored_ outlives the scan and a change of folder, so a file is named in the log
            // once however often the folder is read.
            ignored_.insert(path);
            log(QStringLiteral("Dark library: %1 ignored: %2").arg(path, d.whyNot));
        }
    }
    // Newest first: of two masters for the same frame and exposure the newer is used.
    std::stable_sort(
        masters_.begin(), masters_.end(),
        [](const MasterEntry& a, const MasterEntry& b) { return a.dateObs > b.dateObs; });
}

// Key and exposure alone decide the name, so a new master of the same kind lands on the old one's
// file. An SXL-8 focus frame of 2 s gives, for instance,
// sxl8-bin2-focus-100x80-at-214-150-normal-2.000s.fts.
QString DarkLibrary::fileNameFor(const MasterKey& key, double exposure) {
    QString name = modelCaption(key.model).remove(QLatin1Char('-')).toLower() +
                   QStringLiteral("-bin") + QString::number(key.binning);
    if (key.kind == FrameKind::Full)
        name += QStringLiteral("-full");
    else
        name += QStringLiteral("-focus-%1x%2-at-%3-%4")
                    .arg(key.width)
                    .arg(key.height)
                    .arg(key.focusX)
                    .arg(key.focusY);
    name += key.fastInterface ? QStringLiteral("-fast") : QStringLiteral("-normal");
    name += QStringLiteral("-%1s.fts").arg(exposure, 0, 'f', 3);
    return name;
}

// The new file is written and checked before any older master is deleted, so a failed write costs
// no master that was there. pixels may be longer than the frame; the hot pixels are sought in the
// frame's part alone.
QString DarkLibrary::store(const MasterKey& key, double exposure, int combined,
                           const QDateTime& firstDark, std::span<const uint16_t> pixels) {
    if (folder_.isEmpty()) return QStringLiteral("the dark library has no folder");
    const size_t count = static_cast<size_t>(key.width) * static_cast<size_t>(key.height);
    if (key.width <= 0 || key.height <= 0 || pixels.size() < count)
        return QStringLiteral("no whole master to write");
    if (!QDir().mkpath(folder_)) return QStringLiteral("the folder %1 cannot be made").arg(folder_);
    const std::vector<uint32_t> hot = findHotPixels(pixels.first(count));
    QString header;
    header += fitsCard(QStringLiteral("IMAGETYP"), kMasterType, QStringLiteral(" / Type of image"));
    // Rounded as in the file name, and within what sameExposure allows.
    header += fitsNumberCard(QStringLiteral("EXPTIME"), std::round(exposure * 1000) / 1000,
                             QStringLiteral(" / Exposure of each dark (s)"));
    header += fitsNumberCard(QStringLiteral("NCOMBINE"), combined,
                             QStringLiteral(" / Darks combined by the median"));
    header +=
        fitsNumberCard(QStringLiteral("XBINNING"), key.binning, QStringLiteral(" / Binning in x"));
    header +=
        fitsNumberCard(QStringLiteral("YBINNING"), key.binning, QStringLiteral(" / Binning in y"));
    header += fitsCard(QStringLiteral("INSTRUME"), modelCaption(key.model),
                       QStringLiteral(" / Starlight Xpress camera"));
    header += fitsCard(QStringLiteral("DATE-OBS"),
                       firstDark.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
                       QStringLiteral(" / First dark taken (UTC)"));
    header +=
        fitsCard(QStringLiteral("FRAMEKND"),
                 key.kind == FrameKind::Focus ? QStringLiteral("Focus") : QStringLiteral("Full"),
                 QStringLiteral(" / Full frame or focus frame"));
    if (key.kind == FrameKind::Focus) {
        header += fitsNumberCard(QStringLiteral("FOCUSX"), key.focusX,
                                 QStringLiteral(" / Focus frame's place, column"));
        header += fitsNumberCard(QStringLiteral("FOCUSY"), key.focusY,
                                 QStringLiteral(" / Focus frame's place, row"));
    }
    header += fitsCard(QStringLiteral("INTERFAC"),
                       key.fastInterface ? QStringLiteral("Fast") : QStringLiteral("Normal"),
                       QStringLiteral(" / Camera interface"));
    header += fitsNumberCard(QStringLiteral("HOTPIX"), static_cast<double>(hot.size()),
                             QStringLiteral(" / Hot pixels found in this master"));
    const QString path = QDir(folder_).filePath(fileNameFor(key, exposure));
    // Taken before the write. The old and new files exist side by side until the rename, so their
    // inode numbers differ, and an unchanged number afterwards means that the old file is still
    // there.
    const ino_t before = inodeOf(path);
    const QByteArray name = QFile::encodeName(path), cards = header.toLatin1();
    // A call that succeeds need not clear errno, so an older error would otherwise be reported as
    // the reason.
    errno = 0;
    if (!libraries_.call<SaveFitsRoutine>(kCamlib1, "SaveFits", name.constData(), pixels.data(),
                                          key.height, key.width, 16, cards.constData(),
                                          static_cast<int32_t>(cards.size())))
        return QStringLiteral("the image library cannot be used");
    const int reason = errno; // why the routine failed, when it did
    // The file is replaced by a rename once whole: a new file there, of the full size, is it.
    const qint64 expected = fitsFileSize(static_cast<qint64>(count));
    // Success is judged by the file itself: it exists, is not the one from before and has the
    // exact size. An old file still in place gets its own message, as its size would say nothing
    // of the failed write.
    if (!QFileInfo::exists(path) || inodeOf(path) == before || QFileInfo(path).size() != expected)
        return path + QStringLiteral(": ") +
               (QFileInfo::exists(path) && inodeOf(path) == before
                    ? QStringLiteral("the file could not be replaced (is the folder writable?)")
                    : whyNotSaved(path, expected, reason));
    // An older master for the same frame and exposure under another name goes now, not before.
    rescan();
    // The scan just done also finds masters named by hand or by other programs. Comparing the
    // paths keeps the file just written from being deleted with them.
    for (const MasterEntry& m : std::vector<MasterEntry>(masters_))
        if (m.key == key && sameExposure(m.exposureSeconds, exposure) &&
            QFileInfo(m.path) != QFileInfo(path))
            QFile::remove(m.path);
    rescan();
    return {};
}

// The folder is read again even when the delete failed, so the list agrees with the disk and no
// cached dark outlives its file.
bool DarkLibrary::remove(const QString& path) {
    const bool removed = QFile::remove(path);
    rescan();
    return removed;
}

std::optional<std::vector<uint16_t>> DarkLibrary::readPixels(const MasterEntry& entry) {
    const QByteArray name = QFile::encodeName(entry.path);
    int16_t naxis1 = 0, naxis2 = 0, headerBytes = 0, bitpix = 0, bzero = 0;
    if (!libraries_.call<ReadFitsHeaderRoutine>(kCamlib1, "ReadFitsHeader", name.constData(),
                                                &naxis1, &naxis2, &headerBytes, &bitpix, &bzero))
        return std::nullopt;
    // The file may have been replaced since the scan. The buffer below is sized from this header
    // and the caller expects the key's size, so the two must agree before any pixels are read.
    if (naxis1 != entry.key.width || naxis2 != entry.key.height || bitpix != 16 ||
        headerBytes <= 0) {
        log(QStringLiteral("Dark library: %1 ignored: it changed since it was listed")
                .arg(entry.path));
        return std::nullopt;
    }
    std::vector<uint16_t> pixels(static_cast<size_t>(naxis1) * static_cast<size_t>(naxis2));
    libraries_.call<ReadFitsRoutine>(kCamlib1, "ReadFits", name.constData(), pixels.data(),
                                     int32_t{headerBytes}, static_cast<int32_t>(pixels.size()),
                                     int32_t{bitpix}, int32_t{bzero});
    return pixels;
}

// The pointer is good until a call for another key or exposure, a rescan or a change of folder;
// copy the dark to keep it longer.
const LibraryDark* DarkLibrary::darkFor(const MasterKey& key, double exposure) {
    if (!scanned_) rescan();
    // A miss is remembered too: madeFor_ set with made_ empty means that no dark could be made,
    // and the files are not tried again for each frame.
    if (madeFor_ && madeFor_->first == key && sameExposure(madeFor_->second, exposure))
        return made_ ? &*made_ : nullptr;
    madeFor_ = std::make_pair(key, exposure);
    made_.reset();
    const MasterChoice choice = chooseMaster(masters_, key, exposure);
    if (choice.how == MasterChoice::How::None) return nullptr;
    const MasterEntry& first = masters_[static_cast<size_t>(choice.first)];
    auto a = readPixels(first);
    if (!a) return nullptr;
    LibraryDark dark;
    dark.description = describeKey(key) + QLatin1Char(' ') + exposureWords(exposure);
    if (choice.how == MasterChoice::How::Exact) {
        dark.pixels = std::move(*a);
    } else {
        const MasterEntry& second = masters_[static_cast<size_t>(choice.second)];
        auto b = readPixels(second);
        if (!b) return nullptr;
        dark.pixels.resize(a->size());
        scaleMaster(*a, first.exposureSeconds, *b, second.exposureSeconds, exposure, dark.pixels);
        dark.description +=
            QStringLiteral(", scaled from %1 and %2")
                .arg(exposureWords(first.exposureSeconds), exposureWords(second.exposureSeconds));
    }
    // Found in the finished pixels, so a scaled dark gets a list of its own and not that of either
    // master.
    dark.hotPixels = findHotPixels(dark.pixels);
    made_ = std::move(dark);
    return &*made_;
}

// A null pointer means no master of this key, while an empty list can also mean that the master
// could not be read. The list stays in place when others are added to the map, until a rescan or a
// change of folder clears it.
const std::vector<uint32_t>* DarkLibrary::hotPixelsFor(const MasterKey& key) {
    if (!scanned_) rescan();
    // The master of the most darks of this frame (the newest of them) knows its hot pixels best.
    const MasterEntry* best = nullptr;
    // Strictly more darks are needed to take over, so among equal counts the first in the list,
    // the newest, stays.
    for (const MasterEntry& m : masters_)
        if (m.key == key && (best == nullptr || m.combined > best->combined)) best = &m;
    if (best == nullptr) return nullptr;
    auto found = hotByPath_.find(best->path);
    if (found == hotByPath_.end()) {
        auto pixels = readPixels(*best);
        found = hotByPath_
                    .emplace(best->path, pixels ? findHotPixels(*pixels) : std::vector<uint32_t>{})
                    .first;
    }
    return &found->second;
}

} // namespace ombrel::core

// Image files: saving the shown frame as FITS (by hand and for every run image), loading a FITS
// file as a full frame or a focus frame, and the header cards from the Fits Header Information
// window.
//
// Header values are standard FITS: strings quoted (a quote inside doubled), numbers bare, an
// empty number no value at all; DATE-OBS is the UTC date and time in ISO 8601. A string value
// longer than the value column keeps its closing quote: the comment follows it and only the
// comment is cut at column 80.
#include "app/core/files/ImageFiles.hpp"
#include "app/core/files/FitsRoutines.hpp"
#include "app/core/settings/SettingsStore.hpp"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <signal.h>
#include <unistd.h>

namespace ombrel::core {

namespace {

constexpr int kCard = 80;
constexpr int kBlock = 2880;

// Printable ASCII only, as a header card must hold.
QString cardText(const QString& text) {
    QString out = text;
    for (QChar& ch : out)
        if (ch.unicode() < 32 || ch.unicode() > 126) ch = QLatin1Char('?');
    return out;
}

QString quoted(const QString& text) {
    QString inner = cardText(text);
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

bool isNumber(const QString& text) {
    bool ok = false;
    text.trimmed().toDouble(&ok);
    return ok;
}

// The keywords whose values are numbers; the others hold strings.
bool numericKeyword(const QString& keyword) {
    return keyword == QLatin1String("EXPTIME") || keyword == QLatin1String("CCD-TEMP") ||
           keyword == QLatin1String("APERTURE") || keyword == QLatin1String("FOCALLEN") ||
           keyword == QLatin1String("XBINNING") || keyword == QLatin1String("YBINNING");
}

} // namespace

namespace {

// Keyword, "= ", the value as it stands, padded to column 30, the comment, cut at column 80.
QString cardOf(const QString& keyword, const QString& shown, const QString& comment) {
    QString key = cardText(keyword).left(8);
    key = key.leftJustified(8, QLatin1Char(' '));
    QString card = key + QStringLiteral("= ") + shown;
    if (card.size() < 30) card = card.leftJustified(30, QLatin1Char(' '));
    card += cardText(comment);
    return card.left(kCard).leftJustified(kCard, QLatin1Char(' '));
}

} // namespace

QString fitsCard(const QString& keyword, const QString& value, const QString& comment) {
    QString shown;
    if (numericKeyword(keyword.trimmed())) {
        // A number stands bare; no number is no value; text that is no number stays a string.
        const QString v = value.trimmed();
        shown = v.isEmpty() ? QString() : isNumber(v) ? cardText(v) : quoted(v);
    } else {
        shown = quoted(value);
    }
    return cardOf(keyword, shown, comment);
}

QString fitsNumberCard(const QString& keyword, double value, const QString& comment) {
    // Right-aligned in columns 11 to 30, as the fixed format has it: every reader takes that.
    return cardOf(keyword, QString::number(value, 'g', 12).rightJustified(20), comment);
}

// The OK step of the header window: the eleven rows as cards, in row order, after the date,
// the time, the exposure and the camera are brought up to date.
void ImageFiles::fitsHeaderRefresh() {
    const ProgramState& s = state_;
    std::array<FitsHeaderRow, 11>& rows = files_.fitsRows;
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    rows[3].value = now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    rows[4].value = now.time().toString(QStringLiteral("HH:mm:ss"));
    rows[3].comment = QStringLiteral(" / Updated when saved");
    rows[4].comment = QStringLiteral(" / Updated when saved");
    const double exposure = s.capture.lastExposureSeconds;
    rows[6].value = exposure >= 0 ? numberText(std::round(exposure * 1000) / 1000) : QString();
    if (s.camera.model == CameraModel::Sxl8) {
        rows[7].value = QStringLiteral("SXL8");
        rows[7].comment = QStringLiteral(" / Starlight Xpress SXL8");
    } else if (s.camera.model == CameraModel::Hx516) {
        rows[7].value = QStringLiteral("HX516");
        rows[7].comment = QStringLiteral(" / Starlight Xpress HX516");
    }
    changed();
}

void ImageFiles::buildHeader(bool framingDark) {
    const ProgramState& s = state_;
    std::array<FitsHeaderRow, 11>& rows = files_.fitsRows;
    fitsHeaderRefresh();
    QString header;
    for (FitsHeaderRow& row : rows) {
        row.keyword = row.keyword.left(8);
        header += fitsCard(row.keyword, row.value, row.comment);
    }
    // The standard keywords beyond the eleven.
    const bool dark = framingDark || (s.wheel.type != WheelType::None &&
                                      s.wheel.currentFilter == darkPosition(s.wheel.type));
    header += fitsCard(QStringLiteral("IMAGETYP"),
                       dark ? QStringLiteral("Dark Frame") : QStringLiteral("Light Frame"),
                       QStringLiteral(" / Type of image"));
    if (s.wheel.type != WheelType::None && s.wheel.currentFilter >= 1 &&
        s.wheel.currentFilter <= 6) {
        header +=
            fitsCard(QStringLiteral("FILTER"),
                     s.wheel.filterNames[filterNameIndex(s.wheel.type, s.wheel.currentFilter)],
                     QStringLiteral(" / Filter in the light path"));
    }
    const QString binning = s.camera.bin2x2 ? QStringLiteral("2") : QStringLiteral("1");
    header += fitsCard(QStringLiteral("XBINNING"), binning, QStringLiteral(" / Binning in x"));
    header += fitsCard(QStringLiteral("YBINNING"), binning, QStringLiteral(" / Binning in y"));
    if (const auto model = s.camera.model)
        header += fitsCard(QStringLiteral("INSTRUME"), modelCaption(*model),
                           QStringLiteral(" / Starlight Xpress camera"));
    // A run's image says which run it belongs to, and where in it.
    header += runCards_;
    files_.fitsHeader = header;
}

std::map<QString, QString> readFitsCards(const QString& path) {
    constexpr int kCardBytes = 80;
    constexpr int kBlockBytes = 2880;
    constexpr int kMostHeaderBlocks = 22;
    std::map<QString, QString> cards;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (int block = 0; block < kMostHeaderBlocks; ++block) {
        const QByteArray bytes = file.read(kBlockBytes);
        if (bytes.size() != kBlockBytes) return {};
        for (int at = 0; at < kBlockBytes; at += kCardBytes) {
            const QString card = QString::fromLatin1(bytes.mid(at, kCardBytes));
            const QString keyword = card.left(8).trimmed();
            if (keyword == QLatin1String("END")) return cards;
            if (card.mid(8, 2) != QLatin1String("= ")) continue;
            QString value = card.mid(10).trimmed();
            if (value.startsWith(QLatin1Char('\''))) {
                QString text;
                for (int i = 1; i < value.size(); ++i) {
                    if (value[i] == QLatin1Char('\'')) {
                        if (i + 1 < value.size() && value[i + 1] == QLatin1Char('\'')) {
                            text += QLatin1Char('\'');
                            ++i;
                            continue;
                        }
                        break;
                    }
                    text += value[i];
                }
                value = text.trimmed();
            } else {
                value = value.section(QLatin1Char('/'), 0, 0).trimmed();
            }
            cards.emplace(keyword, value);
        }
    }
    return {};
}

QStringList removeTemporariesLeftBehind(const QString& folder, const QRegularExpression& form) {
    QStringList removed;
    if (folder.isEmpty()) return removed;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = form.match(name);
        if (!match.hasMatch()) continue;
        // Another program still running may be writing it.
        const qint64 pid = match.captured(1).toLongLong();
        if (pid > 0 && pid != ::getpid() &&
            (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM))
            continue;
        if (QFile::remove(dir.absoluteFilePath(name))) removed << dir.absoluteFilePath(name);
    }
    return removed;
}

QStringList removeStraySaves(const QString& folder) {
    // The image library writes ".<name>.<process>-<count>.part" beside <name> and renames it
    // once whole; only that form, of a FITS file, is ours to remove.
    static const QRegularExpression form(QStringLiteral("^\\..+\\.fts\\.(\\d+)-\\d+\\.part$"),
                                         QRegularExpression::CaseInsensitiveOption);
    return removeTemporariesLeftBehind(folder, form);
}

qint64 fitsFileSize(qint64 pixels) {
    const qint64 data = pixels * 2;
    return kBlock + (data + kBlock - 1) / kBlock * kBlock;
}

QString whyNotSaved(const QString& path, qint64 expected, int reason) {
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists()) return QStringLiteral("the folder does not exist");
    if (!folder.isWritable()) return QStringLiteral("the folder cannot be written");
    const QString system = QString::fromLocal8Bit(std::strerror(reason));
    if (reason == ENOSPC) return QStringLiteral("the disk is full (%1)").arg(system);
    if (reason == EDQUOT) return QStringLiteral("the disk quota is used up (%1)").arg(system);
    if (reason != 0) return system;
    if (!file.exists()) return QStringLiteral("the file could not be written (is the disk full?)");
    return QStringLiteral("the file holds %1 of %2 bytes (is the disk full?)")
        .arg(file.size())
        .arg(expected);
}

SaveOutcome ImageFiles::saveFits(const QString& path, const uint16_t* pixels, int width,
                                 int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) {
        message(QStringLiteral("Not saved: ") + path + QStringLiteral(": no image to save"), 1);
        return {};
    }
    const QByteArray header = files_.fitsHeader.toLatin1();
    const QByteArray name = QFile::encodeName(path);
    errno = 0;
    const bool called = libraries_.call<SaveFitsRoutine>(
        kCamlib1, "SaveFits", name.constData(), pixels, height, width, 16, header.constData(),
        static_cast<int32_t>(header.size()));
    const int reason = called ? errno : 0; // the routine leaves why it failed there
    const qint64 expected = fitsFileSize(qint64{width} * height);
    if (QFileInfo(path).size() == expected && QFileInfo::exists(path)) return {true, {}};
    SaveOutcome failed{false, QStringLiteral("Not saved: ") + path + QStringLiteral(": ") +
                                  whyNotSaved(path, expected, reason)};
    message(failed.failure, 1);
    return failed;
}

// A failed save stops a running run: it would go on losing its images.
void ImageFiles::pauseAfterFailedSave() {
    outlet_.pauseCapture();
}

QString ImageFiles::savePath(const QString& name) const {
    QString path = QDir::isAbsolutePath(name) ? name : files_.saveFolder + name;
    if (!name.toUpper().contains(QLatin1String(".FTS"))) path += QStringLiteral(".fts");
    return path;
}

SaveOutcome ImageFiles::saveShownFrame(bool framingDark) {
    const ProgramState& s = state_;
    files_.filePath = savePath(files_.currentFile);
    // The header cards are built afresh from the state as it is now (the filter, dark or light, the
    // binning), just before the frame is written with them.
    buildHeader(framingDark);
    // Write the frame: in the focus display the focus buffer, otherwise the full frame at
    // bufferAddress, once it is known to hold a whole frame. A failed save pauses a running run.
    SaveOutcome saved;
    if (s.run.focusDisplay) {
        saved = saveFocusFrame();
    } else {
        const size_t need =
            static_cast<size_t>(std::max(0, s.frames.fullFrameWidth * s.frames.fullFrameHeight));
        const bool fits = s.frames.shown == FrameKind::Full
                              ? s.frames.fullBuffer.pixels.size() >= need
                              : s.frames.shownPixels() != nullptr;
        if (fits)
            saved = saveFits(files_.filePath, s.frames.shownPixels(), s.frames.fullFrameWidth,
                             s.frames.fullFrameHeight);
    }
    if (!saved.saved) {
        pauseAfterFailedSave();
        return saved;
    }
    // Saved: the Info window shows the file's name, and the steps after this readout know that the
    // image is already on disk, so it is not saved twice.
    info_.showImage(QFileInfo(files_.currentFile).fileName());
    files_.shownImageSaved = true;
    changed();
    return saved;
}

SaveOutcome ImageFiles::saveFocusFrame() {
    const ProgramState& s = state_;
    if (!files_.filePath.toUpper().contains(QLatin1String(".FTS")))
        files_.filePath += QStringLiteral(".fts");
    const int width = roundToInt16(s.focusFrame.focusWidth),
              height = roundToInt16(s.focusFrame.focusHeight);
    if (static_cast<qint64>(s.frames.focusBuffer.pixels.size()) < qint64{width} * height) {
        message(QStringLiteral("Not saved: ") + files_.filePath +
                    QStringLiteral(": the focus frame was resized since it was read"),
                1);
        return {};
    }
    return saveFits(files_.filePath, s.frames.focusBuffer.data(), width, height);
}

void ImageFiles::saveFile(const QString& chosen) {
    const ProgramState& s = state_;
    if (chosen.isEmpty()) return; // the dialog was cancelled
    files_.currentFile = chosen;
    if (s.run.focusDisplay) {
        files_.filePath = savePath(files_.currentFile);
        display_.showBuffer(FrameKind::Focus);
        fitsHeaderOk();
        if (saveFocusFrame().saved) message(QStringLiteral("Saved ") + files_.filePath);
    } else {
        display_.showBuffer(FrameKind::Full);
        if (saveShownFrame().saved) message(QStringLiteral("Saved ") + files_.filePath);
    }
}

// --- loading ---

void ImageFiles::loadFile(const QString& chosen) {
    if (chosen.isEmpty()) return;
    files_.currentFile = chosen;
    const QString upper = chosen.toUpper();
    if (!upper.contains(QLatin1String(".FTS")) && !upper.contains(QLatin1String(".FIT"))) {
        message(QStringLiteral("Not a valid Fits File"), 1);
        return;
    }
    info_.showImage(QFileInfo(chosen).fileName());
    loadAsFits();
}

void ImageFiles::loadAsFits() {
    const ProgramState& s = state_;
    files_.filePath = files_.currentFile;
    const QByteArray name = QFile::encodeName(files_.filePath);
    int16_t naxis1 = 0, naxis2 = 0, headerBytes = 0, bitpix = 0, bzero = 0;
    libraries_.call<ReadFitsHeaderRoutine>(kCamlib1, "ReadFitsHeader", name.constData(), &naxis1,
                                           &naxis2, &headerBytes, &bitpix, &bzero);
    const auto refuse = [this](const QString& why) {
        message(files_.filePath + QStringLiteral(" not loaded: ") + why, 1);
    };
    const bool focusSized = naxis1 < s.frames.fullFrameWidth - 2;
    if (focusSized && (naxis1 < 1 || naxis1 > s.frames.fullFrameWidth || naxis2 < 1 ||
                       naxis2 > s.frames.fullFrameHeight)) {
        message(
            QStringLiteral("Invalid Fits file. Ombrel only supports 512x512 images or smaller."),
            1);
        return;
    }
    // Nothing reaches the reader that does not fit where it would go.
    if (bitpix != 8 && bitpix != 16) {
        refuse(QStringLiteral("only 8- and 16-bit integer images can be loaded (BITPIX %1)")
                   .arg(bitpix));
        return;
    }
    const int32_t pixels = int32_t{naxis1} * naxis2;
    if (focusSized) {
        outlet_.forgetExposure();
        focusFrame_.fitLoadedImage(naxis1, naxis2);
        display_.showBuffer(FrameKind::Focus);
        libraries_.call<ReadFitsRoutine>(
            kCamlib1, "ReadFits", name.constData(), display_.bufferToWrite(FrameKind::Focus).data(),
            int32_t{headerBytes}, pixels, int32_t{bitpix}, int32_t{bzero});
        outlet_.displayFocusFrame();
        message(QStringLiteral("Focusframe ") + files_.filePath + QStringLiteral(" Loaded"));
        return;
    }
    if (naxis2 < 1 || pixels > static_cast<int32_t>(s.frames.fullBuffer.pixels.size())) {
        refuse(QStringLiteral("its %1 x %2 pixels do not fit the %3 x %4 frame")
                   .arg(naxis1)
                   .arg(naxis2)
                   .arg(s.frames.fullFrameWidth)
                   .arg(s.frames.fullFrameHeight));
        return;
    }
    display_.showBuffer(FrameKind::Full);
    outlet_.forgetExposure(); // a loaded frame's exposure is not known here
    if (s.run.focusDisplay) outlet_.leaveFocusDisplay();
    libraries_.call<ReadFitsRoutine>(kCamlib1, "ReadFits", name.constData(),
                                     display_.bufferToWrite(FrameKind::Full).data(),
                                     int32_t{headerBytes}, pixels, int32_t{bitpix}, int32_t{bzero});
    outlet_.displayFullFrame();
    message(files_.filePath + QStringLiteral(" Loaded"));
}

} // namespace ombrel::core

// Image files: the shown frame saved as FITS (by hand and for every run image), a FITS file
// loaded as a full frame or a focus frame, and the header cards from the Fits Header Information
// window's rows.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/camera/Libraries.hpp"
#include "app/core/frames/FocusFrame.hpp"
#include "app/core/frames/FrameDisplay.hpp"
#include "app/core/info/InfoFigures.hpp"

#include <QDateTime>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>

namespace ombrel::core {

// What became of a save: whether the file is whole on disk, and when a file could not be written,
// the words that said why in red (said again as a readout's last word).
struct SaveOutcome {
    bool saved = false;
    QString failure;
};

class ImageFiles {
  public:
    ImageFiles(ProgramState& state, Libraries& libraries, FrameDisplay& display,
               FocusFrame& focusFrame, InfoFigures& info, ComponentOutlet& outlet)
        : state_(state), files_(state.files), libraries_(libraries), display_(display),
          focusFrame_(focusFrame), info_(info), outlet_(outlet) {}

    // File > Save and File > Load with the name chosen in the dialog ("" when cancelled).
    void saveFile(const QString& chosen);
    void loadFile(const QString& chosen);
    void loadAsFits();
    // The file a save of `name` writes: a name that is no full path in the save folder, ".fts"
    // added unless the name holds it.
    QString savePath(const QString& name) const;
    // Saves the shown frame under currentFile (in the save folder unless a full path), a framing
    // dark when `framingDark`. Not saved, said in red with the file and the reason, when the file
    // is not complete on disk; a running run is then paused.
    SaveOutcome saveShownFrame(bool framingDark = false);
    // After a failed save: a running run or focus mode stops (it would go on losing images).
    void pauseAfterFailedSave();
    // A new image is shown (a readout): it is not saved yet.
    void newImageShown() { files_.shownImageSaved = false; }
    // The name the next save gives the shown image (a run's image).
    void nameImage(const QString& name) { files_.currentFile = name; }
    // Cards naming the run a run image belongs to and its place in it, added to the header of
    // the saves until cleared ("" for none).
    void setRunCards(const QString& cards) { runCards_ = cards; }
    // A resumed run saves into the folder it saved into before.
    void useSaveFolder(const QString& folder) { files_.saveFolder = folder; }
    // The header rows' date (UTC), time, exposure and camera brought up to date.
    void fitsHeaderRefresh();
    // The OK step of the Fits Header Information window: fitsHeader from its rows.
    void fitsHeaderOk() { buildHeader(false); }
    // A header row's value and comment as typed (rows 0 to 10).
    void setHeaderValue(size_t row, const QString& text) { files_.fitsRows[row].value = text; }
    void setHeaderComment(size_t row, const QString& text) { files_.fitsRows[row].comment = text; }
    // The clock the header's date and time come from (tests put in their own).
    std::function<QDateTime()> clock;

  private:
    // fitsHeader from the rows and the standard cards; IMAGETYP says a dark when `framingDark` or
    // when the wheel stands at its dark position.
    void buildHeader(bool framingDark);
    SaveOutcome saveFocusFrame();
    SaveOutcome saveFits(const QString& path, const uint16_t* pixels, int width, int height);
    void message(const QString& text, int16_t status = 0) { outlet_.message(status, text); }
    void changed() { outlet_.changed(); }

    const ProgramState& state_;
    FileState& files_;
    Libraries& libraries_;
    FrameDisplay& display_;
    FocusFrame& focusFrame_;
    InfoFigures& info_;
    ComponentOutlet& outlet_;
    QString runCards_;
};

// A header card of 80 characters: the keyword, "= ", the value (a string quoted, a number of a
// numeric keyword bare, an empty number no value), padded to column 30, then the comment.
QString fitsCard(const QString& keyword, const QString& value, const QString& comment);

// A header card whose value is a number, standing bare.
QString fitsNumberCard(const QString& keyword, double value, const QString& comment);

// Why a file of `expected` bytes is not whole at `path`: no folder, a folder that cannot be
// written, the system's reason (`reason`, an errno value; a full disk said as such), no file, or
// a short one.
QString whyNotSaved(const QString& path, qint64 expected, int reason = 0);

// The header's cards by keyword: a string's text without its quotes (a doubled quote made one,
// trailing blanks dropped), anything else as it stands. Empty when the file holds no FITS header
// that ends.
std::map<QString, QString> readFitsCards(const QString& path);

// The files of `folder` whose names match `form` (its first group the number of the process that
// wrote them), removed unless that process still runs; their paths.
QStringList removeTemporariesLeftBehind(const QString& folder, const QRegularExpression& form);
// The temporary files of saves that a crash cut short, left in `folder`, removed; their paths.
QStringList removeStraySaves(const QString& folder);

// The size a complete 16-bit file of a frame of `pixels` has: the header block and whole data
// blocks. A saved file of any other size did not reach the disk whole.
qint64 fitsFileSize(qint64 pixels);

} // namespace ombrel::core

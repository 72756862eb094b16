/*
 * Shows the library's master darks as a read-only table and lets the operator delete one. Data
 * flows one way: rescan() makes the library look at its folder, then refresh() reads the resulting
 * list, turns each master into a row of texts and rebuilds the table if they differ from the last
 * fill. refresh() alone does not rescan, so code that expects new files must call rescan() first,
 * as showEvent() and the Refresh button do. Each row carries its file path in its first cell, and
 * that path, not the row number, identifies a master.
 */
#include "app/windows/DarkLibraryWindow.hpp"

#include "app/windows/Program.hpp"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <array>

namespace ombrel::app {

namespace {

// One column's design. The order of kColumns is also the order of the cells in rowOf(); fill()
// uses one index for both, so a column added or moved in one must be changed in the other too.
struct Column {
    const char* caption;
    int width;          // as designed, pixels
    const char* widest; // the widest text it is meant to hold
    bool number;        // right-aligned
};

// Widths as designed; each is widened where its caption or its widest text would not fit the
// desktop's font, so that the table never needs a horizontal scroll bar.
constexpr std::array<Column, 7> kColumns = {{
    {"Camera", 72, "MX516 fast", false},
    {"Binning", 56, "2x2", false},
    {"Frame", 176, "Focus 100 x 100 at 1000,1000", false},
    {"Exposure", 68, "999.999 s", true},
    {"Darks combined", 104, "64", true},
    {"Date", 136, "2099-12-31 23:59 UTC", false},
    {"Hot pixels", 72, "999999", true},
}};

constexpr int kMargin = 8;
constexpr int kTableTop = 28;
constexpr int kTableHeight = 220;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 26;

// DATE-OBS is UTC, as the night's log and the headers have it; the seconds are left off.
QString dateWords(const QString& dateObs) {
    // The digits are formatted as read, with no time zone conversion: 2024-03-05T21:14:37 becomes
    // 2024-03-05 21:14 UTC. Text that does not parse as an ISO date is shown unchanged rather than
    // dropped.
    const QDateTime at = QDateTime::fromString(dateObs, Qt::ISODate);
    if (!at.isValid()) return dateObs;
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC");
}

QString frameWords(const core::MasterKey& key) {
    if (key.kind == core::FrameKind::Full) return QStringLiteral("Full");
    return QStringLiteral("Focus %1 x %2 at %3,%4")
        .arg(key.width)
        .arg(key.height)
        .arg(key.focusX)
        .arg(key.focusY);
}

QString mastersWords(size_t count) {
    if (count == 0) return QStringLiteral("No master darks yet. Take Darks... makes one.");
    if (count == 1) return QStringLiteral("1 master dark");
    return QStringLiteral("%1 master darks").arg(count);
}

} // namespace

// The texts also serve fill() as its record of what is shown, so a difference between masters that
// reaches neither a text nor the path causes no rebuild.
QStringList DarkLibraryWindow::rowOf(const core::MasterEntry& master) {
    const core::MasterKey& key = master.key;
    QString camera = core::modelCaption(key.model);
    // The interface belongs to what a master was taken for: two masters that differ only by it
    // must not look the same.
    if (key.fastInterface) camera += QStringLiteral(" fast");
    return {camera,
            QStringLiteral("%1x%1").arg(key.binning),
            frameWords(key),
            core::exposureWords(master.exposureSeconds),
            QString::number(master.combined),
            dateWords(master.dateObs),
            QString::number(master.hotPixels)};
}

DarkLibraryWindow::DarkLibraryWindow(Program& program)
    : Form(program, "DarkLibrary", QStringLiteral("Dark Library")) {
    closesOnEscape = true;
    // Kept when closed, so that night vision's colours, painted once, stay on it.
    hideOnClose = true;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    masterTable = new QTableWidget(0, static_cast<int>(kColumns.size()), this);
    masterTable->setObjectName(QStringLiteral("MasterTable"));
    masterTable->setAccessibleName(QStringLiteral("Master darks"));
    masterTable->setToolTip(QStringLiteral(
        "The master darks in the dark library: each is subtracted from the frames of its camera, "
        "binning, frame and exposure, or scaled for an exposure between two of them"));
    masterTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    masterTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    masterTable->setSelectionMode(QAbstractItemView::SingleSelection);
    masterTable->setWordWrap(false);
    masterTable->verticalHeader()->hide();
    masterTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    masterTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QStringList captions;
    const QFontMetrics headerText = masterTable->horizontalHeader()->fontMetrics();
    const QFontMetrics cellText = masterTable->fontMetrics();
    int columnsWidth = 0;
    // The largest of three needs wins: the designed width, the caption plus 16 pixels, the sample
    // text plus 12. Camera is designed at 72; if its caption measured 60 pixels and its sample 55,
    // the needs would be 72, 76 and 67, and the column would get 76.
    for (size_t i = 0; i < kColumns.size(); ++i) {
        const Column& c = kColumns[i];
        const QString caption = QString::fromLatin1(c.caption);
        captions.append(caption);
        const int width =
            std::max({c.width, headerText.horizontalAdvance(caption) + 16,
                      cellText.horizontalAdvance(QString::fromLatin1(c.widest)) + 12});
        masterTable->setColumnWidth(static_cast<int>(i), width);
        columnsWidth += width;
    }
    masterTable->setHorizontalHeaderLabels(captions);
    masterTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    masterTable->horizontalHeader()->setHighlightSections(false);
    // With the designed widths the columns add up to 684. A frame of 1 pixel and a scroll bar of
    // 17 would make the table 684 + 2 + 17 = 703 and the window 719. The scroll bar is always on,
    // so its width is reserved even for a short list.
    const int tableWidth = columnsWidth + 2 * masterTable->frameWidth() +
                           masterTable->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    masterTable->setGeometry(kMargin, kTableTop, tableWidth, kTableHeight);
    const int windowWidth = tableWidth + 2 * kMargin;

    folderLabel = makeLabel(this, "LibraryFolder", QString(), QRect(kMargin, 8, tableWidth, 16));
    const int buttonsTop = kTableTop + kTableHeight + 8;
    summaryLine = makeLabel(this, "LibrarySummary", QString(),
                            QRect(kMargin, buttonsTop + 5,
                                  windowWidth - 2 * kMargin - 3 * (kButtonWidth + kMargin), 16));
    const int right = windowWidth - kMargin;
    deleteButton = makeButton(
        this, "DeleteMaster", QStringLiteral("Delete"),
        QRect(right - 3 * kButtonWidth - 2 * kMargin, buttonsTop, kButtonWidth, kButtonHeight),
        QStringLiteral("Delete the selected master dark's file"));
    refreshButton = makeButton(
        this, "RefreshLibrary", QStringLiteral("Refresh"),
        QRect(right - 2 * kButtonWidth - kMargin, buttonsTop, kButtonWidth, kButtonHeight),
        QStringLiteral("Look at the dark library's folder again"));
    closeButton = makeButton(this, "CloseLibrary", QStringLiteral("Close"),
                             QRect(right - kButtonWidth, buttonsTop, kButtonWidth, kButtonHeight));
    setFixedSize(windowWidth, buttonsTop + kButtonHeight + kMargin);
    fitCaptions();

    onClick(deleteButton, [this] { deleteSelected(); });
    onClick(refreshButton, [this] {
        p.core.darkLibrary.rescan();
        refresh();
    });
    onClick(closeButton, [this] { close(); });
    connect(masterTable, &QTableWidget::itemSelectionChanged, this,
            [this] { deleteButton->setEnabled(!selectedPath().isEmpty()); });
    refresh();
}

void DarkLibraryWindow::showEvent(QShowEvent* event) {
    Form::showEvent(event);
    p.core.darkLibrary.rescan();
    refresh();
}

void DarkLibraryWindow::refresh() {
    showFolder();
    fill();
}

void DarkLibraryWindow::showFolder() {
    const QString folder = p.core.darkLibrary.folder();
    const QString words = QStringLiteral("Folder: ") + folder;
    // A long folder is shortened in its middle, where its name and its start stay readable; the
    // whole of it is in the tool tip and for screen readers.
    const QString shown =
        folderLabel->fontMetrics().elidedText(words, Qt::ElideMiddle, folderLabel->width());
    if (folderLabel->text() == shown) return;
    folderLabel->setText(shown);
    folderLabel->setToolTip(folder);
    folderLabel->setAccessibleName(QStringLiteral("Dark library folder ") + folder);
}

// An empty string means that no row is selected. Selection is by whole rows and one at a time, so
// the first selected row is the only one; its path sits in column 0 under UserRole, where fill()
// put it.
QString DarkLibraryWindow::selectedPath() const {
    const QModelIndexList rows = masterTable->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    const QTableWidgetItem* item = masterTable->item(rows.first().row(), 0);
    return item == nullptr ? QString() : item->data(Qt::UserRole).toString();
}

// Builds the texts first and compares them with the last fill before touching the table. The
// summary test in that comparison matters for an empty library: on the first call both lists are
// empty and equal to the remembered ones, yet the summary line still has to get its words.
void DarkLibraryWindow::fill() {
    const std::vector<core::MasterEntry>& masters = p.core.darkLibrary.masters();
    std::vector<QStringList> rows;
    QStringList paths;
    for (const core::MasterEntry& master : masters) {
        rows.push_back(rowOf(master));
        paths.append(master.path);
    }
    // A refresh follows every change of the state: the table is only built again when the
    // library changed, so that the operator's selection and scrolling stand.
    if (rows == shownRows_ && paths == shownPaths_ && !summaryLine->text().isEmpty()) return;
    // Read before the selection is cleared, because the path is the only link from the old row to
    // the new one: the row number may change when masters are added or removed.
    const QString selected = selectedPath();
    // Keeps itemSelectionChanged from firing while the rows are half rebuilt. The blocker lasts to
    // the end of the function, so the handler that sets the Delete button does not run and the
    // button is set by hand in the last line.
    const QSignalBlocker quiet(masterTable);
    masterTable->clearSelection();
    masterTable->setRowCount(static_cast<int>(rows.size()));
    int reselect = -1;
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
        const core::MasterEntry& master = masters[static_cast<size_t>(row)];
        const QStringList& cells = rows[static_cast<size_t>(row)];
        const QString& path = paths[row];
        // The library's own words for the master, and where its file is.
        const QString tip = core::describeKey(master.key) + QLatin1Char(' ') +
                            core::exposureWords(master.exposureSeconds) + QLatin1Char('\n') + path;
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setToolTip(tip);
            if (kColumns[static_cast<size_t>(column)].number)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (column == 0) item->setData(Qt::UserRole, path);
            masterTable->setItem(row, column, item);
        }
        if (path == selected) reselect = row;
    }
    // If the selected file is gone, reselect is still -1 and no row is selected, so Delete ends up
    // disabled.
    if (reselect >= 0) masterTable->selectRow(reselect);
    shownRows_ = std::move(rows);
    shownPaths_ = paths;
    const QString summary = mastersWords(masters.size());
    summaryLine->setText(summary);
    summaryLine->setAccessibleName(summary);
    deleteButton->setEnabled(!selectedPath().isEmpty());
}

// Works on the path taken at the start, so the file asked about is the file removed, even if the
// selection moves meanwhile. refresh() follows both success and failure; no rescan is made here,
// so the row goes only if remove() has updated the library's list.
void DarkLibraryWindow::deleteSelected() {
    const QString path = selectedPath();
    if (path.isEmpty()) return;
    if (!p.confirmDeleteMaster(path)) return;
    if (p.core.darkLibrary.remove(path))
        p.displayMessage(0, QStringLiteral("Master dark deleted: ") + QFileInfo(path).fileName());
    else
        p.displayMessage(1, QStringLiteral("Could not delete ") + path);
    refresh();
}

} // namespace ombrel::app

/*
 * Builds a table of eleven header rows, three boxes to a row, over the core's fitsRows record. An
 * edit of a value or a comment goes straight to the core's imageFiles under its row number, so
 * nothing has to be gathered from the boxes when OK is pressed. Loading first has the core bring
 * its rows up to date and then copies them into the boxes, in that order, or the boxes would show
 * the rows as they were before.
 */
#include "app/windows/FitsHeaderWindow.hpp"

#include "app/windows/Program.hpp"

namespace ombrel::app {

namespace {

// The rows as they stand on the screen, top to bottom; the cards are written in row order.
constexpr int kScreenOrder[11] = {0, 1, 2, 3, 4, 5, 9, 10, 6, 7, 8};

} // namespace

FitsHeaderWindow::FitsHeaderWindow(Program& program)
    : Form(program, "FITS_Header", QStringLiteral("Fits Header Information")) {
    closesOnEscape = true;
    hideOnClose = true;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    makeLabel(this, "Label1", QStringLiteral("Fields"), QRect(10, 8, 80, 16));
    makeLabel(this, "Label2", QStringLiteral("Values"), QRect(96, 8, 160, 16));
    makeLabel(this, "Label3", QStringLiteral("Comments"), QRect(262, 8, 220, 16));
    const std::array<core::FitsHeaderRow, 11>& rows = p.state.files.fitsRows;
    for (int line = 0; line < 11; ++line) {
        const int i = kScreenOrder[line];
        const size_t row = static_cast<size_t>(i);
        const int y = 28 + line * 24;
        const QString keyword = rows[row].keyword;
        keywordBoxes[row] = makeText(this, QStringLiteral("Text1_%1").arg(i).toLatin1().constData(),
                                     keyword, keyword, QRect(10, y, 80, 21));
        keywordBoxes[row]->setEnabled(false);
        valueBoxes[row] =
            makeText(this, QStringLiteral("Text2_%1").arg(i).toLatin1().constData(),
                     keyword + QStringLiteral(" value"), rows[row].value, QRect(96, y, 160, 21));
        commentBoxes[row] = makeText(this, QStringLiteral("text3_%1").arg(i).toLatin1().constData(),
                                     keyword + QStringLiteral(" comment"), rows[row].comment,
                                     QRect(262, y, 220, 21));
        core::ImageFiles& files = p.core.imageFiles;
        // The row is captured by value, since each box must keep its own number after the loop has
        // moved on.
        onEdited(valueBoxes[row],
                 [&files, row](const QString& text) { files.setHeaderValue(row, text); });
        onEdited(commentBoxes[row],
                 [&files, row](const QString& text) { files.setHeaderComment(row, text); });
    }
    okButton = makeButton(this, "Command1", QStringLiteral("OK"), QRect(402, 296, 80, 26));
    onClick(okButton, [this] {
        p.core.imageFiles.fitsHeaderOk();
        hide();
    });
    // The size is fixed before fitCaptions, which takes the fixed width as the one to widen from.
    setFixedSize(492, 332);
    fitCaptions();
}

void FitsHeaderWindow::load() {
    p.core.imageFiles.fitsHeaderRefresh();
    refresh();
}

void FitsHeaderWindow::refresh() {
    const std::array<core::FitsHeaderRow, 11>& rows = p.state.files.fitsRows;
    for (size_t i = 0; i < 11; ++i) {
        showValue(keywordBoxes[i], rows[i].keyword);
        showValue(valueBoxes[i], rows[i].value);
        showValue(commentBoxes[i], rows[i].comment);
    }
}

} // namespace ombrel::app

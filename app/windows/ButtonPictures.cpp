/*
 * Draws button pictures at run time as bold green text centred on dark grey, in the size asked
 * for. Words are drawn as given, while numbers are first turned into their symbol.
 */
#include "app/windows/ButtonPictures.hpp"

#include <QFont>
#include <QPainter>

#include <map>

namespace ombrel::app {

static QPixmap paint(const QString& text, QSize size) {
    QPixmap picture(size);
    // A new QPixmap holds undefined pixels, so it is filled before the text is drawn.
    picture.fill(QColor(32, 32, 32));
    QPainter painter(&picture);
    painter.setPen(QColor(0, 255, 0));
    QFont font = painter.font();
    // A height of 20 gives 15 pixel letters; below 13 they stay at 8.
    font.setPixelSize(std::max(8, size.height() - 5));
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(picture.rect(), Qt::AlignCenter, text);
    return picture;
}

QPixmap wordPicture(const QString& word, QSize size) {
    return paint(word, size);
}

QPixmap resourcePicture(int number, QSize size) {
    // What each picture says; the numbers are those the windows refer to.
    static const std::map<int, QString> symbols = {
        {106, QStringLiteral("- Dark")}, {113, QStringLiteral("Dark")},
        {114, QStringLiteral("-")},      {117, QStringLiteral("+")},
        {126, QStringLiteral("Auto")},   {128, QStringLiteral("C")},
        {129, QStringLiteral("D")},      {139, QStringLiteral("(+)")},
        {140, QStringLiteral("( )")},
    };
    // A number without a symbol is drawn as its digits, so 107 shows "107".
    const auto found = symbols.find(number);
    return paint(found != symbols.end() ? found->second : QString::number(number), size);
}

} // namespace ombrel::app

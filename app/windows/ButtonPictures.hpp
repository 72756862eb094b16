// The pictures of the "3D Buttons" mode, drawn at start-up: a word or a simple symbol painted
// into a pixmap of the button's size.
#pragma once

#include <QPixmap>
#include <QString>

namespace ombrel::app {

// A 41 x 17 picture of one word in green letters on a dark button face (the filter buttons:
// Blue, Clear, Dark, Flat, Green, Qty, Red, None).
QPixmap wordPicture(const QString& word, QSize size = QSize(41, 17));

// The other button pictures by their resource number (106, 113, 114, 117, 126, 128, 129, 139,
// 140, ...): a symbol or a short word in the given size.
QPixmap resourcePicture(int number, QSize size = QSize(41, 17));

} // namespace ombrel::app

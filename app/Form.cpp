/*
 * Gives the program's windows their shared base and builds their controls. Position and size are
 * held both as the twips last set and as pixels on screen, and the getters choose between the two.
 * Sizes set before the frame is known are applied again in showEvent. Closing goes through the
 * form registry, which may refuse. The builders name and place a control, and the onClick
 * overloads then attach its step.
 */
#include "app/Form.hpp"

#include "app/Forms.hpp"
#include "app/Program.hpp"

#include <QCloseEvent>
#include <QFont>

#include <cmath>

namespace ombrel::app {

Form::Form(Program& program, const char* formName, const QString& caption)
    : QWidget(nullptr), p(program) {
    setObjectName(QString::fromLatin1(formName));
    setWindowTitle(caption);
}

Form::~Form() = default;

// Space taken by title bar and borders: outer size less client size. It is zero until the window
// system has given the window a frame.
QSize Form::frameExtra() const {
    return frameGeometry().size() - size();
}

static int toPixels(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

// Setting 1000 twips moves the window to pixel 67, which alone would read back as 1005; while the
// window is still at 67 the stored 1000 is returned instead. The test against -0.5 rejects the
// unset marker -1, which would otherwise round to pixel 0 and match a window at the left edge.
// Negative positions are therefore read from the pixels.
double Form::Left() const {
    const int px = frameGeometry().x();
    return left_ >= -0.5 && toPixels(left_) == px ? left_ : px * kTwipsPerPixel;
}
double Form::Top() const {
    const int px = frameGeometry().y();
    return top_ >= -0.5 && toPixels(top_) == px ? top_ : px * kTwipsPerPixel;
}
double Form::Width() const {
    const int px = frameGeometry().width();
    return width_ >= 0 && toPixels(width_) == px ? width_ : px * kTwipsPerPixel;
}
double Form::Height() const {
    const int px = frameGeometry().height();
    return height_ >= 0 && toPixels(height_) == px ? height_ : px * kTwipsPerPixel;
}

void Form::setLeft(double twips) {
    move(toPixels(twips), frameGeometry().y());
    left_ = twips;
}
void Form::setTop(double twips) {
    move(frameGeometry().x(), toPixels(twips));
    top_ = twips;
}
// Twips give the outer width, but Qt sets the client width, so the frame is taken off first and at
// least 1 pixel is kept. The fixed width also stops the operator from resizing the window.
void Form::setWidth(double twips) {
    const int w = std::max(1, toPixels(twips) - frameExtra().width());
    setFixedWidth(w);
    width_ = twips;
}
void Form::setHeight(double twips) {
    const int h = std::max(1, toPixels(twips) - frameExtra().height());
    setFixedHeight(h);
    height_ = twips;
}

void Form::showCentred() {
    const QSize screen = p.screenPixels();
    const QSize outer = frameGeometry().size();
    move((screen.width() - outer.width()) / 2, (screen.height() - outer.height()) / 2);
    show();
    raise();
}

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs only when the frame has made the outer size differ from the stored one, so a size that
    // already fits is left alone.
    if (width_ >= 0 && toPixels(width_) != frameGeometry().width()) setWidth(width_);
    if (height_ >= 0 && toPixels(height_) != frameGeometry().height()) setHeight(height_);
}

void Form::closeEvent(QCloseEvent* event) {
    // The window system's close box goes through the same unload step as the program's own.
    if (p.forms.isUnloading(*this)) {
        // The registry is already unloading this window, so asking it to close again would start a
        // second unload.
        event->accept();
        return;
    }
    if (p.forms.close(*this))
        event->accept();
    else
        event->ignore();
}

QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                     bool bold) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setGeometry(pixels);
    if (bold) {
        QFont f = frame->font();
        f.setBold(true);
        frame->setFont(f);
    }
    return frame;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect pixels) {
    auto* label = new QLabel(caption, parent);
    if (name != nullptr) label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(pixels);
    return label;
}

namespace {

// Names, places and explains a new control: what every control builder below shares.
template <typename Control>
Control* placed(Control* control, const char* name, QRect pixels, const QString& tip) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(pixels);
    control->setToolTip(tip);
    return control;
}

} // namespace

QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                     const QString& tip) {
    return placed(new QCheckBox(caption, parent), name, pixels, tip);
}

QRadioButton* makeOption(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                         const QString& tip) {
    return placed(new QRadioButton(caption, parent), name, pixels, tip);
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                        const QString& tip) {
    auto* button = placed(new QPushButton(caption, parent), name, pixels, tip);
    button->setAutoDefault(false);
    return button;
}

QLineEdit* makeText(QWidget* parent, const char* name, const QString& text, QRect pixels,
                    const QString& tip) {
    return placed(new QLineEdit(text, parent), name, pixels, tip);
}

// Listens to toggled, so setChecked from code runs the step too, but only if the state really
// changes. The box is also the connection's context, which ends the connection when the box is
// destroyed.
void onClick(QCheckBox* box, std::function<void()> step) {
    QObject::connect(box, &QCheckBox::toggled, box, [step = std::move(step)](bool) { step(); });
}

void onClick(QRadioButton* option, std::function<void()> step) {
    // In a group, toggled fires for the option being cleared as well as for the one being set; the
    // test on the new state keeps the step to the latter.
    QObject::connect(option, &QRadioButton::toggled, option, [step = std::move(step)](bool on) {
        if (on) step();
    });
}

void onClick(QPushButton* button, std::function<void()> step) {
    QObject::connect(button, &QPushButton::clicked, button,
                     [step = std::move(step)](bool) { step(); });
}

// Each branch clears what the other one sets, so a button can be switched back and forth.
void dressButton(QPushButton* button, bool pictures, const QString& caption,
                 const QPixmap& picture) {
    if (pictures) {
        button->setText(QString());
        button->setIcon(QIcon(picture));
        // Without this the picture would be scaled down to the style's default icon size.
        button->setIconSize(picture.size());
    } else {
        button->setIcon(QIcon());
        button->setText(caption);
    }
}

} // namespace ombrel::app

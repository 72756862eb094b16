/*
 * Gives the program's windows their common behaviour, and builds and connects their controls.
 * Positions and sizes come in twips of the outer frame, but the frame is unknown until the window
 * manager adds it, so wanted values are stored and applied again from the show, move and resize
 * events or a timer. Closing goes either to a plain hide or through the forms registry, which may
 * refuse. For controls, the on... functions carry the operator's changes to the core and the
 * showValue functions bring the core's values back with signals blocked, so that showing a value
 * does not run its step.
 */
#include "app/windows/Form.hpp"

#include "app/windows/Forms.hpp"
#include "app/windows/Program.hpp"
#include "app/windows/TitleBar.hpp"

#include <QCloseEvent>
#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QValidator>

#include <algorithm>
#include <cmath>

namespace ombrel::app {

Form::Form(Program& program, const char* formName, const QString& caption)
    : QWidget(nullptr), p(program) {
    // Together with kFrameChecks this sets how long the search for a frame lasts: 50 checks of 40
    // ms are two seconds.
    frameWatch_.setInterval(40);
    QObject::connect(&frameWatch_, &QTimer::timeout, this, [this] { frameMayBeKnown(); });
    setObjectName(QString::fromLatin1(formName));
    setWindowTitle(caption);
    setAccessibleName(caption);
}

Form::~Form() = default;

// What the frame adds to the client area. It is zero while the window has no frame, which
// frameMayBeKnown uses as its test.
QSize Form::frameExtra() const {
    return frameGeometry().size() - size();
}

// Rounds to the nearest pixel, so at 15 twips to the pixel 100 twips become 7 pixels, not 6.
static int toPixels(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

double Form::leftTwips() const {
    return frameGeometry().x() * kTwipsPerPixel;
}
double Form::topTwips() const {
    return frameGeometry().y() * kTwipsPerPixel;
}
double Form::widthTwips() const {
    return frameGeometry().width() * kTwipsPerPixel;
}
double Form::heightTwips() const {
    return frameGeometry().height() * kTwipsPerPixel;
}

void Form::moveTo(QPointF twips) {
    const QPoint wanted(toPixels(twips.x()), toPixels(twips.y()));
    // Until the window manager has framed the window, where its frame will go is a guess:
    // remember the place and put the frame there once the frame is known.
    if (!frameKnown_) {
        // A later call replaces the wanted place and starts the count of checks again, so the last
        // place asked for wins.
        wantedFrameTopLeft_ = wanted;
        // The window manager frames a window without telling it: look until the frame shows.
        frameChecks_ = 0;
        if (!frameWatch_.isActive()) frameWatch_.start();
    }
    // Also done while the frame is unknown, so the window appears near its place before the
    // correction.
    move(wanted);
}

// The window manager has just framed the window: the frame (not the client area) goes where it
// was asked to. Later moves are the operator's own and stand.
void Form::frameMayBeKnown() {
    if (frameKnown_) {
        frameWatch_.stop();
        return;
    }
    if (!isVisible() || frameExtra() == QSize(0, 0)) {
        // A window without a frame (no window manager, or a borderless window) is where it
        // was put.
        if (isVisible() && ++frameChecks_ > kFrameChecks) frameWatch_.stop();
        return;
    }
    // Set before the move below: that move can raise a moveEvent, which calls this method again,
    // and the flag makes the inner call return at once.
    frameKnown_ = true;
    frameWatch_.stop();
    if (wantedFrameTopLeft_ && frameGeometry().topLeft() != *wantedFrameTopLeft_)
        move(*wantedFrameTopLeft_);
    wantedFrameTopLeft_.reset();
    p.windowFramed(*this);
}

void Form::setWidth(double twips) {
    // The frame is taken off the outer width: 6000 twips are 400 pixels, and a frame adding 2
    // leaves a client of 398. The result is kept at 1 pixel or more.
    const int w = std::max(1, toPixels(twips) - frameExtra().width());
    setFixedWidth(w);
    // The width asked for is kept in twips, so that showEvent can work out the client again when
    // the frame has changed the total; -1 means no width was ever asked for.
    width_ = twips;
}
void Form::setHeight(double twips) {
    const int h = std::max(1, toPixels(twips) - frameExtra().height());
    setFixedHeight(h);
    height_ = twips;
}

void Form::showCentred() {
    const QRect screen = p.screenRect();
    QSize outer = frameGeometry().size();
    // Only the figures used for centring are capped, not the window. One larger than the screen
    // then starts at the screen's top left corner, where its title bar can be reached. On a screen
    // 1920 wide starting at 0, an outer width of 500 gives x = 710.
    outer.setWidth(std::min(outer.width(), screen.width()));
    outer.setHeight(std::min(outer.height(), screen.height()));
    const int x = screen.x() + (screen.width() - outer.width()) / 2;
    const int y = screen.y() + (screen.height() - outer.height()) / 2;
    moveTo(QPointF(x * kTwipsPerPixel, y * kTwipsPerPixel));
    show();
    raise();
    activateWindow();
}

void Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A width set before the window was shown took off a frame of zero, so the framed window comes
    // out too wide; setting it again now takes off the real frame.
    if (width_ >= 0 && toPixels(width_) != frameGeometry().width()) setWidth(width_);
    if (height_ >= 0 && toPixels(height_) != frameGeometry().height()) setHeight(height_);
    frameMayBeKnown();
}

void Form::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    frameMayBeKnown();
}

void Form::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    frameMayBeKnown();
}

void Form::closeEvent(QCloseEvent* event) {
    // This path does not ask the registry, so queryUnload is not called from here and the window
    // keeps its state for the next show.
    if (hideOnClose) {
        event->ignore();
        hide();
        return;
    }
    // The window system's close box goes through the same unload step as the program's own.
    if (p.forms.isUnloading(*this)) {
        event->accept();
        return;
    }
    if (p.forms.close(*this))
        event->accept();
    else
        event->ignore();
}

void Form::keyPressEvent(QKeyEvent* event) {
    // close leads to closeEvent, so Escape follows the same rules as the close box, including
    // hiding and a refused unload.
    if (closesOnEscape && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// The width a control needs for its caption in the font it is drawn with.
int neededWidth(const QWidget* w) {
    if (const auto* check = qobject_cast<const QCheckBox*>(w))
        return check->text().isEmpty() ? 0 : check->sizeHint().width();
    if (const auto* option = qobject_cast<const QRadioButton*>(w))
        return option->text().isEmpty() ? 0 : option->sizeHint().width();
    if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        if (button->text().isEmpty()) return 0;
        return button->fontMetrics().horizontalAdvance(button->text()) + 8;
    }
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || label->wordWrap() || !label->pixmap().isNull()) return 0;
        return label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin() +
               2 * label->frameWidth();
    }
    if (const auto* frame = qobject_cast<const QGroupBox*>(w)) {
        if (frame->title().isEmpty()) return 0;
        return frame->fontMetrics().horizontalAdvance(frame->title()) + 20;
    }
    return 0;
}

// Scales x positions and widths only, and goes down into nested controls, whose geometry is
// relative to their parent. Child windows are skipped, as they have their own place on the screen.
void scaleChildren(QWidget* parent, double factor) {
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w == nullptr || w->isWindow()) continue;
        const QRect g = w->geometry();
        // Both edges are rounded rather than the width, so controls that touch still touch. At
        // 1.05 a control from 10 to 35 becomes 11 to 37, and a neighbour starting at 35 starts at
        // 37 too.
        const int left = static_cast<int>(std::lround(g.x() * factor));
        const int right = static_cast<int>(std::lround((g.x() + g.width()) * factor));
        w->setGeometry(left, g.y(), right - left, g.height());
        scaleChildren(w, factor);
    }
}

} // namespace

// One factor, the largest any caption or the title needs, is used for the whole window, so the
// layout keeps its proportions. It starts at 1.0, so a window is never narrowed.
void Form::fitCaptions() {
    double factor = 1.0;
    for (QWidget* w : findChildren<QWidget*>()) {
        const int width = w->width();
        const int needed = neededWidth(w);
        if (needed > 0 && width > 0) factor = std::max(factor, static_cast<double>(needed) / width);
    }
    // The title must fit, in the window manager's title font, beside whatever else it puts in
    // the title bar.
    const int title = titleBarWidth(windowTitle());
    const int windowWidth = minimumWidth() == maximumWidth() ? minimumWidth() : width();
    if (windowWidth > 0) factor = std::max(factor, static_cast<double>(title) / windowWidth);
    if (factor <= 1.0) return;
    // Rounded up to a hundredth so that rounding cannot lose the width just found: a button 70
    // wide that needs 75 gives 1.0714, then 1.08. A window 240 wide becomes 259.
    factor = std::ceil(factor * 100.0) / 100.0;
    scaleChildren(this, factor);
    const int newWidth = static_cast<int>(std::lround(windowWidth * factor));
    if (minimumWidth() == maximumWidth())
        setFixedWidth(newWidth);
    else
        resize(newWidth, height());
    // The stored outer width must grow as well, or showEvent would set the window back to its
    // width before the widening.
    if (width_ >= 0) width_ = std::round(width_ * factor);
}

QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                     bool bold) {
    auto* frame = new QGroupBox(caption, parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setGeometry(pixels);
    frame->setAccessibleName(caption.trimmed());
    if (bold) {
        QFont f = frame->font();
        f.setBold(true);
        frame->setFont(f);
    }
    return frame;
}

namespace {

// Names, places and explains a new control: what every control builder below shares.
template <typename Control>
Control* placed(Control* control, const char* name, QRect pixels, const QString& tip,
                const QString& accessibleName) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(pixels);
    control->setToolTip(tip);
    QString spoken = accessibleName;
    spoken.remove(QLatin1Char('&'));
    control->setAccessibleName(spoken.trimmed());
    return control;
}

} // namespace

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect pixels) {
    auto* label = placed(new QLabel(caption, parent), name == nullptr ? "" : name, pixels,
                         QString(), caption);
    return label;
}

QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                     const QString& tip) {
    return placed(new QCheckBox(caption, parent), name, pixels, tip, caption);
}

QRadioButton* makeOption(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                         const QString& tip) {
    return placed(new QRadioButton(caption, parent), name, pixels, tip, caption);
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                        const QString& tip) {
    auto* button = placed(new QPushButton(caption, parent), name, pixels, tip, caption);
    // In a dialog, Enter pressed elsewhere can press an auto-default button; this turns that off.
    button->setAutoDefault(false);
    return button;
}

QLineEdit* makeText(QWidget* parent, const char* name, const QString& accessibleName,
                    const QString& text, QRect pixels, const QString& tip) {
    return placed(new QLineEdit(text, parent), name, pixels, tip, accessibleName);
}

QSpinBox* makeCount(QWidget* parent, const char* name, const QString& accessibleName, int least,
                    int most, QRect pixels, const QString& tip) {
    auto* box = placed(new QSpinBox(parent), name, pixels, tip, accessibleName);
    // Setting the range can move the value, for example from the initial 0 to 1 when `least` is 1.
    // No step is connected yet, so none runs.
    box->setRange(least, most);
    return box;
}

void onToggled(QCheckBox* box, std::function<void(bool)> step) {
    // Toggled rather than clicked: a screen reader's toggle is the operator's too. The program's
    // own changes go through showValue, which blocks the signal.
    QObject::connect(box, &QCheckBox::toggled, box,
                     [step = std::move(step)](bool on) { step(on); });
}

// Picking another option makes toggled fire twice, with false from the old one and true from the
// new; the test lets only the new one's step run.
void onChosen(QRadioButton* option, std::function<void()> step) {
    QObject::connect(option, &QRadioButton::toggled, option, [step = std::move(step)](bool on) {
        if (on) step();
    });
}

void onClick(QPushButton* button, std::function<void()> step) {
    QObject::connect(button, &QPushButton::clicked, button,
                     [step = std::move(step)](bool) { step(); });
}

void onEdited(QLineEdit* box, std::function<void(const QString&)> step) {
    // textEdited is raised by the operator's edits and not by setText, unlike textChanged. The box
    // is also the connection's context, so the connection ends with it.
    QObject::connect(box, &QLineEdit::textEdited, box, std::move(step));
}

void onCounted(QSpinBox* box, std::function<void(int)> step) {
    // The program's own changes go through showValue, which blocks the signal.
    QObject::connect(box, &QSpinBox::valueChanged, box, std::move(step));
}

namespace {

// A box's key filter over every edit, typed or pasted: text with a character the filter
// refuses is refused whole, with the filter's message.
class KeyFilterValidator : public QValidator {
  public:
    KeyFilterValidator(QObject* parent, std::function<bool(int)> allowed)
        : QValidator(parent), allowed_(std::move(allowed)) {}
    // The whole text is tested on each edit, up to the first refused character: for "1a2b" the
    // filter sees "1" and "a". Invalid makes the line edit drop the change and keep its earlier
    // text. An empty box is acceptable, so it can be cleared.
    State validate(QString& input, int&) const override {
        for (const QChar ch : input)
            if (!allowed_(ch.unicode())) return Invalid;
        return Acceptable;
    }

  private:
    std::function<bool(int)> allowed_;
};

class NumericBoxFilter : public QObject {
  public:
    NumericBoxFilter(Program& program, QLineEdit* box, core::MouseBox mouseBox,
                     std::function<void()> keyDown, std::function<void()> keyUp)
        : QObject(box), p_(program), mouseBox_(mouseBox), keyDown_(std::move(keyDown)),
          keyUp_(std::move(keyUp)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (keyDown_) keyDown_();
            return false;
        case QEvent::KeyRelease:
            // A held key can send repeated releases; only the real one counts, so keyUp runs once
            // for each key let go.
            if (keyUp_ && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) keyUp_();
            return false;
        case QEvent::MouseButtonPress:
        // Qt reports the second of two quick presses as a double click, so without this case fast
        // counting would miss every other press.
        case QEvent::MouseButtonDblClick:
            if (mouseBox_ != core::MouseBox::None) {
                const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
                p_.core.numberBoxes.mousePress(mouseBox_, button == Qt::LeftButton    ? 1
                                                          : button == Qt::RightButton ? 2
                                                                                      : 4);
            }
            // False lets the box handle the press as well, after the core has seen it.
            return false;
        case QEvent::ContextMenu:
            return mouseBox_ != core::MouseBox::None; // the right button counts down instead
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    Program& p_;
    core::MouseBox mouseBox_;
    std::function<void()> keyDown_, keyUp_;
};

} // namespace

void numericBox(Program& program, QLineEdit* box, core::MouseBox mouseBox,
                std::function<void()> keyDown, std::function<void()> keyUp) {
    core::Core& core = program.core;
    // The box is the parent of both the validator and the event filter, and so deletes them with
    // itself.
    box->setValidator(new KeyFilterValidator(
        box, [&core](int code) { return core.numberBoxes.digitKeyAccepted(code); }));
    box->installEventFilter(
        new NumericBoxFilter(program, box, mouseBox, std::move(keyDown), std::move(keyUp)));
}

void filenameBox(Program& program, QLineEdit* box) {
    core::Core& core = program.core;
    box->setValidator(new KeyFilterValidator(
        box, [&core](int code) { return core.numberBoxes.fileNameKeyAccepted(code); }));
}

void showValue(QCheckBox* box, bool on) {
    const QSignalBlocker blocker(box);
    box->setChecked(on);
}

void showValue(QRadioButton* option, bool on) {
    const QSignalBlocker blocker(option);
    // Options of one frame are exclusive only through the program: clearing one is allowed.
    option->setAutoExclusive(false);
    // With exclusivity off, checking this option does not clear its neighbours, so a caller must
    // show every option of the group.
    option->setChecked(on);
    option->setAutoExclusive(true);
}

void showValue(QLineEdit* box, const QString& text) {
    if (box->text() == text) return;
    const QSignalBlocker blocker(box);
    box->setText(text);
}

void showValue(QSpinBox* box, int value) {
    if (box->value() == value) return;
    const QSignalBlocker blocker(box);
    box->setValue(value);
}

void dressButton(QPushButton* button, bool pictures, const QString& caption,
                 const QPixmap& picture) {
    if (pictures) {
        button->setText(QString());
        button->setIcon(QIcon(picture));
        button->setIconSize(picture.size());
    } else {
        button->setIcon(QIcon());
        button->setText(caption);
    }
    // A name given by speakAs is stored as a property and wins over the caption; without it, each
    // change of picture or caption would bring the symbol back as the spoken name.
    const QVariant spoken = button->property("spokenName");
    button->setAccessibleName(spoken.isValid() ? spoken.toString() : caption);
}

void speakAs(QWidget* control, const QString& name) {
    control->setProperty("spokenName", name);
    control->setAccessibleName(name);
}

void showOnTop(QWidget& window) {
    window.show();
    window.raise();
}

void greenOnBlack(QWidget* box) {
    QPalette palette = box->palette();
    // setColor without a group sets the role for all groups, so the disabled colours must be set
    // after these or they would be overwritten.
    palette.setColor(QPalette::Text, QColor(0, 255, 0));
    palette.setColor(QPalette::Base, Qt::black);
    // A locked box keeps its value but must not pass for one the operator can use.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 150, 150));
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(64, 64, 64));
    box->setPalette(palette);
}

} // namespace ombrel::app

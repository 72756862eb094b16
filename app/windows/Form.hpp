// A window of the program: a top-level widget named after its form, with a load step that runs
// when the registry creates it, an unload step that may refuse, a refresh that shows the core's
// state again, and its outer position and size in twips (15 per pixel).
#pragma once

#include "app/core/ProgramState.hpp"
#include "app/core/layout/Arrangement.hpp"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

namespace ombrel::app {

class Program;

using core::kTwipsPerPixel;

class Form : public QWidget {
  public:
    Form(Program& program, const char* formName, const QString& caption);
    ~Form() override;

    // Runs once when the registry creates the window (and again where a step says so).
    virtual void load() {}
    // The main window's load step waits for the start-up sequence to reach it.
    virtual bool loadDeferred() const { return false; }
    // The unload step: false keeps the window.
    virtual bool queryUnload() { return true; }
    // Shows the core's state again (after anything changed it).
    virtual void refresh() {}

    // Outer position and size (the window manager's frame included) in whole twips.
    double leftTwips() const;
    double topTwips() const;
    double widthTwips() const;
    double heightTwips() const;
    // Puts the frame's top-left corner at this place (rounded to whole pixels).
    void moveTo(QPointF twips);
    // The outer width or height; the frame the window manager adds is taken off the client.
    void setWidth(double twips);
    void setHeight(double twips);

    // Shows the window in the middle of the screen, on top, wholly on the screen.
    void showCentred();

    Program& p;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Dialogs close with Escape (a close box may be missing without a window manager).
    bool closesOnEscape = false;
    // The window lives until the program ends: its close box hides it.
    bool hideOnClose = false;
    // Widens the window and its controls evenly until every caption fits in the font it is
    // drawn with. Called once the controls are built.
    void fitCaptions();

  private:
    QSize frameExtra() const;
    void frameMayBeKnown();
    std::optional<QPoint> wantedFrameTopLeft_;
    bool frameKnown_ = false;
    QTimer frameWatch_;
    int frameChecks_ = 0;
    static constexpr int kFrameChecks = 50; // two seconds
    double width_ = -1, height_ = -1;
};

// --- building controls: each gets its control name as objectName and an accessible name ------

QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                     bool bold = false);
QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect pixels);
QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                     const QString& tip = QString());
QRadioButton* makeOption(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                         const QString& tip = QString());
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                        const QString& tip = QString());
// A text box is named for screen readers by what it holds ("Quantity 1", "File prefix").
QLineEdit* makeText(QWidget* parent, const char* name, const QString& accessibleName,
                    const QString& text, QRect pixels, const QString& tip = QString());
// A count typed or stepped between `least` and `most`, named like a text box.
QSpinBox* makeCount(QWidget* parent, const char* name, const QString& accessibleName, int least,
                    int most, QRect pixels, const QString& tip = QString());

// The operator's changes of a control, never the program's: the core runs the step.
void onToggled(QCheckBox* box, std::function<void(bool)> step);
void onChosen(QRadioButton* option, std::function<void()> step);
void onClick(QPushButton* button, std::function<void()> step);
void onEdited(QLineEdit* box, std::function<void(const QString&)> step);
void onCounted(QSpinBox* box, std::function<void(int)> step);

// A numeric box: only digits may be typed or pasted (anything else is refused with a message),
// and unless its mouse box is None a press on it selects it and the next press counts it up
// (left button) or down (other buttons); the right button opens no menu. keyDown runs before a
// key reaches the box, keyUp after it changed the box.
void numericBox(Program& program, QLineEdit* box, core::MouseBox mouseBox,
                std::function<void()> keyDown = {}, std::function<void()> keyUp = {});
// A file name part: letters, digits, "_" and "-" only, typed or pasted.
void filenameBox(Program& program, QLineEdit* box);

// Shows a value in a control without running the control's own signals; text boxes keep their
// cursor when the text is already the same.
void showValue(QCheckBox* box, bool on);
void showValue(QRadioButton* option, bool on);
void showValue(QLineEdit* box, const QString& text);
void showValue(QSpinBox* box, int value);

// Caption or picture on a command button, by the "3D Buttons" choice; screen readers hear the
// caption either way.
void dressButton(QPushButton* button, bool pictures, const QString& caption,
                 const QPixmap& picture);

// A control whose caption is a symbol ("+", "C") is named for screen readers by what it does.
void speakAs(QWidget* control, const QString& name);

// Shows a window and brings it to the front.
void showOnTop(QWidget& window);

// Green text on black, the look of the program's number boxes; grey on dark grey while locked.
void greenOnBlack(QWidget* box);

} // namespace ombrel::app

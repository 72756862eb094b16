// A window of the program: a top-level widget named after its form, with a load step that runs
// when the registry creates it, an unload step that may refuse, and its position and size in
// twips (15 per pixel).
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <functional>

namespace ombrel::app {

class Program;

inline constexpr double kTwipsPerPixel = 15.0;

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

    // Outer position and size in twips. A value set here is read back unchanged as long as the
    // window still has the pixel size it gave; a window moved or resized since reads its own.
    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    void setLeft(double twips);
    void setTop(double twips);
    void setWidth(double twips);
    void setHeight(double twips);

    // Shows the window in the middle of the screen, on top.
    void showCentred();

    Program& p;

  protected:
    void closeEvent(QCloseEvent* event) override;
    // The window frame is known only once the window is shown: the outer size is set again.
    void showEvent(QShowEvent* event) override;

  private:
    QSize frameExtra() const;
    double left_ = -1, top_ = -1, width_ = -1, height_ = -1;
};

// --- building controls: each gets its control name as objectName --------------------------

QGroupBox* makeFrame(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                     bool bold = false);
QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect pixels);
QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                     const QString& tip = QString());
QRadioButton* makeOption(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                         const QString& tip = QString());
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect pixels,
                        const QString& tip = QString());
QLineEdit* makeText(QWidget* parent, const char* name, const QString& text, QRect pixels,
                    const QString& tip = QString());

// A check box's click step: runs on every change of its state, by the operator or the program.
void onClick(QCheckBox* box, std::function<void()> step);
// An option button's click step: runs when it becomes selected.
void onClick(QRadioButton* option, std::function<void()> step);
void onClick(QPushButton* button, std::function<void()> step);

// A check box's value as the program stores it: 1 set, 0 clear.
inline int checkValue(const QCheckBox* box) {
    return box->isChecked() ? 1 : 0;
}

// Caption or picture on a command button, by the "3D Buttons" choice.
void dressButton(QPushButton* button, bool pictures, const QString& caption,
                 const QPixmap& picture);

} // namespace ombrel::app

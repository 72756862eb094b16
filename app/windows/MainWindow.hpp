// The main window (form MainMenu): the full-frame image, the focus-frame image and its reticle,
// the timers, the menus, and Exit.
#pragma once

#include "app/windows/Form.hpp"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <array>

namespace ombrel::app {

// The reticle: a red circle outline two pixels wide, not filled.
class Shape : public QWidget {
  public:
    explicit Shape(QWidget* parent) : QWidget(parent) {}
    QColor borderColor{255, 0, 0};
    bool solid = true;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class MainWindow : public Form {
  public:
    explicit MainWindow(Program& program);

    void load() override;
    bool loadDeferred() const override;
    bool queryUnload() override;

    void refresh() override;
    void timersChanged();
    void imageShown(bool focus, const QString& bitmapFile);

    // --- procedures ---
    // File > Exit: asks "Confirm Quit?" first; No changes nothing, Yes saves the settings and
    // closes every window.
    void exitProgram();
    // File > Save with the name chosen in the dialog ("" when cancelled): a file of that name
    // (".fts" added as the save adds it) is replaced only when the operator says so.
    void saveAs(const QString& chosen);
    void arrangeWindowsAfresh(int index = 0);
    // Help: the log folder in the file manager; the problem report saved where chosen.
    void openLogFolder();
    void saveProblemReport();
    void toggleBlackBackground();

    // --- controls ---
    QMenuBar* menuBar = nullptr;
    QWidget* client = nullptr; // the area under the menu bar
    QLabel* fullFrameImage = nullptr;
    QLabel* focusFrameImage = nullptr;
    Shape* bullseye = nullptr;
    QTimer* exposureTimer = nullptr;
    QTimer* fineExposureTimer = nullptr;
    QTimer* waitTimer = nullptr;
    QTimer* countdownTimer = nullptr;
    QTimer* runTimer = nullptr;
    QString fileDialogFilter;
    bool keyPreview = false;

    // --- main-window state ---
    int16_t exiting = 0;

    QAction* action(const char* name) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // The focus frame and the reticle where the core has them.
    void placeFocusFrame();
    // Saves the settings and closes every window; false when the settings could not be saved
    // and the operator chose to stay (nothing closed).
    bool shutDown();
    void buildMenus();
    QAction* addItem(QMenu* menu, const char* name, const QString& caption,
                     std::function<void()> step = {});

    // Which of the other windows were visible when the main window was minimised.
    struct Hidden {
        bool background = false, info = false, setupRun = false, run = false;
    } hidden_;
};

} // namespace ombrel::app

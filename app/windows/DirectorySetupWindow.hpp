// The Directory Setup window (form dirSetup): the open and the save folder, each with its
// "drive", folder list, current folder, a folder to create and a button copying it to the other.
#pragma once

#include "app/core/files/Directories.hpp"
#include "app/windows/Form.hpp"

#include <QComboBox>
#include <QListWidget>

namespace ombrel::app {

class DirectorySetupWindow : public Form {
  public:
    explicit DirectorySetupWindow(Program& program);
    // Both halves from the folders in force (created afresh at every opening).
    void load() override;
    void refresh() override;

    struct Half {
        QComboBox* DriveList = nullptr;
        QListWidget* DirList = nullptr;
        QLineEdit* dir = nullptr;
        QLineEdit* newDir = nullptr;
        QPushButton* CreateDir = nullptr;
        QPushButton* SetSame = nullptr;
        QString shownList; // the folder the list was filled for
    };
    Half open; // DriveListO, DirListO, dirO, newODir, CreateODir, SetSaveSame
    Half save; // DriveListS, DirListS, dirS, newSDir, CreateSDir, SetOpenSame
    QPushButton* KeepNew = nullptr;
    QPushButton* tossNew = nullptr;

  private:
    void buildHalf(Half& h, bool isSave, int top);
    void showHalf(Half& h, const core::DirectoryHalf& state);
};

} // namespace ombrel::app

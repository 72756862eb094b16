// The Directory Setup window's logic: the open and save folders being chosen (a half each:
// drive, folder list, the folder Keep takes, a new folder's name), kept or discarded.
#pragma once

#include "app/core/ComponentOutlet.hpp"
#include "app/core/ProgramState.hpp"
#include "app/core/settings/SettingsTable.hpp"

namespace ombrel::core {

class DirectorySetup {
  public:
    // The Settings store keys of this component's part of the state.
    static std::vector<SettingKey> settingKeys();

    // `programFolder`: where the lists start when the folders in force are gone.
    DirectorySetup(ProgramState& state, ComponentOutlet& outlet, const QString& programFolder)
        : state_(state), directories_(state.directories), files_(state.files), outlet_(outlet),
          programFolder_(programFolder) {}

    // `save` picks the save half, else the open half.
    void load();
    // The folder of the display bitmaps: the program's, or the per-user one when the program's
    // may not be written.
    void chooseTempFolder();
    // The first run's folders: images opened and saved, and the display bitmaps, all in one.
    void setFirstRunFolders(const QString& folder);
    void folderListChanged(bool save, const QString& folder);
    void driveListChanged(bool save, const QString& drive);
    void copyOpenFolderToSave();
    void copySaveFolderToOpen();
    void createFolder(bool save);
    // Keep: true when the folders were kept (a save folder that cannot be written, an open
    // folder that is not there are said in red and kept back).
    bool keepChosenFolders();
    void discardChosenFolders();
    DirectoryHalf& half(bool save);

  private:
    void message(const QString& text, int16_t status = 0) { outlet_.message(status, text); }
    void changed() { outlet_.changed(); }

    const ProgramState& state_;
    DirectorySetupValues& directories_;
    FileState& files_;
    ComponentOutlet& outlet_;
    const QString& programFolder_;
};

} // namespace ombrel::core

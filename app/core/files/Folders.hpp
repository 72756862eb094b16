// Where the program's own files go on first run: the program's folder when it may be written
// and the program is not an installed one, else a per-user folder.
#pragma once

#include <QString>

namespace ombrel::core {

class ComponentOutlet;

// A folder ending in "/" that the program can write, for the first-run OpenFiles, SaveFiles and
// TempFiles and for the display bitmaps. Says so on the Message line when there is none.
QString firstRunFolder(const QString& programFolder, ComponentOutlet& outlet);

// The folder firstRunFolder settles on, without looking at the disk: the program's own folder
// when it may be written there and the program is not installed (its folder lies under /usr or
// /opt, which root can write: an installed program run as root must not fill its installation
// folder with images), else the per-user folder.
QString chooseFirstRunFolder(const QString& programFolder, bool programFolderWritable,
                             const QString& userFolder);

bool folderWritable(const QString& folder);

// The per-user folder the program keeps its images in, without the separator:
// $XDG_DATA_HOME/Ombrel (~/.local/share/Ombrel).
QString userImageFolder();

// Where a folder list starts when the folders in force are gone: the per-user image folder
// when it is there, else the home folder; never the program's installation folder.
QString fallbackFolder();

} // namespace ombrel::core

// Where the program's own files go on first run: the program's folder when it may be written,
// else a per-user folder.
#pragma once

#include <QString>

namespace ombrel::core {

class Core;

// A folder ending in "/" that the program can write, for the first-run OpenFiles, SaveFiles and
// TempFiles and for the display bitmaps. Says so on the Message line when there is none.
QString firstRunFolder(Core& p);

bool folderWritable(const QString& folder);

} // namespace ombrel::core

#pragma once

#include <QString>

namespace app {

// Whether a new file can be created in FOLDER: creates "chk.tmp" there as a new file
// (failing when one is left over) and removes it at once.
// Tested by: tst_settings
bool IsFolderWritable(const QString &folder);

// The folder that holds settings.ini, ending with "/": PROGRAMFOLDER when a file can be
// created there, otherwise the per-user folder COMPANY/PRODUCT under the user's
// configuration folder (~/.config), created when missing.
QString chooseSettingsFolder(const QString &programFolder, const QString &company, const QString &product);

// A multi-line text as one settings value and back. Line breaks are stored as U+2028 LINE
// SEPARATOR, which neither a text box's text nor a file written in a Windows code page can
// hold, so a value stored as a single line reads back unchanged.
QString joinLines(const QString &text);
QString splitLines(const QString &value);

} // namespace app

#pragma once

#include <QString>

namespace app
{

// Whether a new file can be created in FOLDER: creates a file of a name no other file there
// has ("chk-" and six random characters, ".tmp") and removes it at once.
// Tested by: tst_settings
bool isFolderWritable(const QString &folder);

// The folder that holds settings.ini, ending with "/": PROGRAMFOLDER when a file can be
// created there, otherwise the per-user folder COMPANY/PRODUCT under the user's
// configuration folder (~/.config), created when missing.
QString chooseSettingsFolder(const QString &programFolder, const QString &company, const QString &product);

} // namespace app

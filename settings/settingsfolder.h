#pragma once

#include <QString>
#include <QStringList>

namespace settings
{

// Whether a new file can be created in FOLDER: creates a file of a name no other file there
// has ("chk-" and six random characters, ".tmp") and removes it at once.
// Tested by: tst_settings
bool isFolderWritable(const QString &folder);

// The folder that holds settings.ini, ending with "/". A copy that is not installed keeps its
// settings beside itself, in PROGRAMFOLDER, when a file can be created there: a copy is
// installed when PROGRAMFOLDER is one of INSTALLEDFOLDERS (the folders an install puts the
// executables in), unless a file named "portable" stands beside it. Every other copy uses the
// per-user folder COMPANY/PRODUCT under the user's configuration folder (~/.config), created
// when missing, so that an installed program run by root never writes into /usr/bin.
// Tested by: tst_settings
QString chooseSettingsFolder(const QString &programFolder,
                             const QStringList &installedFolders,
                             const QString &company,
                             const QString &product);

} // namespace settings

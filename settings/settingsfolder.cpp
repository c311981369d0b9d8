#include "settings/settingsfolder.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace settings
{
namespace
{

QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// FOLDER with links resolved, or only cleaned when it does not exist.
QString resolvedPath(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

bool isInstalledCopy(const QString &programFolder, const QStringList &installedFolders)
{
    if (QFileInfo::exists(withSlash(programFolder) + u"portable"_s))
        return false;
    const QString program = resolvedPath(programFolder);
    return std::any_of(installedFolders.cbegin(), installedFolders.cend(), [&](const QString &installed) {
        return !installed.isEmpty() && resolvedPath(installed) == program;
    });
}

} // namespace

bool isFolderWritable(const QString &folder)
{
    // A name of its own, so that no file left in the folder can answer for it.
    QTemporaryFile probe(withSlash(folder) + u"chk-XXXXXX.tmp"_s);
    return probe.open(); // and removed again when it goes
}

QString chooseSettingsFolder(const QString &programFolder,
                             const QStringList &installedFolders,
                             const QString &company,
                             const QString &product)
{
    if (!isInstalledCopy(programFolder, installedFolders) && isFolderWritable(programFolder))
        return withSlash(programFolder);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // A new account may not have its configuration folder yet; the two levels of the
    // program's own are made one by one, and a failure shows only when a setting is written.
    QDir().mkpath(base);
    QDir().mkdir(base + u'/' + company);
    QDir().mkdir(base + u'/' + company + u'/' + product);
    return base + u'/' + company + u'/' + product + u'/';
}

} // namespace settings

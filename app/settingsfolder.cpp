#include "app/settingsfolder.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

bool isFolderWritable(const QString &folder)
{
    // A name of its own, so that no file left in the folder can answer for it.
    QTemporaryFile probe(withSlash(folder) + u"chk-XXXXXX.tmp"_s);
    return probe.open(); // and removed again when it goes
}

QString chooseSettingsFolder(const QString &programFolder, const QString &company, const QString &product)
{
    if (isFolderWritable(programFolder))
        return withSlash(programFolder);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // A new account may not have its configuration folder yet; the two levels of the
    // program's own are made one by one, and a failure shows only when a setting is written.
    QDir().mkpath(base);
    QDir().mkdir(base + u'/' + company);
    QDir().mkdir(base + u'/' + company + u'/' + product);
    return base + u'/' + company + u'/' + product + u'/';
}

} // namespace app

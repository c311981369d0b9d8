#include "app/settingsfolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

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
    QFile probe(withSlash(folder) + u"chk.tmp"_s);
    if (!probe.open(QIODevice::ReadWrite | QIODevice::NewOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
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

#include "app/settings.h"

#include <fcntl.h>
#include <unistd.h>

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

bool IsFolderWritable(const QString &folder)
{
    const QByteArray probe = QFile::encodeName(withSlash(folder) + u"chk.tmp"_s);
    const int fd = ::open(probe.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

QString chooseSettingsFolder(const QString &programFolder, const QString &company, const QString &product)
{
    if (IsFolderWritable(programFolder))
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

#include "crawl/exportfile.h"

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "crawl/urllist.h"

using namespace Qt::StringLiterals;

namespace crawl
{

QByteArray exportBytes(const QStringList &entries)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &entry : entries) {
        bytes += entry.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

QByteArray exportBytes(const UrlList &list)
{
    return exportBytes(list.toList());
}

void writeExportFile(const QString &path, const QStringList &entries)
{
    const QByteArray bytes = exportBytes(entries);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        throw std::runtime_error(
            u"Cannot create file \"%1\". %2"_s.arg(fullPath, file.errorString()).toStdString());
    }
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw std::runtime_error("Stream write error");
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("Stream write error");
}

void writeExportFile(const QString &path, const UrlList &list)
{
    writeExportFile(path, list.toList());
}

} // namespace crawl

#include "crawl/exportfile.h"

#include <stdexcept>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "crawl/urllist.h"

using namespace Qt::StringLiterals;

namespace crawl
{

QByteArray exportBytes(const QStringList &entries)
{
    qsizetype size = 3;
    for (const QString &entry : entries)
        size += entry.size() + 2; // exact for ASCII, which URLs mostly are
    QByteArray bytes;
    bytes.reserve(size);
    bytes += "\xEF\xBB\xBF";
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
    // The new file replaces the old one only once it is written whole: a failure leaves
    // what stood there before.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        throw std::runtime_error(
            u"Cannot create file \"%1\". %2"_s.arg(fullPath, file.errorString()).toStdString());
    }
    const QByteArray bytes = exportBytes(entries);
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("Stream write error");
}

void writeExportFile(const QString &path, const UrlList &list)
{
    writeExportFile(path, list.toList());
}

} // namespace crawl

/*
 * Turns a URL list into the bytes of the export format and writes them to a file through
 * QSaveFile. The file at the path is replaced only once every byte has been written and committed.
 * Either failure is thrown as a std::runtime_error.
 */
#include "crawl/exportformat.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace crawl {

QByteArray exportBytes(const QStringList &list)
{
    // The mark's three bytes, then each entry's length plus two for its CR LF.
    qsizetype size = 3;
    for (const QString &entry : list)
        size += entry.size() + 2; // exact for ASCII, which URLs mostly are
    QByteArray bytes;
    bytes.reserve(size);
    bytes += "\xEF\xBB\xBF";
    for (const QString &entry : list) {
        bytes += entry.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

void writeExportFile(const QString &path, const QStringList &list)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(
            u"Cannot create file \"%1\". %2"_s.arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()),
                                                   file.errorString())
                .toStdString());
    }
    const QByteArray bytes = exportBytes(list);
    // A short write or a failed commit leaves the old file in place, since an uncommitted
    // QSaveFile is discarded when it goes.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("Stream write error");
}

} // namespace crawl

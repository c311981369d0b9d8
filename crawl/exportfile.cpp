#include "crawl/exportfile.h"

#include <stdexcept>

#include <QDir>
#include <QFileInfo>

#include "crawl/urllist.h"

using namespace Qt::StringLiterals;

namespace crawl
{

namespace
{

constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr qsizetype ChunkSize = qsizetype(1) << 20;

// Appends the lines of LIST's rows from ROW on, up to END, until BYTES holds a chunk;
// returns the row that comes next.
qsizetype appendLines(const UrlList &list, qsizetype row, qsizetype end, QByteArray &bytes)
{
    for (; row < end && bytes.size() < ChunkSize; ++row) {
        list.appendUtf8(row, bytes);
        bytes += "\r\n";
    }
    return row;
}

} // namespace

void openExportFile(QSaveFile &file)
{
    if (!file.open(QIODevice::WriteOnly)) {
        const QString fullPath = QDir::toNativeSeparators(QFileInfo(file.fileName()).absoluteFilePath());
        throw std::runtime_error(
            u"Cannot create file \"%1\". %2"_s.arg(fullPath, file.errorString()).toStdString());
    }
}

void writeExportBytes(QSaveFile &file, const QByteArray &bytes)
{
    if (file.write(bytes) != bytes.size())
        throw std::runtime_error("Stream write error");
}

void commitExportFile(QSaveFile &file)
{
    if (!file.commit())
        throw std::runtime_error("Stream write error");
}

QByteArray exportBytes(const QStringList &entries)
{
    qsizetype size = 3;
    for (const QString &entry : entries)
        size += entry.size() + 2; // exact for ASCII, which URLs mostly are
    QByteArray bytes;
    bytes.reserve(size);
    bytes += ByteOrderMark;
    for (const QString &entry : entries) {
        bytes += entry.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}

QByteArray exportBytes(const UrlList &list)
{
    const qsizetype rows = list.size();
    QByteArray bytes(ByteOrderMark);
    for (qsizetype row = 0; row < rows; ++row) {
        list.appendUtf8(row, bytes);
        bytes += "\r\n";
    }
    return bytes;
}

void writeExportFile(const QString &path, const QStringList &entries)
{
    QSaveFile file(path);
    openExportFile(file);
    writeExportBytes(file, exportBytes(entries));
    commitExportFile(file);
}

bool writeExportFile(const QString &path, const UrlList &list, const ExportProgress &progress)
{
    QSaveFile file(path);
    openExportFile(file);
    const qsizetype rows = list.size();
    QByteArray chunk;
    chunk.reserve(ChunkSize + 4096);
    chunk += ByteOrderMark;
    qsizetype row = 0;
    do {
        row = appendLines(list, row, rows, chunk);
        writeExportBytes(file, chunk);
        if (chunk.capacity() > 2 * ChunkSize)
            chunk = QByteArray(); // a very long entry's room goes with it
        chunk.resize(0);
        if (progress && !progress(row, rows))
            return false;
    } while (row < rows);
    commitExportFile(file);
    return true;
}

} // namespace crawl

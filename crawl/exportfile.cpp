#include "crawl/exportfile.h"

#include <cerrno>
#include <cstring>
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
// Appends the lines of LIST's rows from ROW on, up to END, until BYTES holds a chunk;
// returns the row that comes next.
qsizetype appendLines(const UrlList &list, qsizetype row, qsizetype end, QByteArray &bytes)
{
    for (; row < end && bytes.size() < ExportChunkSize; ++row) {
        list.appendUtf8(row, bytes);
        bytes += "\r\n";
    }
    return row;
}

// Throws "Cannot create file "PATH". REASON" or "Cannot write file ..." (DOING) for FILE,
// with the system's reason: SYSTEMERROR when the call that failed left one in errno (a
// write that the disk cut short leaves it there alone), else the file's error text.
[[noreturn]] void fail(const QSaveFile &file, const QString &doing, int systemError = 0)
{
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(file.fileName()).absoluteFilePath());
    const QString reason =
        systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError)) : file.errorString();
    throw std::runtime_error(u"Cannot %1 file \"%2\". %3"_s.arg(doing, fullPath, reason).toStdString());
}

} // namespace

void openExportFile(QSaveFile &file)
{
    if (!file.open(QIODevice::WriteOnly))
        fail(file, u"create"_s);
}

void checkExportFile(const QString &path)
{
    QSaveFile file(path);
    openExportFile(file);
    file.cancelWriting();
}

void writeExportBytes(QSaveFile &file, const QByteArray &bytes)
{
    errno = 0;
    if (file.write(bytes) != bytes.size())
        fail(file, u"write"_s, errno);
}

void commitExportFile(QSaveFile &file)
{
    // What the file still buffers goes out first: commit() would not tell when that fails,
    // and would put a file cut short (a full disk) in the old one's place.
    errno = 0;
    if (!file.flush() || !file.commit())
        fail(file, u"write"_s, errno);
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

bool writeRowsInChunks(const QString &path,
                       qsizetype rows,
                       QByteArray head,
                       const AppendRows &appendRows,
                       const ExportProgress &progress)
{
    QSaveFile file(path);
    openExportFile(file);
    QByteArray chunk = std::move(head);
    chunk.reserve(ExportChunkSize + 4096);
    qsizetype row = 0;
    do {
        row = appendRows(row, chunk);
        writeExportBytes(file, chunk);
        if (chunk.capacity() > 2 * ExportChunkSize)
            chunk = QByteArray(); // a very long row's room goes with it
        chunk.resize(0);
        if (progress && !progress(row, rows))
            return false;
    } while (row < rows);
    commitExportFile(file);
    return true;
}

bool writeExportFile(const QString &path, const UrlList &list, const ExportProgress &progress)
{
    const qsizetype rows = list.size();
    return writeRowsInChunks(
        path,
        rows,
        QByteArray(ByteOrderMark),
        [&list, rows](qsizetype row, QByteArray &chunk) { return appendLines(list, row, rows, chunk); },
        progress);
}

} // namespace crawl

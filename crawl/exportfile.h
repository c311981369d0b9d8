#pragma once

#include <functional>

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <QStringList>

namespace crawl
{

class UrlList;

// The bytes of an exported list: the UTF-8 byte-order mark EF BB BF, then every entry in
// UTF-8 followed by CR LF, the last one included. An empty list gives the three bytes of
// the mark alone. A lone surrogate in an entry is written as "?", as QString::toUtf8() does.
// Tested by: tst_exportfile
QByteArray exportBytes(const QStringList &entries);
QByteArray exportBytes(const UrlList &list);

// Creates PATH anew and writes exportBytes(ENTRIES) to it. An existing file is replaced
// atomically, so a failure leaves it as it was.
// Throws std::runtime_error with "Cannot create file "PATH". REASON" when the file cannot
// be created, and "Cannot write file "PATH". REASON" when writing it fails (a full disk),
// with the full path and the system's reason.
void writeExportFile(const QString &path, const QStringList &entries);

// Whether an export to PATH could be created, without touching what stands there: throws
// as writeExportFile() does when it could not.
// Tested by: tst_exportfile
void checkExportFile(const QString &path);

// Told after each chunk of an export the rows written so far and the rows to write, on the
// exporting thread; returns false to abandon the export.
using ExportProgress = std::function<bool(qsizetype written, qsizetype rows)>;

// As above for the rows LIST holds when it starts, which may be read on any thread while
// the crawl appends: the bytes go from the store to the file in chunks of about 1 MiB,
// with no copy of the list. Returns false when PROGRESS abandoned the export; the file at
// PATH is then as it was.
// Tested by: tst_exportfile
bool writeExportFile(const QString &path, const UrlList &list, const ExportProgress &progress = {});

// The steps that every export file takes, for the writers of other formats. The new file
// replaces the old one only once it is written whole and committed: a failure, or an
// export abandoned, leaves what stood there before. Each throws std::runtime_error with
// the message that writeExportFile() gives.
void openExportFile(QSaveFile &file);
void writeExportBytes(QSaveFile &file, const QByteArray &bytes);
void commitExportFile(QSaveFile &file);

// Writes PATH as the exports do, in chunks of about a megabyte: HEAD first, then ROWS rows
// that APPENDROWS appends, from the row it is given on, until the chunk holds about a
// megabyte or the rows end; it returns the row that comes next. PROGRESS is asked after
// each chunk and can abandon the file (false). Throws as writeExportFile() does.
using AppendRows = std::function<qsizetype(qsizetype row, QByteArray &chunk)>;
bool writeRowsInChunks(const QString &path,
                       qsizetype rows,
                       QByteArray head,
                       const AppendRows &appendRows,
                       const ExportProgress &progress);
constexpr qsizetype ExportChunkSize = qsizetype(1) << 20;

} // namespace crawl

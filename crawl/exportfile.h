#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace crawl
{

class UrlList;

// The bytes of an exported list: the UTF-8 byte-order mark EF BB BF, then every entry in
// UTF-8 followed by CR LF, the last one included. An empty list gives the three bytes of
// the mark alone.
// Tested by: tst_exportfile
QByteArray exportBytes(const QStringList &entries);
QByteArray exportBytes(const UrlList &list);

// Creates PATH anew (an existing file is replaced) and writes exportBytes(ENTRIES) to it.
// Throws std::runtime_error with "Cannot create file "PATH". REASON" when the file cannot
// be created, and "Stream write error" when writing fails.
void writeExportFile(const QString &path, const QStringList &entries);
void writeExportFile(const QString &path, const UrlList &list);

} // namespace crawl

#pragma once

#include <QByteArray>
#include <QStringList>

namespace crawl {

// A URL list in the export format: the UTF-8 byte-order mark, then every entry in UTF-8
// followed by CR LF, the last one included. An empty list is the mark alone.
// Tested by: tst_exportformat
QByteArray exportBytes(const QStringList &list);

// Writes LIST to the file at PATH in the export format. The file is replaced atomically,
// so a failure leaves what stood there before. Throws std::runtime_error with
// "Cannot create file "PATH". REASON" when the file cannot be created, and
// "Stream write error" when writing it fails.
void writeExportFile(const QString &path, const QStringList &list);

} // namespace crawl

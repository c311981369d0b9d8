#pragma once

#include <QByteArray>
#include <QString>

#include "crawl/exportfile.h"

namespace crawl
{

class FetchReport;

// The fetch report as CSV (RFC 4180), UTF-8 with a byte-order mark as the list exports:
// the header row "URL,Status,Final URL,Content Type,Bytes,Depth,Referrer,Milliseconds",
// then a row for every fetched page in visiting order, every line ended by CR LF. Status
// is the HTTP status or the failure's word; Final URL is the URL itself when no redirect
// led away; Referrer is empty for the start URL. A field holding a comma, a quote, a
// control character (CR and LF among them) or DEL is quoted, its quotes doubled; the text
// stays as it is, so a URL with a line break in it keeps it inside its quotes. A field
// that begins with "=", "+", "-", "@", a tab or a CR, which a spreadsheet could run as a
// formula, gets an apostrophe in front, as spreadsheets write text that looks like one
// (a server's Content-Type "=HYPERLINK(...)" reads "'=HYPERLINK(...)"). A lone surrogate
// is written as "?", as in the list exports.
// Tested by: tst_fetchreport

// The byte-order mark and the header row.
QByteArray reportCsvHeader();

// Appends the lines of REPORT's rows from FROM up to, not including, TO (at most size()).
void appendReportCsv(const FetchReport &report, qsizetype from, qsizetype to, QByteArray &bytes);

// Writes the rows REPORT holds when it starts to PATH, in chunks of about 1 MiB, while
// the run may go on appending; the report may be read on any thread. An existing file is
// replaced atomically. Returns false when PROGRESS abandoned the export (the file at PATH
// is then as it was); throws std::runtime_error as writeExportFile() does.
bool writeReportFile(const QString &path, const FetchReport &report, const ExportProgress &progress = {});

} // namespace crawl

#pragma once

#include <QByteArray>
#include <QString>

#include "crawl/exportfile.h"

namespace crawl
{

class FetchReport;

// The fetch report as CSV (RFC 4180), UTF-8 with a byte-order mark as the list exports:
// the header row "URL,Status,Final URL,Content Type,Bytes,Depth,Referrer,Milliseconds,
// Certificate,Kind,Redirects,Referrers", then a line for each row, every line ended by CR LF.
// Status is the HTTP status or the failure's word; Final URL is the URL itself when no
// redirect led away; Referrer (the page that listed it first) is empty for the start URL;
// Kind is "page", "outside" or "resource"; Redirects counts those followed, Referrers the
// pages on which the link stands. A field holding a comma, a quote, a
// control character (CR and LF among them) or DEL is quoted, its quotes doubled; the text
// stays as it is, so a URL with a line break in it keeps it inside its quotes. A field
// that begins with "=", "+", "-", "@", a tab or a CR, which a spreadsheet could run as a
// formula, gets an apostrophe in front, as spreadsheets write text that looks like one
// (a server's Content-Type "=HYPERLINK(...)" reads "'=HYPERLINK(...)"). A lone surrogate
// is written as "?", as in the list exports.
// Tested by: tst_fetchreport

// The byte-order mark and the header row.
QByteArray reportCsvHeader();

// Appends the lines of REPORT's rows from FROM up to, not including, TO: page rows (up to
// size()), or check rows (FetchReport::checkRow() ids, up to that of checkCount()).
void appendReportCsv(const FetchReport &report, qsizetype from, qsizetype to, QByteArray &bytes);

// Writes the rows REPORT holds when it starts to PATH, the pages' and then the checks', as
// CSV or, with JSON_LINES, as JSON Lines (appendReportJsonLines()), in chunks of about 1 MiB,
// while the run may go on appending; the report may be read on any thread. An existing file
// is replaced atomically. Returns false when PROGRESS abandoned the export (the file at PATH
// is then as it was); throws std::runtime_error as writeExportFile() does.
bool writeReportFile(const QString &path,
                     const FetchReport &report,
                     bool jsonLines = false,
                     const ExportProgress &progress = {});

// Writes, for the rows of REPORT that are broken (or for all rows, with ALL_ROWS), a line
// for every page on which the row's link stands: "URL,Referrer" (the header row), then the
// rows' URLs in the report's order (pages, then checks), each with its pages in list order,
// in the CSV form above. As writeReportFile() for the rest.
bool writeReferrersFile(const QString &path,
                        const FetchReport &report,
                        bool allRows,
                        const ExportProgress &progress = {});

} // namespace crawl

#pragma once

#include <QByteArray>
#include <QString>

namespace crawl
{

class FetchReport;

// The fetch report as JSON Lines: one JSON object for every fetched page, in visiting order,
// each on a line of its own ended by LF, with the CSV's fields under these keys: "url",
// "status" (the HTTP status as a number, or the failure's words as a string: "timeout",
// "cut off (302)"), "final_url" (the URL itself when no redirect led away), "content_type"
// (null when none came), "bytes", "depth", "referrer" (null for the start URL), "ms",
// "certificate" (null for plain HTTP), "kind", "redirects" (the redirects followed, in
// order: [{"url": ..., "status": 301}, ...]) and "referrers" (on how many pages the link
// stands). Rows are page rows and check rows, as for the CSV.
// Texts are UTF-8 with JSON's escapes; a lone surrogate is written as "?", as in the
// list exports.
// Tested by: tst_fetchreport

// Appends the lines of REPORT's rows from FROM up to, not including, TO (at most size()).
void appendReportJsonLines(const FetchReport &report, qsizetype from, qsizetype to, QByteArray &bytes);

// Whether PATH names a JSON Lines file: it ends in ".jsonl", in any letter case.
bool isJsonLinesPath(const QString &path);

} // namespace crawl

/*
 * Turns rows of a FetchReport into JSON Lines text. appendReportJsonLines walks the row range,
 * reads each row's fields through the report's accessors and writes one object per row, passing
 * every text value through appendString for quoting and escaping. The URL and referrer buffers are
 * reused across rows, so each row only resizes them. isJsonLinesPath decides from the file name
 * alone whether this format is wanted.
 */
#include "crawl/reportjsonl.h"

#include "crawl/fetchreport.h"

namespace crawl
{
namespace
{

// TEXT (UTF-8) as a JSON string, quotes included.
void appendString(QByteArrayView text, QByteArray &bytes)
{
    static constexpr char Hex[] = "0123456789abcdef";
    bytes += '"';
    for (const char byte : text) {
        const auto unit = static_cast<unsigned char>(byte);
        // Bytes of 0x80 and above fall to the default branch and are copied as they are, so
        // multi-byte UTF-8 sequences pass through whole.
        switch (byte) {
        case '"':
            bytes += "\\\"";
            break;
        case '\\':
            bytes += "\\\\";
            break;
        case '\n':
            bytes += "\\n";
            break;
        case '\r':
            bytes += "\\r";
            break;
        case '\t':
            bytes += "\\t";
            break;
        default:
            if (unit < 0x20 || unit == 0x7F) {
                bytes += "\\u00";
                bytes += Hex[unit >> 4];
                bytes += Hex[unit & 0xF];
            } else {
                bytes += byte;
            }
        }
    }
    bytes += '"';
}

} // namespace

void appendReportJsonLines(const FetchReport &report, qsizetype from, qsizetype to, QByteArray &bytes)
{
    const UrlList &full = report.fullList();
    QByteArray url;
    QByteArray text;
    for (qsizetype index = from; index < to; ++index) {
        const FetchReport::Row row = report.row(index);
        // resize(0) keeps the buffer's capacity for the next row.
        url.resize(0);
        report.appendUrlUtf8(index, url);
        bytes += "{\"url\":";
        appendString(url, bytes);
        bytes += ",\"status\":";
        // A row with a failure word writes its status text as a string in place of the number, so
        // readers of "status" must accept both types.
        if (row.failureWord().isEmpty())
            bytes += QByteArray::number(qint64(row.status));
        else
            appendString(row.statusText().toUtf8(), bytes);
        bytes += ",\"final_url\":";
        // Without a redirect the listed URL is repeated, so final_url then equals url.
        appendString(row.redirected ? report.finalUrl(index).toUtf8() : url, bytes);
        bytes += ",\"content_type\":";
        const QString contentType = report.contentType(index);
        if (contentType.isEmpty())
            bytes += "null";
        else
            appendString(contentType.toUtf8(), bytes);
        bytes += ",\"bytes\":" + QByteArray::number(row.bodyBytes);
        bytes += ",\"depth\":" + QByteArray::number(qint64(row.depth));
        bytes += ",\"referrer\":";
        // A negative referrer index marks a row with no referrer, written as null.
        if (row.referrer >= 0) {
            text.resize(0);
            full.appendUtf8(row.referrer, text);
            appendString(text, bytes);
        } else {
            bytes += "null";
        }
        bytes += ",\"ms\":" + QByteArray::number(row.milliseconds);
        bytes += ",\"certificate\":";
        if (row.certificate == CertificateVerdict::None)
            bytes += "null";
        else
            appendString(certificateWord(row.certificate).toLatin1(), bytes);
        bytes += ",\"kind\":";
        appendString(kindWord(row.kind).toLatin1(), bytes);
        bytes += ",\"redirects\":[";
        // With no redirects the array stays "[]" and the hop list is not read at all.
        if (row.redirects > 0) {
            bool first = true;
            for (const PageFetcher::Hop &hop : report.redirects(index)) {
                // first decides whether a comma goes before the hop's object.
                bytes += first ? "{\"url\":" : ",{\"url\":";
                first = false;
                appendString(hop.url.toUtf8(), bytes);
                bytes += ",\"status\":" + QByteArray::number(qint64(hop.status)) + '}';
            }
        }
        bytes += "],\"referrers\":" + QByteArray::number(report.referrerCount(index));
        // Each object ends with LF alone, not CR LF as in the CSV.
        bytes += "}\n";
    }
}

bool isJsonLinesPath(const QString &path)
{
    // Qt::CaseInsensitive, so "Report.JSONL" counts as well.
    return path.endsWith(QLatin1StringView(".jsonl"), Qt::CaseInsensitive);
}

} // namespace crawl

#include "crawl/reportcsv.h"

#include <algorithm>

#include "crawl/fetchreport.h"

namespace crawl
{

namespace
{

constexpr qsizetype RowsPerStep = 256; // between two looks at the chunk's size

bool needsQuotes(QByteArrayView field)
{
    for (const char byte : field) {
        const auto unit = static_cast<unsigned char>(byte);
        if (unit < 0x20 || unit == 0x7F || byte == ',' || byte == '"')
            return true;
    }
    return false;
}

// Whether a spreadsheet could take FIELD for a formula: it begins with "=", "+", "-",
// "@", a tab or a CR.
bool looksLikeFormula(QByteArrayView field)
{
    if (field.isEmpty())
        return false;
    switch (field.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

void appendField(QByteArrayView field, QByteArray &bytes)
{
    const bool defused = looksLikeFormula(field);
    if (!needsQuotes(field)) {
        if (defused)
            bytes += '\'';
        bytes += field;
        return;
    }
    bytes += '"';
    if (defused)
        bytes += '\'';
    for (const char byte : field) {
        if (byte == '"')
            bytes += '"';
        bytes += byte;
    }
    bytes += '"';
}

void appendNumber(qint64 number, QByteArray &bytes)
{
    bytes += QByteArray::number(number);
}

} // namespace

QByteArray reportCsvHeader()
{
    return QByteArrayLiteral(
        "\xEF\xBB\xBF"
        "URL,Status,Final URL,Content Type,Bytes,Depth,Referrer,Milliseconds,Certificate\r\n");
}

void appendReportCsv(const FetchReport &report, qsizetype from, qsizetype to, QByteArray &bytes)
{
    const UrlList &full = report.fullList();
    QByteArray url;
    QByteArray text;
    for (qsizetype index = from; index < to; ++index) {
        const FetchReport::Row row = report.row(index);
        url.resize(0);
        full.appendUtf8(index, url);
        appendField(url, bytes);
        bytes += ',';
        appendField(row.statusText().toUtf8(), bytes);
        bytes += ',';
        appendField(row.redirected ? report.finalUrl(index).toUtf8() : url, bytes);
        bytes += ',';
        appendField(report.contentType(index).toUtf8(), bytes);
        bytes += ',';
        appendNumber(row.bodyBytes, bytes);
        bytes += ',';
        appendNumber(row.depth, bytes);
        bytes += ',';
        if (row.referrer >= 0) {
            text.resize(0);
            full.appendUtf8(row.referrer, text);
            appendField(text, bytes);
        }
        bytes += ',';
        appendNumber(row.milliseconds, bytes);
        bytes += ',';
        bytes += certificateWord(row.certificate).toLatin1();
        bytes += "\r\n";
    }
}

bool writeReportFile(const QString &path, const FetchReport &report, const ExportProgress &progress)
{
    const qsizetype rows = report.size();
    const auto appendRows = [&report, rows](qsizetype row, QByteArray &chunk) {
        while (row < rows && chunk.size() < ExportChunkSize) {
            const qsizetype end = std::min(rows, row + RowsPerStep);
            appendReportCsv(report, row, end, chunk);
            row = end;
        }
        return row;
    };
    return writeRowsInChunks(path, rows, reportCsvHeader(), appendRows, progress);
}

} // namespace crawl

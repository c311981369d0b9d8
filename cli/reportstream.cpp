/*
 * Streams the fetch report while the run goes on. open() starts the file, and for CSV its header.
 * Each update() appends only the page rows and check rows past the counts already written.
 * finish() then rewrites a real file whole. A write failure sets m_error, and after that update()
 * and finish() write nothing more.
 */
#include "cli/reportstream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "crawl/fetchreport.h"
#include "crawl/linklog.h"
#include "crawl/reportcsv.h"
#include "crawl/reportjsonl.h"

using namespace Qt::StringLiterals;

namespace cli
{

ReportStream::ReportStream(const QString &path, ReportFormat format)
    : m_file(path)
    , m_format(format)
    , m_toStandardOutput(path == StandardOutput)
{
}

bool ReportStream::open()
{
    // Unbuffered: each update goes out in one write, and a failing one tells the system's
    // reason at once.
    const bool opened = m_toStandardOutput
                            ? m_file.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)
                            : m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    if (!opened) {
        fail();
        return false;
    }
    if (m_format == ReportFormat::Csv)
        write(crawl::reportCsvHeader());
    // The header write can fail as well, so success is read from m_error and not from the open.
    return !m_error;
}

void ReportStream::update(const crawl::FetchReport &report)
{
    const qsizetype rows = report.size();
    const qsizetype checks = report.checkCount();
    // Nothing new to write: with 10 rows and 2 checks already written and the report still at 10
    // and 2, no write is made.
    if (m_error || (rows == m_written && checks == m_writtenChecks))
        return;
    const auto append =
        m_format == ReportFormat::Csv ? &crawl::appendReportCsv : &crawl::appendReportJsonLines;
    QByteArray bytes;
    append(report, m_written, rows, bytes);
    // Check rows follow the page rows in the same buffer, and checkRow turns the check counts into
    // the row positions that append takes.
    append(
        report, crawl::FetchReport::checkRow(m_writtenChecks), crawl::FetchReport::checkRow(checks), bytes);
    m_written = rows;
    m_writtenChecks = checks;
    write(bytes);
}

void ReportStream::finish(const crawl::FetchReport &report)
{
    update(report);
    // Standard output cannot be rewritten, and a report whose link log holds no page is left as it
    // was streamed.
    if (m_error || m_toStandardOutput || report.links().pages() == 0)
        return;
    m_file.close();
    try {
        crawl::writeReportFile(m_file.fileName(), report, m_format == ReportFormat::JsonLines);
    } catch (const std::exception &error) {
        m_error = QString::fromUtf8(error.what());
    }
}

void ReportStream::write(const QByteArray &bytes)
{
    // Cleared so that a stale errno is not reported; when it stays 0, fail() uses the file's own
    // error string instead.
    errno = 0;
    if (m_file.write(bytes) != bytes.size())
        fail(errno); // a write that the disk cut short leaves its reason in errno alone
}

void ReportStream::fail(int systemError)
{
    const QString reason =
        systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError)) : m_file.errorString();
    const QString where = m_toStandardOutput ? u"standard output"_s : u"\"%1\""_s.arg(m_file.fileName());
    m_error = u"Cannot write the fetch report to %1. %2"_s.arg(where, reason);
}

} // namespace cli

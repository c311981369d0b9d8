#include "cli/reportstream.h"

#include <cerrno>
#include <cstring>

#include "crawl/fetchreport.h"
#include "crawl/reportcsv.h"

using namespace Qt::StringLiterals;

ReportStream::ReportStream(const QString &path)
    : m_file(path)
{
}

bool ReportStream::open()
{
    // Unbuffered: each update goes to the file in one write, and a failing one tells the
    // system's reason at once.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail();
        return false;
    }
    write(crawl::reportCsvHeader());
    return !m_error;
}

void ReportStream::update(const crawl::FetchReport &report)
{
    const qsizetype rows = report.size();
    if (m_error || rows == m_written)
        return;
    QByteArray bytes;
    crawl::appendReportCsv(report, m_written, rows, bytes);
    m_written = rows;
    write(bytes);
}

void ReportStream::write(const QByteArray &bytes)
{
    errno = 0;
    if (m_file.write(bytes) != bytes.size())
        fail(errno); // a write that the disk cut short leaves its reason in errno alone
}

void ReportStream::fail(int systemError)
{
    const QString reason =
        systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError)) : m_file.errorString();
    m_error = u"Cannot write the fetch report to \"%1\". %2"_s.arg(m_file.fileName(), reason);
}

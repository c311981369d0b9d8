#include "cli/reportstream.h"

#include "crawl/fetchreport.h"
#include "crawl/reportcsv.h"

using namespace Qt::StringLiterals;

ReportStream::ReportStream(const QString &path)
    : m_file(path)
{
}

bool ReportStream::open()
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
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
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        fail();
}

void ReportStream::fail()
{
    m_error = u"Cannot write the fetch report to \"%1\". %2"_s.arg(m_file.fileName(), m_file.errorString());
}

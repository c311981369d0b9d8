#pragma once

#include <optional>

#include <QFile>
#include <QString>

#include "cli/commandline.h"

namespace crawl
{
class FetchReport;
} // namespace crawl

namespace cli
{

// Writes the fetch report to a file, or to standard output, as the run goes: after each
// page, the rows that came since the last write, sent on at once, so that a run that is
// stopped or ends through an error leaves the rows so far. Lives on the run's thread.
class ReportStream
{
public:
    // PATH "-" is standard output.
    ReportStream(const QString &path, ReportFormat format);

    // Creates the file anew and writes its header; false with the reason in error().
    bool open();

    // Writes the rows of REPORT that are not in the file yet, the page rows and the check
    // rows each in their order, as they come. After a failure, nothing.
    void update(const crawl::FetchReport &report);

    // At the run's end: a file is written once more, whole, so that each row's Referrers
    // counts every page the run visited, which the rows written as the run went could not.
    void finish(const crawl::FetchReport &report);

    const std::optional<QString> &error() const { return m_error; }

private:
    void write(const QByteArray &bytes);
    void fail(int systemError = 0);

    QFile m_file;
    const ReportFormat m_format;
    const bool m_toStandardOutput;
    qsizetype m_written = 0;       // page rows
    qsizetype m_writtenChecks = 0; // check rows
    std::optional<QString> m_error;
};

} // namespace cli

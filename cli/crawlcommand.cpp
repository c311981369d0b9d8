#include "cli/crawlcommand.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "cli/console.h"
#include "cli/reportstream.h"
#include "cli/stoponsignal.h"
#include "crawl/crawlrun.h"
#include "crawl/exportfile.h"
#include "crawl/reportcsv.h"
#include "crawl/sitemap.h"
#include "crawlfile/crawlfile.h"
#include "crawlfile/crawlrecorder.h"

using namespace Qt::StringLiterals;

namespace cli
{
namespace
{

// Writes what WRITE writes to a file to standard output instead, by way of a temporary
// file, so that every output keeps the one writer of its format.
void writeToStandardOutput(const std::function<void(const QString &path)> &write)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error(
            u"Cannot write to standard output: %1"_s.arg(folder.errorString()).toStdString());
    const QString path = folder.filePath(u"output"_s);
    write(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            u"Cannot write to standard output: %1"_s.arg(file.errorString()).toStdString());
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(crawl::ExportChunkSize);
        if (std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stdout) != size_t(chunk.size()))
            throw std::runtime_error(
                u"Cannot write to standard output: %1"_s.arg(QString::fromLocal8Bit(std::strerror(errno)))
                    .toStdString());
    }
    std::fflush(stdout);
}

// Runs WRITE for PATH, or for standard output when PATH is "-"; a failure is printed and
// makes STATUS ExitBroken.
void writeOutput(const QString &path, const std::function<void(const QString &path)> &write, int &status)
{
    if (path.isEmpty())
        return;
    try {
        if (path == StandardOutput)
            writeToStandardOutput(write);
        else
            write(path);
    } catch (const std::exception &error) {
        printError(QString::fromUtf8(error.what()));
        status = ExitBroken;
    }
}

// The status for a run stopped by SIGNAL.
int statusForSignal(int signal)
{
    switch (signal) {
    case SIGHUP:
        return ExitHangUp;
    case SIGINT:
        return ExitInterrupted;
    case SIGTERM:
        return ExitTerminated;
    default:
        return ExitDone;
    }
}

// Why no start page could be fetched, in the report's words ("Start page http://x/:
// refused"); nothing when one could, or when none was fetched at all (a stop came first).
std::optional<QString> startPageFailure(const crawl::CrawlRun &run)
{
    const crawl::FetchReport &report = run.report();
    const qsizetype starts = std::min(run.startEntries(), report.size());
    QStringList failures;
    for (qsizetype row = 0; row < starts; ++row) {
        const crawl::FetchReport::Row fetched = report.row(row);
        if (!fetched.isBroken())
            return std::nullopt;
        failures.append(u"Start page %1: %2"_s.arg(printable(report.url(row)), fetched.statusText()));
    }
    if (failures.isEmpty())
        return std::nullopt;
    return failures.join(u'\n');
}

} // namespace

int explainLink(const CommandLine &line)
{
    QByteArray lines;
    for (const QString &text :
         crawl::CrawlRun::explainLink(line.options, line.live, line.explainLink, line.explainPage))
        lines += printable(text).toUtf8() + '\n';
    std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
    return ExitDone;
}

int runCrawl(const CommandLine &line)
{
    QElapsedTimer clock;
    clock.start();

    // The run's options: the command line's, or those of the crawl file it takes up.
    crawl::CrawlOptions options = line.options;
    crawl::LiveOptions::Values live = line.live;
    const bool resuming = line.action == CommandLine::Action::Resume;
    const QString crawlFile = resuming ? line.resumePath : line.savePath;
    if (resuming) {
        try {
            const crawlfile::SavedCrawl saved = crawlfile::readCrawlFile(crawlFile);
            if (!saved.summary.canResume()) {
                printError(u"The crawl in '%1' has ended: there is nothing to resume."_s.arg(crawlFile));
                return ExitRefused;
            }
            options = saved.options;
            live = saved.live;
        } catch (const crawlfile::CrawlFileError &error) {
            printError(QString::fromUtf8(error.what()));
            return ExitRefused;
        }
        if (line.connections)
            options.connections = *line.connections;
    } else if (!crawlFile.isEmpty()) {
        try {
            if (crawlfile::whatPathHolds(crawlFile) == crawlfile::PathHolds::CrawlFile && !line.overwrite) {
                printError(u"'%1' holds another crawl: give --overwrite to write over it."_s.arg(crawlFile));
                return ExitRefused;
            }
        } catch (const crawlfile::CrawlFileError &error) {
            printError(QString::fromUtf8(error.what()));
            return ExitRefused;
        }
    }

    // The files of the run's end can be written: a wrong folder fails now, not after the
    // crawl. Nothing that stands there is touched.
    for (const QString *path : {&line.fullPath, &line.filteredPath, &line.sitemapPath, &line.referrersPath}) {
        if (path->isEmpty() || *path == StandardOutput)
            continue;
        try {
            crawl::checkExportFile(*path);
        } catch (const std::exception &error) {
            printError(QString::fromUtf8(error.what()));
            return ExitBroken;
        }
    }
    std::optional<ReportStream> reportStream;
    if (!line.reportPath.isEmpty()) {
        reportStream.emplace(line.reportPath, line.reportFormat);
        if (!reportStream->open()) {
            printError(*reportStream->error());
            return ExitBroken;
        }
    }

    const auto run =
        std::make_shared<crawl::CrawlRun>(options, std::make_shared<const crawl::LiveOptions>(live));
    std::optional<crawlfile::CrawlRecorder> recorder;
    if (!crawlFile.isEmpty()) {
        try {
            if (resuming)
                crawlfile::restoreCrawl(crawlFile, *run);
            recorder.emplace(crawlFile,
                             run,
                             options,
                             live,
                             resuming ? crawlfile::CrawlRecorder::Start::Resume
                                      : crawlfile::CrawlRecorder::Start::New);
        } catch (const crawlfile::CrawlFileError &error) {
            printError(QString::fromUtf8(error.what()));
            return resuming ? ExitRefused : ExitBroken;
        }
        // A file that cannot take more (a full disk) ends the run as a stop does.
        recorder->onError = [&run](const QString &) { run->requestStop(); };
    }

    Console console(!line.writesToStandardOutput());
    run->onAppended = [&console, &run](const QString &url) {
        if (!console.printUrl(url))
            run->requestStop();
    };
    run->onProgress = [&console, &run, &reportStream] {
        // Every turn begins with progress: the URLs of the last page go out before the run
        // waits for the next one, in one write, and a reader that has closed standard
        // output stops the run before another page is fetched, also when the pages bring
        // no new URL to print.
        if (!console.flushOutput() || !console.isOutputOpen())
            run->requestStop();
        if (reportStream) {
            reportStream->update(run->report());
            if (reportStream->error()) // a report with rows missing is no report
                run->requestStop();
        }
        if (console.isProgressDue())
            console.showProgress(run->progress());
    };

    std::optional<QString> failure;
    int signal = 0;
    {
        StopOnSignal stopOnSignal(*run);
        try {
            run->collect();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        signal = stopOnSignal.signalTaken();
    }
    console.flushOutput();
    console.finish();
    if (reportStream)
        reportStream->finish(run->report());

    int status = failure ? ExitBroken : ExitDone;
    if (failure)
        printError(*failure);
    if (recorder) {
        const crawlfile::RunState state = failure                  ? crawlfile::RunState::Failed
                                          : run->urlLimitReached() ? crawlfile::RunState::Ended
                                          : run->stopRequested()   ? crawlfile::RunState::Stopped
                                                                   : crawlfile::RunState::Ended;
        if (const std::optional<QString> error = recorder->finish(state, failure.value_or(QString()))) {
            printError(*error);
            status = ExitBroken;
        }
    }
    // A reader that has seen enough is no failure; any other write error is.
    if (const int error = console.outputError(); error != 0 && error != EPIPE) {
        printError(u"Cannot write to standard output: "_s + QString::fromLocal8Bit(std::strerror(error)));
        status = ExitBroken;
    }
    writeOutput(
        line.fullPath, [&](const QString &path) { crawl::writeExportFile(path, run->fullList()); }, status);
    writeOutput(
        line.filteredPath,
        [&](const QString &path) { crawl::writeExportFile(path, run->filteredList()); },
        status);
    if (reportStream && reportStream->error()) {
        printError(*reportStream->error());
        status = ExitBroken;
    }
    // A sitemap on standard output is one file, whatever its size.
    const crawl::SitemapLimits sitemapLimits =
        line.sitemapPath == StandardOutput
            ? crawl::SitemapLimits{crawl::UrlList::MaxCapacity, qint64(1) << 62}
            : crawl::SitemapLimits{};
    writeOutput(
        line.sitemapPath,
        [&](const QString &path) { crawl::writeSitemap(path, run->report(), sitemapLimits); },
        status);

    writeOutput(
        line.referrersPath,
        [&](const QString &path) { crawl::writeReferrersFile(path, run->report(), line.allReferrers); },
        status);

    const crawl::FetchReport &report = run->report();
    const std::optional<QString> startFailed = failure ? std::nullopt : startPageFailure(*run);
    if (startFailed)
        printError(*startFailed);
    if (console.isTerminal()) {
        qsizetype fetched = 0;
        for (qsizetype row = 0; row < report.size(); ++row) {
            const crawl::FetchFailure kept = report.row(row).failure;
            fetched += kept != crawl::FetchFailure::DepthLimit && kept != crawl::FetchFailure::Robots ? 1 : 0;
        }
        const QString checked =
            report.checkCount() > 0 ? u", %1 links checked"_s.arg(report.checkCount()) : QString();
        printError(u"%1 URLs listed, %2 pages fetched%3, %4 broken, %5 s"_s.arg(run->fullList().size())
                       .arg(fetched)
                       .arg(checked)
                       .arg(report.brokenCount())
                       .arg(double(clock.elapsed()) / 1000, 0, 'f', 1));
    }
    if (status != ExitDone)
        return status;
    if (signal != 0)
        return statusForSignal(signal);
    if (startFailed)
        return ExitStartFailed;
    if (line.failOnBroken && report.brokenCount() > 0)
        return ExitBroken;
    return ExitDone;
}

} // namespace cli

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include "app/versioninfo.h"
#include "cli/reportstream.h"
#include "cli/stoponsignal.h"
#include "crawl/crawloptions.h"
#include "crawl/crawlrun.h"
#include "crawl/exportfile.h"
#include "crawl/pagefetcher.h"
#include "crawl/reportcsv.h"
#include "crawl/sitemap.h"

using namespace Qt::StringLiterals;

namespace
{

constexpr int ExitRefused = 2; // a start the window would refuse, or a wrong command line
constexpr int ExitFailed = 1;  // the run ended through an error

// The most of an --ignore-urls-file that is read.
constexpr qint64 MaxIgnoreUrlsFileBytes = qint64(16) << 20;

void printError(const QString &message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Whether C must not reach a terminal as it is: a C0 or C1 control character, DEL, or a
// control of bidirectional text (U+202A to U+202E, U+2066 to U+2069), which would show the
// characters behind it in another order ("rtl\u202Eevil.exe" as "rtlexe.live").
bool isEscapedOnOutput(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069);
}

// URL as it is printed: every control character and DEL as "%" and its two hex digits, a
// bidirectional control as the "%XX" of its UTF-8 bytes, so that a URL stays on its line,
// reads in its own order, and nothing in it reaches a terminal as a command. The lists and
// the export files keep the text as it is.
QString printable(const QString &url)
{
    if (std::none_of(url.cbegin(), url.cend(), [](QChar c) { return isEscapedOnOutput(c.unicode()); }))
        return url;
    QString text;
    text.reserve(url.size() + 16);
    const auto appendByte = [&text](uint byte) {
        text += u'%' + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    };
    for (const QChar c : url) {
        if (!isEscapedOnOutput(c.unicode())) {
            text += c;
        } else if (c.unicode() <= 0xFF) {
            appendByte(c.unicode());
        } else {
            for (const char byte : QString(c).toUtf8())
                appendByte(static_cast<unsigned char>(byte));
        }
    }
    return text;
}

// Writes the full list to standard output as it grows, and the progress line to standard
// error when that is a terminal: "Total URLs: N  Loading: URL", rewritten in place at most
// ten times a second and cleared before a URL is printed to the same terminal.
class Console
{
public:
    Console()
        : m_progressShown(::isatty(STDERR_FILENO) == 1)
        , m_sameTerminal(m_progressShown && ::isatty(STDOUT_FILENO) == 1)
    {
        m_sinceProgress.start();
    }

    // Prints URL on a line of its own, into standard output's buffer (on a terminal the
    // line goes out at once); false once standard output takes no more (closed by the
    // reader, or failing), from then on without trying again.
    bool printUrl(const QString &url)
    {
        if (m_outputError)
            return false;
        clearProgress();
        const QByteArray line = printable(url).toUtf8() + '\n';
        if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size())) {
            m_outputError = errno != 0 ? errno : EIO;
            return false;
        }
        return true;
    }

    // Sends the lines that printUrl() holds; false once standard output takes no more.
    bool flushOutput()
    {
        if (m_outputError)
            return false;
        if (std::fflush(stdout) != 0) {
            m_outputError = errno != 0 ? errno : EIO;
            return false;
        }
        return true;
    }

    // Whether standard output can still be read from: false once its reader has closed it
    // (a pipe reports an error, a terminal a hang-up), which is then told as EPIPE, without
    // waiting for the next URL to fail on it.
    bool isOutputOpen()
    {
        if (m_outputError)
            return false;
        pollfd output{STDOUT_FILENO, 0, 0};
        if (::poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0)
            m_outputError = EPIPE;
        return m_outputError == 0;
    }

    // Why standard output failed: 0 when it did not, EPIPE when its reader closed it.
    int outputError() const { return m_outputError; }

    // Whether showProgress() would draw now: standard error is a terminal and the line was
    // not drawn in the last tenth of a second.
    bool isProgressDue() const
    {
        return m_progressShown && (!m_lineDrawn || m_sinceProgress.elapsed() >= 100);
    }

    // "Total URLs: N  Transfers: T  Loading: URL"; while the server of the page asked for a
    // pause, "Waiting N s: the server asked to slow down" in place of the transfers.
    void showProgress(const crawl::CrawlRun::Progress &progress)
    {
        if (!isProgressDue())
            return;
        m_sinceProgress.restart();
        QString line = u"Total URLs: "_s + QString::number(progress.total);
        if (!progress.scopeNote.isEmpty())
            line += u"  "_s + progress.scopeNote;
        if (progress.waitSeconds > 0)
            line += u"  Waiting %1 s: the server asked to slow down"_s.arg(progress.waitSeconds);
        else
            line += u"  Transfers: "_s + QString::number(progress.transfersInFlight);
        line += u"  Loading: "_s + printable(progress.loading);
        winsize size{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
            line.truncate(size.ws_col - 1);
        std::fprintf(stderr, "\r%s\x1b[K", line.toLocal8Bit().constData());
        std::fflush(stderr);
        m_lineDrawn = true;
    }

    // Clears the progress line where a URL is about to be printed over it.
    void clearProgress()
    {
        if (m_sameTerminal)
            finish();
    }

    void finish()
    {
        if (!m_lineDrawn)
            return;
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        m_lineDrawn = false;
    }

private:
    const bool m_progressShown;
    const bool m_sameTerminal;
    bool m_lineDrawn = false;
    int m_outputError = 0;
    QElapsedTimer m_sinceProgress;
};

std::optional<crawl::Scope> scopeNamed(const QString &name)
{
    if (name == u"domain")
        return crawl::Scope::DomainNameOnly;
    if (name == u"subdomain")
        return crawl::Scope::SubdomainNameOnly;
    if (name == u"all")
        return crawl::Scope::AllDomainNames;
    return std::nullopt;
}

// The help text is the one description of the command: the build makes the manual page
// from it (tools/manpage.cpp reads its layout). Its description comes first, the options
// and the argument follow from the parser, then these sections.
constexpr char HelpDescription[] =
    R"(Collects the URLs that web pages link to, starting at START, and prints the
full URL list.

It runs the crawl engine of the Trawlix window with the window's rules and the
defaults of its first start: it fetches START, finds the links of the page,
keeps those in the chosen scope, drops the extensions and addresses it is told
to ignore and, unless --no-recursive is given, fetches every URL it found,
breadth first, until the list is exhausted.

Links are read as a browser reads them: href attributes quoted or not, with
their character references (&amp;) decoded and their blanks dropped, made
absolute against the page's <base href> or the URL its redirects reached;
links of other schemes than http and https (mailto:, javascript:, ...) and
links inside scripts, style sheets and comments are no links, and a link of
more than 8,192 bytes is not listed. A page is read in the charset its server
or its <meta> names, else as UTF-8 when its bytes are UTF-8. START follows
every redirect, and where it leads becomes the scope's reference; any other
page follows a redirect only into the scope. It fetches several listed pages at
once (--connections) and takes them in list order, so the lists are those of
one fetch at a time. A server that answers 429 or 503 with a Retry-After of at
most 120 seconds gets no new request for that time, and the page is fetched
once more.

The full URL list goes to standard output, one URL per line, in list order, as
the crawl adds to it; control characters in a URL appear as %XX, and so do the
controls of bidirectional text (as the %XX of their UTF-8 bytes). Progress goes
to standard error, on one line rewritten in place, only when standard error is
a terminal. Ctrl-C, SIGTERM or SIGHUP stops the crawl as the window's Stop
button does, and a closed standard output ends it the same way: the --full,
--filtered and --sitemap files are still written, with what was found so far.
Their folders are checked before the first page is fetched, so a wrong one
ends the command at once.

--report FILE writes the fetch report: a CSV file (UTF-8 with a byte-order
mark) with the columns URL, Status, Final URL, Content Type, Bytes, Depth,
Referrer and Milliseconds, and a row for every page fetched, in the order of
the list. Rows are added as the crawl goes, so a crawl that is stopped or ends
through an error leaves the rows so far. Status is the HTTP status, or what
went wrong: timeout, refused, too large, TLS, DNS, cut off, stopped, not
fetched (no http or https URL), bad response, redirected out of scope (a
redirect that would have left the scope, not followed) or failed, followed by
the HTTP status in parentheses when one had come, as in cut off (302); after
too many redirects it is the status of the last one. Final URL is where
redirects led, the URL itself without any. Bytes counts the body after
decompression, as far as it was read: of a body that cannot be the page (a
redirect's, an error page's), no more than about 256 KiB is read. Depth is 0
for START and one more than the Referrer's, the page on which the URL was first
found. A field holding a comma, a quote or a control character is quoted, and
one that begins with =, +, -, @, a tab or a CR gets an apostrophe in front, so
that a spreadsheet shows it as text and never runs it as a formula. When the
report cannot be written (a full disk), the crawl ends there.

--sitemap FILE writes an XML sitemap (sitemaps.org 0.9) of the pages on START's
scheme and host (or those START redirected to) that answered 200 with an HTML
content type from their own address, each once, in
list order, as they were requested: without a fragment, blanks and non-ASCII
characters percent-encoded. A URL that redirected elsewhere is left out (the
page it led to is in when the crawl listed it). With more than 50,000
URLs or 50 MB, the URLs go into files numbered beside FILE (site.xml gives
site-1.xml, site-2.xml, ...) and FILE becomes a sitemap index that lists them
at that scheme and host, "/" and the file's name: place them at the root of
the site.

--explain LINK prints how the link rules treat LINK found on the page --from
PAGE (START without it), with the options given: each rule in the order of the
crawl with its outcome, then the verdict, "listed as" the URL or the rule that
drops it. START counts as listed, as in a crawl. It fetches nothing, writes no
file and ends with status 0.)";

constexpr char HelpSections[] = R"(
Exit status:
  0  The crawl ended, or was stopped; or --explain printed its lines.
  1  The crawl ended through an error, or a list, report or sitemap file
     could not be created or written; the message is on standard error.
  2  The window would refuse the start, or the command line is wrong; the
     message is on standard error.

Examples:
  trawlix-crawl example.org
      Prints every URL that the pages of http://example.org lead to.
  trawlix-crawl --scope domain --full urls.txt example.org
      Keeps to example.org and its subdomains, and also writes the list to
      urls.txt.
  trawlix-crawl --no-recursive --url-filter .pdf --filtered pdfs.txt example.org
      Lists the links of one page and also writes those that hold ".pdf" to
      pdfs.txt.
  trawlix-crawl --report report.csv --sitemap sitemap.xml example.org
      Also writes the fetch report as the crawl goes, and the sitemap of the
      site's pages at its end.
  trawlix-crawl --scope subdomain --explain /files/a.pdf example.org
      Tells whether the link /files/a.pdf on the page http://example.org is
      listed, and which rule drops it if not.
)";

// "trawlix-crawl 3.2": the version in the program's own version record, as the window
// shows it.
int printVersion()
{
    const QString program = QCoreApplication::applicationFilePath();
    const quint32 version = app::readFileVersion(program);
    if (version == 0xFFFFFFFF) {
        printError(u"Cannot read the version record of %1."_s.arg(program));
        return ExitFailed;
    }
    const QString line = QCoreApplication::applicationName() + u' ' + app::versionText(version) + u'\n';
    std::fputs(line.toLocal8Bit().constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    StopOnSignal::prepare();
    crawl::initializeNetwork();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"trawlix-crawl"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(HelpDescription));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption scope(u"scope"_s,
                                   u"Which links to keep: domain, subdomain or all (default all)."_s,
                                   u"domain|subdomain|all"_s,
                                   u"all"_s);
    const QCommandLineOption noRecursive(u"no-recursive"_s, u"Fetch the start page only."_s);
    const QCommandLineOption keepAnchors(u"keep-anchors"_s, u"Keep the # fragments of links."_s);
    const QCommandLineOption ignoreExtensions(u"ignore-extensions"_s,
                                              u"Space-separated extensions of links to ignore."_s,
                                              u"TEXT"_s,
                                              crawl::defaults::ignoreExtensions());
    const QCommandLineOption ignoreUrlsFile(
        u"ignore-urls-file"_s,
        u"File whose lines are the beginnings of URLs to ignore (at most 16 MiB)."_s,
        u"FILE"_s);
    const QCommandLineOption urlFilter(u"url-filter"_s, u"Filter text that a URL must hold."_s, u"TEXT"_s);
    const QCommandLineOption contentFilter(
        u"content-filter"_s, u"Filter text that a page must hold."_s, u"TEXT"_s);
    const QCommandLineOption agent(
        u"agent"_s, u"The user agent sent with every request."_s, u"TEXT"_s, crawl::defaults::userAgent());
    const QString defaultTimeout = QString::number(crawl::defaults::TimeoutMs);
    const QCommandLineOption connectionTimeout(
        u"connection-timeout"_s, u"Connection timeout in ms (default 5000)."_s, u"MS"_s, defaultTimeout);
    const QCommandLineOption responseTimeout(
        u"response-timeout"_s, u"Response timeout in ms (default 5000)."_s, u"MS"_s, defaultTimeout);
    const QCommandLineOption connections(
        u"connections"_s,
        u"Pages fetched at once, 1 to 16 (default %1); the lists are the same for every N."_s.arg(
            crawl::defaults::Connections),
        u"N"_s,
        QString::number(crawl::defaults::Connections));
    const QCommandLineOption full(u"full"_s, u"Also write the full URL list to FILE."_s, u"FILE"_s);
    const QCommandLineOption filtered(
        u"filtered"_s, u"Also write the filtered URL list to FILE."_s, u"FILE"_s);
    const QCommandLineOption report(
        u"report"_s, u"Also write the fetch report to FILE (CSV), as the crawl goes."_s, u"FILE"_s);
    const QCommandLineOption sitemap(
        u"sitemap"_s, u"Also write an XML sitemap of the pages to FILE."_s, u"FILE"_s);
    const QCommandLineOption explain(
        u"explain"_s, u"Print how the link rules treat LINK, and fetch nothing."_s, u"LINK"_s);
    const QCommandLineOption from(
        u"from"_s, u"With --explain: the page on which LINK is found (default START)."_s, u"PAGE"_s);
    parser.addOptions({scope,
                       noRecursive,
                       keepAnchors,
                       ignoreExtensions,
                       ignoreUrlsFile,
                       urlFilter,
                       contentFilter,
                       agent,
                       connectionTimeout,
                       responseTimeout,
                       connections,
                       full,
                       filtered,
                       report,
                       sitemap,
                       explain,
                       from});
    parser.addPositionalArgument(
        u"START"_s, u"The start URL; \"http://\" is put in front unless it begins with \"http\"."_s);

    if (!parser.parse(QCoreApplication::arguments())) {
        printError(parser.errorText());
        return ExitRefused;
    }
    if (parser.isSet(u"help"_s)) {
        std::fputs((parser.helpText() + QString::fromUtf8(HelpSections)).toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (parser.isSet(u"version"_s))
        return printVersion();
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        printError(u"Only one START URL is taken."_s);
        return ExitRefused;
    }
    if (parser.isSet(from) && !parser.isSet(explain)) {
        printError(u"--from goes with --explain."_s);
        return ExitRefused;
    }
    if (parser.isSet(explain)
        && (parser.isSet(full) || parser.isSet(filtered) || parser.isSet(report) || parser.isSet(sitemap))) {
        printError(
            u"--explain fetches nothing: it writes no --full, --filtered, --report or --sitemap file."_s);
        return ExitRefused;
    }
    const std::optional<crawl::Scope> chosenScope = scopeNamed(parser.value(scope));
    if (!chosenScope) {
        printError(u"--scope takes domain, subdomain or all."_s);
        return ExitRefused;
    }
    QString ignoreUrlsText = crawl::defaults::ignoreUrls();
    if (parser.isSet(ignoreUrlsFile)) {
        QFile file(parser.value(ignoreUrlsFile));
        if (!file.open(QIODevice::ReadOnly)) {
            printError(u"Cannot read %1: %2"_s.arg(file.fileName(), file.errorString()));
            return ExitRefused;
        }
        // Read as far as one byte past the limit, whatever the file claims its size is (a
        // device or a pipe claims none).
        QByteArray bytes = file.read(MaxIgnoreUrlsFileBytes + 1);
        if (bytes.size() > MaxIgnoreUrlsFileBytes) {
            printError(u"Cannot read %1: it is longer than 16 MiB."_s.arg(file.fileName()));
            return ExitRefused;
        }
        if (file.error() != QFileDevice::NoError) {
            printError(u"Cannot read %1: %2"_s.arg(file.fileName(), file.errorString()));
            return ExitRefused;
        }
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        ignoreUrlsText = QString::fromUtf8(bytes);
    }

    bool isNumber = false;
    const int chosenConnections = parser.value(connections).toInt(&isNumber);
    if (!isNumber || chosenConnections < crawl::defaults::MinConnections
        || chosenConnections > crawl::defaults::MaxConnections) {
        printError(u"--connections takes a number from %1 to %2."_s.arg(crawl::defaults::MinConnections)
                       .arg(crawl::defaults::MaxConnections));
        return ExitRefused;
    }

    // The window's start rules.
    crawl::StartInput input;
    input.startUrl = positional.value(0);
    input.ignoreExtensions = parser.value(ignoreExtensions);
    input.connectionTimeout = parser.value(connectionTimeout);
    input.responseTimeout = parser.value(responseTimeout);
    input.userAgent = parser.value(agent);
    input.contentFilter = parser.value(contentFilter);
    input.urlFilter = parser.value(urlFilter);
    input.ignoreUrlsText = ignoreUrlsText;
    input.recursive = !parser.isSet(noRecursive);
    input.connections = chosenConnections;
    const crawl::StartPlan plan = crawl::applyStartRules(input);
    if (plan.refusal != crawl::StartRefusal::None) {
        printError(plan.message);
        return ExitRefused;
    }
    crawl::LiveOptions::Values live;
    live.scope = *chosenScope;
    live.removeAnchors = !parser.isSet(keepAnchors);

    if (parser.isSet(explain)) {
        // The page as the start URL box would take it; a blank one makes LINK the start link.
        QString page = plan.startUrl;
        if (parser.isSet(from)) {
            crawl::StartInput fromInput = input;
            fromInput.startUrl = parser.value(from);
            page = crawl::applyStartRules(fromInput).startUrl;
        }
        QByteArray lines;
        for (const QString &line :
             crawl::CrawlRun::explainLink(plan.options, live, parser.value(explain), page))
            lines += printable(line).toUtf8() + '\n';
        std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
        return 0;
    }

    // The files of the run's end can be written: a wrong folder fails now, not after the
    // crawl. Nothing that stands there is touched.
    for (const QCommandLineOption &option : {full, filtered, sitemap}) {
        if (!parser.isSet(option))
            continue;
        try {
            crawl::checkExportFile(parser.value(option));
        } catch (const std::exception &error) {
            printError(QString::fromUtf8(error.what()));
            return ExitFailed;
        }
    }
    std::optional<ReportStream> reportStream;
    if (parser.isSet(report)) {
        reportStream.emplace(parser.value(report));
        if (!reportStream->open()) {
            printError(*reportStream->error());
            return ExitFailed;
        }
    }

    crawl::CrawlRun run(plan.options, std::make_shared<const crawl::LiveOptions>(live));
    Console console;
    run.onAppended = [&console, &run](const QString &url) {
        if (!console.printUrl(url))
            run.requestStop();
    };
    run.onProgress = [&console, &run, &reportStream] {
        // Every turn begins with progress: the URLs of the last page go out before the run
        // waits for the next one, in one write, and a reader that has closed standard
        // output stops the run before another page is fetched, also when the pages bring
        // no new URL to print.
        if (!console.flushOutput() || !console.isOutputOpen())
            run.requestStop();
        if (reportStream) {
            reportStream->update(run.report());
            if (reportStream->error()) // a report with rows missing is no report
                run.requestStop();
        }
        if (console.isProgressDue())
            console.showProgress(run.progress());
    };

    std::optional<QString> failure;
    {
        StopOnSignal stopOnSignal(run);
        try {
            run.collect();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    console.flushOutput();
    console.finish();
    if (reportStream)
        reportStream->update(run.report());

    int status = failure ? ExitFailed : 0;
    if (failure)
        printError(*failure);
    // A reader that has seen enough is no failure; any other write error is.
    if (const int error = console.outputError(); error != 0 && error != EPIPE) {
        printError(u"Cannot write to standard output: "_s + QString::fromLocal8Bit(std::strerror(error)));
        status = ExitFailed;
    }
    const auto write = [&status](const QCommandLineParser &arguments,
                                 const QCommandLineOption &option,
                                 const crawl::UrlList &list) {
        if (!arguments.isSet(option))
            return;
        try {
            crawl::writeExportFile(arguments.value(option), list);
        } catch (const std::exception &error) {
            printError(QString::fromUtf8(error.what()));
            status = ExitFailed;
        }
    };
    write(parser, full, run.fullList());
    write(parser, filtered, run.filteredList());
    if (reportStream && reportStream->error()) {
        printError(*reportStream->error());
        status = ExitFailed;
    }
    if (parser.isSet(sitemap)) {
        try {
            crawl::writeSitemap(parser.value(sitemap), run.report());
        } catch (const std::exception &error) {
            printError(QString::fromUtf8(error.what()));
            status = ExitFailed;
        }
    }
    return status;
}

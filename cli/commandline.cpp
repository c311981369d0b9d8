/*
 * Turns the command's arguments into a CommandLine (which action to take, the output paths and the
 * crawl options) or into a Refusal that carries the message to print. Options holds the one table
 * of options, and addTo registers it on a QCommandLineParser. Both parseCommandLine and helpText
 * build their parser that way, so the help text and the parsing cannot drift apart.
 * parseCommandLine first answers --help and --version, then checks which options go together and
 * reads the outputs and --connections. --resume returns at that point. Otherwise it reads the
 * scope, the files and the numbers, and passes the start URLs through crawl::applyStartRules to
 * get the options the window would use.
 */
#include "cli/commandline.h"

#include <tuple>

#include <QCommandLineParser>
#include <QFile>

#include "base/text.h"
#include "crawl/startrules.h"
#include "crawl/urllist.h"

using namespace Qt::StringLiterals;

namespace cli
{
namespace
{

// The most of an --ignore-urls-file or an --input-file that is read.
constexpr qint64 MaxReadFileBytes = qint64(16) << 20;

// The help text is the one description of the command: the build makes the manual page
// from it (tools/manpage.cpp reads its layout). Its description comes first, the options
// and the argument follow from the parser, then these sections.
constexpr char HelpDescription[] =
    R"(Collects the URLs that web pages link to, starting at START, and prints the
full URL list.

It runs the crawl engine of the Trawlix window with the window's rules and the
defaults of its first start: it fetches START, finds the links of the page,
keeps those in the chosen scope (by default START's domain), drops the
extensions and addresses it is told to ignore and, unless --no-recursive is
given, fetches every URL it found, breadth first, until the list is exhausted
or a limit (--max-depth, --max-urls) is reached.

Links are read as a browser reads them: href attributes quoted or not, with
their character references (&amp;) decoded and their blanks dropped, made
absolute against the page's <base href> or the URL its redirects reached;
links of other schemes than http and https (mailto:, javascript:, ...) and
links inside scripts, style sheets and comments are no links, and a link of
more than 8,192 bytes is not listed. A page is read in the charset its server
or its <meta> names, else as UTF-8 when its bytes are UTF-8. START follows
every redirect, and where it leads becomes the scope's reference; any other
page follows a redirect only into the scope.

It is a polite crawler: before the first request to a site it reads the site's
robots.txt (RFC 9309, for the --agent given) and fetches no URL that it
disallows; such a URL stays in the list, and its report row says robots. A
Crawl-delay there (up to 30 seconds) and --delay space the requests to one site.
It fetches several listed pages at once (--connections) and takes them in list
order, so the lists are those of one fetch at a time. A server that answers
429 or 503 with a Retry-After of at most 120 seconds gets no new request for
that time, and the page is fetched once more.

The full URL list goes to standard output, one URL per line, in list order, as
the crawl adds to it; control characters in a URL appear as %XX, and so do the
controls of bidirectional text (as the %XX of their UTF-8 bytes). When an
output file is "-", that output goes to standard output instead, and the URLs
do not. Progress goes to standard error, on one line rewritten in place, only
when standard error is a terminal, where the run ends with a line that sums it
up. Ctrl-C, SIGTERM or SIGHUP stops the crawl as the window's Stop button does,
and a closed standard output ends it the same way: the --full, --filtered and
--sitemap files are still written, with what was found so far. Their folders
are checked before the first page is fetched, so a wrong one ends the command
at once. A start page that cannot be fetched is told on standard error.

--report FILE writes the fetch report, a row for every page fetched, in the
order of the list, then a row for every link checked: a CSV file (UTF-8 with a
byte-order mark) with the columns URL, Status, Final URL, Content Type, Bytes,
Depth, Referrer, Milliseconds, Certificate, Kind, Redirects and Referrers, or
JSON Lines when FILE ends in .jsonl or --report-format jsonl is given: one
object a line with the keys url, status, final_url, content_type, bytes, depth,
referrer, ms, certificate, kind, redirects and referrers. Certificate tells
what an HTTPS server's certificate is worth, whether or not
--verify-certificates is given: ok, self-signed, expired, host mismatch or
untrusted; it is empty (null) over plain HTTP. Kind is page, outside or
resource; Redirects counts the redirects followed (in JSON Lines, the list of
them: [{"url": ..., "status": 301}, ...]); Referrers counts the pages on which
the link stands. Rows are added as the crawl goes, so a crawl that is stopped
or ends through an error leaves the rows so far; at the end a file is written
once more, whole, with every row's Referrers complete. Status is the HTTP status, or
what went wrong: timeout, refused, too large, TLS, DNS, cut off, stopped, not
fetched (no http or https URL), bad response, redirected out of scope (a
redirect that would have left the scope, not followed), robots (disallowed by
the site's robots.txt), depth limit (deeper than --max-depth) or failed,
followed by the HTTP status in parentheses when one had come, as in cut off
(302); after too many redirects it is the status of the last one. Final URL is
where redirects led, the URL itself without any. Bytes counts the body after
decompression, as far as it was read: of a body that cannot be the page (a
redirect's, an error page's), no more than about 256 KiB is read. Depth is 0
for START and one more than the Referrer's, the page on which the URL was first
found. In the CSV, a field holding a comma, a quote or a control character is
quoted, and one that begins with =, +, -, @, a tab or a CR gets an apostrophe
in front, so that a spreadsheet shows it as text and never runs it as a
formula. When the report cannot be written (a full disk), the crawl ends there.
A row with a 4xx or 5xx status or a failure, other than a stop, a redirect out
of the scope, robots or the depth limit, is a broken link.

--check-outside checks each distinct link that only the scope keeps off the
list, and --check-resources each address a fetched page loads (the src of img,
script, iframe, source, audio, video, embed and track, each srcset candidate),
in scope or not: a HEAD request, a GET when the server answers 405 or 501
(its body read up to 64 KiB), every redirect followed, robots.txt and --delay
obeyed, one check at a time to a server, on the connections no page fetch
needs. Each gets a report row of kind outside or resource; the URL lists stay
as they are. --referrers FILE writes a CSV of URL,Referrer rows: every page on
which a broken link stands, or with --referrers-all, of every row.

--sitemap FILE writes an XML sitemap (sitemaps.org 0.9) of the pages on START's
scheme and host (or those START redirected to) that answered 200 with an HTML
content type from their own address, each once, in list order, as they were
requested: without a fragment, blanks and non-ASCII characters
percent-encoded. A URL that redirected elsewhere is left out (the page it led
to is in when the crawl listed it). With more than 50,000 URLs or 50 MB, the
URLs go into files numbered beside FILE (site.xml gives site-1.xml,
site-2.xml, ...) and FILE becomes a sitemap index that lists them at that
scheme and host, "/" and the file's name: place them at the root of the site.

--save FILE records the run into FILE as it goes, an SQLite database with the
options, the lists, the report and how far the run got: a crash or a power cut
loses at most the last half second. --resume FILE takes a stopped or broken-off
run up where it was, with the options stored in FILE, and records into it
again; only --connections and the output options may be given with it. The
lists, exports and report of a run that was resumed are those of a run that
never stopped.

--explain LINK prints how the link rules treat LINK found on the page --from
PAGE (START without it), with the options given: each rule in the order of the
crawl with its outcome, then the verdict, "listed as" the URL or the rule that
drops it. START counts as listed, as in a crawl. It fetches nothing, writes no
file and ends with status 0.)";

// Appended by helpText after the parser's own help text, which already holds HelpDescription, the
// options and START; the exit statuses and examples therefore come last.
constexpr char HelpSections[] = R"(
Exit status:
  0    The crawl ended by itself or at a limit, or its standard output was
       closed; or --explain printed its lines.
  1    --fail-on-broken was given and the report has a broken link; or the
       crawl ended through an error, or an output could not be written; the
       message is on standard error.
  2    The command line is wrong, or the window would refuse the start; the
       message is on standard error.
  3    The start page could not be fetched (no such host, refused, TLS, a 4xx
       or 5xx answer); standard error says why.
  129  SIGHUP stopped the crawl; the outputs are written.
  130  Ctrl-C (SIGINT) stopped the crawl; the outputs are written.
  143  SIGTERM stopped the crawl; the outputs are written.

Examples:
  trawlix-crawl example.org
      Prints every URL of the pages of example.org and its subdomains.
  trawlix-crawl --scope all --max-depth 2 --full urls.txt example.org
      Follows links to any site, two links deep at most, and also writes the
      list to urls.txt.
  trawlix-crawl --no-recursive --url-filter .pdf --filtered pdfs.txt example.org
      Lists the links of one page and also writes those that hold ".pdf" to
      pdfs.txt.
  trawlix-crawl --report report.csv --sitemap sitemap.xml example.org
      Also writes the fetch report as the crawl goes, and the sitemap of the
      site's pages at its end.
  trawlix-crawl --fail-on-broken --report - example.org > report.csv
      Writes the report to standard output, and ends with status 1 when a link
      is broken.
  trawlix-crawl --save site.trawlix example.org; trawlix-crawl --resume site.trawlix
      Records the crawl, and takes it up again after Ctrl-C or a crash.
  trawlix-crawl --scope subdomain --explain /files/a.pdf example.org
      Tells whether the link /files/a.pdf on the page http://example.org is
      listed, and which rule drops it if not.
)";

// Maps a --scope value to a crawl::Scope by exact, case-sensitive comparison, so "Domain" matches
// nothing. nullopt is what parseCommandLine turns into the "--scope takes domain, subdomain or
// all." refusal.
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

// The text of the file at PATH ("-": standard input), UTF-8 with or without a mark, read up
// to MaxReadFileBytes; a refusal when it cannot be read or is longer.
std::variant<QString, Refusal> readTextFile(const QString &path)
{
    // Left without a file name until it is known whether PATH names standard input.
    QFile file;
    // When PATH equals StandardOutput, the file wraps stdin. Otherwise the comma expression sets
    // the file name before open() is called, so the name is in place when the open is attempted.
    const bool opened = path == StandardOutput ? file.open(stdin, QIODevice::ReadOnly)
                                               : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    // The name used in every refusal below, so a failure on stdin reads "Cannot read standard
    // input: ...".
    const QString name = path == StandardOutput ? u"standard input"_s : path;
    if (!opened)
        return Refusal{u"Cannot read %1: %2"_s.arg(name, file.errorString())};
    // Read as far as one byte past the limit, whatever the file claims its size is (a
    // device or a pipe claims none).
    QByteArray bytes = file.read(MaxReadFileBytes + 1);
    // Because MaxReadFileBytes + 1 bytes were asked for, a file of exactly 16 MiB passes, and one
    // of 16 MiB plus one byte is refused without the rest being read.
    if (bytes.size() > MaxReadFileBytes)
        return Refusal{u"Cannot read %1: it is longer than 16 MiB."_s.arg(name)};
    // Checked after the size, so a read that failed partway is refused even when the bytes it got
    // are under the limit.
    if (file.error() != QFileDevice::NoError)
        return Refusal{u"Cannot read %1: %2"_s.arg(name, file.errorString())};
    // Drops one leading UTF-8 byte-order mark, so the first line of an ignore list or start list
    // does not begin with U+FEFF.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // QString::fromUtf8 replaces invalid UTF-8 sequences rather than failing, so any bytes under
    // the limit give a text.
    return QString::fromUtf8(bytes);
}

// A whole number from LOWEST to HIGHEST given to OPTION, or the refusal that names them.
std::variant<qint64, Refusal>
numberOf(const QCommandLineParser &parser, const QCommandLineOption &option, qint64 lowest, qint64 highest)
{
    // toLongLong sets this to false for an empty value, a sign-only value or any non-digit text.
    // The check below then refuses the value, as it does for any out-of-range one.
    bool isNumber = false;
    // For an option that was not given, value() returns its default, such as "0" for --max-depth,
    // and that default passes the same range check.
    const qint64 value = parser.value(option).toLongLong(&isNumber);
    // The refusal names the option's first name and both bounds; for example, --delay 70000
    // against 0 to 60000 gives "--delay takes a number from 0 to 60000."
    if (!isNumber || value < lowest || value > highest) {
        return Refusal{u"--%1 takes a number from %2 to %3."_s.arg(option.names().constFirst())
                           .arg(lowest)
                           .arg(highest)};
    }
    return value;
}

// Every option of the command, in the order --help lists them.
struct Options
{
    // --help and --version are declared here as plain options, so parseCommandLine can answer them
    // itself through isSet.
    const QCommandLineOption help{{u"h"_s, u"help"_s}, u"Displays help on commandline options."_s};
    const QCommandLineOption version{{u"v"_s, u"version"_s}, u"Displays version information."_s};
    // Its default "domain" means parser.value(scope) returns a name even when --scope is absent,
    // so scopeNamed sees a value in every run that gets that far.
    const QCommandLineOption scope{u"scope"_s,
                                   u"Which links to keep: domain, subdomain or all (default domain)."_s,
                                   u"domain|subdomain|all"_s,
                                   u"domain"_s};
    const QCommandLineOption noRecursive{u"no-recursive"_s, u"Fetch the start page only."_s};
    const QCommandLineOption keepAnchors{u"keep-anchors"_s, u"Keep the # fragments of links."_s};
    // Its default comes from crawl::defaults, so leaving the option out gives the same extensions
    // the window starts with.
    const QCommandLineOption ignoreExtensions{u"ignore-extensions"_s,
                                              u"Space-separated extensions of links to ignore."_s,
                                              u"TEXT"_s,
                                              crawl::defaults::ignoreExtensions()};
    // It has no default. When it is absent, parseCommandLine uses crawl::defaults::ignoreUrls(),
    // and a given file replaces that text rather than adding to it.
    const QCommandLineOption ignoreUrlsFile{
        u"ignore-urls-file"_s,
        u"File whose lines are the beginnings of URLs to ignore (at most 16 MiB)."_s,
        u"FILE"_s};
    const QCommandLineOption urlFilter{u"url-filter"_s, u"Filter text that a URL must hold."_s, u"TEXT"_s};
    const QCommandLineOption contentFilter{
        u"content-filter"_s, u"Filter text that a page must hold."_s, u"TEXT"_s};
    const QCommandLineOption agent{
        u"agent"_s, u"The user agent sent with every request."_s, u"TEXT"_s, crawl::defaults::userAgent()};
    // Defaults are passed as text, because parseCommandLine forwards both timeouts as strings for
    // crawl::applyStartRules to judge.
    const QCommandLineOption connectionTimeout{u"connection-timeout"_s,
                                               u"Connection timeout in ms (default 5000)."_s,
                                               u"MS"_s,
                                               QString::number(crawl::defaults::TimeoutMs)};
    const QCommandLineOption responseTimeout{u"response-timeout"_s,
                                             u"Response timeout in ms (default 5000)."_s,
                                             u"MS"_s,
                                             QString::number(crawl::defaults::TimeoutMs)};
    // parseCommandLine reads this option only when it is given. Otherwise line.connections stays
    // empty and the crawl input falls back to crawl::defaults::Connections.
    const QCommandLineOption connections{
        u"connections"_s,
        u"Pages fetched at once, 1 to 16 (default %1); the lists are the same for every N."_s.arg(
            crawl::defaults::Connections),
        u"N"_s,
        QString::number(crawl::defaults::Connections)};
    // Its value is read by numberOf with a range of 0 to 2^30, and 0 is taken as no limit.
    const QCommandLineOption maxDepth{
        u"max-depth"_s,
        u"Fetch no page deeper than N links from START (default 0: no limit)."_s,
        u"N"_s,
        u"0"_s};
    // Its value is capped at crawl::UrlList::MaxCapacity in parseCommandLine.
    const QCommandLineOption maxUrls{
        u"max-urls"_s, u"End the crawl once N URLs are listed (default 0: no limit)."_s, u"N"_s, u"0"_s};
    const QCommandLineOption delay{
        u"delay"_s, u"Wait MS between two requests to one site, 0 to 60000 (default 0)."_s, u"MS"_s, u"0"_s};
    const QCommandLineOption ignoreRobots{u"ignore-robots"_s, u"Do not read the sites' robots.txt."_s};
    const QCommandLineOption verifyCertificates{u"verify-certificates"_s,
                                                u"Fetch no HTTPS page whose certificate does not verify."_s};
    const QCommandLineOption checkOutside{
        u"check-outside"_s,
        u"Check each link that only the scope keeps off the list (a report row of kind outside)."_s};
    const QCommandLineOption checkResources{
        u"check-resources"_s,
        u"Check what the pages load: images, scripts, frames, media (report rows of kind resource)."_s};
    // Lines from this file are added after a positional START, so START stays first when both are
    // given.
    const QCommandLineOption inputFile{
        u"input-file"_s,
        u"Start URLs, one a line (\"-\": standard input); blank lines and lines beginning with # are skipped."_s,
        u"FILE"_s};
    const QCommandLineOption full{u"full"_s, u"Also write the full URL list to FILE."_s, u"FILE"_s};
    const QCommandLineOption filtered{
        u"filtered"_s, u"Also write the filtered URL list to FILE."_s, u"FILE"_s};
    const QCommandLineOption report{
        u"report"_s, u"Also write the fetch report to FILE, as the crawl goes."_s, u"FILE"_s};
    // It has no default. Without it, the report format follows FILE's name: a .jsonl ending, in
    // any case, selects JSON Lines.
    const QCommandLineOption reportFormat{u"report-format"_s,
                                          u"The report's format: csv, or jsonl (default: by FILE's name)."_s,
                                          u"csv|jsonl"_s};
    const QCommandLineOption sitemap{
        u"sitemap"_s, u"Also write an XML sitemap of the pages to FILE."_s, u"FILE"_s};
    const QCommandLineOption referrers{
        u"referrers"_s,
        u"Also write every page on which a broken link stands to FILE, as URL,Referrer rows."_s,
        u"FILE"_s};
    // Refused unless --referrers is also given.
    const QCommandLineOption referrersAll{
        u"referrers-all"_s, u"With --referrers: the pages of every row, not only the broken ones."_s};
    const QCommandLineOption failOnBroken{u"fail-on-broken"_s,
                                          u"End with status 1 when the report has a broken link."_s};
    const QCommandLineOption save{u"save"_s, u"Record the run into the crawl file FILE."_s, u"FILE"_s};
    // Refused unless --save is also given.
    const QCommandLineOption overwrite{u"overwrite"_s,
                                       u"With --save: write over a crawl file of another run."_s};
    // With it, only the outputs, --connections, --fail-on-broken and the referrers options may be
    // given; every other crawl option, START and --save are refused.
    const QCommandLineOption resume{
        u"resume"_s, u"Take up the stopped or broken-off run of the crawl file FILE."_s, u"FILE"_s};
    // Refused together with any output option, --save or --resume, since it writes nothing.
    const QCommandLineOption explain{
        u"explain"_s, u"Print how the link rules treat LINK, and fetch nothing."_s, u"LINK"_s};
    // Refused without --explain; its value goes through the same start rules as START.
    const QCommandLineOption from{
        u"from"_s, u"With --explain: the page on which LINK is found (default START)."_s, u"PAGE"_s};

    // A parser that knows them all, with the command's description.
    void addTo(QCommandLineParser &parser) const
    {
        // The description is read from this text, which the parser's helpText() prints before the
        // options and the argument.
        parser.setApplicationDescription(QString::fromUtf8(HelpDescription));
        // The order of this list is the order in which --help lists the options.
        parser.addOptions({help,
                           version,
                           scope,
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
                           maxDepth,
                           maxUrls,
                           delay,
                           ignoreRobots,
                           verifyCertificates,
                           checkOutside,
                           checkResources,
                           inputFile,
                           full,
                           filtered,
                           report,
                           reportFormat,
                           sitemap,
                           referrers,
                           referrersAll,
                           failOnBroken,
                           save,
                           overwrite,
                           resume,
                           explain,
                           from});
        // Registered only for the help text: QCommandLineParser does not count positional
        // arguments, so parseCommandLine refuses more than one itself.
        parser.addPositionalArgument(
            u"START"_s, u"The start URL; \"http://\" is put in front unless it begins with \"http\"."_s);
    }
};

} // namespace

// True when any of the five output paths is "-". parseCommandLine lets at most one of them be "-".
bool CommandLine::writesToStandardOutput() const
{
    for (const QString *path : {&fullPath, &filteredPath, &reportPath, &sitemapPath, &referrersPath}) {
        if (*path == StandardOutput)
            return true;
    }
    return false;
}

std::variant<CommandLine, Refusal> parseCommandLine(const QStringList &arguments)
{
    // Built for each call; addTo gives the parser its options and help description before parse()
    // runs.
    const Options options;
    QCommandLineParser parser;
    options.addTo(parser);
    CommandLine line;
    // parse() fails on an unknown option or an option missing its value, and errorText() carries
    // the parser's message.
    if (!parser.parse(arguments))
        return Refusal{parser.errorText()};
    // Help and version are answered before any other check, so something like --help --delay x
    // still gives help; --help wins over --version when both are given.
    if (parser.isSet(options.help)) {
        line.action = CommandLine::Action::Help;
        return line;
    }
    if (parser.isSet(options.version)) {
        line.action = CommandLine::Action::Version;
        return line;
    }

    const auto refuse = [](const QString &message) { return Refusal{message}; };
    const QStringList positional = parser.positionalArguments();
    // Zero positional arguments pass here, because --resume and --input-file can run without
    // START.
    if (positional.size() > 1)
        return refuse(u"Only one START URL is taken; give more with --input-file."_s);
    // These three checks refuse an option given without the option it only modifies, before any
    // value is read.
    if (parser.isSet(options.from) && !parser.isSet(options.explain))
        return refuse(u"--from goes with --explain."_s);
    if (parser.isSet(options.overwrite) && !parser.isSet(options.save))
        return refuse(u"--overwrite goes with --save."_s);
    if (parser.isSet(options.referrersAll) && !parser.isSet(options.referrers))
        return refuse(u"--referrers-all goes with --referrers."_s);

    // The outputs.
    line.fullPath = parser.value(options.full);
    line.filteredPath = parser.value(options.filtered);
    line.reportPath = parser.value(options.report);
    line.sitemapPath = parser.value(options.sitemap);
    line.referrersPath = parser.value(options.referrers);
    line.allReferrers = parser.isSet(options.referrersAll);
    line.failOnBroken = parser.isSet(options.failOnBroken);
    // Counts the paths that are "-". For example, --report - --sitemap - gives 2 and is refused,
    // because two outputs would share one stream.
    int toStandardOutput = 0;
    for (const QString *path :
         {&line.fullPath, &line.filteredPath, &line.reportPath, &line.sitemapPath, &line.referrersPath})
        toStandardOutput += *path == StandardOutput ? 1 : 0;
    if (toStandardOutput > 1)
        return refuse(
            u"Only one of --full, --filtered, --report, --sitemap and --referrers can go to standard "
            "output (\"-\")."_s);
    // An explicit --report-format wins over the file name. With neither, reportFormat keeps the
    // CommandLine default.
    if (parser.isSet(options.reportFormat)) {
        const QString format = parser.value(options.reportFormat);
        if (format != u"csv" && format != u"jsonl")
            return refuse(u"--report-format takes csv or jsonl."_s);
        line.reportFormat = format == u"jsonl" ? ReportFormat::JsonLines : ReportFormat::Csv;
    } else if (line.reportPath.endsWith(u".jsonl"_s, Qt::CaseInsensitive)) {
        line.reportFormat = ReportFormat::JsonLines;
    }
    // This tests whether the options were given, not their values, so even an empty --full value
    // is refused alongside --explain.
    if (parser.isSet(options.explain)
        && (parser.isSet(options.full) || parser.isSet(options.filtered) || parser.isSet(options.report)
            || parser.isSet(options.sitemap) || parser.isSet(options.referrers) || parser.isSet(options.save)
            || parser.isSet(options.resume))) {
        return refuse(
            u"--explain fetches nothing: it writes no --full, --filtered, --report, --sitemap or crawl file."_s);
    }

    // Read before the --resume branch, because --connections is one of the options a resumed run
    // may change; the bounds come from crawl::defaults.
    if (parser.isSet(options.connections)) {
        const auto number = numberOf(
            parser, options.connections, crawl::defaults::MinConnections, crawl::defaults::MaxConnections);
        if (const Refusal *refusal = std::get_if<Refusal>(&number))
            return *refusal;
        line.connections = int(std::get<qint64>(number));
    }

    // The options listed here are refused, since the crawl file holds them. Outputs,
    // --connections, --fail-on-broken and the referrers options are absent from the list and so
    // stay allowed. --explain, --from and --overwrite never reach this point with --resume: the
    // checks above already refuse those combinations.
    if (parser.isSet(options.resume)) {
        // The run's options are the crawl file's.
        for (const QCommandLineOption *option : {&options.scope,
                                                 &options.noRecursive,
                                                 &options.keepAnchors,
                                                 &options.ignoreExtensions,
                                                 &options.ignoreUrlsFile,
                                                 &options.urlFilter,
                                                 &options.contentFilter,
                                                 &options.agent,
                                                 &options.connectionTimeout,
                                                 &options.responseTimeout,
                                                 &options.maxDepth,
                                                 &options.maxUrls,
                                                 &options.delay,
                                                 &options.ignoreRobots,
                                                 &options.verifyCertificates,
                                                 &options.checkOutside,
                                                 &options.checkResources,
                                                 &options.inputFile,
                                                 &options.save}) {
            if (parser.isSet(*option)) {
                return refuse(
                    u"--resume takes the run's options from its crawl file: --%1 cannot be given."_s.arg(
                        option->names().constFirst()));
            }
        }
        if (!positional.isEmpty())
            return refuse(u"--resume takes the run's START from its crawl file."_s);
        line.action = CommandLine::Action::Resume;
        line.resumePath = parser.value(options.resume);
        // Returns without reading the scope, files or numbers, so a resumed run's options and live
        // settings are left untouched here.
        return line;
    }

    // Because of --scope's default, this fails only on a value given explicitly that is not one of
    // the three names.
    const std::optional<crawl::Scope> chosenScope = scopeNamed(parser.value(options.scope));
    if (!chosenScope)
        return refuse(u"--scope takes domain, subdomain or all."_s);
    // Starts from the window's default ignore list, which a valid --ignore-urls-file replaces
    // entirely.
    QString ignoreUrlsText = crawl::defaults::ignoreUrls();
    if (parser.isSet(options.ignoreUrlsFile)) {
        std::variant<QString, Refusal> text = readTextFile(parser.value(options.ignoreUrlsFile));
        if (Refusal *refusal = std::get_if<Refusal>(&text))
            return *refusal;
        // Moved out of the variant to avoid copying up to 16 MiB of text.
        ignoreUrlsText = std::get<QString>(std::move(text));
    }
    // START first, then the file's entries in file order; the first one decides the options and
    // the others become extra start URLs.
    QStringList typedStarts;
    if (!positional.isEmpty())
        typedStarts.append(positional.constFirst());
    if (parser.isSet(options.inputFile)) {
        std::variant<QString, Refusal> text = readTextFile(parser.value(options.inputFile));
        if (Refusal *refusal = std::get_if<Refusal>(&text))
            return *refusal;
        for (const QString &fileLine : base::splitLines(std::get<QString>(text))) {
            // Each line is trimmed, and an empty line or one starting with '#' after trimming is
            // skipped; a '#' further along stays part of the URL.
            const QString trimmed = base::trimBlanks(fileLine);
            if (!trimmed.isEmpty() && !trimmed.startsWith(u'#'))
                typedStarts.append(trimmed);
        }
        // This is reached only when nothing at all was collected, so an empty input file next to a
        // positional START passes, because typedStarts already holds START.
        if (typedStarts.isEmpty())
            return refuse(u"%1 holds no start URL."_s.arg(parser.value(options.inputFile)));
    }

    // Fills the same input the window's start box gives to crawl::applyStartRules, with text
    // fields passed through unchanged for those rules to check.
    crawl::StartInput input;
    input.startUrl = typedStarts.value(0);
    input.ignoreExtensions = parser.value(options.ignoreExtensions);
    input.connectionTimeout = parser.value(options.connectionTimeout);
    input.responseTimeout = parser.value(options.responseTimeout);
    input.userAgent = parser.value(options.agent);
    input.contentFilter = parser.value(options.contentFilter);
    input.urlFilter = parser.value(options.urlFilter);
    input.ignoreUrlsText = ignoreUrlsText;
    input.recursive = !parser.isSet(options.noRecursive);
    // Falls back to the default when --connections was absent, since line.connections is set only
    // when the option is given.
    input.connections = line.connections.value_or(crawl::defaults::Connections);
    input.obeyRobots = !parser.isSet(options.ignoreRobots);
    input.verifyCertificates = parser.isSet(options.verifyCertificates);
    input.checkOutside = parser.isSet(options.checkOutside);
    input.checkResources = parser.isSet(options.checkResources);
    // Shares the refusal path between --max-depth (up to 2^30, which fits an int) and --delay (up
    // to crawl::defaults::MaxDelayMs). Each target is an int in the StartInput.
    for (const auto &[option, target, highest] :
         {std::tuple{&options.maxDepth, &input.maxDepth, qint64(1) << 30},
          std::tuple{&options.delay, &input.delayMs, qint64(crawl::defaults::MaxDelayMs)}}) {
        const auto number = numberOf(parser, *option, 0, highest);
        if (const Refusal *refusal = std::get_if<Refusal>(&number))
            return *refusal;
        *target = int(std::get<qint64>(number));
    }
    // The limit is the list's own capacity, so --max-urls cannot ask for more URLs than a UrlList
    // can hold; 0 is accepted as the lower bound.
    const auto urls = numberOf(parser, options.maxUrls, 0, crawl::UrlList::MaxCapacity);
    if (const Refusal *refusal = std::get_if<Refusal>(&urls))
        return *refusal;
    input.maxUrls = qsizetype(std::get<qint64>(urls));

    // Only the first start's plan can refuse the command, and its options become the run's
    // options.
    const crawl::StartPlan plan = crawl::applyStartRules(input);
    if (plan.refusal != crawl::StartRefusal::None)
        return refuse(plan.message);
    line.options = plan.options;
    line.startUrls.append(plan.startUrl);
    // Each further start is run through the same rules with the same input and only its URL
    // changed; only the resulting startUrl is kept, and its refusal and options are not consulted.
    for (qsizetype more = 1; more < typedStarts.size(); ++more) {
        crawl::StartInput another = input;
        another.startUrl = typedStarts[more];
        line.startUrls.append(crawl::applyStartRules(another).startUrl);
    }
    // Every start URL but the first, in the order collected, so the crawl knows the extra starts.
    line.options.moreStartUrls = line.startUrls.mid(1);
    // The scope and the anchor rule go into live, apart from the options applyStartRules built;
    // anchors are removed unless --keep-anchors is given.
    line.live.scope = *chosenScope;
    line.live.removeAnchors = !parser.isSet(options.keepAnchors);

    // --explain returns before savePath is read; the earlier check already refuses --save
    // alongside --explain.
    if (parser.isSet(options.explain)) {
        line.action = CommandLine::Action::Explain;
        line.explainLink = parser.value(options.explain);
        // The page as the start URL box would take it; a blank one makes LINK the start link.
        line.explainPage = plan.startUrl;
        // --from goes through the start rules with the same input, so a bare host given to --from
        // becomes a URL in the same way START does.
        if (parser.isSet(options.from)) {
            crawl::StartInput fromInput = input;
            fromInput.startUrl = parser.value(options.from);
            line.explainPage = crawl::applyStartRules(fromInput).startUrl;
        }
        return line;
    }
    // Empty when --save is absent; overwrite can only be true here when --save was given, because
    // of the earlier check.
    line.savePath = parser.value(options.save);
    line.overwrite = parser.isSet(options.overwrite);
    return line;
}

QString helpText()
{
    // Uses the same Options table as parseCommandLine, so the listed options, defaults and value
    // names match the ones that are parsed.
    const Options options;
    QCommandLineParser parser;
    options.addTo(parser);
    // The parser's text (description, options, START) followed by HelpSections.
    return parser.helpText() + QString::fromUtf8(HelpSections);
}

} // namespace cli

#pragma once

#include <optional>
#include <variant>

#include <QString>
#include <QStringList>

#include "crawl/crawloptions.h"
#include "crawl/liveoptions.h"

// trawlix-crawl's command line: its options, their refusals and its help text.
namespace cli
{

// The exit statuses, as --help lists them.
enum ExitStatus : int
{
    ExitDone = 0,          // the run ended by itself, at a limit, or its output was closed
    ExitBroken = 1,        // --fail-on-broken and a broken row; or an error ended the run
    ExitRefused = 2,       // a wrong command line, or a start the window would refuse
    ExitStartFailed = 3,   // no start page could be fetched
    ExitHangUp = 129,      // SIGHUP stopped the run
    ExitInterrupted = 130, // SIGINT (Ctrl-C) stopped the run
    ExitTerminated = 143,  // SIGTERM stopped the run
};

// Where an output goes: a file, or standard output for "-".
constexpr QStringView StandardOutput = u"-";

enum class ReportFormat
{
    Csv,
    JsonLines,
};

// What the command line asks for.
struct CommandLine
{
    enum class Action
    {
        Crawl,   // a new run
        Resume,  // a run taken up from resumePath, with its options
        Explain, // --explain: the link rules' lines, nothing fetched
        Help,
        Version,
    };
    Action action = Action::Crawl;

    // The start as the start rules took it: the captured options (their start URL first)
    // and what a run reads live. For Resume, only the connections and the outputs count.
    crawl::CrawlOptions options;
    crawl::LiveOptions::Values live;
    QStringList startUrls;          // every start URL, --input-file's included, after the start rules
    std::optional<int> connections; // --connections as given, for Resume

    QString explainLink;
    QString explainPage; // the page LINK stands on; empty: LINK is the start link

    // Outputs: empty when not asked for; StandardOutput for "-".
    QString fullPath;
    QString filteredPath;
    QString reportPath;
    ReportFormat reportFormat = ReportFormat::Csv;
    QString sitemapPath;
    QString referrersPath;     // --referrers: (URL, referrer) rows of the broken rows
    bool allReferrers = false; // --referrers-all: of every row
    bool failOnBroken = false;

    QString savePath; // --save: the crawl file of a new run
    bool overwrite = false;
    QString resumePath;

    // Whether any output goes to standard output, which then carries no URL echo.
    bool writesToStandardOutput() const;
};

// A command line that cannot run: the message for standard error, and the exit status.
struct Refusal
{
    QString message;
    int status = ExitRefused;
};

// ARGUMENTS, trawlix-crawl's own first, as the command line they make: every option read
// and checked, the start rules applied, --ignore-urls-file and --input-file read. Nothing
// is fetched and no output is created.
// Tested by: tst_commandline
std::variant<CommandLine, Refusal> parseCommandLine(const QStringList &arguments);

// The text of --help: the description, the options and the sections on the exit statuses
// and examples. The build makes the manual page from it.
QString helpText();

} // namespace cli

#pragma once

#include <QElapsedTimer>
#include <QString>

#include "crawl/crawlrun.h"

// What trawlix-crawl writes to the terminal: URLs and lines on standard output, messages
// and the progress line on standard error.
namespace cli
{

// TEXT as it is printed: every control character and DEL as "%" and its two hex digits, a
// control of bidirectional text (U+202A to U+202E, U+2066 to U+2069) as the "%XX" of its
// UTF-8 bytes, so that a URL stays on its line, reads in its own order, and nothing in it
// reaches a terminal as a command ("rtl\u202Eevil.exe" would show as "rtlexe.live"). The
// lists and the export files keep the text as it is.
// Tested by: tst_trawlixcrawl
QString printable(const QString &text);

// MESSAGE on standard error, on a line of its own.
void printError(const QString &message);

// Writes the full list to standard output as it grows, and the progress line to standard
// error when that is a terminal: "Total URLs: N  Transfers: T  Loading: URL", rewritten in
// place at most ten times a second and cleared before a URL is printed to the same
// terminal. Lives on the run's thread.
class Console
{
public:
    // ECHO_URLS: the URLs go to standard output (not when a file goes there instead).
    explicit Console(bool echoUrls = true);

    // Prints URL on a line of its own, into standard output's buffer (on a terminal the
    // line goes out at once); false once standard output takes no more (closed by the
    // reader, or failing), from then on without trying again.
    bool printUrl(const QString &url);
    // Sends the lines that printUrl() holds; false once standard output takes no more.
    bool flushOutput();
    // Whether standard output can still be read from: false once its reader has closed it
    // (a pipe reports an error, a terminal a hang-up), which is then told as EPIPE, without
    // waiting for the next URL to fail on it.
    // It looks at most every OutputCheckMs milliseconds, a step that costs a system call,
    // and answers as last time in between.
    bool isOutputOpen();
    static constexpr qint64 OutputCheckMs = 5;
    // Why standard output failed: 0 when it did not, EPIPE when its reader closed it.
    int outputError() const { return m_outputError; }

    // Whether showProgress() would draw now: standard error is a terminal and the line was
    // not drawn in the last tenth of a second.
    bool isProgressDue() const;
    // "Total URLs: N  Transfers: T  Loading: URL"; while the server of the page asked for a
    // pause, "Waiting N s: ..." in place of the transfers; the scope's note in front.
    void showProgress(const crawl::CrawlRun::Progress &progress);
    // Clears the progress line.
    void finish();
    // Whether standard error is a terminal, where the run ends with a summary line.
    bool isTerminal() const { return m_progressShown; }

private:
    void clearProgress();

    const bool m_echoUrls;
    const bool m_progressShown;
    const bool m_sameTerminal;
    bool m_lineDrawn = false;
    int m_outputError = 0;
    QElapsedTimer m_sinceProgress;
    QElapsedTimer m_sinceOutputCheck;
};

} // namespace cli

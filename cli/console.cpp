/*
 * Escapes text for the terminal and keeps the URL lines on standard output apart from the progress
 * line on standard error. printUrl() and flushOutput() remember the first write error, so later
 * calls give up at once without writing. printUrl() clears a drawn progress line first, but only
 * when both streams are terminals. showProgress() redraws one line in place, at most every 100 ms,
 * and finish() wipes it. isOutputOpen() polls standard output without blocking, so a closed reader
 * is noticed between writes.
 */
#include "cli/console.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace cli
{
namespace
{

bool isEscapedOnOutput(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString printable(const QString &text)
{
    // The common case hands TEXT back unchanged, with no copy built.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return isEscapedOnOutput(c.unicode()); }))
        return text;
    QString shown;
    shown.reserve(text.size() + 16);
    const auto appendByte = [&shown](uint byte) {
        // Each byte becomes two upper-case hex digits, padded with a zero: a tab (9) becomes %09.
        shown += u'%' + QString::number(byte, 16).toUpper().rightJustified(2, u'0');
    };
    for (const QChar c : text) {
        if (!isEscapedOnOutput(c.unicode())) {
            shown += c;
        } else if (c.unicode() <= 0xFF) {
            // The C0 controls, DEL and the C1 controls all fit in one byte, so their code is
            // escaped as it is.
            appendByte(c.unicode());
        } else {
            // The bidirectional controls lie above 0xFF and take their UTF-8 bytes: U+202E is E2
            // 80 AE and shows as %E2%80%AE.
            for (const char byte : QString(c).toUtf8())
                appendByte(static_cast<unsigned char>(byte));
        }
    }
    return shown;
}

void printError(const QString &message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

Console::Console(bool echoUrls)
    : m_echoUrls(echoUrls)
    , m_progressShown(::isatty(STDERR_FILENO) == 1)
    , m_sameTerminal(m_progressShown && ::isatty(STDOUT_FILENO) == 1)
{
    m_sinceProgress.start();
}

bool Console::printUrl(const QString &url)
{
    if (!m_echoUrls)
        return true;
    if (m_outputError)
        return false;
    clearProgress();
    const QByteArray line = printable(url).toUtf8() + '\n';
    if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size())) {
        // A short write with errno unset still counts, recorded as EIO so that outputError() is
        // not 0 after a failure.
        m_outputError = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool Console::flushOutput()
{
    if (m_outputError)
        return false;
    if (std::fflush(stdout) != 0) {
        m_outputError = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool Console::isOutputOpen()
{
    if (m_outputError)
        return false;
    // Within OutputCheckMs of the last poll the earlier answer stands. The first call always
    // polls, since the timer starts invalid.
    if (m_sinceOutputCheck.isValid() && m_sinceOutputCheck.elapsed() < OutputCheckMs)
        return true;
    m_sinceOutputCheck.start();
    pollfd output{STDOUT_FILENO, 0, 0};
    // A zero timeout makes poll() return at once. Only an error or a hang-up marks the output
    // closed, and it then stays closed.
    if (::poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0)
        m_outputError = EPIPE;
    return m_outputError == 0;
}

bool Console::isProgressDue() const
{
    // The first line is drawn at once; each later one waits 100 ms after the last.
    return m_progressShown && (!m_lineDrawn || m_sinceProgress.elapsed() >= 100);
}

void Console::showProgress(const crawl::CrawlRun::Progress &progress)
{
    if (!isProgressDue())
        return;
    m_sinceProgress.restart();
    QString line = u"Total URLs: "_s + QString::number(progress.total);
    if (!progress.scopeNote.isEmpty())
        line += u"  "_s + progress.scopeNote;
    if (progress.waitSeconds > 0 && progress.waitForRobots)
        line += u"  Waiting %1 s: robots.txt asks for a delay"_s.arg(progress.waitSeconds);
    else if (progress.waitSeconds > 0)
        line += u"  Waiting %1 s: the server asked to slow down"_s.arg(progress.waitSeconds);
    else
        line += u"  Transfers: "_s + QString::number(progress.transfersInFlight);
    line += u"  Loading: "_s + printable(progress.loading);
    winsize size{};
    // The line is cut to one less than the terminal's width so that it never wraps, which a
    // carriage return could not rewrite: 80 columns keep 79 characters.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        line.truncate(size.ws_col - 1);
    // The carriage return goes back to the line's start, and ESC [K erases what a longer earlier
    // line left behind.
    std::fprintf(stderr, "\r%s\x1b[K", line.toLocal8Bit().constData());
    std::fflush(stderr);
    m_lineDrawn = true;
}

void Console::clearProgress()
{
    if (m_sameTerminal)
        finish();
}

void Console::finish()
{
    if (!m_lineDrawn)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_lineDrawn = false;
}

} // namespace cli

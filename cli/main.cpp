/*
 * Entry point: prepares the allocator, signal handling and the network, then builds the Qt
 * application, reads the command line and acts on it. A refusal prints its message and exits with
 * its status. Help, version and explain print to standard output and return. A crawl or a resume
 * goes on to runCrawl(), whose result becomes the exit status.
 */
#include <cstdio>

#include <QCoreApplication>

#include "base/allocator.h"
#include "cli/commandline.h"
#include "cli/console.h"
#include "cli/crawlcommand.h"
#include "cli/stoponsignal.h"
#include "crawl/pagefetcher.h"
#include "version/versioninfo.h"

using namespace Qt::StringLiterals;

namespace
{

// "trawlix-crawl 3.2": the version in the program's own version record, as the window
// shows it.
int printVersion()
{
    const QString program = QCoreApplication::applicationFilePath();
    const quint32 fileVersion = version::readFileVersion(program);
    // The version reader gives all ones when it cannot read the record, which ends the program
    // with status 1.
    if (fileVersion == 0xFFFFFFFF) {
        cli::printError(u"Cannot read the version record of %1."_s.arg(program));
        return cli::ExitBroken;
    }
    const QString line =
        QCoreApplication::applicationName() + u' ' + version::versionText(fileVersion) + u'\n';
    std::fputs(line.toLocal8Bit().constData(), stdout);
    return cli::ExitDone;
}

} // namespace

int main(int argc, char **argv)
{
    base::tuneAllocator();
    StopOnSignal::prepare();
    crawl::initializeNetwork();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(u"trawlix-crawl"_s);

    // The arguments come from QCoreApplication::arguments(), so parsing must follow the
    // construction of the application object.
    const std::variant<cli::CommandLine, cli::Refusal> parsed =
        cli::parseCommandLine(QCoreApplication::arguments());
    if (const auto *refusal = std::get_if<cli::Refusal>(&parsed)) {
        cli::printError(refusal->message);
        return refusal->status;
    }
    const cli::CommandLine &line = std::get<cli::CommandLine>(parsed);
    // Every action is handled here. Crawl and Resume both break out, so runCrawl() serves the two
    // of them.
    switch (line.action) {
    case cli::CommandLine::Action::Help:
        std::fputs(cli::helpText().toLocal8Bit().constData(), stdout);
        return cli::ExitDone;
    case cli::CommandLine::Action::Version:
        return printVersion();
    case cli::CommandLine::Action::Explain:
        return cli::explainLink(line);
    case cli::CommandLine::Action::Crawl:
    case cli::CommandLine::Action::Resume:
        break;
    }
    return cli::runCrawl(line);
}

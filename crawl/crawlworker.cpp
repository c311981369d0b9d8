#include "crawl/crawlworker.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace crawl
{

CrawlWorker::CrawlWorker(std::shared_ptr<CrawlRun> run, QObject *parent)
    : QThread(parent)
    , m_run(std::move(run))
{
}

CrawlWorker::~CrawlWorker()
{
    // Never leave a running worker behind: stop it and wait, with its transfer aborted.
    if (isRunning()) {
        m_run->requestStop();
        wait();
    }
}

void CrawlWorker::run()
{
    // Chain this worker's signal to whatever the run's owner set, for this run only, so
    // that the run never calls into a worker that has gone.
    const std::function<void()> previous = m_run->onTransferAborted;
    m_run->onTransferAborted = [this, previous] {
        if (previous)
            previous();
        emit transferAborted();
    };
    const auto restore = qScopeGuard([this, previous] { m_run->onTransferAborted = previous; });
    try {
        m_run->collect();
    } catch (const std::exception &error) {
        m_errorMessage = QString::fromUtf8(error.what());
    } catch (...) {
        m_errorMessage = u"Unknown error"_s;
    }
}

} // namespace crawl

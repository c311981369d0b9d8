#include "crawl/collector.h"

#include <QScopeGuard>

using namespace Qt::StringLiterals;

namespace crawl
{

TCollector::TCollector(std::shared_ptr<CrawlRun> run, QObject *parent)
    : QThread(parent)
    , m_run(std::move(run))
{
}

TCollector::~TCollector()
{
    // Never leave a running worker behind: stop it and wait, with its transfer aborted.
    if (isRunning()) {
        m_run->requestStop();
        wait();
    }
}

void TCollector::run()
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
        m_run->CollectNow();
    } catch (const std::exception &error) {
        m_errorMessage = QString::fromUtf8(error.what());
    } catch (...) {
        m_errorMessage = u"Unknown error"_s;
    }
}

} // namespace crawl

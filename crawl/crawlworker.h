#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QThread>

#include "crawl/crawlrun.h"

namespace crawl
{

// The worker thread of one crawl run: run() calls the run's collect() and keeps the
// message of an exception that ends it. Created by the window for each Start; the run
// outlives it. transferAborted() is emitted from the worker thread when a stop cuts a
// transfer short; finished() follows when the run has ended.
// Tested by: tst_crawlrun
class CrawlWorker : public QThread
{
    Q_OBJECT
public:
    explicit CrawlWorker(std::shared_ptr<CrawlRun> run, QObject *parent = nullptr);
    ~CrawlWorker() override;

    const std::shared_ptr<CrawlRun> &crawlRun() const { return m_run; }
    // Valid after finished(): the message of the exception that ended the run, if any.
    std::optional<QString> errorMessage() const { return m_errorMessage; }

signals:
    void transferAborted();

protected:
    void run() override;

private:
    std::shared_ptr<CrawlRun> m_run;
    std::optional<QString> m_errorMessage;
};

} // namespace crawl

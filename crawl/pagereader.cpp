/*
 * Runs a worker thread that turns each given body into a Page and returns the results through
 * next() in the order given. m_mutex guards every queue and count. give() feeds m_jobs and
 * m_bytes, run() moves each job through read() into m_done, and next() pops m_done and m_bytes
 * together. m_jobGiven wakes the worker and m_pageRead wakes a waiting next().
 */
#include "crawl/pagereader.h"

#include "crawl/pagescan.h"
#include "crawl/wildcardmask.h"

namespace crawl
{

PageReader::PageReader(Settings settings)
    : m_settings(settings)
    , m_thread([this] { run(); })
{
}

PageReader::~PageReader()
{
    {
        // Setting m_quit under the lock keeps the worker from missing the notify between testing
        // its predicate and blocking; jobs still queued are never read.
        const std::lock_guard lock(m_mutex);
        m_quit.store(true, std::memory_order_relaxed);
    }
    m_jobGiven.notify_one();
    m_thread.join();
}

void PageReader::give(QByteArray body, QByteArray contentType, QString pageUrl, bool matchesContent)
{
    {
        const std::lock_guard lock(m_mutex);
        // The size is taken before the body is moved away, and it stays in m_bytes until next()
        // takes the page.
        const qint64 bytes = body.size();
        m_jobs.push_back({std::move(body), std::move(contentType), std::move(pageUrl), matchesContent});
        m_bytes.push_back(bytes);
        m_heldBytes += bytes;
    }
    m_jobGiven.notify_one();
}

PageReader::Page PageReader::next()
{
    std::unique_lock lock(m_mutex);
    // With nothing given and not yet taken, wakesCaller() stays false and the wait below would
    // never end.
    Q_ASSERT(!m_bytes.empty());
    if (m_done.empty())
        m_pageRead.wait(lock, [this] { return wakesCaller(); });
    Done done = std::move(m_done.front());
    m_done.pop_front();
    m_heldBytes -= m_bytes.front();
    m_bytes.pop_front();
    lock.unlock();
    // The counts are updated and the lock is released before rethrowing, so a page that failed is
    // still taken.
    if (done.error)
        std::rethrow_exception(done.error);
    return std::move(done.page);
}

void PageReader::recycle(Page page)
{
    const std::lock_guard lock(m_mutex);
    m_recycled.push_back(std::move(page));
}

qsizetype PageReader::pending() const
{
    const std::lock_guard lock(m_mutex);
    return qsizetype(m_bytes.size());
}

qint64 PageReader::heldBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_heldBytes;
}

void PageReader::run()
{
    std::vector<Page> recycled; // swapped with m_recycled: both keep their room
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_jobGiven.wait(lock,
                            [this] { return m_quit.load(std::memory_order_relaxed) || !m_jobs.empty(); });
            if (m_quit.load(std::memory_order_relaxed))
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            // Pages recycled so far come to this thread in the swap and are cleared outside the
            // lock, so freeing them never holds up give() or next().
            recycled.swap(m_recycled);
        }
        recycled.clear();
        Done done = read(std::move(job));
        bool wakes = false;
        {
            const std::lock_guard lock(m_mutex);
            m_done.push_back(std::move(done));
            wakes = wakesCaller();
        }
        if (wakes)
            m_pageRead.notify_one();
    }
}

// Whether next(), waiting, takes the pages read: once a few are, or all that were given.
// A caller woken for each page would take turns with the reader page by page, and each
// turn costs both threads a switch.
bool PageReader::wakesCaller() const
{
    // With WakeBatch 4, ten pages given and three read does not wake the caller, while two given
    // and both read does.
    return m_done.size() >= WakeBatch || (!m_done.empty() && m_done.size() == m_bytes.size());
}

PageReader::Done PageReader::read(Job job) const
{
    // The scans ask this, so a reader being destroyed or the run's stop flag ends a page's reading
    // with the links found so far.
    const auto stop = [this] {
        return m_quit.load(std::memory_order_relaxed)
               || (m_settings.stop && m_settings.stop->load(std::memory_order_relaxed));
    };
    Done done;
    Page &page = done.page;
    QString text;
    QString base;
    try {
        // The body's room goes as the text grows.
        text = decodePage(std::move(job.body), job.contentType, m_settings.lineEnds);
        base = LinkRules::pageBase(job.pageUrl, findBaseHref(text));
    } catch (const std::exception &) {
        return done; // a page that cannot be read has no links
    }
    try {
        if (job.matchesContent && m_settings.contentMask)
            page.matchesContent = m_settings.contentMask->matches(text, m_settings.stop);
        scanPage(text, stop, [&](QStringView link) {
            page.links.push_back(m_settings.rules->resolve(link, LinkSource::Page, base));
        });
        if (m_settings.findsResources) {
            scanResources(text, stop, [&](QStringView address) {
                if (QString url = LinkRules::resourceUrl(address, base); !url.isEmpty())
                    page.resources.push_back(std::move(url));
            });
        }
    } catch (...) {
        done.error = std::current_exception(); // an ill-formed filter text ends the run
    }
    return done;
}

} // namespace crawl

#pragma once

#include <memory>

#include <QString>

namespace app
{

class NamedMutex;

// Tells every running Trawlix that this one records into a crawl file, for as long as it
// lives: the others neither record into the file, nor offer to resume it, nor delete it. A
// named system object per file, which goes with the process, so that a crash leaves the
// file free. Any thread; the recording that it marks owns it.
// Tested by: tst_crawlfilewindow
class CrawlFileLock
{
public:
    explicit CrawlFileLock(const QString &path);
    ~CrawlFileLock();
    CrawlFileLock(const CrawlFileLock &) = delete;
    CrawlFileLock &operator=(const CrawlFileLock &) = delete;

    // Whether this lock holds the file: false when a lock of this program, here or in another
    // process, holds it already.
    bool isHeld() const;

private:
    std::unique_ptr<NamedMutex> m_mutex;
};

// Whether a running Trawlix records into PATH.
bool isCrawlFileInUse(const QString &path);

} // namespace app

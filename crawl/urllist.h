#pragma once

#include <array>
#include <atomic>
#include <memory>

#include <QSet>
#include <QString>
#include <QStringList>

namespace crawl
{

// An append-only list of URL texts with an exact, case-sensitive index: the full and the
// filtered URL list of one crawl run.
//
// One thread (the run's) appends and asks contains(); any thread may read. Entries are
// never moved once written, and size() publishes them, so readers (the window's list
// models, an export) take rows below size() without a lock and never wait on the crawl.
// Tested by: tst_urllist
class UrlList
{
    static constexpr int SegmentBits = 14;
    static constexpr qsizetype SegmentSize = qsizetype(1) << SegmentBits;
    static constexpr qsizetype MaxSegments = 1 << 14;

public:
    // The most entries a list can hold: 268,435,456.
    static constexpr qsizetype MaxCapacity = SegmentSize * MaxSegments;

    // A list that takes at most CAPACITY entries (at most MaxCapacity).
    explicit UrlList(qsizetype capacity = MaxCapacity);
    ~UrlList();
    UrlList(const UrlList &) = delete;
    UrlList &operator=(const UrlList &) = delete;

    // Writer side.
    bool contains(const QString &url) const { return m_index.contains(url); }
    // Appends URL when the list does not hold it yet and is not full; returns whether it
    // was appended.
    bool append(const QString &url);
    bool isFull() const { return size() >= m_capacity; }
    qsizetype capacity() const { return m_capacity; }

    // Reader side, from any thread.
    qsizetype size() const { return m_size.load(std::memory_order_acquire); }
    const QString &at(qsizetype row) const;
    QStringList mid(qsizetype from, qsizetype count) const;
    QStringList toList() const { return mid(0, size()); }

private:
    struct Segment
    {
        std::array<QString, SegmentSize> rows;
    };

    std::unique_ptr<std::atomic<Segment *>[]> m_segments;
    std::atomic<qsizetype> m_size{0};
    const qsizetype m_capacity;
    QSet<QString> m_index;
};

} // namespace crawl

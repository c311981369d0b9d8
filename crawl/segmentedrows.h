#pragma once

#include <algorithm>
#include <atomic>
#include <memory>

#include <QtGlobal>

namespace crawl
{

// Rows of T in segments that never move, found through a directory made at the start:
// one writer fills a row, then publishes it (the owner's size, stored with release), and
// any thread reads the published rows without a lock. A segment is allocated when its
// first row is set, with no more rows than the capacity leaves for it.
template <typename T> class SegmentedRows
{
public:
    explicit SegmentedRows(qsizetype capacity)
        : m_capacity(capacity)
        , m_segmentCount((capacity + SegmentSize - 1) >> SegmentBits)
        , m_segments(std::make_unique<std::atomic<T *>[]>(size_t(m_segmentCount)))
    {
    }
    ~SegmentedRows()
    {
        for (qsizetype i = 0; i < m_segmentCount; ++i)
            delete[] m_segments[i].load(std::memory_order_relaxed);
    }
    SegmentedRows(const SegmentedRows &) = delete;
    SegmentedRows &operator=(const SegmentedRows &) = delete;

    // Writer side, for rows below the capacity.
    void set(qsizetype row, const T &value)
    {
        std::atomic<T *> &slot = m_segments[row >> SegmentBits];
        T *segment = slot.load(std::memory_order_relaxed);
        if (!segment) {
            segment = new T[size_t(std::min(SegmentSize, m_capacity - (row & ~(SegmentSize - 1))))];
            slot.store(segment, std::memory_order_release);
        }
        segment[row & (SegmentSize - 1)] = value;
    }

    // Any thread, for published rows.
    const T &at(qsizetype row) const
    {
        return m_segments[row >> SegmentBits].load(std::memory_order_acquire)[row & (SegmentSize - 1)];
    }

private:
    static constexpr int SegmentBits = 14;
    static constexpr qsizetype SegmentSize = qsizetype(1) << SegmentBits;

    qsizetype m_capacity;
    qsizetype m_segmentCount;
    std::unique_ptr<std::atomic<T *>[]> m_segments;
};

// Counters in segments that never move, zero until counted: one writer adds, any thread
// reads a counter at any moment (a count that lags by the writer's last additions).
class SegmentedCounts
{
public:
    explicit SegmentedCounts(qsizetype capacity)
        : m_capacity(capacity)
        , m_segmentCount((capacity + SegmentSize - 1) >> SegmentBits)
        , m_segments(std::make_unique<std::atomic<std::atomic<quint32> *>[]>(size_t(m_segmentCount)))
    {
    }
    ~SegmentedCounts()
    {
        for (qsizetype i = 0; i < m_segmentCount; ++i)
            delete[] m_segments[i].load(std::memory_order_relaxed);
    }
    SegmentedCounts(const SegmentedCounts &) = delete;
    SegmentedCounts &operator=(const SegmentedCounts &) = delete;

    // Writer side, for counters below the capacity.
    void add(qsizetype index, quint32 amount = 1)
    {
        std::atomic<std::atomic<quint32> *> &slot = m_segments[index >> SegmentBits];
        std::atomic<quint32> *segment = slot.load(std::memory_order_relaxed);
        if (!segment) {
            segment = new std::atomic<quint32>[size_t(
                std::min(SegmentSize, m_capacity - (index & ~(SegmentSize - 1))))]();
            slot.store(segment, std::memory_order_release);
        }
        std::atomic<quint32> &counter = segment[index & (SegmentSize - 1)];
        counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
    }

    // Any thread.
    quint32 at(qsizetype index) const
    {
        if (index < 0 || index >= m_capacity)
            return 0;
        const std::atomic<quint32> *segment =
            m_segments[index >> SegmentBits].load(std::memory_order_acquire);
        return segment ? segment[index & (SegmentSize - 1)].load(std::memory_order_relaxed) : 0;
    }

private:
    static constexpr int SegmentBits = 14;
    static constexpr qsizetype SegmentSize = qsizetype(1) << SegmentBits;

    qsizetype m_capacity;
    qsizetype m_segmentCount;
    std::unique_ptr<std::atomic<std::atomic<quint32> *>[]> m_segments;
};

} // namespace crawl

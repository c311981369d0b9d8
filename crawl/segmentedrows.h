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

} // namespace crawl

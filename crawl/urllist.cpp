#include "crawl/urllist.h"

#include <algorithm>

namespace crawl
{

UrlList::UrlList(qsizetype capacity)
    : m_segments(new std::atomic<Segment *>[MaxSegments])
    , m_capacity(std::clamp<qsizetype>(capacity, 0, MaxCapacity))
{
    for (qsizetype i = 0; i < MaxSegments; ++i)
        m_segments[i].store(nullptr, std::memory_order_relaxed);
}

UrlList::~UrlList()
{
    for (qsizetype i = 0; i < MaxSegments; ++i)
        delete m_segments[i].load(std::memory_order_relaxed);
}

bool UrlList::append(const QString &url)
{
    const qsizetype row = m_size.load(std::memory_order_relaxed);
    const qsizetype segmentIndex = row >> SegmentBits;
    if (row >= m_capacity || m_index.contains(url))
        return false;
    Segment *segment = m_segments[segmentIndex].load(std::memory_order_relaxed);
    if (!segment) {
        segment = new Segment;
        m_segments[segmentIndex].store(segment, std::memory_order_release);
    }
    segment->rows[row & (SegmentSize - 1)] = url;
    m_index.insert(url);
    m_size.store(row + 1, std::memory_order_release);
    return true;
}

const QString &UrlList::at(qsizetype row) const
{
    Q_ASSERT(row >= 0 && row < size());
    const Segment *segment = m_segments[row >> SegmentBits].load(std::memory_order_acquire);
    return segment->rows[row & (SegmentSize - 1)];
}

QStringList UrlList::mid(qsizetype from, qsizetype count) const
{
    const qsizetype end = std::min(size(), from + count);
    QStringList rows;
    rows.reserve(std::max<qsizetype>(0, end - from));
    for (qsizetype row = std::max<qsizetype>(0, from); row < end; ++row)
        rows.append(at(row));
    return rows;
}

} // namespace crawl

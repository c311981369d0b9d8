#include "crawl/linklog.h"

#include <algorithm>
#include <cstring>

namespace crawl
{
namespace
{

constexpr qsizetype BlockSize = qsizetype(256) << 10;

// The most bytes a varint of 64 bits takes.
constexpr qsizetype MaxVarintSize = 10;

// Writes VALUE as a varint at TO, seven bits to a byte, low bits first; returns its size.
qsizetype writeVarint(char *to, quint64 value)
{
    qsizetype size = 0;
    for (; value >= 0x80; value >>= 7)
        to[size++] = char(quint8(value) | 0x80);
    to[size++] = char(value);
    return size;
}

void appendVarint(QByteArray &bytes, quint64 value)
{
    char varint[MaxVarintSize];
    bytes.append(varint, writeVarint(varint, value));
}

// Reads a varint at AT in BYTES and moves AT behind it; false when BYTES end inside it or
// it is longer than 64 bits.
bool readVarint(QByteArrayView bytes, qsizetype &at, quint64 &value)
{
    value = 0;
    for (int shift = 0; shift < 64 && at < bytes.size(); shift += 7) {
        const auto byte = quint8(bytes[at++]);
        value |= quint64(byte & 0x7f) << shift;
        if (byte < 0x80)
            return true;
    }
    return false;
}

// Calls F for each target of a page's ENCODED bytes, in order, while F returns true;
// false when the bytes cannot be read.
template <typename F> bool forEachEncoded(QByteArrayView encoded, F &&f)
{
    qsizetype at = 0;
    quint64 target = 0;
    bool first = true;
    while (at < encoded.size()) {
        quint64 step = 0;
        if (!readVarint(encoded, at, step) || (!first && step == 0))
            return false;
        target = first ? step : target + step;
        first = false;
        if (!f(target))
            return true;
    }
    return true;
}

} // namespace

LinkLog::LinkLog(qsizetype capacity)
    : m_capacity(capacity)
    , m_pageData(capacity)
    , m_pageCounts(capacity)
    , m_checkCounts(capacity)
{
}

void LinkLog::endPage()
{
    std::sort(m_current.begin(), m_current.end());
    m_current.erase(std::unique(m_current.begin(), m_current.end()), m_current.end());
    m_encoded.resize(0); // keeps its room for the next page
    Target last = 0;
    for (const Target target : m_current) {
        appendVarint(m_encoded, target - last);
        last = target;
    }
    publish(m_encoded, m_current);
    m_current.clear();
}

bool LinkLog::restorePage(QByteArrayView encoded)
{
    std::vector<Target> targets;
    bool inRange = true;
    const bool read = forEachEncoded(encoded, [&](Target target) {
        inRange = (target >> 1) < quint64(m_capacity);
        if (inRange)
            targets.push_back(target);
        return inRange;
    });
    if (!read || !inRange) {
        publish({}, {});
        return false;
    }
    publish(encoded, targets);
    return true;
}

void LinkLog::publish(QByteArrayView encoded, const std::vector<Target> &targets)
{
    char length[MaxVarintSize];
    const qsizetype lengthSize = writeVarint(length, quint64(encoded.size()));
    const qsizetype needed = lengthSize + encoded.size();
    if (m_end - m_free < needed) {
        const qsizetype size = std::max(BlockSize, needed);
        m_blocks.push_back(std::make_unique<char[]>(size_t(size)));
        m_free = m_blocks.back().get();
        m_end = m_free + size;
    }
    std::memcpy(m_free, length, size_t(lengthSize));
    if (!encoded.isEmpty())
        std::memcpy(m_free + lengthSize, encoded.data(), size_t(encoded.size()));
    const qsizetype page = m_pages.load(std::memory_order_relaxed);
    m_pageData.set(page, m_free);
    m_free += needed;
    for (const Target target : targets)
        (target & 1 ? m_checkCounts : m_pageCounts).add(qsizetype(target >> 1));
    m_pages.store(page + 1, std::memory_order_release);
}

QByteArrayView LinkLog::pageBytes(qsizetype page) const
{
    const char *data = m_pageData.at(page);
    qsizetype at = 0;
    quint64 length = 0;
    readVarint(QByteArrayView(data, MaxVarintSize), at, length); // written by publish(): whole
    return QByteArrayView(data + at, qsizetype(length));
}

quint32 LinkLog::count(Target target) const
{
    return (target & 1 ? m_checkCounts : m_pageCounts).at(qsizetype(target >> 1));
}

std::vector<qsizetype> LinkLog::pagesWith(Target target) const
{
    std::vector<qsizetype> found;
    const qsizetype published = pages();
    for (qsizetype page = 0; page < published; ++page) {
        forEachEncoded(pageBytes(page), [&](Target listed) {
            if (listed == target)
                found.push_back(page);
            return listed < target;
        });
    }
    return found;
}

std::vector<LinkLog::Target> LinkLog::targetsOf(qsizetype page) const
{
    std::vector<Target> targets;
    forEachEncoded(pageBytes(page), [&](Target target) {
        targets.push_back(target);
        return true;
    });
    return targets;
}

QByteArray LinkLog::encodedPage(qsizetype page) const
{
    return pageBytes(page).toByteArray();
}

} // namespace crawl

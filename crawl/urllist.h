#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include "crawl/segmentedrows.h"

namespace crawl
{

// An append-only list of URL texts with an exact, case-sensitive index: a crawl run's full
// list, or a list of some of its entries (the filtered list), which keeps entry numbers only.
// The run's thread appends and asks contains(); any thread reads rows below size() without a
// lock (size() publishes them, and they never move), so the window never waits on the crawl.
// Tested by: tst_urllist
class UrlList
{
public:
    // The most entries a list can hold: 268,435,455.
    static constexpr qsizetype MaxCapacity = (qsizetype(1) << 28) - 1;
    // The texts sit in blocks of up to this many bytes, the first ones smaller (4 KiB, each
    // next one twice the last), so that a list of a few texts takes little room; a longer
    // text has a block of its own.
    static constexpr qsizetype TextBlockSize = qsizetype(1) << 20;

    // A full list that takes at most CAPACITY entries (at most MaxCapacity).
    explicit UrlList(qsizetype capacity = MaxCapacity);
    // A list that takes at most CAPACITY entries of FULL, which must outlive it: append()
    // refuses a text that FULL does not hold.
    UrlList(const UrlList &full, qsizetype capacity);
    ~UrlList();
    UrlList(const UrlList &) = delete;
    UrlList &operator=(const UrlList &) = delete;

    // Writer side. The comparison is exact: case, every UTF-16 code unit.
    bool contains(const QString &url) const;
    // The entry number of URL in a full list, or -1 when it does not hold it.
    qsizetype indexOf(const QString &url) const;
    // Appends URL when the list does not hold it yet and is not full (and, for a list of
    // entries of another, when that one holds it); returns whether it was appended.
    bool append(const QString &url);
    // For a list of entries of another: appends ENTRY of that list when it is there, this
    // list does not hold it yet and is not full; returns whether it was appended.
    bool appendEntry(qsizetype entry);
    bool isFull() const { return size() >= m_capacity; }
    qsizetype capacity() const { return m_capacity; }

    // Reader side, from any thread, for rows below size().
    qsizetype size() const { return m_size.load(std::memory_order_acquire); }
    QString at(qsizetype row) const;
    // For a list of entries of another: the entry of that list that ROW holds.
    qsizetype entryAt(qsizetype row) const { return qsizetype(m_entries.at(row)); }
    // Appends ROW's text to BYTES as QString::toUtf8() gives it (a lone surrogate as "?"),
    // straight from the stored bytes.
    void appendUtf8(qsizetype row, QByteArray &bytes) const;
    QStringList mid(qsizetype from, qsizetype count) const;
    // How ROW's text and OTHER's OTHER_ROW compare, in the order of their code points (a lone
    // surrogate sorts as its code unit): negative, 0 or positive. Reads the stored bytes, so
    // that sorting many entries decodes none.
    int compare(qsizetype row, const UrlList &other, qsizetype otherRow) const
    {
        return rowText(row).compare(other.rowText(otherRow));
    }
    QStringList toList() const { return mid(0, size()); }

private:
    // The writer's last search of the index.
    struct Search
    {
        QString text;
        size_t hash = 0;
        qsizetype slot = 0;
        qsizetype size = -1; // the list's size when it answered; -1: no answer
    };

    QByteArrayView textOf(qsizetype entry) const;
    QByteArrayView rowText(qsizetype row) const;
    qsizetype slotOf(const QString &url) const;
    qsizetype entryOf(const QString &url) const;
    void forgetLongKey() const;
    qsizetype findSlot(QByteArrayView text, size_t hash) const;
    void growIndex();
    const char *storeText(QByteArrayView text);
    bool appendEntryOf(const QString &url, qsizetype row);
    bool appendEntryAt(qsizetype entry, qsizetype row);

    const qsizetype m_capacity;
    std::atomic<qsizetype> m_size{0};

    // A full list keeps each text once, as UTF-8 bytes in blocks that never move, where a
    // surrogate that is not half of a pair takes the three bytes of its code unit, so that
    // every QString comes back exactly; an open-addressing table of entry numbers finds
    // duplicates. Here: where each text starts (its length, then its bytes), the blocks,
    // and the table.
    SegmentedRows<const char *> m_texts;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_blockFree = nullptr;
    const char *m_blockEnd = nullptr;
    qsizetype m_blockSize = 0;          // of the open block
    std::unique_ptr<quint32[]> m_slots; // 0, or a hash fragment over the entry number + 1
    qsizetype m_slotMask = 0;
    size_t m_seed = 0;
    mutable QByteArray m_key;    // the writer's last text searched for, in stored form
    mutable Search m_lastSearch; // and where the index has it, or the empty slot it would take

    // A list of entries of another: their entry numbers, and which ones it holds.
    const UrlList *m_full = nullptr;
    SegmentedRows<quint32> m_entries;
    std::vector<quint64> m_held;
};

} // namespace crawl

#include "crawl/urllist.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <QHash>

namespace crawl
{

namespace
{

// A slot of the index: the entry number + 1 below EntryBits (0 is an empty slot), and above
// it the top bits of the text's hash, which settle most mismatches without reading a text.
constexpr int EntryBits = 28;
constexpr quint32 EntryMask = (quint32(1) << EntryBits) - 1;
constexpr int HashBits = std::numeric_limits<size_t>::digits;
constexpr qsizetype FirstSlotCount = 64;
constexpr qsizetype FirstTextBlockSize = qsizetype(4) << 10;
static_assert(UrlList::MaxCapacity <= EntryMask, "every entry number + 1 fits below the fragment");

constexpr quint32 fragmentOf(size_t hash)
{
    return quint32(hash >> (HashBits - (32 - EntryBits))) << EntryBits;
}

// The stored form of TEXT into BYTES: UTF-8, where a surrogate that is not half of a pair
// takes the three bytes of its code unit as any other BMP code unit does (ED A0..BF xx), so
// that decoding gives back every code unit.
void encode(QStringView text, QByteArray &bytes)
{
    bytes.resize(text.size() * 3);
    char *out = bytes.data();
    const char16_t *in = text.utf16();
    const char16_t *const end = in + text.size();
    while (in < end) {
        // URLs are nearly always ASCII.
        while (in < end && *in < 0x80)
            *out++ = char(*in++);
        if (in == end)
            break;
        const char32_t unit = *in++;
        if (unit < 0x800) {
            *out++ = char(0xC0 | (unit >> 6));
            *out++ = char(0x80 | (unit & 0x3F));
        } else if (QChar::isHighSurrogate(unit) && in < end && QChar::isLowSurrogate(*in)) {
            const char32_t point = QChar::surrogateToUcs4(char16_t(unit), *in++);
            *out++ = char(0xF0 | (point >> 18));
            *out++ = char(0x80 | ((point >> 12) & 0x3F));
            *out++ = char(0x80 | ((point >> 6) & 0x3F));
            *out++ = char(0x80 | (point & 0x3F));
        } else {
            *out++ = char(0xE0 | (unit >> 12));
            *out++ = char(0x80 | ((unit >> 6) & 0x3F));
            *out++ = char(0x80 | (unit & 0x3F));
        }
    }
    bytes.resize(out - bytes.constData());
}

bool isAscii(QByteArrayView bytes)
{
    unsigned char any = 0;
    for (const char byte : bytes)
        any |= static_cast<unsigned char>(byte);
    return any < 0x80;
}

// Where BYTES holds a lone surrogate's three bytes (ED A0..BF xx; UTF-8 itself has only
// ED 80..9F), or null.
const char *findSurrogate(QByteArrayView bytes)
{
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    while (at < end) {
        at = static_cast<const char *>(std::memchr(at, 0xED, size_t(end - at)));
        if (!at)
            return nullptr;
        if (end - at >= 3 && static_cast<unsigned char>(at[1]) >= 0xA0)
            return at;
        ++at;
    }
    return nullptr;
}

QString decode(QByteArrayView bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    // The list wrote these bytes itself, so each sequence is whole; QString::fromUtf8 would
    // drop a leading U+FEFF and replace lone surrogates.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = in + bytes.size();
    while (in < end) {
        const unsigned char lead = *in++;
        if (lead < 0x80) {
            *out++ = lead;
        } else if (lead < 0xE0) {
            *out++ = char16_t(((lead & 0x1F) << 6) | (in[0] & 0x3F));
            in += 1;
        } else if (lead < 0xF0) {
            *out++ = char16_t(((lead & 0x0F) << 12) | ((in[0] & 0x3F) << 6) | (in[1] & 0x3F));
            in += 2;
        } else {
            const char32_t point =
                ((lead & 0x07) << 18) | ((in[0] & 0x3F) << 12) | ((in[1] & 0x3F) << 6) | (in[2] & 0x3F);
            *out++ = QChar::highSurrogate(point);
            *out++ = QChar::lowSurrogate(point);
            in += 3;
        }
    }
    text.truncate(out - reinterpret_cast<const char16_t *>(text.constData()));
    return text;
}

// A text's length goes before its bytes, seven bits to a byte, low bits first: one byte
// for a URL shorter than 128 bytes.
qsizetype lengthSize(qsizetype length)
{
    qsizetype size = 1;
    for (; length >= 0x80; length >>= 7)
        ++size;
    return size;
}

} // namespace

UrlList::UrlList(qsizetype capacity)
    : m_capacity(std::clamp<qsizetype>(capacity, 0, MaxCapacity))
    , m_texts(m_capacity)
    , m_slots(std::make_unique<quint32[]>(FirstSlotCount))
    , m_slotMask(FirstSlotCount - 1)
    , m_seed(QHashSeed::globalSeed())
    , m_entries(0)
{
}

UrlList::UrlList(const UrlList &full, qsizetype capacity)
    : m_capacity(std::clamp<qsizetype>(capacity, 0, MaxCapacity))
    , m_texts(0)
    , m_full(&full)
    , m_entries(m_capacity)
{
}

UrlList::~UrlList() = default;

QByteArrayView UrlList::textOf(qsizetype entry) const
{
    const auto *at = reinterpret_cast<const unsigned char *>(m_texts.at(entry));
    qsizetype length = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = *at++;
        length |= qsizetype(byte & 0x7F) << shift;
        if (byte < 0x80)
            break;
    }
    return QByteArrayView(reinterpret_cast<const char *>(at), length);
}

QByteArrayView UrlList::rowText(qsizetype row) const
{
    return m_full ? m_full->textOf(m_entries.at(row)) : textOf(row);
}

qsizetype UrlList::findSlot(QByteArrayView text, size_t hash) const
{
    const quint32 fragment = fragmentOf(hash);
    for (qsizetype slot = qsizetype(hash) & m_slotMask;; slot = (slot + 1) & m_slotMask) {
        const quint32 value = m_slots[slot];
        if (value == 0)
            return slot;
        if ((value & ~EntryMask) == fragment && textOf((value & EntryMask) - 1) == text)
            return slot;
    }
}

qsizetype UrlList::slotOf(const QString &url) const
{
    // The run asks contains() and then appends the same text, and the filtered list asks
    // for the entry just appended: the last search answers again while the list is as it was.
    const qsizetype count = m_size.load(std::memory_order_relaxed);
    if (m_lastSearch.size == count && m_lastSearch.text == url)
        return m_lastSearch.slot;
    encode(url, m_key);
    const size_t hash = qHashBits(m_key.constData(), size_t(m_key.size()), m_seed);
    m_lastSearch = {url, hash, findSlot(m_key, hash), count};
    return m_lastSearch.slot;
}

qsizetype UrlList::entryOf(const QString &url) const
{
    const qsizetype entry = qsizetype(m_slots[slotOf(url)] & EntryMask) - 1;
    forgetLongKey();
    return entry;
}

void UrlList::forgetLongKey() const
{
    // The room of a long text goes with it, and the search for it with its stored form.
    if (m_key.capacity() > TextBlockSize) {
        m_key = QByteArray();
        m_lastSearch = {};
    }
}

bool UrlList::contains(const QString &url) const
{
    if (m_full) {
        const qsizetype entry = m_full->entryOf(url);
        return entry >= 0 && qsizetype(m_held.size()) > (entry >> 6)
               && (m_held[entry >> 6] >> (entry & 63)) & 1;
    }
    return entryOf(url) >= 0;
}

qsizetype UrlList::indexOf(const QString &url) const
{
    Q_ASSERT(!m_full);
    return entryOf(url);
}

void UrlList::growIndex()
{
    // Only the table doubles; the texts stay where they are. The hashes are taken again
    // from the texts in list order, which reads the blocks front to back.
    const qsizetype slotCount = (m_slotMask + 1) * 2;
    m_lastSearch = {};
    m_slots = std::make_unique<quint32[]>(size_t(slotCount));
    m_slotMask = slotCount - 1;
    const qsizetype count = m_size.load(std::memory_order_relaxed);
    for (qsizetype entry = 0; entry < count; ++entry) {
        const QByteArrayView text = textOf(entry);
        const size_t hash = qHashBits(text.data(), size_t(text.size()), m_seed);
        qsizetype slot = qsizetype(hash) & m_slotMask;
        while (m_slots[slot] != 0)
            slot = (slot + 1) & m_slotMask;
        m_slots[slot] = fragmentOf(hash) | quint32(entry + 1);
    }
}

const char *UrlList::storeText(QByteArrayView text)
{
    const qsizetype size = lengthSize(text.size()) + text.size();
    char *start;
    if (size > TextBlockSize) {
        // A text longer than a block has one of its own; the open block stays open.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size_t(size)));
        start = m_blocks.back().get();
    } else {
        if (m_blockEnd - m_blockFree < size) {
            m_blockSize = std::max(
                size, std::min(TextBlockSize, m_blockSize == 0 ? FirstTextBlockSize : 2 * m_blockSize));
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size_t(m_blockSize)));
            m_blockFree = m_blocks.back().get();
            m_blockEnd = m_blockFree + m_blockSize;
        }
        start = m_blockFree;
        m_blockFree += size;
    }
    char *out = start;
    qsizetype length = text.size();
    for (; length >= 0x80; length >>= 7)
        *out++ = char(0x80 | (length & 0x7F));
    *out++ = char(length);
    std::memcpy(out, text.data(), size_t(text.size()));
    return start;
}

bool UrlList::appendEntryOf(const QString &url, qsizetype row)
{
    const qsizetype entry = m_full->entryOf(url);
    if (entry < 0)
        return false;
    return appendEntryAt(entry, row);
}

bool UrlList::appendEntry(qsizetype entry)
{
    const qsizetype row = m_size.load(std::memory_order_relaxed);
    if (!m_full || row >= m_capacity || entry < 0 || entry >= m_full->size())
        return false;
    return appendEntryAt(entry, row);
}

bool UrlList::appendEntryAt(qsizetype entry, qsizetype row)
{
    const size_t word = size_t(entry >> 6);
    if (m_held.size() <= word)
        m_held.resize(std::max(word + 1, m_held.size() * 2));
    const quint64 bit = quint64(1) << (entry & 63);
    if (m_held[word] & bit)
        return false;
    m_held[word] |= bit;
    m_entries.set(row, quint32(entry));
    m_size.store(row + 1, std::memory_order_release);
    return true;
}

bool UrlList::append(const QString &url)
{
    const qsizetype row = m_size.load(std::memory_order_relaxed);
    if (row >= m_capacity)
        return false;
    if (m_full)
        return appendEntryOf(url, row);
    // At most three quarters of the slots are taken, so a search meets an empty slot soon.
    if ((row + 1) * 4 > (m_slotMask + 1) * 3)
        growIndex();
    const qsizetype slot = slotOf(url);
    if (m_slots[slot] != 0) {
        forgetLongKey();
        return false;
    }
    m_texts.set(row, storeText(m_key));
    m_slots[slot] = fragmentOf(m_lastSearch.hash) | quint32(row + 1);
    m_size.store(row + 1, std::memory_order_release);
    m_lastSearch.size = row + 1; // its slot now holds the new entry
    forgetLongKey();
    return true;
}

QString UrlList::at(qsizetype row) const
{
    Q_ASSERT(row >= 0 && row < size());
    return decode(rowText(row));
}

void UrlList::appendUtf8(qsizetype row, QByteArray &bytes) const
{
    QByteArrayView text = rowText(row);
    // QString::toUtf8() writes "?" for a lone surrogate: the export keeps its bytes.
    while (const char *surrogate = findSurrogate(text)) {
        bytes.append(text.first(surrogate - text.data()));
        bytes.append('?');
        text = text.sliced(surrogate - text.data() + 3);
    }
    bytes.append(text);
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

/*
 * Serialises a VersionRecordDescription into the node tree that versioninfo.cpp reads back: a root
 * with a 52-byte fixed part, a StringFileInfo node with one table per translation that keeps its
 * strings, and a VarFileInfo node listing every translation. BlockBuffer builds each node with
 * beginNode, which writes a zero length and returns the node's start, and endNode, which patches
 * the length in, so a node is ended after all of its content and inner nodes before outer ones.
 */
#include "versionblockwriter.h"

#include <QStringList>
#include <QtEndian>

namespace tools
{
using namespace Qt::StringLiterals;
namespace
{

constexpr quint32 FixedFileInfoSignature = 0xFEEF04BD;
constexpr quint16 TextType = 1;
constexpr quint16 BinaryType = 0;

// Appends little-endian values and nested version-record nodes to one buffer.
class BlockBuffer
{
public:
    void u16(quint16 value) { append(qToLittleEndian(value)); }
    void u32(quint32 value) { append(qToLittleEndian(value)); }

    // Writes VALUE as UTF-16 code units and a terminating zero, so "ab" takes 6 bytes.
    void text(const QString &value)
    {
        for (QChar c : value)
            u16(c.unicode());
        u16(0);
    }

    void align4()
    {
        while (m_bytes.size() % 4 != 0)
            m_bytes.append('\0');
    }

    // Writes a node's header and key; the caller adds the value and children, then endNode().
    qsizetype beginNode(const QString &key, quint16 valueLength, quint16 type)
    {
        align4();
        const qsizetype start = m_bytes.size();
        // Placeholder for the node's length, which endNode overwrites once the node's content is
        // written.
        u16(0);
        u16(valueLength);
        u16(type);
        text(key);
        align4();
        return start;
    }

    void endNode(qsizetype start)
    {
        // The length runs from the node's start to the current end, so it covers the value and
        // every child written since, but no padding added afterwards.
        qToLittleEndian(quint16(m_bytes.size() - start), m_bytes.data() + start);
    }

    void raw(const QByteArray &bytes) { m_bytes.append(bytes); }
    QByteArray bytes() const { return m_bytes; }

private:
    template <typename T> void append(T value)
    {
        m_bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
    }

    QByteArray m_bytes;
};

quint32 highWord(const quint16 (&words)[4])
{
    return quint32(words[0]) << 16 | words[1];
}
quint32 lowWord(const quint16 (&words)[4])
{
    return quint32(words[2]) << 16 | words[3];
}

} // namespace

QByteArray writeVersionBlock(const VersionRecordDescription &description)
{
    BlockBuffer out;
    // The value length 52 is the thirteen 32-bit fields written next.
    const qsizetype root = out.beginNode(u"VS_VERSION_INFO"_s, 52, BinaryType);
    out.u32(FixedFileInfoSignature);
    out.u32(0x00010000);
    out.u32(highWord(description.fileVersion));
    out.u32(lowWord(description.fileVersion));
    out.u32(highWord(description.productVersion));
    out.u32(lowWord(description.productVersion));
    out.u32(0x3F);       // flags mask
    out.u32(0);          // flags
    out.u32(0x00040004); // VOS_NT_WINDOWS32, as a Windows build of the program would carry
    out.u32(1);          // VFT_APP
    out.u32(0);
    out.u32(0);
    out.u32(0);

    const qsizetype stringInfo = out.beginNode(u"StringFileInfo"_s, 0, TextType);
    for (const auto &translation : description.translations) {
        if (!translation.hasStringTable)
            continue;
        // The key is four capital hexadecimal digits each of language and code page, e.g. 0x0409
        // and 0x04E4 give 040904E4.
        const QString key = QStringLiteral("%1%2")
                                .arg(translation.language, 4, 16, QLatin1Char('0'))
                                .arg(translation.codePage, 4, 16, QLatin1Char('0'))
                                .toUpper();
        const qsizetype table = out.beginNode(key, 0, TextType);
        for (const auto &[name, value] : translation.strings) {
            // A text value's length counts UTF-16 units including the terminator, so "1.0" gives
            // 4; an empty value gets length 0 and no text.
            const qsizetype entry =
                out.beginNode(name, quint16(value.isEmpty() ? 0 : value.size() + 1), TextType);
            if (!value.isEmpty())
                out.text(value);
            out.endNode(entry);
        }
        out.endNode(table);
    }
    out.endNode(stringInfo);

    const qsizetype varInfo = out.beginNode(u"VarFileInfo"_s, 0, TextType);
    const qsizetype var =
        out.beginNode(u"Translation"_s, quint16(4 * description.translations.size()), BinaryType);
    for (const auto &translation : description.translations) {
        out.u16(translation.language);
        out.u16(translation.codePage);
    }
    out.endNode(var);
    out.endNode(varInfo);

    out.endNode(root);
    return out.bytes();
}

bool parseVersion(const QString &text, quint16 (&words)[4])
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        words[i] = 0;
        if (i >= parts.size())
            continue;
        bool ok = false;
        const uint value = parts[i].toUInt(&ok);
        if (!ok || value > 0xFFFF)
            return false;
        words[i] = quint16(value);
    }
    return true;
}

} // namespace tools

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
        u16(0);
        u16(valueLength);
        u16(type);
        text(key);
        align4();
        return start;
    }

    void endNode(qsizetype start)
    {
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

void putU16(QByteArray &bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}
void putU32(QByteArray &bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}
void putU64(QByteArray &bytes, qsizetype at, quint64 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

} // namespace

QByteArray writeVersionBlock(const VersionRecordDescription &description)
{
    BlockBuffer out;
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
        const QString key = QStringLiteral("%1%2")
                                .arg(translation.language, 4, 16, QLatin1Char('0'))
                                .arg(translation.codePage, 4, 16, QLatin1Char('0'))
                                .toUpper();
        const qsizetype table = out.beginNode(key, 0, TextType);
        for (const auto &[name, value] : translation.strings) {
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

QByteArray wrapInPeImage(const QByteArray &block)
{
    constexpr qsizetype PeOffset = 0x40;
    constexpr qsizetype OptionalHeader = PeOffset + 4 + 20;
    constexpr qsizetype OptionalHeaderSize = 224;
    constexpr qsizetype SectionTable = OptionalHeader + OptionalHeaderSize;
    constexpr qsizetype FileAlignment = 0x200;
    constexpr quint32 SectionRva = 0x1000;
    constexpr qsizetype DataOffset = 88; // behind three directories of one entry and the data entry

    const qsizetype sectionSize =
        (DataOffset + block.size() + FileAlignment - 1) / FileAlignment * FileAlignment;
    QByteArray image(FileAlignment + sectionSize, '\0');

    image[0] = 'M';
    image[1] = 'Z';
    putU32(image, 0x3C, PeOffset);
    image.replace(PeOffset, 4, QByteArray("PE\0\0", 4));
    putU16(image, PeOffset + 4, 0x014C); // i386
    putU16(image, PeOffset + 6, 1);      // one section
    putU16(image, PeOffset + 20, OptionalHeaderSize);
    putU16(image, PeOffset + 22, 0x0102);           // executable, 32-bit
    putU16(image, OptionalHeader, 0x010B);          // PE32
    putU32(image, OptionalHeader + 28, 0x00400000); // image base
    putU32(image, OptionalHeader + 32, 0x1000);     // section alignment
    putU32(image, OptionalHeader + 36, FileAlignment);
    putU32(image, OptionalHeader + 56, SectionRva + quint32(sectionSize)); // size of image
    putU32(image, OptionalHeader + 60, FileAlignment);                     // size of headers
    putU32(image, OptionalHeader + 92, 16);                                // data directories
    putU32(image, OptionalHeader + 96 + 2 * 8, SectionRva);                // resource directory
    putU32(image, OptionalHeader + 96 + 2 * 8 + 4, quint32(DataOffset + block.size()));

    image.replace(SectionTable, 5, ".rsrc");
    putU32(image, SectionTable + 8, quint32(DataOffset + block.size()));
    putU32(image, SectionTable + 12, SectionRva);
    putU32(image, SectionTable + 16, quint32(sectionSize));
    putU32(image, SectionTable + 20, FileAlignment);
    putU32(image, SectionTable + 36, 0x40000040); // initialised data, readable

    // Type RT_VERSION -> name 1 -> language 0409 -> data entry.
    const qsizetype section = FileAlignment;
    const auto directory = [&](qsizetype at, quint32 id, quint32 target) {
        putU16(image, section + at + 14, 1);
        putU32(image, section + at + 16, id);
        putU32(image, section + at + 20, target);
    };
    directory(0, 16, 0x80000000u | 24);
    directory(24, 1, 0x80000000u | 48);
    directory(48, 0x0409, 72);
    putU32(image, section + 72, SectionRva + DataOffset);
    putU32(image, section + 76, quint32(block.size()));
    image.replace(section + DataOffset, block.size(), block);
    return image;
}

QByteArray wrapInElfFile(const QByteArray &block)
{
    constexpr qsizetype HeaderSize = 64;
    constexpr qsizetype SectionHeaderSize = 64;
    const QByteArray names("\0.versioninfo\0.shstrtab\0", 24);

    const qsizetype dataOffset = HeaderSize;
    const qsizetype namesOffset = dataOffset + block.size();
    const qsizetype sectionHeaders = (namesOffset + names.size() + 7) / 8 * 8;
    QByteArray file(sectionHeaders + 3 * SectionHeaderSize, '\0');

    file.replace(0,
                 4,
                 "\x7f"
                 "ELF");
    file[4] = 2; // 64-bit
    file[5] = 1; // little-endian
    file[6] = 1;
    putU16(file, 16, 2);  // executable
    putU16(file, 18, 62); // x86-64
    putU32(file, 20, 1);
    putU64(file, 40, quint64(sectionHeaders));
    putU16(file, 52, HeaderSize);
    putU16(file, 58, SectionHeaderSize);
    putU16(file, 60, 3);
    putU16(file, 62, 2);

    file.replace(dataOffset, block.size(), block);
    file.replace(namesOffset, names.size(), names);

    const auto section = [&](int index, quint32 name, quint32 type, qsizetype offset, qsizetype size) {
        const qsizetype at = sectionHeaders + index * SectionHeaderSize;
        putU32(file, at, name);
        putU32(file, at + 4, type);
        putU64(file, at + 24, quint64(offset));
        putU64(file, at + 32, quint64(size));
        putU64(file, at + 48, 1);
    };
    section(1, 1, 1, dataOffset, block.size());   // PROGBITS
    section(2, 14, 3, namesOffset, names.size()); // STRTAB
    return file;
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

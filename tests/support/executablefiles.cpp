/*
 * Builds in-memory executables that carry a given byte block where a version-resource reader would
 * look for it. Both builders fill a zeroed buffer with little-endian fields through the put
 * helpers, then copy the block to a fixed place. The PE image has one resource section, stored at
 * file offset 0x200 and mapped at RVA 0x1000, whose resource tree leads to the block. The ELF file
 * keeps the block in a section that a string table names.
 */
#include "tests/support/executablefiles.h"

#include <QtEndian>

namespace testsupport
{
namespace
{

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

QByteArray wrapInPeImage(const QByteArray &block)
{
    constexpr qsizetype PeOffset = 0x40;
    constexpr qsizetype OptionalHeader = PeOffset + 4 + 20;
    constexpr qsizetype OptionalHeaderSize = 224;
    constexpr qsizetype SectionTable = OptionalHeader + OptionalHeaderSize;
    constexpr qsizetype FileAlignment = 0x200;
    constexpr quint32 SectionRva = 0x1000;
    constexpr qsizetype DataOffset = 88; // behind three directories of one entry and the data entry

    // The raw section size is DataOffset plus the block, rounded up to FileAlignment. A 100-byte
    // block gives 188, which rounds to 512, so the image is 512 header bytes plus 512 section
    // bytes.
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
    // Data directory entry 2 is the resource table; it starts at the section and spans the tree
    // plus the block.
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
    // Each directory is a 16-byte header followed by one 8-byte entry, so every level takes 24
    // bytes; the count at +14 is of ID entries. A target with the high bit set is the offset of
    // the next directory, and one without it is the offset of the data entry.
    const auto directory = [&](qsizetype at, quint32 id, quint32 target) {
        putU16(image, section + at + 14, 1);
        putU32(image, section + at + 16, id);
        putU32(image, section + at + 20, target);
    };
    // The levels sit at 0, 24 and 48, and the 16-byte data entry at 72 ends at 88, which is
    // DataOffset.
    directory(0, 16, 0x80000000u | 24);
    directory(24, 1, 0x80000000u | 48);
    directory(48, 0x0409, 72);
    // The data entry gives an RVA, not a file offset: the block at file offset 0x200 + 88 is
    // loaded at 0x1000 + 88.
    putU32(image, section + 72, SectionRva + DataOffset);
    putU32(image, section + 76, quint32(block.size()));
    image.replace(section + DataOffset, block.size(), block);
    return image;
}

QByteArray wrapInElfFile(const QByteArray &block)
{
    constexpr qsizetype HeaderSize = 64;
    constexpr qsizetype SectionHeaderSize = 64;
    // The explicit size keeps the embedded zero bytes; ".versioninfo" starts at offset 1 and
    // ".shstrtab" at 14, the name offsets used below.
    const QByteArray names("\0.versioninfo\0.shstrtab\0", 24);

    const qsizetype dataOffset = HeaderSize;
    const qsizetype namesOffset = dataOffset + block.size();
    // A 100-byte block puts the names at 164, ending at 188, so the headers start at 192 and the
    // file is 384 bytes.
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
    // The file has three section headers, and index 0 stays all zero as ELF's null entry; the name
    // table is section 2.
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

} // namespace testsupport

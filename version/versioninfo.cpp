/*
 * Finds a version record in an executable and reads values out of it. findVersionBlock tries an
 * ELF section named .versioninfo, as the versionblock tool emits, then the version resource of a
 * PE file, reading header fields through Bytes, whose reads give nullopt instead of going past the
 * buffer. VersionBlock walks the record's tree of nodes along a backslash-separated path of keys,
 * with readNode decoding each node's header. readVersionBlock opens and maps a file and throws
 * SystemError with an errno value when it cannot or finds no record; readVersionStrings and
 * readFileVersion build on it.
 */
#include "version/versioninfo.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace
{

constexpr quint32 FixedFileInfoSignature = 0xFEEF04BD;
constexpr int FixedFileInfoSize = 52;

// Bounds-checked reads of little- or big-endian values from untrusted bytes.
class Bytes
{
public:
    explicit Bytes(const QByteArray &bytes, bool bigEndian = false)
        : m_bytes(bytes)
        , m_bigEndian(bigEndian)
    {
    }

    qint64 size() const { return m_bytes.size(); }
    // Written as at <= size - length so that no sum can overflow; with 10 bytes, at 8 and length 2
    // fits, at 9 does not.
    bool fits(qint64 at, qint64 length) const { return at >= 0 && length >= 0 && at <= size() - length; }

    // Widths 2 and 4 read that many bytes and 8 reads a 64-bit value, in the byte order chosen at
    // construction.
    std::optional<quint64> read(qint64 at, int width) const
    {
        if (!fits(at, width))
            return std::nullopt;
        const uchar *p = reinterpret_cast<const uchar *>(m_bytes.constData()) + at;
        switch (width) {
        case 2:
            return m_bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
        case 4:
            return m_bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
        default:
            return m_bigEndian ? qFromBigEndian<quint64>(p) : qFromLittleEndian<quint64>(p);
        }
    }

    std::optional<QByteArray> slice(qint64 at, qint64 length) const
    {
        if (!fits(at, length))
            return std::nullopt;
        return m_bytes.mid(at, length);
    }

    // The NUL-terminated text at AT, within the first LIMIT bytes.
    std::optional<QByteArray> cString(qint64 at, qint64 limit) const
    {
        // The terminator must fall before LIMIT, so a name running to the end of its table without
        // a NUL gives nullopt.
        limit = std::min(limit, size());
        if (at < 0 || at >= limit)
            return std::nullopt;
        const qsizetype end = m_bytes.indexOf('\0', at);
        if (end < 0 || end >= limit)
            return std::nullopt;
        return m_bytes.mid(at, end - at);
    }

private:
    // Only a reference is kept, so a Bytes must not outlive the array it was built on.
    const QByteArray &m_bytes;
    bool m_bigEndian;
};

std::optional<QByteArray> findElfSection(const QByteArray &file, QByteArrayView wanted)
{
    // The 16-byte identification must be present; byte 4 selects the 32- or 64-bit layout (1 or 2)
    // and byte 5 little- or big-endian data (1 or 2), which sets the byte order of every later
    // read.
    if (file.size() < 16
        || !file.startsWith("\x7f"
                            "ELF"))
        return std::nullopt;
    const char elfClass = file[4];
    const char data = file[5];
    if ((elfClass != 1 && elfClass != 2) || (data != 1 && data != 2))
        return std::nullopt;
    const bool wide = elfClass == 2;
    const Bytes bytes(file, data == 2);
    const int word = wide ? 8 : 4;

    // From the file header: offset of the section header table, size and count of its entries, and
    // the index of the section holding section names, at offsets that differ between the two
    // layouts.
    const auto sectionTable = bytes.read(wide ? 40 : 32, word);
    const auto entrySize = bytes.read(wide ? 58 : 46, 2);
    const auto count = bytes.read(wide ? 60 : 48, 2);
    const auto namesIndex = bytes.read(wide ? 62 : 50, 2);
    // Entries shorter than a section header of the layout, 40 or 64 bytes, or a name index outside
    // the table stop the search before any section is read.
    if (!sectionTable || !entrySize || !count || !namesIndex || *namesIndex >= *count
        || *entrySize < quint64(wide ? 64 : 40) || *sectionTable > quint64(bytes.size()))
        return std::nullopt;

    struct Section
    {
        quint64 name = 0, type = 0, offset = 0, size = 0;
    };
    // Reads name offset, type, file offset and size of section INDEX; an entry past the end of the
    // file gives nullopt, which ends the whole search.
    const auto section = [&](quint64 index) -> std::optional<Section> {
        const qint64 at = qint64(*sectionTable) + qint64(index * *entrySize);
        const auto name = bytes.read(at, 4);
        const auto type = bytes.read(at + 4, 4);
        const auto offset = bytes.read(at + (wide ? 24 : 16), word);
        const auto size = bytes.read(at + (wide ? 32 : 20), word);
        if (!name || !type || !offset || !size)
            return std::nullopt;
        return Section{*name, *type, *offset, *size};
    };

    const auto names = section(*namesIndex);
    if (!names || names->offset > quint64(bytes.size()) || names->size > quint64(bytes.size()))
        return std::nullopt;
    constexpr quint64 NoBits = 8;
    for (quint64 index = 0; index < *count; ++index) {
        const auto candidate = section(index);
        if (!candidate)
            return std::nullopt;
        // Sections whose name offset lies outside the name table, or that take no bytes in the
        // file, are skipped.
        if (candidate->name >= names->size || candidate->type == NoBits)
            continue;
        // The limit is the end of the name table, so a name must be terminated within it.
        const auto name =
            bytes.cString(qint64(names->offset + candidate->name), qint64(names->offset + names->size));
        // The first section with the wanted name is returned; one whose offset or size exceeds the
        // file size is passed over, and slice rejects one whose offset plus size does.
        if (name && *name == wanted && candidate->offset <= quint64(bytes.size())
            && candidate->size <= quint64(bytes.size()))
            return bytes.slice(qint64(candidate->offset), qint64(candidate->size));
    }
    return std::nullopt;
}

std::optional<QByteArray> findPeVersionResource(const QByteArray &file)
{
    const Bytes bytes(file);
    if (!file.startsWith("MZ"))
        return std::nullopt;
    // The DOS header holds the offset of the PE signature at 0x3C; 24 bytes there cover the
    // signature and the 20-byte file header read next.
    const auto peOffset = bytes.read(0x3C, 4);
    if (!peOffset || !bytes.fits(qint64(*peOffset), 24)
        || file.mid(qint64(*peOffset), 4) != QByteArray("PE\0\0", 4))
        return std::nullopt;
    const qint64 pe = qint64(*peOffset);
    // The file header gives the section count at +6 and the optional header's size at +20; the
    // optional header itself follows at +24.
    const auto sectionCount = bytes.read(pe + 6, 2);
    const auto optionalSize = bytes.read(pe + 20, 2);
    const qint64 optional = pe + 24;
    const auto magic = bytes.read(optional, 2);
    if (!sectionCount || !optionalSize || !magic || (*magic != 0x10B && *magic != 0x20B))
        return std::nullopt;
    // The data directories start 96 or 112 bytes into the optional header, by its magic, and their
    // count is the 4-byte field just before them; the resource directory is the third 8-byte
    // entry, so at least 3 are needed.
    const qint64 directories = optional + (*magic == 0x10B ? 96 : 112);
    const auto directoryCount = bytes.read(directories - 4, 4);
    if (!directoryCount || *directoryCount < 3)
        return std::nullopt;
    const auto resourceRva = bytes.read(directories + 2 * 8, 4);
    if (!resourceRva || *resourceRva == 0)
        return std::nullopt;

    // The section table follows the optional header, 40 bytes per section.
    const qint64 sections = optional + qint64(*optionalSize);
    // Maps an RVA to a file offset through the section containing it, taking the larger of virtual
    // and raw size as its extent; e.g. RVA 0x3010 in a section at 0x3000 with raw offset 0x1200
    // gives 0x1210.
    const auto fileOffset = [&](quint64 rva) -> std::optional<qint64> {
        for (quint64 i = 0; i < *sectionCount; ++i) {
            const qint64 at = sections + qint64(i) * 40;
            const auto virtualSize = bytes.read(at + 8, 4);
            const auto virtualAddress = bytes.read(at + 12, 4);
            const auto rawSize = bytes.read(at + 16, 4);
            const auto rawOffset = bytes.read(at + 20, 4);
            if (!virtualSize || !virtualAddress || !rawSize || !rawOffset)
                return std::nullopt;
            const quint64 extent = std::max(*virtualSize, *rawSize);
            if (rva >= *virtualAddress && rva < *virtualAddress + extent)
                return qint64(*rawOffset + (rva - *virtualAddress));
        }
        return std::nullopt;
    };

    const auto base = fileOffset(*resourceRva);
    if (!base)
        return std::nullopt;
    // In a resource directory entry the high bit marks a subdirectory; the other bits are an
    // offset from the resource base.
    constexpr quint32 Subdirectory = 0x80000000u;
    // Picks an entry of the resource directory at DIRECTORY: the one with ID, or the first.
    const auto entry =
        [&](qint64 directory, std::optional<quint32> id, bool idRequired) -> std::optional<quint32> {
        // Entry counts sit at +12 and +14 and the 8-byte entries start at +16; named entries carry
        // the high bit in their name, so only numbered ones can equal ID, and without a match
        // idRequired chooses between nullopt and the first entry.
        const auto named = bytes.read(directory + 12, 2);
        const auto numbered = bytes.read(directory + 14, 2);
        if (!named || !numbered)
            return std::nullopt;
        const quint64 total = *named + *numbered;
        std::optional<quint32> first;
        for (quint64 i = 0; i < total; ++i) {
            const qint64 at = directory + 16 + qint64(i) * 8;
            const auto name = bytes.read(at, 4);
            const auto target = bytes.read(at + 4, 4);
            if (!name || !target)
                return std::nullopt;
            if (!first)
                first = quint32(*target);
            if (id && !(*name & Subdirectory) && *name == *id)
                return quint32(*target);
        }
        return idRequired ? std::nullopt : first;
    };

    constexpr quint32 VersionType = 16;
    // Three levels are walked: the type must be 16, the name prefers 1 but takes the first, the
    // language takes the first; the first two must lead to subdirectories and the last to a data
    // entry.
    const auto names = entry(*base, VersionType, true);
    if (!names || !(*names & Subdirectory))
        return std::nullopt;
    const auto languages = entry(*base + (*names & ~Subdirectory), 1u, false);
    if (!languages || !(*languages & Subdirectory))
        return std::nullopt;
    const auto data = entry(*base + (*languages & ~Subdirectory), std::nullopt, false);
    if (!data || (*data & Subdirectory))
        return std::nullopt;
    // A data entry holds the data's RVA and size, and that RVA goes through the section table
    // again.
    const auto dataRva = bytes.read(*base + *data, 4);
    const auto dataSize = bytes.read(*base + *data + 4, 4);
    if (!dataRva || !dataSize)
        return std::nullopt;
    const auto dataOffset = fileOffset(*dataRva);
    if (!dataOffset)
        return std::nullopt;
    return bytes.slice(*dataOffset, qint64(*dataSize));
}

// One node of a version record: length, value length, type, key, value, children.
struct Node
{
    // Offsets count from the start of the block; END is clipped to the parent's end, so a child
    // never reaches past its parent.
    qint64 end = 0;
    quint16 valueLength = 0;
    quint16 type = 0;
    QString key;
    qint64 value = 0;
    qint64 children = 0;
};

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8.
qint64 align4(qint64 offset)
{
    return (offset + 3) & ~qint64(3);
}

std::optional<Node> readNode(const Bytes &bytes, qint64 start, qint64 limit)
{
    const auto length = bytes.read(start, 2);
    const auto valueLength = bytes.read(start + 2, 2);
    const auto type = bytes.read(start + 4, 2);
    // A length under 6 cannot hold the header; nullopt here also ends a caller's walk over
    // siblings.
    if (!length || !valueLength || !type || *length < 6)
        return std::nullopt;
    Node node;
    node.end = std::min(start + qint64(*length), limit);
    node.valueLength = quint16(*valueLength);
    node.type = quint16(*type);
    qint64 at = start + 6;
    // The key is UTF-16 up to its terminator, which must lie inside the node.
    for (;; at += 2) {
        const auto c = at + 2 <= node.end ? bytes.read(at, 2) : std::nullopt;
        if (!c)
            return std::nullopt;
        if (*c == 0)
            break;
        node.key.append(QChar(char16_t(*c)));
    }
    node.value = align4(at + 2);
    // Text values count 16-bit units, binary values bytes; for the root, key VS_VERSION_INFO ends
    // with its terminator at byte 38, so the value starts at 40 and, with value length 52, the
    // children at 92.
    const qint64 valueBytes = node.type == 1 ? 2 * qint64(node.valueLength) : node.valueLength;
    node.children = align4(node.value + valueBytes);
    return node;
}

} // namespace

// The message holds the code and the system's text for it, and m_code keeps the number itself.
version::SystemError::SystemError(int code)
    : std::runtime_error(QStringLiteral("System Error.  Code: %1.\n%2")
                             .arg(code)
                             .arg(QString::fromStdString(std::generic_category().message(code)))
                             .toStdString())
    , m_code(code)
{
}

namespace version
{

QString versionText(quint32 fileVersionMS)
{
    // Splits the high file-version word into major and minor: 0x00030002 gives 3.2.
    return u"%1.%2"_s.arg(fileVersionMS >> 16).arg(fileVersionMS & 0xFFFF);
}

std::optional<QByteArray> findVersionBlock(const QByteArray &file)
{
    // The ELF section is tried first, then the PE resource.
    if (auto block = findElfSection(file, ".versioninfo"))
        return block;
    return findPeVersionResource(file);
}

VersionBlock::VersionBlock(QByteArray block)
    : m_block(std::move(block))
{
}

std::optional<QByteArray> VersionBlock::queryValue(const QString &path) const
{
    const Bytes bytes(m_block);
    auto node = readNode(bytes, 0, bytes.size());
    if (!node)
        return std::nullopt;
    // Empty components are dropped, so a path of only backslashes names the root, whose value is
    // the fixed part; keys match regardless of case and the first matching sibling wins.
    const QStringList components = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString &component : components) {
        std::optional<Node> match;
        // Siblings follow each other at 4-byte boundaries; an unreadable child ends the search at
        // this level.
        for (qint64 at = node->children; at < node->end;) {
            auto child = readNode(bytes, at, node->end);
            if (!child)
                break;
            if (child->key.compare(component, Qt::CaseInsensitive) == 0) {
                match = std::move(child);
                break;
            }
            at = align4(child->end);
        }
        if (!match)
            return std::nullopt;
        node = std::move(match);
    }
    // The value's length is counted as in readNode and clipped to the node's end; a node with no
    // value gives an empty array, not nullopt.
    const qint64 valueEnd =
        std::min(node->end, node->value + (node->type == 1 ? 2 : 1) * qint64(node->valueLength));
    if (node->value >= valueEnd)
        return QByteArray();
    return m_block.mid(node->value, valueEnd - node->value);
}

std::optional<QString> VersionBlock::queryText(const QString &path) const
{
    const auto value = queryValue(path);
    if (!value)
        return std::nullopt;
    QString text;
    // Decodes little-endian UTF-16 up to the first zero unit; a lone last byte is ignored.
    for (qsizetype at = 0; at + 1 < value->size(); at += 2) {
        const char16_t c = qFromLittleEndian<quint16>(value->constData() + at);
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

} // namespace version

namespace
{

// The version record of the file at PATH; raises SystemError when there is none.
version::VersionBlock readVersionBlock(const QString &path)
{
    // O_CLOEXEC keeps the descriptor from passing to child processes; errno of a failed open
    // becomes the SystemError code.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw version::SystemError(errno);
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor from here on; only a failed open needs
    // the explicit close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw version::SystemError(EIO);
    }
    // Executables are read through a mapping, so a large one costs no copy.
    const qint64 size = file.size();
    // An empty file, or one that cannot be mapped, is read into memory instead.
    uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    const QByteArray contents =
        mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size) : file.readAll();
    auto block = version::findVersionBlock(contents);
    if (!block)
        throw version::SystemError(ENODATA);
    // detach() gives the block its own copy of the bytes, so it stays valid once the file, and
    // with it the mapping, is closed on return.
    block->detach();
    return version::VersionBlock(*block);
}

} // namespace

void version::readVersionStrings(const QString &fileName, VersionStrings &strings)
{
    readVersionStrings(readVersionBlock(fileName), strings);
}

void version::readVersionStrings(const VersionBlock &block, VersionStrings &strings)
{
    // Only the first language and code-page pair listed under VarFileInfo is used; a record
    // without one counts as having no data.
    const auto translation = block.queryValue(u"\\VarFileInfo\\Translation\\"_s);
    if (!translation || translation->size() < 4)
        throw version::SystemError(ENODATA);
    const quint16 language = qFromLittleEndian<quint16>(translation->constData());
    const quint16 codePage = qFromLittleEndian<quint16>(translation->constData() + 2);
    const QString table = u"\\StringFileInfo\\"_s
                          + QStringLiteral("%1%2")
                                .arg(language, 4, 16, QLatin1Char('0'))
                                .arg(codePage, 4, 16, QLatin1Char('0'))
                                .toUpper();

    // Each key path is paired with the member it fills; a key missing from the table leaves that
    // member as it was.
    const std::pair<const char16_t *, QString VersionStrings::*> fields[] = {
        {u"\\CompanyName", &VersionStrings::companyName},
        {u"\\FileDescription", &VersionStrings::fileDescription},
        {u"\\FileVersion", &VersionStrings::fileVersion},
        {u"\\InternalName", &VersionStrings::internalName},
        {u"\\LegalCopyright", &VersionStrings::legalCopyright},
        {u"\\LegalTrademarks", &VersionStrings::legalTrademarks},
        {u"\\OriginalFileName", &VersionStrings::originalFileName},
        {u"\\ProductName", &VersionStrings::productName},
        {u"\\ProductVersion", &VersionStrings::productVersion},
        {u"\\Comments", &VersionStrings::comments},
        {u"\\PrivateBuild", &VersionStrings::privateBuild},
        {u"\\SpecialBuild", &VersionStrings::specialBuild},
    };
    for (const auto &[name, field] : fields) {
        if (auto text = block.queryText(table + QString::fromUtf16(name)))
            strings.*field = std::move(*text);
    }
}

quint32 version::readFileVersion(const QString &fileName)
{
    try {
        // The root's value is the fixed part; after the signature and a 4-byte field, offset 8
        // holds the high file-version word.
        const auto fixed = readVersionBlock(fileName).queryValue(u"\\"_s);
        // A missing or short fixed part, or one without the signature, gives 0xFFFFFFFF, as does a
        // file that cannot be opened or has no record.
        if (!fixed || fixed->size() < FixedFileInfoSize
            || qFromLittleEndian<quint32>(fixed->constData()) != FixedFileInfoSignature)
            return 0xFFFFFFFF;
        return qFromLittleEndian<quint32>(fixed->constData() + 8);
    } catch (const SystemError &) {
        return 0xFFFFFFFF;
    }
}

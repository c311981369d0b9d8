#include "settings/inifile.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "base/windows1252.h"

using namespace Qt::StringLiterals;

namespace settings
{
namespace
{

// A line of the file as byte offsets: [begin, textEnd) is its text, [textEnd, end) its line
// end (CR LF, LF, CR, or nothing for a last line without one). Lines are walked one by one
// and never collected, so a file of any size or shape costs no more than its bytes.
struct LineRef
{
    qsizetype begin = 0;
    qsizetype textEnd = 0;
    qsizetype end = 0;
};

std::optional<LineRef> nextLine(QByteArrayView file, qsizetype from)
{
    if (from >= file.size())
        return std::nullopt;
    // Through raw pointers: the view's checked indexing costs most of the walk in a debug build.
    const char *const data = file.data();
    const char *const lineEnd =
        std::find_if(data + from, data + file.size(), [](char c) { return c == '\n' || c == '\r'; });
    const qsizetype at = lineEnd - data;
    qsizetype end = at;
    if (end < file.size())
        end += file[end] == '\r' && end + 1 < file.size() && file[end + 1] == '\n' ? 2 : 1;
    return LineRef{from, at, end};
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// Whether BYTES are well-formed UTF-8, without decoding them.
bool isUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
    const auto *end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        char32_t code = 0;
        if ((*p & 0xE0) == 0xC0) {
            more = 1;
            code = *p & 0x1F;
        } else if ((*p & 0xF0) == 0xE0) {
            more = 2;
            code = *p & 0x0F;
        } else if ((*p & 0xF8) == 0xF0) {
            more = 3;
            code = *p & 0x07;
        } else {
            return false;
        }
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = code << 6 | (p[i] & 0x3F);
        }
        constexpr char32_t Smallest[] = {0, 0x80, 0x800, 0x10000};
        if (code < Smallest[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

// The file's bytes with the code page they are read in, found out only when a non-ASCII
// byte needs it.
class Contents
{
public:
    explicit Contents(QByteArrayView bytes)
        : m_bytes(bytes)
    {
    }

    QByteArrayView bytes() const { return m_bytes; }

    bool isUtf8() const
    {
        if (!m_utf8)
            m_utf8 = settings::isUtf8(m_bytes);
        return *m_utf8;
    }

    QString text(QByteArrayView slice) const
    {
        if (isAscii(slice))
            return QString::fromLatin1(slice);
        return isUtf8() ? QString::fromUtf8(slice) : base::decodeWindows1252(slice);
    }

private:
    QByteArrayView m_bytes;
    mutable std::optional<bool> m_utf8;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// SLICE without the spaces and tabs at its ends, as the profile format reads names and values.
QByteArrayView trimBlanks(QByteArrayView slice)
{
    while (!slice.isEmpty() && isBlank(slice.front()))
        slice = slice.sliced(1);
    while (!slice.isEmpty() && isBlank(slice.back()))
        slice.chop(1);
    return slice;
}

// The name of the section that TEXT opens, or nothing when it opens none.
std::optional<QByteArrayView> sectionName(QByteArrayView text)
{
    text = trimBlanks(text);
    if (!text.startsWith('['))
        return std::nullopt;
    const qsizetype close = text.indexOf(']');
    return trimBlanks(text.sliced(1, (close < 0 ? text.size() : close) - 1));
}

bool sameName(const Contents &contents, QByteArrayView name, const QString &wanted)
{
    return name.size() >= wanted.size() && contents.text(name).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Where a section and a key stand in the file, for a write.
struct Location
{
    bool sectionFound = false;
    LineRef lastOfSection; // the header or the section's last non-blank line
    std::optional<LineRef> key;
};

Location locate(const Contents &contents, const QString &section, const QString &key)
{
    const QByteArrayView file = contents.bytes();
    Location location;
    bool inSection = false;
    for (auto line = nextLine(file, 0); line; line = nextLine(file, line->end)) {
        const QByteArrayView text = file.sliced(line->begin, line->textEnd - line->begin);
        if (const auto name = sectionName(text)) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = sameName(contents, *name, section);
            if (inSection) {
                location.sectionFound = true;
                location.lastOfSection = *line;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!trimBlanks(text).isEmpty())
            location.lastOfSection = *line;
        const qsizetype equals = text.indexOf('=');
        if (equals >= 0 && sameName(contents, trimBlanks(text.first(equals)), key)) {
            location.key = *line;
            break;
        }
    }
    return location;
}

constexpr QChar LineSeparator(0x2028);

QString joinLines(const QString &text)
{
    QString value = text;
    value.replace(u"\r\n"_s, QString(LineSeparator));
    value.replace(u'\r', LineSeparator);
    value.replace(u'\n', LineSeparator);
    return value;
}

QString splitLines(QString value)
{
    return value.replace(LineSeparator, u'\n');
}

[[noreturn]] void failToWrite(const QString &path, const QString &reason)
{
    throw IniFileWriteError(path, reason);
}

// BYTES with VALUE stored for KEY in SECTION.
QByteArray withEntry(QByteArray bytes, const QString &section, const QString &key, const QString &value)
{
    const QString entry = key + u'=' + joinLines(value);
    std::optional<QByteArray> encodedEntry;
    {
        const Contents contents(bytes);
        if (contents.isUtf8())
            encodedEntry = entry.toUtf8();
        else if (!(encodedEntry = base::encodeWindows1252(entry)))
            // The value cannot be written in the file's code page: carry the whole file over
            // to UTF-8, every line keeping its text and its line end.
            bytes = base::decodeWindows1252(bytes).toUtf8();
    }
    const Contents contents(bytes);
    const auto encode = [&](const QString &text) {
        return contents.isUtf8() ? text.toUtf8() : *base::encodeWindows1252(text);
    };
    if (!encodedEntry)
        encodedEntry = encode(entry);

    QByteArrayView newline = "\n";
    if (const auto first = nextLine(bytes, 0); first && first->end > first->textEnd)
        newline = QByteArrayView(bytes).sliced(first->textEnd, first->end - first->textEnd);
    const bool endsWithoutNewline = !bytes.isEmpty() && bytes.back() != '\n' && bytes.back() != '\r';

    const Location location = locate(contents, section, key);
    const QByteArrayView file(bytes);
    QByteArray output;
    output.reserve(bytes.size() + encodedEntry->size() + section.size() + 8);
    if (location.key) {
        output += file.first(location.key->begin);
        output += *encodedEntry;
        output += file.sliced(location.key->textEnd);
    } else if (location.sectionFound) {
        const LineRef above = location.lastOfSection;
        if (above.end > above.textEnd) {
            // The new line ends as the line above it does: a bare CR could otherwise join an
            // LF that follows into one line end.
            output += file.first(above.end);
            output += *encodedEntry;
            output += file.sliced(above.textEnd, above.end - above.textEnd);
            output += file.sliced(above.end);
        } else {
            output += file;
            output += newline;
            output += *encodedEntry;
            output += newline;
        }
    } else {
        output += file;
        if (endsWithoutNewline)
            output += newline;
        output += encode(u'[' + section + u']');
        output += newline;
        output += *encodedEntry;
        output += newline;
    }
    return output;
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    return readValues(section, {key}).value(key, defaultValue);
}

QHash<QString, QString> IniFile::readValues(const QString &section, const QStringList &keys) const
{
    QHash<QString, QString> values;
    QFile file(m_path);
    if (keys.isEmpty() || !file.open(QIODevice::ReadOnly))
        return values;
    const qint64 size = file.size();
    uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    const QByteArray bytes =
        mapped ? QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), size) : file.readAll();
    const Contents contents(bytes);
    const QByteArrayView text(bytes);

    QStringList wanted = keys;
    bool inSection = false;
    for (auto line = nextLine(text, 0); line && !wanted.isEmpty(); line = nextLine(text, line->end)) {
        const QByteArrayView lineText = text.sliced(line->begin, line->textEnd - line->begin);
        if (const auto name = sectionName(lineText)) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = sameName(contents, *name, section);
            continue;
        }
        const qsizetype equals = inSection ? lineText.indexOf('=') : -1;
        if (equals < 0)
            continue;
        const QByteArrayView name = trimBlanks(lineText.first(equals));
        const auto isNamed = [&](const QString &key) { return sameName(contents, name, key); };
        if (std::none_of(wanted.cbegin(), wanted.cend(), isNamed))
            continue;
        const QByteArrayView value = trimBlanks(lineText.sliced(equals + 1));
        const QString read = splitLines(
            contents.text(value.first(std::min(value.size(), 4 * MaxValueLength))).left(MaxValueLength));
        // A name that KEYS holds twice, or in two letter cases, names one key of the file.
        wanted.removeIf([&](const QString &key) {
            if (!isNamed(key))
                return false;
            values.insert(key, read);
            return true;
        });
    }
    return values;
}

IniFileWriteError::IniFileWriteError(const QString &path, const QString &reason)
    : std::runtime_error(u"Unable to write to %1"_s.arg(path).toStdString())
    , m_reason(reason)
{
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    writeValues(section, {{key, value}});
}

void IniFile::writeValues(const QString &section, const QList<std::pair<QString, QString>> &values)
{
    QByteArray bytes;
    QFile existing(m_path);
    if (existing.exists()) {
        // A file that cannot be read back whole must not be replaced by what little we know.
        if (!QFileInfo(m_path).isWritable())
            failToWrite(m_path, QCoreApplication::translate("settings::IniFile", "The file is read-only."));
        if (!existing.open(QIODevice::ReadOnly))
            failToWrite(m_path, existing.errorString());
        bytes = existing.readAll();
        if (existing.error() != QFileDevice::NoError)
            failToWrite(m_path, existing.errorString());
        existing.close();
    }
    for (const auto &[key, value] : values)
        bytes = withEntry(std::move(bytes), section, key, value);

    QSaveFile saved(m_path);
    if (!saved.open(QIODevice::WriteOnly) || saved.write(bytes) != bytes.size() || !saved.commit())
        failToWrite(m_path, saved.errorString());
}

} // namespace settings

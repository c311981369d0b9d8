#include "app/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <QStringDecoder>

#include "crawl/windows1252.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace app {
namespace {

// One line of the file as it stands on disk: its bytes and the line end behind them
// (CR LF, LF, CR, or nothing for a last line without one).
struct Line
{
    QByteArrayView text;
    QByteArrayView end;
};

QList<Line> splitLines(QByteArrayView file)
{
    QList<Line> lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < file.size(); ++at) {
        const char c = file[at];
        if (c != '\n' && c != '\r')
            continue;
        const qsizetype endLength = c == '\r' && at + 1 < file.size() && file[at + 1] == '\n' ? 2 : 1;
        lines.append({file.sliced(start, at - start), file.sliced(at, endLength)});
        at += endLength - 1;
        start = at + 1;
    }
    if (start < file.size())
        lines.append({file.sliced(start), {}});
    return lines;
}

bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString decode(QByteArrayView bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : crawl::decodeWindows1252(bytes);
}

// TEXT without the spaces and tabs at its ends, as the profile format reads names and values.
QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// The name of the section that LINE opens, or nothing when it opens none.
std::optional<QString> sectionName(const QString &line)
{
    const QString trimmed = trimBlanks(line);
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(u']');
    return trimBlanks(trimmed.mid(1, close < 0 ? -1 : close - 1));
}

// The key and value of a "key=value" LINE.
std::optional<std::pair<QString, QString>> keyValue(const QString &line)
{
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    // As the platform's profile functions do, blanks around the name and the value are
    // not part of them.
    return std::pair{trimBlanks(line.left(equals)), trimBlanks(line.mid(equals + 1))};
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Where a file's section and key stand, as line indexes (-1: not found).
struct Location
{
    qsizetype section = -1;
    qsizetype sectionEnd = -1; // one past the section's last non-blank line
    qsizetype key = -1;
    QString value;
};

Location locate(const QList<Line> &lines, bool utf8, const QString &section, const QString &key)
{
    Location location;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = decode(lines[i].text, utf8);
        if (const auto name = sectionName(line)) {
            if (inSection)
                break; // only the first section of that name counts
            inSection = sameName(*name, section);
            if (inSection)
                location.section = location.sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (!trimBlanks(line).isEmpty())
            location.sectionEnd = i + 1;
        if (const auto pair = keyValue(line); pair && sameName(pair->first, key)) {
            location.key = i;
            location.value = pair->second;
            break;
        }
    }
    return location;
}

[[noreturn]] void failToWrite(const QString &path)
{
    throw std::runtime_error(u"Unable to write to %1"_s.arg(path).toStdString());
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return defaultValue;
    const QByteArray contents = file.readAll();
    const Location location = locate(splitLines(contents), isUtf8(contents), section, key);
    return location.key < 0 ? defaultValue : location.value.left(MaxValueLength);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    QByteArray contents;
    QFile existing(m_path);
    if (existing.exists()) {
        // A file that cannot be read back whole must not be replaced by what little we know.
        if (!existing.open(QIODevice::ReadOnly) || !QFileInfo(m_path).isWritable())
            failToWrite(m_path);
        contents = existing.readAll();
        if (existing.error() != QFileDevice::NoError)
            failToWrite(m_path);
        existing.close();
    }

    bool utf8 = isUtf8(contents);
    QList<Line> lines = splitLines(contents);
    const QString entry = key + u'=' + value;
    if (!utf8 && !crawl::encodeWindows1252(entry)) {
        // The value cannot be written in the file's code page: carry the whole file over
        // to UTF-8, every line keeping its text.
        QByteArray converted;
        for (const Line &line : std::as_const(lines))
            converted += decode(line.text, false).toUtf8() + line.end.toByteArray();
        contents = std::move(converted);
        lines = splitLines(contents);
        utf8 = true;
    }
    const auto encode = [utf8](const QString &text) {
        return utf8 ? text.toUtf8() : *crawl::encodeWindows1252(text);
    };

    QByteArrayView newline = "\n";
    for (const Line &line : std::as_const(lines)) {
        if (!line.end.isEmpty()) {
            newline = line.end;
            break;
        }
    }

    const Location location = locate(lines, utf8, section, key);
    QByteArray output;
    output.reserve(contents.size() + entry.size() + section.size() + 8);
    // Copies lines as they stand. Only the file's last line can lack a line end; it gets
    // one when a line is written behind it.
    const auto appendLines = [&](qsizetype from, qsizetype to, bool lineFollows) {
        for (qsizetype i = from; i < to; ++i) {
            output += lines[i].text;
            output += lines[i].end.isEmpty() && lineFollows ? newline : lines[i].end;
        }
    };
    if (location.key >= 0) {
        appendLines(0, location.key, true);
        output += encode(entry);
        output += lines[location.key].end;
        appendLines(location.key + 1, lines.size(), false);
    } else if (location.section >= 0) {
        appendLines(0, location.sectionEnd, true);
        // The line above ends the new one the same way: a bare CR could otherwise join an
        // LF that follows into one line end.
        const QByteArrayView above = lines[location.sectionEnd - 1].end;
        output += encode(entry) + (above.isEmpty() ? newline : above).toByteArray();
        appendLines(location.sectionEnd, lines.size(), false);
    } else {
        appendLines(0, lines.size(), true);
        output += encode(u'[' + section + u']') + newline.toByteArray();
        output += encode(entry) + newline.toByteArray();
    }

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(output) != output.size() || !file.commit())
        failToWrite(m_path);
}

} // namespace app

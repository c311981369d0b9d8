// The settings file: arbitrary file bytes, then one key written and read back. The key must
// read back as written, and every other line must survive byte for byte (or, where the file
// had to move from Windows-1252 to UTF-8, with its text unchanged).

#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include "base/windows1252.h"
#include "settings/inifile.h"

namespace
{

struct Line
{
    QByteArray text;
    QByteArray end;
};

QList<Line> linesOf(const QByteArray &file)
{
    QList<Line> lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < file.size(); ++at) {
        if (file[at] != '\n' && file[at] != '\r')
            continue;
        const qsizetype length = file[at] == '\r' && at + 1 < file.size() && file[at + 1] == '\n' ? 2 : 1;
        lines.append({file.mid(start, at - start), file.mid(at, length)});
        at += length - 1;
        start = at + 1;
    }
    if (start < file.size())
        lines.append({file.mid(start), {}});
    return lines;
}

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

QString textOf(const QByteArray &bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : base::decodeWindows1252(bytes);
}

QString blanksTrimmed(QString text)
{
    while (!text.isEmpty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove(0, 1);
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    return text;
}

// What the current input did, printed when an invariant breaks.
QByteArray g_story;

void check(bool condition, const char *what)
{
    if (!condition) {
        fprintf(stderr, "invariant broken: %s\n%s\n", what, g_story.constData());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // In memory where the system has a folder for it: each write of the file is committed
    // to the disk, which would otherwise take most of each input's time.
    static QTemporaryDir folder(
        (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath())
        + QStringLiteral("/fuzz_inifile-XXXXXX"));
    static const QString path = folder.filePath(QStringLiteral("settings.ini"));

    FuzzedDataProvider input(data, size);
    QString key = QString::fromUtf8(input.ConsumeRandomLengthString(12));
    QString value = QString::fromUtf8(input.ConsumeRandomLengthString(64));
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray before(rest.data(), qsizetype(rest.size()));

    // What a caller may write: a name that is no section and holds no "=" or line break.
    key = blanksTrimmed(key.remove(u'=').remove(u'\r').remove(u'\n'));
    if (key.isEmpty() || key.startsWith(u'['))
        key = QStringLiteral("Key");

    QFile::remove(path);
    if (!before.isEmpty()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(before) != before.size())
            return 0;
    }

    settings::IniFile ini(path);
    (void)ini.readString(QStringLiteral("Settings"), key, {});
    ini.writeString(QStringLiteral("Settings"), key, value);
    // Line breaks are stored as U+2028 and read back as LF.
    QString stored = value;
    stored.replace(QStringLiteral("\r\n"), QString(QChar(0x2028)))
        .replace(u'\r', QChar(0x2028))
        .replace(u'\n', QChar(0x2028));
    const QString expected =
        blanksTrimmed(stored).left(settings::IniFile::MaxValueLength).replace(QChar(0x2028), u'\n');
    check(ini.readString(QStringLiteral("Settings"), key, {}) == expected,
          "a written key reads back as written");

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    const QByteArray after = file.readAll();
    g_story = "key: " + key.toUtf8().toPercentEncoding() + "\nvalue: " + value.toUtf8().toPercentEncoding()
              + "\nbefore: " + before.toPercentEncoding() + "\nafter:  " + after.toPercentEncoding();
    const bool utf8Before = isUtf8(before);
    const QString entry = key + u'=' + stored;
    const bool converted = !utf8Before && !base::encodeWindows1252(entry);
    const bool utf8After = utf8Before || converted;

    // Every line of the old file stands in the new one, in order, byte for byte (text for
    // text where the file moved to UTF-8); the new lines are the key's entry, which may
    // replace the key's old line, and the section's header.
    const QList<Line> old = linesOf(before);
    const QList<Line> now = linesOf(after);
    const auto sameLine = [&](qsizetype i, const Line &line) {
        const bool lastWithoutEnd = old[i].end.isEmpty() && i + 1 == old.size();
        const bool endsMatch = old[i].end == line.end || lastWithoutEnd;
        return endsMatch
               && (converted ? textOf(old[i].text, false) == textOf(line.text, true)
                             : old[i].text == line.text);
    };
    const auto isNew = [&](const Line &line) {
        const QString text = textOf(line.text, utf8After);
        return text == entry || text == QStringLiteral("[Settings]");
    };
    const auto isKeyLine = [&](const Line &line) {
        const QString text = textOf(line.text, converted ? false : utf8Before);
        return text.contains(u'=')
               && blanksTrimmed(text.section(u'=', 0, 0)).compare(key, Qt::CaseInsensitive) == 0;
    };
    qsizetype j = 0;
    int changes = 0;
    for (qsizetype i = 0; i < old.size(); ++i) {
        bool replaced = false;
        while (j < now.size() && !sameLine(i, now[j])) {
            check(isNew(now[j]), "only the key's entry and its section are new");
            ++changes;
            ++j;
            if (isKeyLine(old[i])) {
                replaced = true;
                break;
            }
        }
        if (replaced)
            continue;
        check(j < now.size(), "an old line went missing");
        ++j;
    }
    changes += int(now.size() - j);
    for (; j < now.size(); ++j)
        check(isNew(now[j]), "only the key's entry and its section are added at the end");
    // Nothing changes where the key already held the value.
    check(changes <= 2 && (changes > 0 || before == after), "one entry written, at most one section added");
    return 0;
}

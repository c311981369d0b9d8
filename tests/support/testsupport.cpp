/*
 * Implements the shared test helpers. DesktopRecorder swaps the shell's desktop hooks for ones
 * that record into its public fields, and TemporaryHome points HOME at a temporary folder and
 * unsets the XDG variables for its lifetime. builtProgram builds paths from a directory fixed at
 * build time, and parseCsv reads CSV strictly, reporting through OK whether the whole text was
 * well-formed.
 */
#include "tests/support/testsupport.h"

#include <QStandardPaths>

namespace testsupport
{

DesktopRecorder::DesktopRecorder()
{
    // Each hook captures this, so the recorder must outlive any shell call made while it exists;
    // the destructor resets the hooks for that reason.
    shell::setMessageHook([this](const shell::Message &message) { messages.append(message); });
    shell::setBeepHook([this] { ++beeps; });
    // desktopOpens is read at each call, so a test may change it after construction.
    shell::setOpenHook([this](const QUrl &url) {
        opened.append(url);
        return desktopOpens;
    });
}

DesktopRecorder::~DesktopRecorder()
{
    shell::setMessageHook({});
    shell::setBeepHook({});
    shell::setOpenHook({});
    shell::setDialogHook({});
}

// The previous values are saved in the initializer list, before the body overwrites them.
TemporaryHome::TemporaryHome()
    : m_previousHome(qgetenv("HOME"))
    , m_previousConfig(qgetenv("XDG_CONFIG_HOME"))
    , m_previousData(qgetenv("XDG_DATA_HOME"))
{
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
}

TemporaryHome::~TemporaryHome()
{
    qputenv("HOME", m_previousHome);
    // qgetenv gives an empty value for an unset variable, so a variable that was empty or unset
    // before comes back unset.
    for (const auto &[name, previous] :
         {std::pair{"XDG_CONFIG_HOME", m_previousConfig}, std::pair{"XDG_DATA_HOME", m_previousData}}) {
        if (previous.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, previous);
    }
}

QString builtProgram(const QString &name)
{
    return QStringLiteral(TRAWLIX_BIN_DIR "/") + name;
}

QList<QStringList> parseCsv(const QByteArray &bytes, bool *ok)
{
    *ok = false;
    QList<QStringList> records;
    QByteArrayView text(bytes);
    // Skips the UTF-8 byte-order mark named in the header.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    QStringList record;
    qsizetype at = 0;
    while (at < text.size()) {
        QByteArray field;
        if (text[at] == '"') {
            for (++at;; ++at) {
                if (at >= text.size())
                    return records; // no closing quote
                if (text[at] == '"') {
                    // A doubled quote inside quotes is one literal quote: "a""b" gives the field
                    // a"b.
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += text[at];
            }
        } else {
            while (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
                if (text[at] == '"')
                    return records;
                field += text[at++];
            }
        }
        record.append(QString::fromUtf8(field));
        if (at < text.size() && text[at] == ',') {
            ++at;
            continue;
        }
        // After a field, only a comma or CR LF may follow, so a bare LF or text after a closing
        // quote stops here with OK still false.
        if (!text.sliced(at).startsWith("\r\n"))
            return records;
        at += 2;
        records.append(record);
        record.clear();
    }
    *ok = record.isEmpty(); // a comma at the very end leaves a record without its line end
    return records;
}

} // namespace testsupport

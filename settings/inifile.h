#pragma once

#include <stdexcept>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace settings
{

// A settings file that could not be written: "Unable to write to PATH", and why.
class IniFileWriteError : public std::runtime_error
{
public:
    IniFileWriteError(const QString &path, const QString &reason);
    // As the system tells it, e.g. "Permission denied".
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// A settings file in the profile (INI) format: "[Section]" lines open sections, "key=value"
// lines hold values; section and key names compare without regard to case, and spaces and
// tabs around names and values are not part of them. It keeps no
// data of its own: every read asks the file, every write reaches it at once.
//
// A write replaces one key's line, or adds it to its section, or adds the section at the
// end, and leaves every other line of the file byte for byte as it was. The file is
// replaced atomically, so a failing write leaves the old file whole. Values are read back
// at most 2047 characters long. The file is UTF-8; one whose bytes are not valid UTF-8
// (written in the Windows-1252 code page) is read as Windows-1252, and a value written
// into it stays in that code page when it can.
//
// A value keeps its line breaks: they are stored as U+2028 LINE SEPARATOR, which neither a
// control's text nor a file written in a Windows code page holds, so a value stored as a
// single line reads back unchanged and no value can break the file's lines.
// Tested by: tst_inifile
class IniFile
{
public:
    explicit IniFile(QString path);

    const QString &path() const { return m_path; }

    // The value of KEY in SECTION, or DEFAULTVALUE when the file, the section or the key is
    // missing. Never fails.
    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;

    // The values of KEYS in SECTION, read in one pass over the file, each as readString()
    // reads it: the first section of that name counts, the first of two keys of one name
    // wins, names compare without regard to case. The result maps each name of KEYS that
    // the section holds to its value; a missing file, section or key leaves it out.
    QHash<QString, QString> readValues(const QString &section, const QStringList &keys) const;

    // Stores VALUE for KEY in SECTION; throws IniFileWriteError when the file cannot be
    // written. Line breaks in VALUE read back as LF; KEY and SECTION are names without line
    // breaks.
    void writeString(const QString &section, const QString &key, const QString &value);
    // Stores each value of VALUES for its key in SECTION, in their order, as one replacement
    // of the file: all of them or, when the write fails, none.
    void writeValues(const QString &section, const QList<std::pair<QString, QString>> &values);

    static constexpr qsizetype MaxValueLength = 2047;

private:
    QString m_path;
};

} // namespace settings

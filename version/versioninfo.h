#pragma once

#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>

namespace version
{

// The twelve text entries of an executable's version record.
struct VersionStrings
{
    QString companyName;
    QString fileDescription;
    QString fileVersion;
    QString internalName;
    QString legalCopyright;
    QString legalTrademarks;
    QString originalFileName;
    QString productName;
    QString productVersion;
    QString comments;
    QString privateBuild;
    QString specialBuild;
};

// An operating-system error: the failing call's error code and the system's text for it.
class SystemError : public std::runtime_error
{
public:
    explicit SystemError(int code);
    int code() const { return m_code; }

private:
    int m_code;
};

// Fills STRINGS from the version record of the executable FILENAME: the string table of the
// record's first translation, queried entry by entry. A field whose entry is missing keeps
// its value. Raises SystemError, leaving STRINGS untouched, when the file cannot be read,
// carries no version record, or the record has no translation.
// Tested by: tst_versioninfo
void readVersionStrings(const QString &fileName, VersionStrings &strings);

// The most-significant 32 bits of FILENAME's fixed file version (major << 16 | minor),
// or 0xFFFFFFFF when they cannot be read.
// Tested by: tst_versioninfo
quint32 readFileVersion(const QString &fileName);

// "major.minor" of the most-significant 32 bits of a fixed file version, as the program
// shows and sends its version.
QString versionText(quint32 fileVersionMS);

// The version record (a VS_VERSIONINFO block) of an executable file's bytes: the section
// ".versioninfo" of an ELF file, or the version resource of a PE image.
std::optional<QByteArray> findVersionBlock(const QByteArray &file);

// Answers a query by path on a version record, as the platform's version query does:
// components separated by backslashes, empty components skipped, names compared without
// regard to case. "\" is the fixed part. Texts end at their terminating zero.
class VersionBlock
{
public:
    explicit VersionBlock(QByteArray block);

    std::optional<QByteArray> queryValue(const QString &path) const;
    std::optional<QString> queryText(const QString &path) const;

private:
    QByteArray m_block;
};

// Fills STRINGS from BLOCK as readVersionStrings() does for a file.
void readVersionStrings(const VersionBlock &block, VersionStrings &strings);

} // namespace version

#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace tools
{

// Description of a version record: the fixed part and one string table per translation.
struct VersionRecordDescription
{
    struct Translation
    {
        quint16 language = 0x0409;
        quint16 codePage = 0x04E4;
        // Omitted from the string tables when false, though it stays in the translation list.
        bool hasStringTable = true;
        QList<QPair<QString, QString>> strings;
    };

    quint16 fileVersion[4] = {0, 0, 0, 0};
    quint16 productVersion[4] = {0, 0, 0, 0};
    QList<Translation> translations;
};

// Serialises DESCRIPTION as a standard VS_VERSIONINFO block (little-endian, 32-bit aligned).
QByteArray writeVersionBlock(const VersionRecordDescription &description);

// Parses "3.2.0.0" into four words; missing parts are 0. Returns false on malformed text.
bool parseVersion(const QString &text, quint16 (&words)[4]);

} // namespace tools

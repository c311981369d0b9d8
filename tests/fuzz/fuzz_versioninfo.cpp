// The version-record reader: arbitrary bytes as an executable (ELF or PE) and as a bare
// version record. Nothing may read outside the bytes; a found record answers every query.

#include <QByteArray>

#include "version/versioninfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto read = [](const QByteArray &block) {
        const version::VersionBlock record(block);
        version::VersionStrings fields;
        try {
            version::readVersionStrings(record, fields);
        } catch (const version::SystemError &) {
        }
        (void)record.queryValue(QStringLiteral("\\"));
        (void)record.queryText(QStringLiteral("\\StringFileInfo\\040904E4\\CompanyName"));
    };
    if (const auto block = version::findVersionBlock(bytes))
        read(*block);
    read(bytes);
    return 0;
}

// Build tool: writes a C++ source that places the program's version record in an ELF
// section of its own, where the program and other tools read it back.
//
//   versionblock --output FILE --file-version A.B.C.D --product-version A.B.C.D
//                --translation LLLL:CCCC Name=Value...

#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

#include "versionblockwriter.h"

using namespace Qt::StringLiterals;

namespace
{

int fail(const QString &message)
{
    std::fprintf(stderr, "versionblock: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);

    QString output;
    // One translation collects the --translation codes and every Name=Value string; it starts with
    // the defaults of the header's Translation and is added to the description only after all
    // arguments are read.
    tools::VersionRecordDescription description;
    tools::VersionRecordDescription::Translation translation;
    while (!arguments.isEmpty()) {
        const QString argument = arguments.takeFirst();
        // A flag at the end of the list gets an empty value instead of failing here; an empty
        // --output is caught below, and an empty version or translation fails its parse.
        const auto value = [&]() { return arguments.isEmpty() ? QString() : arguments.takeFirst(); };
        if (argument == u"--output") {
            output = value();
        } else if (argument == u"--file-version") {
            if (!tools::parseVersion(value(), description.fileVersion))
                return fail(u"malformed file version"_s);
        } else if (argument == u"--product-version") {
            if (!tools::parseVersion(value(), description.productVersion))
                return fail(u"malformed product version"_s);
        } else if (argument == u"--translation") {
            const QStringList parts = value().split(QLatin1Char(':'));
            bool languageOk = false;
            bool codePageOk = false;
            // Anything but exactly one colon leaves both flags false; each half is read as
            // hexadecimal, e.g. 0409:04E4.
            if (parts.size() == 2) {
                translation.language = quint16(parts[0].toUInt(&languageOk, 16));
                translation.codePage = quint16(parts[1].toUInt(&codePageOk, 16));
            }
            if (!languageOk || !codePageOk)
                return fail(u"malformed translation, expected LLLL:CCCC"_s);
        } else if (const qsizetype equals = argument.indexOf(QLatin1Char('=')); equals > 0) {
            translation.strings.append({argument.left(equals), argument.mid(equals + 1)});
        } else {
            return fail(u"unexpected argument: "_s + argument);
        }
    }
    if (output.isEmpty())
        return fail(u"no --output given"_s);
    description.translations.append(translation);

    const QByteArray block = tools::writeVersionBlock(description);
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return fail(file.errorString());
    QTextStream out(&file);
    // The array is placed in the .versioninfo section that findElfSection in versioninfo.cpp looks
    // for; 'used' keeps the compiler from dropping it though nothing refers to it, and aligned(4)
    // matches the 4-byte alignment of the block's nodes.
    out << "// Written by the versionblock build tool from cmake/VersionRecord.cmake.\n\n"
        << "extern \"C\" const unsigned char trawlix_version_record[" << block.size() << "]\n"
        << "    __attribute__((used, section(\".versioninfo\"), aligned(4))) = {";
    // Bytes are written as unsigned decimals, sixteen to a line, each followed by a comma.
    for (qsizetype i = 0; i < block.size(); ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << uint(quint8(block[i])) << ',';
    out << "\n};\n";
    out.flush();
    if (!file.commit())
        return fail(file.errorString());
    return 0;
}

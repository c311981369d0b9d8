/*
 * Tests the reading of version records. Each test builds a block with tools::writeVersionBlock
 * from a description, wraps it in a PE image or an ELF file with the test helpers, and writes it
 * to a temporary file. The version reader is then checked on it: the named strings, the packed
 * file version, path queries on a VersionBlock and versionText. Failing reads must throw
 * SystemError and leave the caller's record as it was. One test reads the record of the built main
 * program itself.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/executablefiles.h"
#include "tests/support/testsupport.h"
#include "tools/versionblockwriter.h"
#include "version/versioninfo.h"

using namespace Qt::StringLiterals;
using tools::VersionRecordDescription;

namespace
{

// Fills file and product version from the same text and gives one translation with five strings,
// Comments present but empty and no SpecialBuild entry, so tests can tell an empty entry from a
// missing one.
VersionRecordDescription recordFor(const QString &fileVersion)
{
    VersionRecordDescription description;
    tools::parseVersion(fileVersion, description.fileVersion);
    tools::parseVersion(fileVersion, description.productVersion);
    VersionRecordDescription::Translation english;
    english.strings = {{u"CompanyName"_s, u"ZELMORA"_s},
                       {u"FileVersion"_s, fileVersion},
                       {u"OriginalFilename"_s, u"trawlix.exe"_s},
                       {u"ProductName"_s, u"Trawlix"_s},
                       {u"Comments"_s, QString()}};
    description.translations = {english};
    return description;
}

enum class Wrapping
{
    Pe,
    Elf
};

QByteArray wrap(const QByteArray &block, Wrapping wrapping)
{
    return wrapping == Wrapping::Pe ? testsupport::wrapInPeImage(block) : testsupport::wrapInElfFile(block);
}

} // namespace

// QTest data columns can only hold types known to the meta-type system.
Q_DECLARE_METATYPE(Wrapping)

class tst_VersionInfo : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString writeFile(const QByteArray &contents)
    {
        // The counter is static, so every call writes a new file (program1, program2, …) in the
        // one directory shared by all test functions.
        static int counter = 0;
        const QString path = m_dir.filePath(u"program%1"_s.arg(++counter));
        QFile file(path);
        // A short write aborts the whole run, since any check on a partial file would be
        // meaningless.
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void readsRecord_data()
    {
        QTest::addColumn<Wrapping>("wrapping");
        QTest::newRow("PE image") << Wrapping::Pe;
        QTest::newRow("ELF file") << Wrapping::Elf;
    }

    void readsRecord()
    {
        QFETCH(Wrapping, wrapping);
        const QString path = writeFile(wrap(tools::writeVersionBlock(recordFor(u"3.2.0.0"_s)), wrapping));

        version::VersionStrings data;
        // Pre-filled values show which fields the reader overwrites and which it leaves alone.
        data.comments = u"stale"_s;
        data.specialBuild = u"kept"_s;
        version::readVersionStrings(path, data);
        QCOMPARE(data.companyName, u"ZELMORA"_s);
        QCOMPARE(data.productName, u"Trawlix"_s);
        QCOMPARE(data.fileVersion, u"3.2.0.0"_s);
        QCOMPARE(data.originalFileName, u"trawlix.exe"_s); // the entry is spelt "OriginalFilename"
        QCOMPARE(data.comments, QString());                // present but empty
        QCOMPARE(data.specialBuild, u"kept"_s);            // missing: left as it was
        // The packed version keeps major and minor in the high and low 16 bits: 3.2 gives 3 << 16
        // | 2 = 0x00030002.
        QCOMPARE(version::readFileVersion(path), 0x00030002u);
    }

    // A translation without a string table is put first; the test expects the reader to use only
    // that first translation, so no names come back.
    void firstTranslationAlone()
    {
        VersionRecordDescription description = recordFor(u"3.2.0.0"_s);
        VersionRecordDescription::Translation withoutTable;
        withoutTable.language = 0x0407;
        withoutTable.hasStringTable = false;
        description.translations.prepend(withoutTable);
        const QString path = writeFile(testsupport::wrapInElfFile(tools::writeVersionBlock(description)));

        version::VersionStrings data;
        version::readVersionStrings(path, data);
        QCOMPARE(data.companyName, QString());
        QCOMPARE(data.productName, QString());
    }

    void queriesByPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << u"\\StringFileInfo\\040904E4\\ProductName"_s << u"Trawlix"_s;
        QTest::newRow("names without regard to case")
            << u"\\stringfileinfo\\040904e4\\PRODUCTNAME"_s << u"Trawlix"_s;
        // Doubled and trailing backslashes make empty path components, which the query must
        // ignore.
        QTest::newRow("empty components skipped")
            << u"\\\\StringFileInfo\\\\040904E4\\ProductName\\"_s << u"Trawlix"_s;
    }

    void queriesByPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const version::VersionBlock block(tools::writeVersionBlock(recordFor(u"3.2.0.0"_s)));
        QCOMPARE(block.queryText(path), std::optional<QString>(expected));
        // A missing entry gives an empty optional, unlike Comments, which gives an empty string.
        QVERIFY(!block.queryText(u"\\StringFileInfo\\040904E4\\Missing"_s));
    }

    void failuresLeaveRecordUntouched_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("no version record") << QByteArray("\x7f"
                                                         "ELF plain text, no sections");
        QTest::newRow("empty file") << QByteArray();
        // The PE image is cut to its first 0x200 bytes.
        QTest::newRow("PE image without resources") << testsupport::wrapInPeImage(QByteArray()).left(0x200);
        VersionRecordDescription noTranslation = recordFor(u"1.0"_s);
        noTranslation.translations.clear();
        QTest::newRow("no translation")
            << testsupport::wrapInElfFile(tools::writeVersionBlock(noTranslation));
    }

    void failuresLeaveRecordUntouched()
    {
        QFETCH(QByteArray, contents);
        const QString path = writeFile(contents);
        version::VersionStrings data;
        data.companyName = u"untouched"_s;
        QVERIFY_THROWS_EXCEPTION(version::SystemError, version::readVersionStrings(path, data));
        QCOMPARE(data.companyName, u"untouched"_s);
    }

    // A missing file throws with errno ENOENT and the system's text for it, while readFileVersion
    // does not throw and returns 0xFFFFFFFF.
    void missingFileRaisesSystemError()
    {
        version::VersionStrings data;
        try {
            version::readVersionStrings(m_dir.filePath(u"nowhere"_s), data);
            QFAIL("no error raised");
        } catch (const version::SystemError &error) {
            QCOMPARE(error.code(), ENOENT);
            QVERIFY(QString::fromUtf8(error.what()).contains(u"No such file or directory"_s));
        }
        QCOMPARE(version::readFileVersion(m_dir.filePath(u"nowhere"_s)), 0xFFFFFFFFu);
    }

    void versionText_data()
    {
        QTest::addColumn<QString>("fileVersion");
        QTest::addColumn<QString>("expected");
        QTest::newRow("3.2.0.0") << u"3.2.0.0"_s << u"3.2"_s;
        QTest::newRow("10.0.5.1") << u"10.0.5.1"_s << u"10.0"_s;
    }

    void versionText()
    {
        QFETCH(QString, fileVersion);
        QFETCH(QString, expected);
        const QString path =
            writeFile(testsupport::wrapInPeImage(tools::writeVersionBlock(recordFor(fileVersion))));
        QCOMPARE(version::versionText(version::readFileVersion(path)), expected);
    }

    // Each 16-bit half of the failure value 0xFFFFFFFF reads as 65535.
    void unreadableVersionText() { QCOMPARE(version::versionText(0xFFFFFFFF), u"65535.65535"_s); }

    // The program's own record names the file without an extension, unlike recordFor's, and has no
    // PrivateBuild or SpecialBuild text.
    void programsOwnRecord()
    {
        const QString program = testsupport::builtProgram(u"trawlix"_s);
        version::VersionStrings data;
        version::readVersionStrings(program, data);
        QCOMPARE(data.companyName, u"ZELMORA"_s);
        QCOMPARE(data.productName, u"Trawlix"_s);
        QCOMPARE(data.fileVersion, u"3.2.0.0"_s);
        QCOMPARE(data.originalFileName, u"trawlix"_s);
        QCOMPARE(data.privateBuild, QString());
        QCOMPARE(data.specialBuild, QString());
        QCOMPARE(version::versionText(version::readFileVersion(program)), u"3.2"_s);
    }
};

QTEST_GUILESS_MAIN(tst_VersionInfo)
#include "tst_versioninfo.moc"

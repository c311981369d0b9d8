/*
 * Tests the facts about the system that go with service requests: a GUID derived from a machine-id
 * file, the user's locale name and a description of the operating system. The machine-id tests
 * write content into a temporary file and pass its path to readMachineGuid. They check the GUID's
 * shape, that it does not reveal the id, that letter case makes no difference, and what a missing
 * path or one that cannot be read gives.
 */
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include "services/systemfacts.h"

using namespace Qt::StringLiterals;

class tst_SystemFacts : public QObject
{
    Q_OBJECT

private slots:
    void machineGuid_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("identified");
        // A valid id is 32 hex digits, in either letter case, with or without a trailing newline;
        // empty, non-hex or shorter content gives no GUID.
        QTest::newRow("machine id with a line break") << "3d1219c7c4c5404aaa1f6d2a48adfda4\n"_ba << true;
        QTest::newRow("machine id in capitals") << "3D1219C7C4C5404AAA1F6D2A48ADFDA4"_ba << true;
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("uninitialized") << "uninitialized\n"_ba << false;
        QTest::newRow("too short") << "3d1219c7c4c5404aaa1f6d2a48adfd\n"_ba << false;
    }

    void machineGuid()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, identified);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"machine-id"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        const QString guid = services::readMachineGuid(path);
        if (!identified) {
            QCOMPARE(guid, QString());
            return;
        }
        static const QRegularExpression guidPattern(
            u"\\A[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\z"_s);
        QVERIFY2(guidPattern.match(guid).hasMatch(), qPrintable(guid));
        // With its dashes removed, the GUID must not contain the id's first eight hex digits.
        QVERIFY(!QString(guid).remove(u'-').contains(QString::fromLatin1(content.trimmed().left(8)),
                                                     Qt::CaseInsensitive));
    }

    void machineGuidFollowsTheMachineId()
    {
        QTemporaryDir folder;
        const auto guidOf = [&folder](const QByteArray &machineId) {
            QFile file(folder.filePath(u"machine-id"_s));
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            file.write(machineId);
            file.close();
            return services::readMachineGuid(file.fileName());
        };
        const QString first = guidOf("3d1219c7c4c5404aaa1f6d2a48adfda4");
        // Letter case and the trailing newline do not change the GUID, but a change in the last
        // digit does.
        QCOMPARE(guidOf("3D1219C7C4C5404AAA1F6D2A48ADFDA4\n"), first);
        QVERIFY(guidOf("3d1219c7c4c5404aaa1f6d2a48adfda5") != first);
    }

    void machineGuidMissingOrUnreadable()
    {
        QTemporaryDir folder;
        // A missing file is no error and gives an empty GUID, unlike a path that exists but cannot
        // be read.
        QCOMPARE(services::readMachineGuid(folder.filePath(u"no-such-file"_s)), QString());
        // A folder where the file should be is there but cannot be read as one.
        QVERIFY_THROWS_EXCEPTION(services::MachineIdError, services::readMachineGuid(folder.path()));
    }

    void userLocaleName_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("name");
        // The language and country are joined with a hyphen.
        QTest::newRow("English, United States") << QLocale(u"en_US"_s) << u"en-US"_s;
        QTest::newRow("Portuguese, Brazil") << QLocale(u"pt_BR"_s) << u"pt-BR"_s;
        // A locale with only a language gets that language's default country.
        QTest::newRow("German without a country gets Germany") << QLocale(u"de"_s) << u"de-DE"_s;
        QTest::newRow("Filipino has a three-letter code") << QLocale(u"fil_PH"_s) << u"fil-PH"_s;
        // The C locale has no real language and gives xx.
        QTest::newRow("C locale") << QLocale::c() << u"xx"_s;
    }

    void userLocaleName()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, name);
        QCOMPARE(services::userLocaleName(locale), name);
    }

    void osDescription()
    {
        const QString description = services::osDescription();
        // Version, build and word size in parentheses must end the text.
        static const QRegularExpression shape(
            u" \\(Version \\d+\\.\\d+, Build \\d+, (64|32)-bit Edition\\)\\z"_s);
        // The description begins with Qt's product name for the system.
        QVERIFY2(description.startsWith(QSysInfo::prettyProductName()), qPrintable(description));
        QVERIFY2(shape.match(description).hasMatch(), qPrintable(description));
        // A 64-bit x86 processor must be reported as 64-bit.
        if (QSysInfo::currentCpuArchitecture() == u"x86_64")
            QVERIFY(description.endsWith(u"64-bit Edition)"_s));
    }
};

QTEST_GUILESS_MAIN(tst_SystemFacts)
#include "tst_systemfacts.moc"

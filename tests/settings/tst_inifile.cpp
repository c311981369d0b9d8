/*
 * Tests the INI file reader and writer by writing raw bytes to numbered files in a temporary
 * folder, then comparing the values read back and, for writes, the exact bytes on disk. Reads
 * cover case-insensitive section and key names, trimming, first match winning, CR, LF and CRLF
 * line ends, Windows-1252 and UTF-8 text and a 2047-character limit. Writes cover replacing a line
 * in place, adding a key at the end of its section or a section at the end of the file, keeping
 * the file's line ends and code page, and leaving the old file intact when writing fails. Each
 * test takes a fresh path from newPath, so no file is shared between tests.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "settings/inifile.h"

using namespace Qt::StringLiterals;

class tst_IniFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Counter behind newPath; it is incremented before use, so the first file is settings1.ini.
    int m_files = 0;

    QString newPath() { return m_dir.filePath(u"settings%1.ini"_s.arg(++m_files)); }

    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        // A failing QVERIFY returns only from this helper, so the calling test carries on and
        // fails on its later comparisons.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    static QByteArray readBytes(const QString &path)
    {
        QFile file(path);
        // A missing or unreadable file reads as the marker "<missing>", which writes_data also
        // uses as its before value to mean no file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

private slots:
    void reads_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // Returned only when the key is not found; a key found with an empty value yields an empty
        // string instead, as the last row shows.
        const QString missing = u"<default>"_s;
        QTest::newRow("plain") << QByteArray("[Settings]\nStartURL=http://a/\n") << u"StartURL"_s
                               << u"http://a/"_s;
        QTest::newRow("names without regard to case")
            << QByteArray("[sETTINGS]\r\nstarturl=x\r\n") << u"StartURL"_s << u"x"_s;
        QTest::newRow("blanks around name and value")
            << QByteArray("[ Settings ]\n  Agent =  my agent  \n") << u"Agent"_s << u"my agent"_s;
        QTest::newRow("equals sign inside the value")
            << QByteArray("[Settings]\nA=b=c\n") << u"A"_s << u"b=c"_s;
        QTest::newRow("first of two keys") << QByteArray("[Settings]\nA=1\nA=2\n") << u"A"_s << u"1"_s;
        QTest::newRow("key of another section")
            << QByteArray("[Other]\nA=1\n[Settings]\nB=2\n") << u"A"_s << missing;
        QTest::newRow("key before any section") << QByteArray("A=1\n[Settings]\n") << u"A"_s << missing;
        QTest::newRow("CR line ends") << QByteArray("[Settings]\rA=1\rB=2") << u"B"_s << u"2"_s;
        // These two rows must decode to the same text from different bytes, so the reader tells
        // the encodings apart from the file's bytes alone.
        QTest::newRow("Windows-1252 bytes")
            << QByteArray("[Settings]\nA=caf\xe9 \x80\n") << u"A"_s << u"café €"_s;
        QTest::newRow("UTF-8 bytes") << QByteArray("[Settings]\nA=caf\xc3\xa9\n") << u"A"_s << u"café"_s;
        // The explicit length of 9 keeps the embedded zero bytes; without it QByteArray would stop
        // at the first one and hold nothing.
        QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe[\x01=\x02\n\x9d", 9) << u"A"_s << missing;
        QTest::newRow("no section") << QByteArray("A=1\nB=2\n") << u"A"_s << missing;
        QTest::newRow("empty value") << QByteArray("[Settings]\nA=\n") << u"A"_s << QString();
    }

    void reads()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString path = newPath();
        writeBytes(path, file);
        QCOMPARE(settings::IniFile(path).readString(u"Settings"_s, key, u"<default>"_s), expected);
    }

    void readsAtMost2047Characters()
    {
        const QString path = newPath();
        // 5000 characters are written and only the first 2047 come back.
        writeBytes(path, "[Settings]\nA=" + QByteArray(5000, 'x') + "\n");
        QCOMPARE(settings::IniFile(path).readString(u"Settings"_s, u"A"_s, {}), QString(2047, u'x'));
        // A path that was never written yields the default.
        QCOMPARE(settings::IniFile(newPath()).readString(u"Settings"_s, u"A"_s, u"none"_s), u"none"_s);
    }

    // Loading reads every key of the section in one walk: the rules of a single read hold
    // for each key, whatever the others do.
    void readsManyKeysAtOnce()
    {
        // Tracing the expected map: the first A precedes any section and the Other section's A is
        // skipped; [settings] matches without regard to case, so b = 2 gives B and a=1 gives both
        // A and a, the later A=second losing to the first; Long is cut to 2047; C in the second
        // [Settings] section is not returned; Missing is left out of the map, not filled with a
        // default.
        const QString path = newPath();
        writeBytes(path,
                   "A=before any section\n[Other]\nA=other\n[settings]\nb = 2\r\na=1\nA=second\n"
                   "Long="
                       + QByteArray(3000, 'x') + "\n[Settings]\nC=later section\n");
        const QHash<QString, QString> values = settings::IniFile(path).readValues(
            u"Settings"_s, {u"A"_s, u"B"_s, u"C"_s, u"Long"_s, u"a"_s, u"Missing"_s});
        const QHash<QString, QString> expected{
            {u"A"_s, u"1"_s}, {u"a"_s, u"1"_s}, {u"B"_s, u"2"_s}, {u"Long"_s, QString(2047, u'x')}};
        QCOMPARE(values, expected);
        // With no file the map is empty.
        QVERIFY(settings::IniFile(newPath()).readValues(u"Settings"_s, {u"A"_s}).isEmpty());
    }

    void writes_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        // A missing file is created holding only the section and the key, with LF line ends.
        QTest::newRow("new file") << QByteArray("<missing>") << u"v"_s << QByteArray("[Settings]\nKey=v\n");
        // Only the key's line changes: the name is written as given, so KEY becomes Key, while the
        // comment, spacing, CRLF ends, blank line and the Next section's Key are kept.
        QTest::newRow("replaces the key's line, other lines untouched")
            << QByteArray("; my notes\r\n[settings]\r\nother = 1 \r\nKEY=old\r\n\r\n[Next]\r\nKey=x")
            << u"new"_s
            << QByteArray("; my notes\r\n[settings]\r\nother = 1 \r\nKey=new\r\n\r\n[Next]\r\nKey=x");
        // The new key goes after the section's last line with content, ahead of the blank line
        // that separates it from the next section.
        QTest::newRow("adds the key at the end of its section")
            << QByteArray("[Settings]\nA=1\n\n[Next]\nB=2\n") << u"v"_s
            << QByteArray("[Settings]\nA=1\nKey=v\n\n[Next]\nB=2\n");
        // The last line has no line end, so one is added first in the file's own CRLF style before
        // the new section.
        QTest::newRow("adds the section at the end")
            << QByteArray("[Other]\r\nA=1") << u"v"_s
            << QByteArray("[Other]\r\nA=1\r\n[Settings]\r\nKey=v\r\n");
        QTest::newRow("keeps CR line ends")
            << QByteArray("[Settings]\rKey=1\rB=2") << u"0"_s << QByteArray("[Settings]\rKey=0\rB=2");
        // The added key ends in LF here; a CR placed right before the blank line's LF would merge
        // with it into one CRLF line end.
        QTest::newRow("a CR line end never joins the LF of a blank line below")
            << QByteArray("[Settings]\rA=2\n\n[Next]\r\n") << u"v"_s
            << QByteArray("[Settings]\rA=2\nKey=v\n\n[Next]\r\n");
        QTest::newRow("last line without line end")
            << QByteArray("[Settings]\nKey=1") << u"22"_s << QByteArray("[Settings]\nKey=22");
        // This value fits Windows-1252, so the file keeps that code page; in the next row the
        // value has no Windows-1252 bytes, so the whole file, the existing text included, is
        // rewritten as UTF-8.
        QTest::newRow("Windows-1252 file stays in its code page")
            << QByteArray("[Settings]\nA=caf\xe9\nKey=1\n") << u"\u00e0 \u20ac"_s
            << QByteArray("[Settings]\nA=caf\xe9\nKey=\xe0 \x80\n");
        QTest::newRow("Windows-1252 file turns UTF-8 for a value it cannot hold")
            << QByteArray("[Settings]\nA=caf\xe9\n") << u"\u65e5\u672c"_s
            << QByteArray("[Settings]\nA=caf\xc3\xa9\nKey=\xe6\x97\xa5\xe6\x9c\xac\n");
        // Each CRLF or LF inside the value becomes one instance of the byte sequence shown, so the
        // value can never start a new line or section.
        QTest::newRow("line breaks stay inside the value")
            << QByteArray("[Settings]\nKey=1\nB=2\n") << u"a\r\n[Other]\nX=1"_s
            << QByteArray("[Settings]\nKey=a\xe2\x80\xa8[Other]\xe2\x80\xa8X=1\nB=2\n");
        // Bytes that do not form an INI file are kept as they were; an LF is added after them
        // before the new section.
        QTest::newRow("binary junk stays as it was") << QByteArray("\xff\xfe\x01junk") << u"v"_s
                                                     << QByteArray("\xff\xfe\x01junk\n[Settings]\nKey=v\n");
    }

    void writes()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        const QString path = newPath();
        // With the marker, no file exists before the write.
        if (before != "<missing>")
            writeBytes(path, before);
        settings::IniFile ini(path);
        ini.writeString(u"Settings"_s, u"Key"_s, value);
        QCOMPARE(readBytes(path), after);
        // The read goes through the same IniFile object that wrote, so the write and the read must
        // agree.
        QString expected = value;
        expected.replace(u"\r\n"_s, u"\n"_s); // line breaks come back as LF
        QCOMPARE(ini.readString(u"Settings"_s, u"Key"_s, {}), expected);
    }

    void failedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<bool>("folderReadOnly");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only folder") << true;
    }

    void failedWriteKeepsTheOldFile()
    {
        if (geteuid() == 0)
            QSKIP("file permissions do not bind the superuser");
        QFETCH(bool, folderReadOnly);
        QTemporaryDir folder;
        const QString path = folder.filePath(u"settings.ini"_s);
        writeBytes(path, "[Settings]\nKey=old\n");
        // Either the file is made read-only, or the folder loses write permission, which blocks
        // creating files in it; the old contents must survive both.
        if (folderReadOnly)
            QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
        else
            QFile::setPermissions(path, QFile::ReadOwner);
        settings::IniFile ini(path);
        try {
            ini.writeString(u"Settings"_s, u"Key"_s, u"new"_s);
            QFAIL("the write did not fail");
        } catch (const std::runtime_error &error) {
            // This test catches std::runtime_error, so the write error must derive from it; the
            // next test catches it as settings::IniFileWriteError.
            QCOMPARE(QString::fromUtf8(error.what()), u"Unable to write to "_s + path);
        }
        QCOMPARE(readBytes(path), QByteArray("[Settings]\nKey=old\n"));
        // Write permission is restored on the folder so QTemporaryDir can remove it and the
        // read-only file inside.
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void writeIntoMissingFolderFails()
    {
        // The gone subfolder is never created, so the file cannot be opened for writing.
        const QString path = m_dir.filePath(u"gone/settings.ini"_s);
        try {
            settings::IniFile(path).writeString(u"Settings"_s, u"A"_s, u"1"_s);
            QFAIL("the write did not fail");
        } catch (const settings::IniFileWriteError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), u"Unable to write to "_s + path);
            QVERIFY(!error.reason().isEmpty()); // the system's word for why
        }
        // A failed write must not leave a file behind.
        QVERIFY(!QFile::exists(path));
    }

    void writesManyKeysAtOnce()
    {
        const QString path = newPath();
        writeBytes(path, "[Settings]\r\nB=old\r\n[Next]\r\nA=x\r\n");
        // B is replaced in place, and the new A and C follow in the order given, ahead of [Next];
        // the Next section's A is untouched and the file's CRLF ends carry over.
        settings::IniFile(path).writeValues(u"Settings"_s,
                                            {{u"A"_s, u"1"_s}, {u"B"_s, u"2"_s}, {u"C"_s, u"3"_s}});
        QCOMPARE(readBytes(path), QByteArray("[Settings]\r\nB=2\r\nA=1\r\nC=3\r\n[Next]\r\nA=x\r\n"));
    }
};

QTEST_GUILESS_MAIN(tst_IniFile)
#include "tst_inifile.moc"

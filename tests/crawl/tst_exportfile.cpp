/*
 * Tests the crawl export: exportBytes turns a list of entries into the bytes of a file,
 * writeExportFile writes them to a path, and checkExportFile tests a path without writing. Each
 * test works in a fresh QTemporaryDir and reads the file back to compare exact bytes. A failed or
 * abandoned write must leave the previous file unchanged and no other file in the folder. Failures
 * are thrown as std::runtime_error with a message that names the file. The progress callback gets
 * the rows written so far and the total, and its return value decides whether writing goes on.
 */
#include <csignal>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "crawl/exportfile.h"
#include "crawl/urllist.h"

using namespace Qt::StringLiterals;

class tst_ExportFile : public QObject
{
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void writesAndReplaces();
    void streamsTheListInChunks();
    void abandonedExportLeavesTheOldFile();
    void reportsWhatCannotBeCreated();
    void fullDiskNamesTheFileAndTheReason();
    void checkTouchesNothing();
};

void tst_ExportFile::bytes_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("expected");
    // Every expected result starts with the three-byte mark, so an empty list yields that mark and
    // nothing else.
    QTest::newRow("empty list is the mark alone") << QStringList() << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("every entry ends with CR LF") << QStringList{u"a"_s, u"b"_s}
                                                 << QByteArray("\xEF\xBB\xBF"
                                                               "a\r\nb\r\n");
    QTest::newRow("non-ASCII in UTF-8")
        << QStringList{u"http://h/ü"_s} << QByteArray("\xEF\xBB\xBFhttp://h/\xC3\xBC\r\n");
    QTest::newRow("empty entry") << QStringList{QString()} << QByteArray("\xEF\xBB\xBF\r\n");
    // A code point outside the BMP becomes four UTF-8 bytes, and a U+FEFF inside an entry is
    // written like any other character, not dropped.
    QTest::newRow("outside the BMP and a byte-order mark")
        << QStringList{u"😀"_s, QChar(0xFEFF) + u"a"_s}
        << QByteArray("\xEF\xBB\xBF\xF0\x9F\x98\x80\r\n\xEF\xBB\xBF"
                      "a\r\n");
    // Unpaired surrogates have no UTF-8 form, so each one is expected as a single '?'.
    QTest::newRow("lone surrogates are question marks")
        << QStringList{u"http://h/"_s + QChar(0xD800) + u"x"_s + QChar(0xDFFF)}
        << QByteArray("\xEF\xBB\xBFhttp://h/?x?\r\n");
}

void tst_ExportFile::bytes()
{
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, expected);
    // Both the QStringList and the UrlList overloads must give identical bytes for the same
    // entries.
    QCOMPARE(crawl::exportBytes(entries), expected);
    crawl::UrlList list;
    for (const QString &entry : entries)
        list.append(entry);
    QCOMPARE(crawl::exportBytes(list), expected);
}

void tst_ExportFile::writesAndReplaces()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old text is longer than the new content, so any leftover tail would show if the file
        // were not fully replaced.
        old.write("a much longer text that the export replaces");
    }
    crawl::writeExportFile(path, QStringList{u"x"_s});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBFx\r\n"));
}

void tst_ExportFile::streamsTheListInChunks()
{
    // Several chunks of the file, with entries that are not ASCII or longer than a chunk.
    crawl::UrlList list;
    for (int i = 0; i < 100'000; ++i) {
        QString url = u"http://www.example.test/section/item-%1.html"_s.arg(i);
        // Every seventh URL gets non-ASCII text and a lone high surrogate, which must come out as
        // '?' as in bytes().
        if (i % 7 == 0)
            url += u"?q=ü"_s + QChar(0xDBFF);
        // 3 << 20 is 3,145,728 'z' characters appended to a single entry.
        if (i == 20'000)
            url += QString(3 << 20, u'z');
        list.append(url);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    QList<qsizetype> written;
    // The callback records each reported row count and lets the export go on only while the total
    // equals the list size.
    QVERIFY(crawl::writeExportFile(path, list, [&](qsizetype rows, qsizetype total) {
        written.append(rows);
        return total == list.size();
    }));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == crawl::exportBytes(list.toList()));
    QVERIFY2(written.size() > 3, "told after each chunk");
    // Reported counts must never go down, and the last one must cover every row.
    QVERIFY(std::is_sorted(written.cbegin(), written.cend()));
    QCOMPARE(written.back(), list.size());
}

void tst_ExportFile::abandonedExportLeavesTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    crawl::writeExportFile(path, QStringList{u"old"_s});
    crawl::UrlList list;
    list.append(u"new"_s);
    int calls = 0;
    // Returning false on the first report abandons the export, and writeExportFile then returns
    // false.
    QVERIFY(!crawl::writeExportFile(path, list, [&calls](qsizetype, qsizetype) {
        ++calls;
        return false;
    }));
    QCOMPARE(calls, 1);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBFold\r\n"));
    // No temporary or partial file may be left beside the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"list.txt"_s});
}

void tst_ExportFile::reportsWhatCannotBeCreated()
{
    QTemporaryDir dir;
    // The folder "missing" does not exist, so the file cannot be created there.
    const QString path = dir.filePath(u"missing/list.txt"_s);
    crawl::UrlList list;
    list.append(u"x"_s);
    const QList<std::function<void()>> exports{[&] { crawl::writeExportFile(path, QStringList{u"x"_s}); },
                                               [&] { crawl::writeExportFile(path, list); }};
    for (const std::function<void()> &exportList : exports) {
        try {
            exportList();
            QFAIL("writing into a missing folder must fail");
        } catch (const std::runtime_error &error) {
            const QString message = QString::fromUtf8(error.what());
            // Only the start of the message is checked; the reason that follows comes from the
            // system.
            QVERIFY2(message.startsWith(u"Cannot create file \"%1\". "_s.arg(path)), qPrintable(message));
        }
    }
    // The check alone must also throw for a path that cannot be created.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, crawl::checkExportFile(path));
}

void tst_ExportFile::fullDiskNamesTheFileAndTheReason()
{
    // Files of this process may not grow beyond 64 KiB, as on a disk that is full; a write
    // beyond fails with EFBIG instead of ending the process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &previous) == 0);
    rlimit limit = previous;
    // 64 << 10 is 65,536 bytes; each of the 10,000 URLs below takes at least 37 bytes with CR LF,
    // so at least 370,000 bytes, far past the limit.
    limit.rlim_cur = 64 << 10;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    crawl::writeExportFile(path, QStringList{u"old"_s});
    crawl::UrlList list;
    for (int i = 0; i < 10'000; ++i)
        list.append(u"http://www.example.test/item-%1.html"_s.arg(i));
    QString message;
    try {
        crawl::writeExportFile(path, list);
    } catch (const std::runtime_error &error) {
        message = QString::fromUtf8(error.what());
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    // The message ends with the system's text for EFBIG.
    QCOMPARE(message, u"Cannot write file \"%1\". File too large"_s.arg(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBFold\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"list.txt"_s});
}

void tst_ExportFile::checkTouchesNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"list.txt"_s);
    crawl::checkExportFile(path); // a new file could be made, and none was
    QVERIFY(QDir(dir.path()).isEmpty());
    crawl::writeExportFile(path, QStringList{u"old"_s});
    // On an existing file the check must neither change it nor add files, as the next lines
    // confirm.
    crawl::checkExportFile(path);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"list.txt"_s});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBFold\r\n"));
}

// Runs the tests under a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(tst_ExportFile)
#include "tst_exportfile.moc"

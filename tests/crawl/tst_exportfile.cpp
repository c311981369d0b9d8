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
    void reportsWhatCannotBeCreated();
};

void tst_ExportFile::bytes_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty list is the mark alone") << QStringList() << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("every entry ends with CR LF") << QStringList{u"a"_s, u"b"_s}
                                                 << QByteArray("\xEF\xBB\xBF"
                                                               "a\r\nb\r\n");
    QTest::newRow("non-ASCII in UTF-8")
        << QStringList{u"http://h/ü"_s} << QByteArray("\xEF\xBB\xBFhttp://h/\xC3\xBC\r\n");
    QTest::newRow("empty entry") << QStringList{QString()} << QByteArray("\xEF\xBB\xBF\r\n");
}

void tst_ExportFile::bytes()
{
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, expected);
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
        old.write("a much longer text that the export replaces");
    }
    crawl::writeExportFile(path, QStringList{u"x"_s});
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBFx\r\n"));
}

void tst_ExportFile::reportsWhatCannotBeCreated()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"missing/list.txt"_s);
    try {
        crawl::writeExportFile(path, QStringList{u"x"_s});
        QFAIL("writing into a missing folder must fail");
    } catch (const std::runtime_error &error) {
        const QString message = QString::fromUtf8(error.what());
        QVERIFY2(message.startsWith(u"Cannot create file \"%1\". "_s.arg(path)), qPrintable(message));
    }
}

QTEST_GUILESS_MAIN(tst_ExportFile)
#include "tst_exportfile.moc"

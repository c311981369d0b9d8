#include <QDir>
#include <QFile>
#include <QTest>

#include "crawl/pagescan.h"

using namespace Qt::StringLiterals;

namespace
{

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

} // namespace

class tst_PageScan : public QObject
{
    Q_OBJECT

private slots:
    void golden_data();
    void golden();
    void stopEndsTheScan();
};

void tst_PageScan::golden_data()
{
    QTest::addColumn<QString>("folder");
    const QDir scan(QStringLiteral(TRAWLIX_TEST_DATA_DIR "/scan"));
    const QStringList cases = scan.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QVERIFY(!cases.isEmpty());
    for (const QString &name : cases)
        QTest::newRow(qPrintable(name)) << scan.filePath(name);
}

// Each folder holds page.html and expected.txt: the link texts in the order offered, one
// per line (an empty line for an empty link text).
void tst_PageScan::golden()
{
    QFETCH(QString, folder);
    const QString page = QString::fromUtf8(readFile(folder + u"/page.html"_s));
    QStringList expected = QString::fromUtf8(readFile(folder + u"/expected.txt"_s)).split(u'\n');
    expected.removeLast();
    QCOMPARE(crawl::scanPage(page), expected);
}

void tst_PageScan::stopEndsTheScan()
{
    const QString page = u"<a href=\"1\"> <a href=\"2\"> <a href='3'> <loc>4</loc>"_s;
    QStringList offered;
    crawl::scanPage(
        page,
        [&offered] { return offered.size() >= 2; },
        [&offered](QStringView link) { offered.append(link.toString()); });
    QCOMPARE(offered, (QStringList{u"1"_s, u"2"_s}));

    offered.clear();
    crawl::scanPage(
        page, [] { return true; }, [&offered](QStringView link) { offered.append(link.toString()); });
    QVERIFY(offered.isEmpty());
}

QTEST_GUILESS_MAIN(tst_PageScan)
#include "tst_pagescan.moc"

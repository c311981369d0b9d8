/*
 * Tests cli::parseCommandLine, which turns the crawl tool's arguments into either a CommandLine to
 * run or a Refusal that carries a message and an exit status. The parse helper puts a program name
 * in front and swaps each {{D}} for the temporary folder's path. initTestCase writes the start
 * files that later cases read, so QtTest running it first matters. refusals walks a table of bad
 * argument lists with their exact messages; the other slots check defaults, output and limit
 * options, start URLs merged from a file, and the few options --resume accepts.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "cli/commandline.h"

using namespace Qt::StringLiterals;
using cli::CommandLine;
using cli::Refusal;

// Lets CommandLine::Action be held in a QVariant, as QtTest data columns and values need.
Q_DECLARE_METATYPE(CommandLine::Action)

class tst_CommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // "{{D}}" in ARGUMENTS is the test's folder.
    std::variant<CommandLine, Refusal> parse(QStringList arguments) const
    {
        // The list is taken by value, so the placeholder is replaced in this copy only.
        for (QString &argument : arguments)
            argument.replace(u"{{D}}"_s, m_dir.path());
        // The first element stands for the program name, as in a process's argument list, so only
        // the test's own arguments are read as options and starts.
        return cli::parseCommandLine(QStringList{u"trawlix-crawl"_s} + arguments);
    }

private slots:
    void initTestCase();
    void refusals_data();
    void refusals();
    void defaults();
    void outputs();
    void startUrlsFromAFile();
    void resumeTakesOnlyOutputsAndConnections();
};

void tst_CommandLine::initTestCase()
{
    // The lines are a comment behind a byte prefix and ending in CR LF, a bare host, a blank line,
    // a URL padded with spaces, and a commented host; startUrlsFromAFile expects only the host and
    // the URL to come through.
    QFile starts(m_dir.filePath(u"starts.txt"_s));
    QVERIFY(starts.open(QIODevice::WriteOnly));
    starts.write(
        "\xEF\xBB\xBF# sites to crawl\r\nexample.org\n\n  https://Other.example/docs/  \n#example.net\n");
    // Holds only a comment and a blank line, so the parser finds no start and refuses.
    QFile empty(m_dir.filePath(u"empty.txt"_s));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.write("# nothing\n\n");
}

void tst_CommandLine::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("an unknown option") << QStringList{u"--bogus"_s, u"x"_s} << u"Unknown option 'bogus'."_s;
    QTest::newRow("two starts") << QStringList{u"a"_s, u"b"_s}
                                << u"Only one START URL is taken; give more with --input-file."_s;
    QTest::newRow("no start") << QStringList() << u"Please enter Start URL!"_s;
    QTest::newRow("a scope that is none")
        << QStringList{u"--scope"_s, u"site"_s, u"x"_s} << u"--scope takes domain, subdomain or all."_s;
    // Each range row uses a value one step past a bound: 17 above 16, -1 below 0, 60001 above
    // 60000.
    QTest::newRow("connections out of range") << QStringList{u"--connections"_s, u"17"_s, u"x"_s}
                                              << u"--connections takes a number from 1 to 16."_s;
    QTest::newRow("a negative depth") << QStringList{u"--max-depth"_s, u"-1"_s, u"x"_s}
                                      << u"--max-depth takes a number from 0 to 1073741824."_s;
    QTest::newRow("a delay too long")
        << QStringList{u"--delay"_s, u"60001"_s, u"x"_s} << u"--delay takes a number from 0 to 60000."_s;
    QTest::newRow("URLs that are no number") << QStringList{u"--max-urls"_s, u"many"_s, u"x"_s}
                                             << u"--max-urls takes a number from 0 to 268435455."_s;
    QTest::newRow("two outputs on standard output")
        << QStringList{u"--full"_s, u"-"_s, u"--report"_s, u"-"_s, u"x"_s}
        << u"Only one of --full, --filtered, --report, --sitemap and --referrers can go to standard output "
           "(\"-\")."_s;
    QTest::newRow("a report format that is none")
        << QStringList{u"--report-format"_s, u"xml"_s, u"x"_s} << u"--report-format takes csv or jsonl."_s;
    QTest::newRow("overwrite without a crawl file")
        << QStringList{u"--overwrite"_s, u"x"_s} << u"--overwrite goes with --save."_s;
    QTest::newRow("from without explain")
        << QStringList{u"--from"_s, u"p"_s, u"x"_s} << u"--from goes with --explain."_s;
    QTest::newRow("explain with an output")
        << QStringList{u"--explain"_s, u"a"_s, u"--save"_s, u"f"_s, u"x"_s}
        << u"--explain fetches nothing: it writes no --full, --filtered, --report, --sitemap or crawl file."_s;
    QTest::newRow("resume with an option of the run")
        << QStringList{u"--resume"_s, u"f"_s, u"--scope"_s, u"all"_s}
        << u"--resume takes the run's options from its crawl file: --scope cannot be given."_s;
    QTest::newRow("resume with a start") << QStringList{u"--resume"_s, u"f"_s, u"x"_s}
                                         << u"--resume takes the run's START from its crawl file."_s;
    // The expected message holds {{D}} as well; refusals replaces it with the same path before
    // comparing, and the text after the colon is the system's error for a missing file.
    QTest::newRow("a start file that is not there")
        << QStringList{u"--input-file"_s, u"{{D}}/missing.txt"_s}
        << u"Cannot read {{D}}/missing.txt: No such file or directory"_s;
    QTest::newRow("a start file without starts")
        << QStringList{u"--input-file"_s, u"{{D}}/empty.txt"_s} << u"{{D}}/empty.txt holds no start URL."_s;
    QTest::newRow("an ill-formed timeout")
        << QStringList{u"--response-timeout"_s, u"5 s"_s, u"x"_s} << u"'5 s' is not a valid integer value"_s;
}

void tst_CommandLine::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const std::variant<CommandLine, Refusal> parsed = parse(arguments);
    const Refusal *refusal = std::get_if<Refusal>(&parsed);
    QVERIFY(refusal);
    // replace changes the fetched copy in place, so the comparison sees the real folder path.
    QCOMPARE(refusal->message, message.replace(u"{{D}}"_s, m_dir.path()));
    // Every refused row must also give the ExitRefused status, not just the message.
    QCOMPARE(refusal->status, int(cli::ExitRefused));
}

void tst_CommandLine::defaults()
{
    // A first crawl stays on the site, reads robots.txt and has no limits, as the window's
    // first start does.
    const std::variant<CommandLine, Refusal> parsed = parse({u"example.org"_s});
    // std::get throws std::bad_variant_access if the parse was refused, so a refusal fails the
    // test here.
    const CommandLine &line = std::get<CommandLine>(parsed);
    QCOMPARE(line.action, CommandLine::Action::Crawl);
    QCOMPARE(line.startUrls, QStringList{u"http://example.org"_s});
    QCOMPARE(line.options.startUrl, u"http://example.org"_s);
    QCOMPARE(line.live.scope, crawl::Scope::DomainNameOnly);
    QVERIFY(line.live.removeAnchors);
    QVERIFY(line.options.recursive);
    QVERIFY(line.options.obeyRobots);
    // Zero delay, depth and URL count stand for no limit, as the comment above says.
    QCOMPARE(line.options.delayMs, 0);
    QCOMPARE(line.options.maxDepth, 0);
    QCOMPARE(line.options.maxUrls, 0);
    QVERIFY(!line.options.verifyCertificates);
    QCOMPARE(line.options.connections, crawl::defaults::Connections);
    QVERIFY(!line.writesToStandardOutput());
}

void tst_CommandLine::outputs()
{
    // Both forms, "--opt value" and "--opt=value", are mixed here to check that each is accepted.
    std::variant<CommandLine, Refusal> parsed = parse({u"--report"_s,
                                                       u"r.JSONL"_s,
                                                       u"--full"_s,
                                                       u"-"_s,
                                                       u"--fail-on-broken"_s,
                                                       u"--save"_s,
                                                       u"c.trawlix"_s,
                                                       u"--overwrite"_s,
                                                       u"--ignore-robots"_s,
                                                       u"--delay=250"_s,
                                                       u"--max-depth=3"_s,
                                                       u"--max-urls=10"_s,
                                                       u"x"_s});
    const CommandLine &line = std::get<CommandLine>(parsed);
    // With no --report-format, the format follows the report's file extension, matched here
    // regardless of case.
    QCOMPARE(line.reportFormat, cli::ReportFormat::JsonLines);
    QVERIFY(line.writesToStandardOutput());
    QVERIFY(line.failOnBroken);
    QCOMPARE(line.savePath, u"c.trawlix"_s);
    QVERIFY(line.overwrite);
    QVERIFY(!line.options.obeyRobots);
    QCOMPARE(line.options.delayMs, 250);
    QCOMPARE(line.options.maxDepth, 3);
    QCOMPARE(line.options.maxUrls, 10);
    // An explicit --report-format=csv wins over the .jsonl extension.
    parsed = parse({u"--report"_s, u"r.jsonl"_s, u"--report-format=csv"_s, u"x"_s});
    QCOMPARE(std::get<CommandLine>(parsed).reportFormat, cli::ReportFormat::Csv);
}

void tst_CommandLine::startUrlsFromAFile()
{
    const std::variant<CommandLine, Refusal> parsed =
        parse({u"--input-file"_s, u"{{D}}/starts.txt"_s, u"first.example"_s});
    const CommandLine &line = std::get<CommandLine>(parsed);
    QCOMPARE(
        line.startUrls,
        (QStringList{u"http://first.example"_s, u"http://example.org"_s, u"https://Other.example/docs/"_s}));
    // The merged list is split so that its first entry becomes startUrl and the rest
    // moreStartUrls.
    QCOMPARE(line.options.startUrl, line.startUrls.first());
    QCOMPARE(line.options.moreStartUrls, line.startUrls.mid(1));
}

void tst_CommandLine::resumeTakesOnlyOutputsAndConnections()
{
    // No START is given, since a resumed run takes it from its crawl file; only outputs,
    // connections and --fail-on-broken go along with --resume.
    const std::variant<CommandLine, Refusal> parsed = parse(
        {u"--resume"_s, u"c.trawlix"_s, u"--connections=8"_s, u"--report"_s, u"-"_s, u"--fail-on-broken"_s});
    const CommandLine &line = std::get<CommandLine>(parsed);
    QCOMPARE(line.action, CommandLine::Action::Resume);
    QCOMPARE(line.resumePath, u"c.trawlix"_s);
    // connections is an optional, holding 8 only because --connections=8 was given.
    QCOMPARE(line.connections, std::optional<int>(8));
    QCOMPARE(line.reportPath, u"-"_s);
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_commandline.moc"

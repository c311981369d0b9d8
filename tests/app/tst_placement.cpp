#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/mainwindow.h"
#include "app/programidentity.h"
#include "app/settingsbinding.h"
#include "app/updatenotifications.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;

namespace
{

// The program this test runs as the probe: it opens the window as the desktop would and
// prints where it stands, then closes it.
constexpr char ProbeArgument[] = "--probe";

QString rectText(const QRect &rect)
{
    return u"%1 %2 %3 %4"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Opens the main window with its settings in PROGRAMFOLDER and prints the screen's available
// area, the window's frame and its client area, each as "x y width height" on a line.
int probe(int argc, char **argv, const QString &programFolder)
{
    QApplication application(argc, argv);
    testsupport::DesktopRecorder desktop; // no update check, no boxes
    app::MainWindow window(app::identifyProgram(QCoreApplication::applicationFilePath()),
                           app::WindowSetup{.programFolder = programFolder});
    window.updateNotifications()->startTimer()->stop();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QCoreApplication::processEvents();
    std::printf("%s\n%s\n%s\n",
                qPrintable(rectText(window.screen()->availableGeometry())),
                qPrintable(rectText(window.frameGeometry())),
                qPrintable(rectText(window.geometry())));
    window.close();
    return 0;
}

QRect rectOf(const QString &line)
{
    const QStringList numbers = line.split(u' ');
    return numbers.size() == 4
               ? QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt())
               : QRect();
}

} // namespace

// The window on screens that cannot hold it at its size: small, scaled up, or not the
// screen it was on when it closed. Each case runs the window in a process of its own, on an
// offscreen screen of the case's size and scale.
class tst_Placement : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void windowStandsOnTheScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QByteArray>("scale");
        QTest::addColumn<QByteArray>("stored"); // the window's place and size in settings.ini
        QTest::newRow("1280 x 900 at twice the scale") << QSize(1280, 900) << QByteArray("2") << QByteArray();
        QTest::newRow("1366 x 768 at 150 %") << QSize(1366, 768) << QByteArray("1.5") << QByteArray();
        QTest::newRow("640 x 480") << QSize(640, 480) << QByteArray("1") << QByteArray();
        QTest::newRow("stored beyond the screen")
            << QSize(1280, 900) << QByteArray("1") << QByteArray("3000,2000,800,600");
        QTest::newRow("stored above and left of the screen")
            << QSize(1280, 900) << QByteArray("1") << QByteArray("-500,-300,800,600");
        QTest::newRow("stored larger than the screen")
            << QSize(1024, 768) << QByteArray("1") << QByteArray("0,0,2000,1500");
    }

    void windowStandsOnTheScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QByteArray, scale);
        QFETCH(QByteArray, stored);
        const QString folder = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(folder));
        if (!stored.isEmpty()) {
            QFile settings(folder + u"/settings.ini"_s);
            QVERIFY(settings.open(QIODevice::WriteOnly));
            settings.write("[Settings]\nWindowGeometry=" + stored + "\n");
        }
        const QJsonObject screenConfig{{u"name"_s, u"screen"_s},
                                       {u"x"_s, 0},
                                       {u"y"_s, 0},
                                       {u"width"_s, screen.width()},
                                       {u"height"_s, screen.height()}};
        const QString config = folder + u"/screen.json"_s;
        QFile configFile(config);
        QVERIFY(configFile.open(QIODevice::WriteOnly));
        configFile.write(QJsonDocument(QJsonObject{{u"screens"_s, QJsonArray{screenConfig}}}).toJson());
        configFile.close();

        QProcess window;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen:configfile="_s + config);
        environment.insert(u"QT_SCALE_FACTOR"_s, QString::fromLatin1(scale));
        environment.insert(u"HOME"_s, folder);
        window.setProcessEnvironment(environment);
        window.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ProbeArgument), folder});
        QVERIFY(window.waitForFinished(60000));
        QCOMPARE(window.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(window.readAllStandardOutput()).split(u'\n');
        QVERIFY2(lines.size() >= 3, qPrintable(lines.join(u'\n')));
        const QRect available = rectOf(lines[0]);
        const QRect frame = rectOf(lines[1]);
        const QRect client = rectOf(lines[2]);
        QCOMPARE(available.size(), screen / scale.toDouble());
        // The frame, title bar included, stands wholly within the screen.
        QVERIFY2(available.contains(frame), qPrintable(lines.join(u'\n')));
        QVERIFY(frame.contains(client));
        QVERIFY2(client.width() >= std::min(available.width() * 3 / 4, 726), qPrintable(lines[2]));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], ProbeArgument) == 0)
        return probe(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication application(argc, argv);
    tst_Placement test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_placement.moc"

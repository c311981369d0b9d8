#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/crawlcontroller.h"
#include "app/mainwindow.h"
#include "app/programidentity.h"
#include "app/updatenotifications.h"
#include "app/urllistmodel.h"
#include "app/urllistview.h"
#include "crawl/urllist.h"
#include "shell/addresses.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;

class tst_Lists : public QObject
{
    Q_OBJECT

    testsupport::TemporaryHome m_home;
    QTemporaryDir m_program;
    QTemporaryDir m_exports;
    std::unique_ptr<testsupport::DesktopRecorder> m_desktop;
    const shell::Identity m_identity = app::identifyProgram(QCoreApplication::applicationFilePath());
    std::unique_ptr<app::MainWindow> m_form;
    QStringList m_proposed; // the file name each save dialog proposed
    QString m_answer;       // what the user picks in the next save dialog; empty: cancel

    static std::shared_ptr<crawl::UrlList> listOf(const QStringList &entries)
    {
        auto list = std::make_shared<crawl::UrlList>();
        for (const QString &entry : entries)
            list->append(entry);
        return list;
    }

    static QByteArray readBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    void select(app::UrlListView *view, int row) { view->setCurrentIndex(view->model()->index(row, 0)); }

private slots:
    void init()
    {
        m_desktop = std::make_unique<testsupport::DesktopRecorder>();
        m_form = std::make_unique<app::MainWindow>(m_identity,
                                                   app::WindowSetup{.programFolder = m_program.path()});
        m_form->updateNotifications()->startTimer()->stop(); // no update check against the maker's service
        m_proposed.clear();
        shell::setDialogHook([this](QDialog *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            // The dialog of both exports: one filter, the "txt" suffix, asking before overwriting.
            if (files->nameFilters() != QStringList{u"Text File (*.txt)"_s}
                || files->defaultSuffix() != u"txt" || files->testOption(QFileDialog::DontConfirmOverwrite))
                return int(QDialog::Rejected);
            m_proposed.append(files->selectedFiles().value(0));
            if (m_answer.isEmpty())
                return int(QDialog::Rejected);
            files->selectFile(m_answer);
            return int(QDialog::Accepted);
        });
    }

    void cleanup()
    {
        m_form.reset();
        m_desktop.reset();
    }

    void exportWritesTheFormat_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty list") << QStringList() << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("a and b") << QStringList{u"a"_s, u"b"_s}
                                 << QByteArray("\xEF\xBB\xBF"
                                               "a\r\nb\r\n");
        QTest::newRow("non-ASCII in UTF-8") << QStringList{u"http://h/\u00e9\u65e5"_s}
                                            << QByteArray("\xEF\xBB\xBFhttp://h/\xC3\xA9\xE6\x97\xA5\r\n");
    }

    void exportWritesTheFormat()
    {
        QFETCH(QStringList, entries);
        QFETCH(QByteArray, bytes);
        m_form->fullListModel()->setList(listOf(entries));
        m_answer = m_exports.filePath(u"full.txt"_s);
        m_form->controls().exportButton->click();
        QCOMPARE(readBytes(m_answer), bytes);
    }

    void exportsShareTheDialog()
    {
        m_form->fullListModel()->setList(listOf({u"http://full/"_s}));
        m_form->filteredListModel()->setList(listOf({u"http://filtered/"_s}));

        m_answer = m_exports.filePath(u"typed"_s);
        m_form->controls().exportAction->trigger();
        QCOMPARE(readBytes(m_answer + u".txt"_s), QByteArray("\xEF\xBB\xBFhttp://full/\r\n"));

        m_answer.clear(); // cancelled: nothing written, the name stays proposed
        m_form->controls().exportFilteredButton->click();
        QCOMPARE(m_proposed.last(), m_exports.filePath(u"typed.txt"_s));

        m_answer = m_exports.filePath(u"typed.txt"_s);
        m_form->controls().exportFilteredAction->trigger();
        QCOMPARE(m_proposed.last(), m_exports.filePath(u"typed.txt"_s));
        QCOMPARE(readBytes(m_answer), QByteArray("\xEF\xBB\xBFhttp://filtered/\r\n"));
        QVERIFY(m_desktop->messages.isEmpty());
    }

    void exportTakesEveryEntryPresent()
    {
        auto list = listOf({u"one"_s});
        m_form->fullListModel()->setList(list);
        list->append(u"two"_s); // appended by a crawl, not yet shown
        QCOMPARE(m_form->controls().fullListView->model()->rowCount(), 1);
        m_answer = m_exports.filePath(u"running.txt"_s);
        m_form->controls().exportButton->click();
        QCOMPARE(readBytes(m_answer), QByteArray("\xEF\xBB\xBFone\r\ntwo\r\n"));
    }

    void exportThatCannotCreateTheFile()
    {
        m_answer = m_exports.filePath(u"no/such/folder/list.txt"_s);
        m_form->controls().exportButton->click();
        QCOMPARE(m_desktop->messages.size(), 1);
        const shell::Message message = m_desktop->messages.first();
        QVERIFY2(message.text.startsWith(u"Cannot create file \"%1\". "_s.arg(m_answer)),
                 qPrintable(message.text));
        QVERIFY(message.text.size() > m_answer.size() + 24); // with the system's reason
        QCOMPARE(message.icon, shell::MessageIcon::Error);
        QVERIFY(!QFile::exists(m_answer));
    }

    void copyAndOpenTheSelectedEntry()
    {
        m_form->fullListModel()->setList(listOf({u"http://a.test/"_s, u"mailto:x@y.test"_s}));
        m_form->filteredListModel()->setList(listOf({u"https://f.test/"_s}));
        QGuiApplication::clipboard()->setText(u"before"_s);

        m_form->controls().copyFullUrlAction->trigger();
        m_form->controls().openFullUrlAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s); // nothing selected
        QVERIFY(m_desktop->opened.isEmpty());

        select(m_form->controls().fullListView, 0);
        m_form->controls().copyFullUrlAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"http://a.test/"_s);
        m_form->controls().openFullUrlAction->trigger();
        QCOMPARE(m_desktop->opened, QList<QUrl>{QUrl(u"http://a.test/"_s)});

        select(m_form->controls().fullListView, 1); // not a web address: never handed to the desktop
        m_form->controls().openFullUrlAction->trigger();
        QCOMPARE(m_desktop->opened.size(), 1);

        select(m_form->controls().filteredListView, 0);
        m_form->controls().copyFilteredUrlAction->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"https://f.test/"_s);
        m_form->controls().openFilteredUrlAction->trigger();
        QCOMPARE(m_desktop->opened.last(), QUrl(u"https://f.test/"_s));
    }

    void rightClickKeepsTheSelection()
    {
        m_form->fullListModel()->setList(listOf({u"http://a.test/"_s, u"http://b.test/"_s}));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        select(m_form->controls().fullListView, 0);
        const QRect second = m_form->controls().fullListView->visualRect(
            m_form->controls().fullListView->model()->index(1, 0));
        QTest::mouseClick(m_form->controls().fullListView->viewport(), Qt::RightButton, {}, second.center());
        QCOMPARE(m_form->controls().fullListView->selectedText(), u"http://a.test/"_s);
        QTest::mouseClick(m_form->controls().fullListView->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(m_form->controls().fullListView->selectedText(), u"http://b.test/"_s);
    }

    void onlineHelp()
    {
        m_form->controls().onlineHelpAction->trigger();
        QCOMPARE(m_desktop->opened, QList<QUrl>{QUrl(shell::addresses::homePage() + u"/help/trawlix/"_s)});
        QCOMPARE(shell::addresses::helpPage(u"Web Crawler \u00c4"_s),
                 shell::addresses::homePage() + u"/help/web-crawler-\u00c4/"_s);
    }

    void modelTakesNewRowsInBatches()
    {
        auto list = listOf({u"1"_s});
        app::UrlListModel model;
        model.setList(list);
        for (int i = 2; i <= 1000; ++i)
            list->append(QString::number(i));
        QCOMPARE(model.rowCount(), 1);
        model.refresh();
        QCOMPARE(model.rowCount(), 1000);
        QCOMPARE(model.index(999, 0).data().toString(), u"1000"_s);
    }
};

QTEST_MAIN(tst_Lists)
#include "tst_lists.moc"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "services/choicepanel.h"
#include "services/feedbackdialog.h"
#include "services/requestchannel.h"
#include "shell/identity.h"
#include "tests/support/standinservice.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;
using testsupport::Route;
using testsupport::StandInService;
using Scheme = StandInService::Scheme;
using Fields = QList<QPair<QString, QString>>;

namespace
{

// Which choice panels a data row clicks before sending; LikeThenDislike clicks both in turn, so
// the later click must win.
enum class Choice
{
    None,
    Like,
    Dislike,
    LikeThenDislike,
};

// Compared whole against the recorded message text, so any change to the dialog's wording must be
// made here too.
const QString SuccessText = u"Your feedback is received.\r\rThank you!"_s;
const QString FailureText =
    u"Something went wrong. Your feedback could not be delivered.\r\rPlease try again later."_s;

} // namespace

// Needed so that Choice can be a column in QTest::addColumn and be read back with QFETCH.
Q_DECLARE_METATYPE(Choice)

class tst_FeedbackDialog : public QObject
{
    Q_OBJECT

    testsupport::DesktopRecorder m_desktop;
    // Made anew in init and reset in cleanup, so routes and recorded requests never carry over
    // from one test to the next.
    std::unique_ptr<StandInService> m_service;
    // sendsTheFields expects appname "ZELMORA - Trawlix" and version "3.2", and layoutAndTexts
    // expects the title "Trawlix feedback", so changing these values changes those expectations.
    const shell::Identity m_identity{u"ZELMORA"_s, u"Trawlix"_s, u"3.2"_s};

    // A dialog as the main window opens it: deleted when it closes.
    QPointer<services::FeedbackDialog> openForm(const QString &host)
    {
        // Created without a parent: the dialog owns itself, and delete-on-close below is what
        // frees it.
        auto *form = new services::FeedbackDialog(m_identity, host);
        // With this a closed dialog is deleted and the QPointer turns null, which is how tests see
        // that it closed.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        // Only a warning: a test that needs focus in the dialog fails later at its own check.
        if (!QTest::qWaitForWindowActive(form))
            qWarning("the feedback dialog did not become active");
        return form;
    }

    // Clicks Send and waits until the dialog has shown the outcome of its post.
    static bool sendAndWait(services::FeedbackDialog *form)
    {
        // The spy exists before the click, so a sendFinished emitted during the click itself is
        // still counted; wait gives false after 30 s without the signal.
        QSignalSpy finished(form, &services::FeedbackDialog::sendFinished);
        QTest::mouseClick(form->sendButton(), Qt::LeftButton);
        return finished.wait(30000);
    }

    void choose(services::FeedbackDialog *form, Choice choice)
    {
        // The like panel is clicked itself but the dislike panel through its image, so both the
        // panel and its child image are tried as click targets.
        if (choice == Choice::Like || choice == Choice::LikeThenDislike)
            QTest::mouseClick(form->likeChoice(), Qt::LeftButton);
        if (choice == Choice::Dislike || choice == Choice::LikeThenDislike)
            QTest::mouseClick(form->dislikeChoice()->image(), Qt::LeftButton);
    }

    void answerFeedback(const QByteArray &reply)
    {
        // The reply becomes the whole plain-text body that the dialog's post gets back.
        m_service->answer(StandInService::FeedbackPath, Route::page(reply, "text/plain; charset=utf-8"));
    }

    QList<testsupport::RecordedRequest> allRequests() const
    {
        // Both schemes together, so an empty list means nothing reached the service at all.
        return m_service->requests(Scheme::Https) + m_service->requests(Scheme::Http);
    }

private slots:
    void init()
    {
        // By default the secure attempt answers: the tests trust the stand-in's certificate.
        m_service = std::make_unique<StandInService>();
        services::setExtraCertificateAuthorities(m_service->certificate().certificatePem);
        // The recorder is a member that lives across tests, so it is emptied here.
        m_desktop.messages.clear();
        m_desktop.beeps = 0;
    }

    void cleanup()
    {
        services::setExtraCertificateAuthorities({});
        // Deletes dialogs left open by a failed test or by a failed post; qobject_cast gives null
        // for other top-level widgets, and deleting null does nothing.
        for (QWidget *window : QApplication::topLevelWidgets())
            delete qobject_cast<services::FeedbackDialog *>(window);
        // Reset only after the dialogs are gone, so no dialog outlives the service it posts to.
        m_service.reset();
    }

    void layoutAndTexts()
    {
        const QPointer<services::FeedbackDialog> form = openForm(m_service->host());
        QCOMPARE(form->size(), QSize(525, 326));
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->windowTitle(), u"Trawlix feedback"_s);
        QVERIFY(!form->windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
        QCOMPARE(form->likeChoice()->accessibleName(), u"I like it!"_s);
        QCOMPARE(form->dislikeChoice()->accessibleName(), u"I dislike it!"_s);
        QCOMPARE(form->likeChoice()->height(), 46);
        QCOMPARE(form->dislikeChoice()->width(), 256);
        // The two panels split the full width: 525 − 256 = 269 for the like panel.
        QCOMPARE(form->likeChoice()->width(), 525 - 256);
        QCOMPARE(form->likeChoice()->image()->size(), QSize(32, 32));
        QCOMPARE(form->appealLabel()->text(), u"We would really appreciate your feedback."_s);
        QCOMPARE(form->questionLabel()->text(), u"What did you like or dislike?"_s);
        QCOMPARE(form->emailLabel()->text(), u"Include my e-mail:"_s);
        QCOMPARE(form->sendButton()->text(), u"Send"_s);
        QCOMPARE(form->sendButton()->size(), QSize(180, 34));
        QVERIFY(!form->sendButton()->icon().isNull());
        // QTRY because focus can arrive a little after the window becomes active.
        QTRY_VERIFY(form->feedbackEdit()->hasFocus());
        // The object name is printed to show which control lacks an accessible name.
        for (QWidget *control : {static_cast<QWidget *>(form->likeChoice()),
                                 static_cast<QWidget *>(form->dislikeChoice()),
                                 static_cast<QWidget *>(form->feedbackEdit()),
                                 static_cast<QWidget *>(form->emailEdit()),
                                 static_cast<QWidget *>(form->sendButton())})
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        // Unselected panels use the Button colour and a raised frame; choosing checks Highlight
        // and Sunken for the selected one.
        for (auto *panel : {form->likeChoice(), form->dislikeChoice()}) {
            QCOMPARE(panel->palette().color(QPalette::Window),
                     QApplication::palette().color(QPalette::Button));
            QCOMPARE(panel->frameShadow(), QFrame::Raised);
            QVERIFY(!panel->isSelected());
        }
    }

    void inputLimits()
    {
        const QPointer<services::FeedbackDialog> form = openForm(m_service->host());
        QCOMPARE(form->emailEdit()->maxLength(), 100);
        // 9990 characters, then 16 more of which only the first 10 fit: 9990 + 10 = 10000, so the
        // text ends in "a0123456789".
        form->feedbackEdit()->insertPlainText(QString(9990, u'a'));
        form->feedbackEdit()->insertPlainText(u"0123456789ABCDEF"_s);
        QCOMPARE(form->feedbackEdit()->toPlainText().size(), 10000);
        QVERIFY(form->feedbackEdit()->toPlainText().endsWith(u"a0123456789"_s));
    }

    void choosing()
    {
        const QPointer<services::FeedbackDialog> form = openForm(m_service->host());
        QTest::mouseClick(form->likeChoice(), Qt::LeftButton);
        QVERIFY(form->likeChoice()->isSelected() && !form->dislikeChoice()->isSelected());
        QCOMPARE(form->likeChoice()->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Highlight));
        QCOMPARE(form->likeChoice()->frameShadow(), QFrame::Sunken);

        // Clicking the other panel moves the selection and gives the first one back its unselected
        // look.
        QTest::mouseClick(form->dislikeChoice()->image(), Qt::LeftButton);
        QVERIFY(form->dislikeChoice()->isSelected() && !form->likeChoice()->isSelected());
        QCOMPARE(form->likeChoice()->palette().color(QPalette::Window),
                 QApplication::palette().color(QPalette::Button));
        QCOMPARE(form->likeChoice()->frameShadow(), QFrame::Raised);

        // A click on the selected choice changes nothing: one choice stays made.
        QTest::mouseClick(form->dislikeChoice(), Qt::LeftButton);
        QVERIFY(form->dislikeChoice()->isSelected() && !form->likeChoice()->isSelected());

        // Keyboard choosing: Space on the focused like panel and Return on the dislike panel each
        // select that panel.
        form->likeChoice()->setFocus();
        QTest::keyClick(form->likeChoice(), Qt::Key_Space);
        QVERIFY(form->likeChoice()->isSelected() && !form->dislikeChoice()->isSelected());
        QTest::keyClick(form->dislikeChoice(), Qt::Key_Return);
        QVERIFY(form->dislikeChoice()->isSelected() && !form->likeChoice()->isSelected());
    }

    void sendsTheFields_data()
    {
        QTest::addColumn<Choice>("choice");
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("email");
        QTest::addColumn<Fields>("fields");
        // Every post begins with these three fields in this order; formFields is compared as a
        // list, so the order matters.
        const Fields start{
            {u"cmd"_s, u"feedback"_s}, {u"appname"_s, u"ZELMORA - Trawlix"_s}, {u"version"_s, u"3.2"_s}};

        // Leading and trailing white space is trimmed, "\n" becomes "\r\n" and the inner leading
        // space of the second line stays: " \t Works well.\n Thanks!  \n" gives "Works well.\r\n
        // Thanks!"; an empty e-mail sends no email field.
        QTest::newRow("no choice: the trimmed text alone, no e-mail field")
            << Choice::None << u" \t Works well.\n Thanks!  \n"_s << QString()
            << start + Fields{{u"feedback"_s, u"Works well.\r\n Thanks!"_s}};
        // A choice puts its text and "\r" before the memo; the e-mail is sent trimmed, so the
        // dialog trims it before checking it.
        QTest::newRow("I like it, with an e-mail trimmed of its spaces")
            << Choice::Like << u"Fast & small"_s << u"  joe.bloggs+trawlix@mail.example.co.uk  "_s
            << start
                   + Fields{{u"feedback"_s, u"I like it!\rFast & small"_s},
                            {u"email"_s, u"joe.bloggs+trawlix@mail.example.co.uk"_s}};
        // Only the last choice made is sent.
        QTest::newRow("I dislike it, chosen after I like it")
            << Choice::LikeThenDislike << u"Zu langsam für große Seiten"_s << QString()
            << start + Fields{{u"feedback"_s, u"I dislike it!\rZu langsam für große Seiten"_s}};
    }

    void sendsTheFields()
    {
        QFETCH(Choice, choice);
        QFETCH(QString, memo);
        QFETCH(QString, email);
        QFETCH(Fields, fields);
        answerFeedback("OK");
        const QPointer<services::FeedbackDialog> form = openForm(m_service->host());
        choose(form, choice);
        form->feedbackEdit()->setPlainText(memo);
        form->emailEdit()->setText(email);
        QVERIFY(sendAndWait(form));

        // Once https answers, no http request is made.
        QCOMPARE(m_service->requests(Scheme::Http).size(), 0);
        const auto requests = m_service->requests(Scheme::Https);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].path, "/php/feedback.php");
        QCOMPARE(requests[0].formFields(), fields);
        QCOMPARE(m_desktop.messages.size(), 1);
        QCOMPARE(m_desktop.messages[0].text, SuccessText);
        QCOMPARE(m_desktop.messages[0].caption, u"Success"_s);
        QCOMPARE(m_desktop.messages[0].icon, shell::MessageIcon::Information);
        // After the success message the dialog closes; QTRY waits for its deletion.
        QTRY_VERIFY(form.isNull());
    }

    void emptyTextOnlyBeeps_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces, tabs and line breaks") << u"  \t\n \n  "_s;
    }

    // Text that is empty after trimming only beeps: no message and no request, and focus goes back
    // to the memo.
    void emptyTextOnlyBeeps()
    {
        QFETCH(QString, memo);
        answerFeedback("OK");
        const QPointer<services::FeedbackDialog> form = openForm(m_service->host());
        choose(form, Choice::Like);
        form->feedbackEdit()->setPlainText(memo);
        // Focus starts in the e-mail box so the move back to the memo can be seen.
        form->emailEdit()->setFocus();
        QTest::mouseClick(form->sendButton(), Qt::LeftButton);
        QCOMPARE(m_desktop.beeps, 1);
        QVERIFY(m_desktop.messages.isEmpty());
        QVERIFY(allRequests().isEmpty());
        QVERIFY(form->feedbackEdit()->hasFocus());
        QVERIFY(form->isVisible());
    }

    // Rows that pin the rules of isValidEmail, including odd domains it accepts such as
    // "-example.com" and "example..com"; it does no trimming itself.
    void emailCheck_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain address") << u"anna@example.com"_s << true;
        QTest::newRow("dot and plus in the local part") << u"anna.b+news@example.com"_s << true;
        QTest::newRow("three-label domain") << u"anna@mail.example.co"_s << true;
        QTest::newRow("first label starting with a hyphen") << u"anna@-example.com"_s << true;
        QTest::newRow("two dots after the first one") << u"anna@example..com"_s << true;
        QTest::newRow("underscore and digits") << u"a_1@x9.io"_s << true;
        QTest::newRow("no dot after the at sign") << u"anna@localhost"_s << false;
        QTest::newRow("ends with a hyphen") << u"anna@example.com-"_s << false;
        QTest::newRow("ends with a dot") << u"anna@example.com."_s << false;
        QTest::newRow("space inside") << u"anna b@example.com"_s << false;
        QTest::newRow("letter outside ASCII") << u"jörg@example.com"_s << false;
        QTest::newRow("two at signs") << u"anna@b@example.com"_s << false;
        QTest::newRow("empty local part") << u"@example.com"_s << false;
        QTest::newRow("space around is not trimmed here") << u" anna@example.com"_s << false;
    }

    void emailCheck()
    {
        QFETCH(QString, email);
        QFETCH(bool, valid);
        QCOMPARE(services::isValidEmail(email), valid);
    }

    // An invalid e-mail gives an error message and moves focus to the e-mail box, even with no
    // choice made; nothing is posted.
    void invalidEmailIsNotSent()
    {
        answerFeedback("OK");
        const QPointer<services::FeedbackDialog> form = openForm(m_service->host());
        form->feedbackEdit()->setPlainText(u"Nice"_s);
        form->emailEdit()->setText(u"anna@localhost"_s);
        form->feedbackEdit()->setFocus();
        QTest::mouseClick(form->sendButton(), Qt::LeftButton);
        QCOMPARE(m_desktop.messages.size(), 1);
        QCOMPARE(m_desktop.messages[0].text, u"Invalid e-mail address!"_s);
        QCOMPARE(m_desktop.messages[0].caption, u"Failure"_s);
        QCOMPARE(m_desktop.messages[0].icon, shell::MessageIcon::Error);
        QVERIFY(allRequests().isEmpty());
        QVERIFY(form->emailEdit()->hasFocus());
        QVERIFY(form->isVisible());
    }

    // Only "OK" counts, case-sensitive, as the single non-empty line once surrounding white space
    // and empty lines are dropped: "\r\n\nOK\n" is delivered, "OK\r\nmore" is not.
    void replyJudged_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("OK") << "OK"_ba << true;
        QTest::newRow("OK with spaces and a line break") << " OK \r\n"_ba << true;
        QTest::newRow("OK after empty lines") << "\r\n\nOK\n"_ba << true;
        QTest::newRow("ok in lower case") << "ok"_ba << false;
        QTest::newRow("OK with a further character") << "OK!"_ba << false;
        QTest::newRow("OK and a second line") << "OK\r\nmore"_ba << false;
        QTest::newRow("empty reply") << QByteArray() << false;
    }

    void replyJudged()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, delivered);
        answerFeedback(reply);
        const QPointer<services::FeedbackDialog> form = openForm(m_service->host());
        choose(form, Choice::Dislike);
        form->feedbackEdit()->setPlainText(u"Crashes on big sites"_s);
        form->emailEdit()->setText(u"anna@example.com"_s);
        QVERIFY(sendAndWait(form));

        QCOMPARE(m_desktop.messages.size(), 1);
        QCOMPARE(m_desktop.messages[0].text, delivered ? SuccessText : FailureText);
        QCOMPARE(m_desktop.messages[0].caption, delivered ? u"Success"_s : u"Failure"_s);
        QCOMPARE(m_desktop.messages[0].icon,
                 delivered ? shell::MessageIcon::Information : shell::MessageIcon::Error);
        if (delivered) {
            QTRY_VERIFY(form.isNull());
            return;
        }
        // Everything entered stays for another try.
        QVERIFY(!QTest::qWaitFor([&] { return !form || !form->isVisible(); }, 200));
        QCOMPARE(form->feedbackEdit()->toPlainText(), u"Crashes on big sites"_s);
        QCOMPARE(form->emailEdit()->text(), u"anna@example.com"_s);
        QVERIFY(form->dislikeChoice()->isSelected() && !form->likeChoice()->isSelected());
        // The button reads Send again once the post has ended.
        QCOMPARE(form->sendButton()->text(), u"Send"_s);
    }

    // Each row makes the https attempt fail in its own way: a reply other than OK, no handshake,
    // an untrusted certificate or a reset handshake.
    void nothingIsSentInTheClear_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<StandInService::Behaviour>("secureBehaviour");
        const auto answer = StandInService::Behaviour::Answer;
        QTest::newRow("secure reply other than OK is final") << true << answer;
        QTest::newRow("no secure handshake") << true << StandInService::Behaviour::Silence;
        QTest::newRow("untrusted certificate") << false << answer;
        QTest::newRow("handshake reset") << true << StandInService::Behaviour::Reset;
    }

    void nothingIsSentInTheClear()
    {
        // The service would say OK over http: the feedback never goes there, and fails.
        QFETCH(bool, trusted);
        QFETCH(StandInService::Behaviour, secureBehaviour);
        if (!trusted)
            services::setExtraCertificateAuthorities({});
        m_service->setBehaviour(Scheme::Https, secureBehaviour);
        m_service->answer(Scheme::Https, StandInService::FeedbackPath, Route::page("Service unavailable"));
        // An http route that would say OK: a request there would show that the feedback went out
        // in the clear.
        m_service->answer(Scheme::Http, StandInService::FeedbackPath, Route::page("OK"));

        const QPointer<services::FeedbackDialog> form = openForm(m_service->host());
        form->feedbackEdit()->setPlainText(u"Hello"_s);
        QVERIFY(sendAndWait(form));
        QCOMPARE(m_desktop.messages.size(), 1);
        QCOMPARE(m_desktop.messages[0].text, FailureText);
        QCOMPARE(m_service->requests(Scheme::Http).size(), 0);
    }

    // With no service listening the post fails, the dialog stays open and the busy cursor is taken
    // away.
    void noServiceFails()
    {
        m_service->refuseConnections();
        const QPointer<services::FeedbackDialog> form = openForm(m_service->host());
        form->feedbackEdit()->setPlainText(u"Hello"_s);
        QVERIFY(sendAndWait(form));
        QCOMPARE(m_desktop.messages.size(), 1);
        QCOMPARE(m_desktop.messages[0].text, FailureText);
        QVERIFY(form && form->isVisible());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // While its post is under way the dialog stays busy; going away, it abandons the post.
    void busyWhileSending()
    {
        // Silence keeps the post pending so the busy state can be watched.
        m_service->setBehaviour(Scheme::Https, StandInService::Behaviour::Silence);
        QPointer<services::FeedbackDialog> form = openForm(m_service->host());
        form->feedbackEdit()->setPlainText(u"Hello"_s);
        // Spied on form.data() before the click, to prove below that no sendFinished comes once
        // the dialog is deleted.
        QSignalSpy finished(form.data(), &services::FeedbackDialog::sendFinished);
        QTest::mouseClick(form->sendButton(), Qt::LeftButton);
        QVERIFY(form->isSending());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
        QCOMPARE(form->sendButton()->text(), u"Sending..."_s); // until the answer comes

        // No input reaches it and it does not close: the painted dialog waits for its post.
        QTest::keyClick(form->feedbackEdit(), Qt::Key_A);
        // Escape while sending does not close the dialog.
        QTest::keyClick(form->feedbackEdit(), Qt::Key_Escape);
        QTest::mouseClick(form->likeChoice(), Qt::LeftButton);
        // close() returns false: the close is refused while the post is under way.
        QVERIFY(!form->close());
        QVERIFY(form->isVisible() && form->isSending());
        QCOMPARE(form->feedbackEdit()->toPlainText(), u"Hello"_s);
        // The click on the like panel is ignored too, so no choice is made.
        QVERIFY(!form->likeChoice()->isSelected());

        QElapsedTimer abandoning;
        abandoning.start();
        // Deleting a sending dialog must abandon the post rather than wait for it.
        delete form.data();
        QVERIFY2(abandoning.elapsed() < 2500, "the post was not abandoned"); // it would wait 3 s
        // The busy cursor goes away with the dialog, and neither sendFinished nor a message
        // follows.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(finished.isEmpty());
        QVERIFY(m_desktop.messages.isEmpty());
    }

    // Rows name controls by object name for findChild, so these object names must stay as they
    // are.
    void escapeClosesWithoutSending_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("in the memo") << u"feedbackEdit"_s;
        QTest::newRow("in the e-mail box") << u"emailEdit"_s;
        QTest::newRow("on Send") << u"sendButton"_s;
    }

    void escapeClosesWithoutSending()
    {
        QFETCH(QString, control);
        answerFeedback("OK");
        const QPointer<services::FeedbackDialog> form = openForm(m_service->host());
        form->feedbackEdit()->setPlainText(u"Never mind"_s);
        form->emailEdit()->setText(u"anna@example.com"_s);
        auto *widget = form->findChild<QWidget *>(control);
        widget->setFocus();
        // QTRY because focus can move after the event loop has run.
        QTRY_VERIFY(widget->hasFocus());
        QTest::keyClick(widget, Qt::Key_Escape);
        // Escape closes the dialog; QTRY waits until the delete-on-close deletion has happened.
        QTRY_VERIFY(form.isNull());
        QVERIFY(allRequests().isEmpty());
        QVERIFY(m_desktop.messages.isEmpty());
    }
};

// Creates the QApplication that the widgets need and runs init and cleanup around each test
// function.
QTEST_MAIN(tst_FeedbackDialog)
#include "tst_feedbackdialog.moc"

#include "services/updatecheck.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QWidget>

#include "base/text.h"
#include "services/importantbox.h"
#include "services/requestchannel.h"
#include "services/systemfacts.h"

using namespace Qt::StringLiterals;

namespace services
{
namespace
{

// How long a window that goes away waits for its abandoned check to end.
constexpr std::chrono::milliseconds AbandonWait{2000};
// How often a check that waits for its IMPORTANT box looks whether it was abandoned.
constexpr std::chrono::milliseconds AbandonPoll{50};

const QString LastUpdateCheckKey = u"Settings/LastUpdateCheck"_s;
const QString LastUpdateCheckCountKey = u"Settings/LastUpdateCheckCount"_s;
const QString ShowUpdateKey = u"Settings/ShowUpdate"_s;

QMutex checkDateMutex;
QDate checkDate;

int readInteger(const QSettings &store, const QString &key, int fallback)
{
    bool ok = false;
    const int value = store.value(key).toString().toInt(&ok);
    return ok ? value : fallback;
}

bool readsAsWholeNumber(const QString &text)
{
    static const QRegularExpression number(u"\\A[+-]?[0-9]+\\z"_s);
    bool ok = false;
    text.toInt(&ok, 10);
    return ok && number.match(text).hasMatch();
}

} // namespace

QString replyElement(const QStringList &lines, int lineNumber, const QString &name)
{
    if (lineNumber < 1 || lineNumber > lines.size())
        return {};
    const QString &line = lines.at(lineNumber - 1);
    const QString open = u'<' + name + u'>';
    const QString close = u"</"_s + name + u'>';
    if (line.size() < open.size() + close.size() || !line.startsWith(open) || !line.endsWith(close))
        return {};
    return line.mid(open.size(), line.size() - open.size() - close.size());
}

QString todayText()
{
    QDate date;
    {
        const QMutexLocker locker(&checkDateMutex);
        date = checkDate;
    }
    if (!date.isValid())
        date = QDate::currentDate();
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

void setCheckDate(const QDate &date)
{
    const QMutexLocker locker(&checkDateMutex);
    checkDate = date;
}

std::unique_ptr<QSettings> openUpdateStore()
{
    return std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, u"ZELMORA"_s, u"Trawlix"_s);
}

bool shouldAskForUpdate(const UpdateBookkeeping &stored, const QString &today)
{
    return stored.showUpdate != 0 && !(stored.lastDate == today && stored.count >= DailyUpdateCheckLimit);
}

UpdateDecision judgeUpdateReply(const UpdateBookkeeping &stored,
                                const QString &today,
                                const ServiceReply &reply,
                                bool failedBefore,
                                const QString &runningVersion)
{
    bool failed = failedBefore || !reply.succeeded();
    const QStringList lines = base::splitLines(reply.text);
    if (reply.text.startsWith(u"ERROR"_s))
        failed = true;
    if (!failed) {
        const QString result = replyElement(lines, 4, u"result"_s);
        failed = result != u"0" && result != u"1";
    }
    UpdateDecision decision;
    if (failed)
        return decision;
    decision.failed = false;
    const bool sameDay = stored.lastDate == today;
    decision.count = sameDay ? stored.count + 1 : 1;
    decision.version = replyElement(lines, 1, u"version"_s);
    decision.downloadUrl = replyElement(lines, 2, u"url"_s);
    decision.important = replyElement(lines, 6, u"important"_s);
    decision.updateAvailable =
        decision.version != runningVersion && readsAsWholeNumber(QString(decision.version).remove(u'.'))
        && stored.showUpdate == 1 && (!sameDay || decision.count < DailyUpdateCheckLimit);
    return decision;
}

void storeShowUpdate(int value)
{
    const std::unique_ptr<QSettings> store = openUpdateStore();
    store->setValue(ShowUpdateKey, QString::number(value));
    store->sync();
    if (store->status() != QSettings::NoError)
        throw std::runtime_error(
            QCoreApplication::translate("UpdateCheck", "The update notification setting could not be stored.")
                .toStdString());
}

// Ties a running check to the window that started it. When the window goes away first, the
// check is abandoned and waited for, within bounds, so that it never writes into a program
// that is ending. An IMPORTANT box still queued for the window thread is dropped, which
// releases the check waiting for it.
class UpdateCheck::Link : public QObject
{
public:
    Link(UpdateCheck *checker, QObject *window)
        : QObject(window)
        , m_checker(checker)
    {
        connect(checker, &QThread::finished, this, &QObject::deleteLater);
    }

    ~Link() override
    {
        if (!m_checker)
            return;
        m_checker->m_abandoned = true;
        const QDeadlineTimer deadline(AbandonWait);
        do {
            QCoreApplication::removePostedEvents(m_checker, QEvent::MetaCall);
        } while (!m_checker->wait(QDeadlineTimer(std::chrono::milliseconds(50))) && !deadline.hasExpired());
        // Its own deleteLater() would wait for an event loop, which a program that is ending
        // may not run again.
        if (m_checker->isFinished())
            delete m_checker.data();
    }

    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

private:
    QPointer<UpdateCheck> m_checker;
};

UpdateCheck::UpdateCheck(const shell::Identity &identity,
                         const QString &serviceHost,
                         QWidget *window,
                         std::chrono::milliseconds timeout)
    : m_identity(identity)
    , m_location(checkServiceLocation(serviceHost))
    , m_timeout(timeout)
    , m_window(window)
{
    setObjectName(u"UpdateCheck"_s);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (window)
        new Link(this, window);
}

void UpdateCheck::run()
{
    UpdateCheckResult result;
    try {
        result = check();
    } catch (const std::exception &) {
        // Whatever failed, the window must learn that the check is over.
    }
    if (!m_abandoned)
        emit checked(result);
}

UpdateCheckResult UpdateCheck::check()
{
    UpdateCheckResult result;
    bool failedBefore = false;
    QString guid;
    try {
        guid = readMachineGuid();
    } catch (const std::exception &) {
        failedBefore = true;
    }

    const std::unique_ptr<QSettings> store = openUpdateStore();
    if (store->status() != QSettings::NoError)
        failedBefore = true;
    UpdateBookkeeping stored;
    stored.lastDate = store->value(LastUpdateCheckKey).toString();
    stored.count = readInteger(*store, LastUpdateCheckCountKey, 0);
    stored.showUpdate = readInteger(*store, ShowUpdateKey, 1);
    result.notificationsOn = stored.showUpdate != 0;
    const QString today = todayText();
    if (!shouldAskForUpdate(stored, today))
        return result;

    const QStringList fields{
        u"cmd=check"_s,
        u"appname="_s + m_identity.title(),
        u"version="_s + m_identity.version,
        u"os="_s + osDescription(),
        u"local="_s + userLocaleName(),
        u"guid="_s + guid,
    };
    const ServiceReply reply = callService(m_location, fields, m_timeout, &m_abandoned);
    if (m_abandoned)
        return result;
    const UpdateDecision decision = judgeUpdateReply(stored, today, reply, failedBefore, m_identity.version);
    if (decision.failed)
        return result;

    // A failed write is not a failed check: the next start merely asks once more.
    store->setValue(LastUpdateCheckKey, today);
    store->setValue(LastUpdateCheckCountKey, QString::number(decision.count));
    store->sync();

    result.version = decision.version;
    result.downloadUrl = decision.downloadUrl;
    if (!base::trimBlanks(decision.important).isEmpty())
        showImportant(decision.important);
    result.updateAvailable = decision.updateAvailable;
    return result;
}

void UpdateCheck::showImportant(const QString &text)
{
    // The box leaves the window working; this thread waits for it instead, until the box is
    // gone (closed, or taken away with its window) or the check is abandoned.
    const auto closed = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        this,
        [this, text, closed] {
            auto *box = new ImportantBox(text, m_window);
            connect(box, &QObject::destroyed, [closed] { closed->release(); });
            box->show();
            box->activateWindow();
        },
        Qt::QueuedConnection);
    while (!closed->tryAcquire(1, int(AbandonPoll.count())) && !m_abandoned) {
    }
}

} // namespace services

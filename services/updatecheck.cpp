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

constexpr std::chrono::milliseconds CheckTimeout{10000};
constexpr int DailyCheckLimit = 5;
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

void storeShowUpdate(int value)
{
    if (!UpdateStore)
        UpdateStore = openUpdateStore();
    UpdateStore->setValue(ShowUpdateKey, QString::number(value));
    UpdateStore->sync();
    if (UpdateStore->status() != QSettings::NoError)
        throw std::runtime_error(
            QCoreApplication::translate("UpdateCheck", "The update notification setting could not be stored.")
                .toStdString());
}

} // namespace services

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
        const QDeadlineTimer deadline(services::AbandonWait);
        do {
            QCoreApplication::removePostedEvents(m_checker, QEvent::MetaCall);
        } while (!m_checker->wait(QDeadlineTimer(std::chrono::milliseconds(50))) && !deadline.hasExpired());
    }

    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

private:
    QPointer<UpdateCheck> m_checker;
};

UpdateCheck::UpdateCheck(const shell::Identity &identity, const QString &serviceHost, QWidget *window)
    : m_identity(identity)
    , m_location(services::checkServiceLocation(serviceHost))
    , m_window(window)
{
    setObjectName(u"UpdateCheck"_s);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (window)
        new Link(this, window);
    start();
}

void UpdateCheck::run()
{
    check();
}

void UpdateCheck::check()
{
    using namespace services;
    CheckerDone.store(false, std::memory_order_relaxed);
    bool checkFailed = false;
    QSettings *store = nullptr;
    // The window thread takes the store over once the check is done.
    const auto done = [&store] {
        if (store && QCoreApplication::instance())
            store->moveToThread(QCoreApplication::instance()->thread());
        CheckerDone.store(true, std::memory_order_release);
    };

    try {
        QString guid;
        try {
            guid = readMachineGuid();
        } catch (const std::exception &) {
            checkFailed = true;
        }

        UpdateStore = openUpdateStore();
        store = UpdateStore.get();
        if (store->status() != QSettings::NoError)
            checkFailed = true;

        const QString lastDate = store->value(LastUpdateCheckKey).toString();
        const int count = readInteger(*store, LastUpdateCheckCountKey, 0);
        ShowUpdateSetting = readInteger(*store, ShowUpdateKey, 1);
        if (ShowUpdateSetting == 0)
            return done();

        const QString today = todayText();
        if (lastDate == today && count >= DailyCheckLimit)
            return done();

        const QStringList fields{
            u"cmd=check"_s,
            u"appname="_s + m_identity.title(),
            u"version="_s + m_identity.version,
            u"os="_s + osDescription(),
            u"local="_s + userLocaleName(),
            u"guid="_s + guid,
        };
        const ServiceReply reply = callService(m_location, fields, CheckTimeout, &m_abandoned);
        if (m_abandoned)
            return;
        if (reply.secureFailure)
            checkFailed = true;
        if (reply.secureFailure && !reply.plainFailure)
            checkFailed = false;
        if (reply.plainFailure)
            checkFailed = true;

        const QStringList lines = base::splitLines(reply.text);
        if (reply.text.startsWith(u"ERROR"_s))
            checkFailed = true;
        if (!checkFailed) {
            const QString result = replyElement(lines, 4, u"result"_s);
            if (result != u"0" && result != u"1")
                checkFailed = true;
        }
        if (checkFailed)
            return done();

        // A failed write is not a failed check: the next start merely asks once more.
        const int newCount = lastDate == today ? count + 1 : 1;
        store->setValue(LastUpdateCheckKey, today);
        store->setValue(LastUpdateCheckCountKey, QString::number(newCount));
        store->sync();

        ReportedVersion = replyElement(lines, 1, u"version"_s);
        DownloadURL = replyElement(lines, 2, u"url"_s);
        const QString important = replyElement(lines, 6, u"important"_s);
        if (!base::trimBlanks(important).isEmpty())
            showImportant(important);
        if (m_abandoned)
            return;

        UpdateAvailable = ReportedVersion != m_identity.version
                          && readsAsWholeNumber(QString(ReportedVersion).remove(u'.'))
                          && ShowUpdateSetting == 1 && (lastDate != today || newCount < DailyCheckLimit);
    } catch (const std::exception &) {
        // Whatever failed, the window must learn that the check is over.
    }
    if (!m_abandoned)
        done();
}

void UpdateCheck::showImportant(const QString &text)
{
    // The box leaves the window working; this thread waits for it instead, until the box is
    // gone (closed, or taken away with its window) or the check is abandoned.
    const auto closed = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(
        this,
        [this, text, closed] {
            auto *box = new services::ImportantBox(text, m_window);
            connect(box, &QObject::destroyed, [closed] { closed->release(); });
            box->show();
            box->activateWindow();
        },
        Qt::QueuedConnection);
    while (!closed->tryAcquire(1, int(services::AbandonPoll.count())) && !m_abandoned) {
    }
}

#include "app/settingswriter.h"

#include <QThread>
#include <QTimer>

#include "settings/inifile.h"

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

// How long the changes of a burst of typing are gathered before they are written.
constexpr std::chrono::milliseconds GatherTime{500};
// How often values that could not be written are tried again.
constexpr std::chrono::milliseconds RetryTime{5000};

} // namespace

// One write of the file: its values and, when it failed, why.
struct SettingsWriter::Write
{
    Values values;
    QString error;

    void run(const QString &path, const QString &section)
    {
        try {
            settings::IniFile(path).writeValues(section, values);
        } catch (const settings::IniFileWriteError &failure) {
            error = QString::fromUtf8(failure.what()) + u"\n\n"_s + failure.reason() + u"\n\n"_s
                    + SettingsWriter::tr("Trawlix keeps your settings and saves them as soon as the file can "
                                         "be written.");
        } catch (const std::exception &failure) {
            error = QString::fromUtf8(failure.what());
        }
    }
};

namespace
{

// Sets KEY to VALUE in VALUES, in the place of its earlier value if it has one.
void put(QList<std::pair<QString, QString>> &values, const QString &key, const QString &value)
{
    for (auto &[storedKey, storedValue] : values) {
        if (storedKey == key) {
            storedValue = value;
            return;
        }
    }
    values.append({key, value});
}

} // namespace

SettingsWriter::SettingsWriter(const QString &path, const QString &section, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_section(section)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &SettingsWriter::startWrite);
}

SettingsWriter::~SettingsWriter()
{
    disconnect(this, &SettingsWriter::writeFailed, nullptr, nullptr); // no one is left to tell
    flush();
}

void SettingsWriter::set(const QString &key, const QString &value)
{
    put(m_pending, key, value);
    if (!m_thread && !m_timer->isActive())
        m_timer->start(GatherTime);
}

void SettingsWriter::startWrite()
{
    if (m_thread || m_pending.isEmpty())
        return;
    m_write = std::make_shared<Write>();
    m_write->values = std::exchange(m_pending, {});
    m_thread =
        QThread::create([write = m_write, path = m_path, section = m_section] { write->run(path, section); });
    QThread *thread = m_thread;
    connect(thread, &QThread::finished, this, [this, thread] {
        // flush() may have taken this write's end already.
        if (thread == m_thread)
            endWrite();
    });
    m_thread->start();
}

void SettingsWriter::endWrite()
{
    m_thread->wait();
    delete std::exchange(m_thread, nullptr);
    settle(*std::exchange(m_write, {}));
    if (!m_pending.isEmpty() && !m_thread && !m_timer->isActive())
        m_timer->start(m_failing ? RetryTime : GatherTime);
}

void SettingsWriter::settle(const Write &write)
{
    if (write.error.isEmpty()) {
        m_failing = false;
        return;
    }
    // The values set since are newer than the ones that were to be written.
    Values values = write.values;
    for (const auto &[key, value] : std::as_const(m_pending))
        put(values, key, value);
    m_pending = values;
    if (!std::exchange(m_failing, true))
        emit writeFailed(write.error);
}

bool SettingsWriter::flush()
{
    m_timer->stop();
    if (m_thread) {
        m_thread->wait();
        delete std::exchange(m_thread, nullptr);
        settle(*std::exchange(m_write, {}));
    }
    if (m_pending.isEmpty())
        return true;
    Write write;
    write.values = std::exchange(m_pending, {});
    write.run(m_path, m_section);
    settle(write);
    return write.error.isEmpty();
}

} // namespace app

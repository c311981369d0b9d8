#pragma once

#include <memory>

#include <QList>
#include <QObject>
#include <QString>

class QThread;
class QTimer;

namespace app
{

// Writes the values of settings.ini off the keystroke's path: the values set within half a
// second go to the file together, as one atomic replacement, on a thread of its own, so
// that typing never waits on the disk however large the file is. A value that cannot be
// written stays here, newer values of its key replacing it, and goes to the file with the
// next write that works: the next change, a retry every few seconds, or flush(). The first
// failure after writes that worked is told once through writeFailed(). Window thread; the
// settings binding owns it.
// Tested by: tst_settings
class SettingsWriter : public QObject
{
    Q_OBJECT

public:
    // Writes into SECTION of the file PATH.
    SettingsWriter(const QString &path, const QString &section, QObject *parent = nullptr);
    // Writes what is left, as flush() does.
    ~SettingsWriter() override;

    // VALUE is to be stored for KEY.
    void set(const QString &key, const QString &value);
    // Whether values wait to be written, or are being written.
    bool hasPending() const { return !m_pending.isEmpty() || m_thread; }
    // Writes every value set so far on the calling thread, after the write under way, if any,
    // has ended; returns whether all of them are stored.
    bool flush();

signals:
    // Writing has begun to fail: MESSAGE says where and why, and that the values are kept.
    void writeFailed(const QString &message);

private:
    using Values = QList<std::pair<QString, QString>>;
    struct Write;

    void startWrite();
    void endWrite();
    // Takes the outcome of WRITE: a failure puts its values back under the newer ones.
    void settle(const Write &write);

    const QString m_path;
    const QString m_section;
    Values m_pending; // in the order in which their keys were first set
    QThread *m_thread = nullptr;
    std::shared_ptr<Write> m_write; // the write under way
    QTimer *m_timer;                // the next write, half a second after the first change
    bool m_failing = false;         // the last write failed, and was told
};

} // namespace app

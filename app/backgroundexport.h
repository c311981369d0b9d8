#pragma once

#include <functional>

#include <QObject>
#include <QString>

#include "crawl/exportfile.h"

class QThread;

namespace app
{

// Writes one file on a thread of its own, so that the window stays live while millions of
// lines go to disk. start() takes a writer that writes the whole file, calls the progress
// callback it is given after each chunk and throws std::exception with the message to show
// when the file cannot be written, as crawl::writeExportFile does; the writer keeps alive
// what it reads (a shared_ptr it captures). progressed() and finished() arrive on the
// window thread. One file at a time; destroying it waits until the file is written.
// Window thread; the list actions own it.
// Tested by: tst_lists
class BackgroundExport : public QObject
{
    Q_OBJECT

public:
    using Writer = std::function<void(const crawl::ExportProgress &progress)>;

    explicit BackgroundExport(QObject *parent = nullptr);
    ~BackgroundExport() override;

    // From start() until finished() has been emitted.
    bool isRunning() const { return m_thread != nullptr; }
    // Starts WRITER; refuses (returns false) while another file is being written.
    bool start(Writer writer);

signals:
    // The share of the rows written so far, 0 to 100, each time it changes.
    void progressed(int percent);
    // The writer has returned (ERROR empty) or thrown (ERROR its message).
    void finished(const QString &error);

private:
    void end();

    QThread *m_thread = nullptr;
    QString m_error; // written by the thread, read once it has ended
};

} // namespace app

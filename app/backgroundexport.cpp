#include "app/backgroundexport.h"

#include <exception>

#include <QThread>

using namespace Qt::StringLiterals;

namespace app
{

BackgroundExport::BackgroundExport(QObject *parent)
    : QObject(parent)
{
}

BackgroundExport::~BackgroundExport()
{
    // The file is written to the end: the list it comes from may exist nowhere else.
    if (m_thread) {
        m_thread->disconnect(this);
        m_thread->wait();
        delete m_thread;
    }
}

bool BackgroundExport::start(Writer writer)
{
    if (m_thread)
        return false;
    // Told on the writer's thread; the window hears of each new percentage, a hundred
    // times at most, through its own event queue, in order before finished().
    crawl::ExportProgress progress = [this, shown = -1](qsizetype written, qsizetype rows) mutable {
        const int percent = rows > 0 ? int(written * 100 / rows) : 100;
        if (percent != shown) {
            shown = percent;
            QMetaObject::invokeMethod(
                this, [this, percent] { emit progressed(percent); }, Qt::QueuedConnection);
        }
        return true;
    };
    m_thread = QThread::create([this, writer = std::move(writer), progress = std::move(progress)] {
        try {
            writer(progress);
        } catch (const std::exception &error) {
            m_error = QString::fromUtf8(error.what());
        }
    });
    m_thread->setObjectName(u"BackgroundExport"_s);
    connect(m_thread, &QThread::finished, this, &BackgroundExport::end);
    m_thread->start();
    return true;
}

void BackgroundExport::end()
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    emit finished(std::exchange(m_error, QString()));
}

} // namespace app

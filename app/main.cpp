#include <QApplication>
#include <QTimer>

#include "app/mainwindow.h"
#include "app/namedmutex.h"
#include "app/programidentity.h"
#include "base/allocator.h"
#include "crawl/pagefetcher.h"

using namespace Qt::StringLiterals;

// Starts Trawlix: the allocator's settings, the named mutex, the network, the application
// object, the program's identity from its version record, the main window, the offer to
// resume a crawl that a crash broke off, and the event loop.
int main(int argc, char **argv)
{
    base::tuneAllocator();
    // Another copy holding the name changes nothing: copies run side by side.
    const app::NamedMutex mutex(u"ZELMORA_Trawlix"_s);
    crawl::initializeNetwork(); // before any thread can use the network
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"Trawlix"_s);
    app::MainWindow window(app::identifyProgram(QCoreApplication::applicationFilePath()));
    window.show();
    // Once the window stands: a crawl that a crash broke off is offered for resuming.
    QTimer::singleShot(0, &window, &app::MainWindow::offerToResumeBrokenOffCrawl);
    return QApplication::exec();
}

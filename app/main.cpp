#include <QApplication>

#include "app/mainwindow.h"
#include "app/namedmutex.h"
#include "app/programidentity.h"
#include "crawl/pagefetcher.h"

using namespace Qt::StringLiterals;

// Starts Trawlix: the named mutex, the network, the application object, the program's
// identity from its version record, the main window and its event loop.
int main(int argc, char **argv)
{
    // Another copy holding the name changes nothing: copies run side by side.
    const app::NamedMutex mutex(u"ZELMORA_Trawlix"_s);
    crawl::initializeNetwork(); // before any thread can use the network
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"Trawlix"_s);
    app::MainWindow window(app::identifyProgram(QCoreApplication::applicationFilePath()));
    window.show();
    return QApplication::exec();
}

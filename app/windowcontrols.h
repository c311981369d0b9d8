#pragma once

#include <QList>

class QAction;
class QCheckBox;
class QComboBox;
class QFont;
class QLabel;
class QLineEdit;
class QMargins;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSize;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace crawl
{
struct StartInput;
} // namespace crawl

namespace app
{

class RowSplitter;
class StatusPanel;
class UrlListView;
class UrlTableView;

// The main window's controls, in the strips in which they stand from the top. The window
// owns them; its parts that act on them (the settings binding, the tests) reach them through
// this struct. Each control's object name is its name here.
struct WindowControls
{
    // The window's client area: the strips, scrolled when the screen is too small for them.
    QScrollArea *clientArea = nullptr;

    // The start row.
    QWidget *startRow = nullptr;
    QLabel *startUrlLabel = nullptr;
    QLineEdit *startUrlEdit = nullptr;
    QPushButton *startStopButton = nullptr;
    QCheckBox *showOptionsCheck = nullptr;

    // The option rows, shown by Show Options.
    QWidget *scopeRow = nullptr;
    QRadioButton *domainNameOnlyButton = nullptr;
    QRadioButton *subdomainNameOnlyButton = nullptr;
    QRadioButton *allDomainNamesButton = nullptr;
    QCheckBox *recursiveCheck = nullptr;
    QCheckBox *removeAnchorsCheck = nullptr;
    QWidget *timeoutsRow = nullptr;
    QLabel *connectionTimeoutLabel = nullptr;
    QLineEdit *connectionTimeoutEdit = nullptr;
    QLabel *responseTimeoutLabel = nullptr;
    QLineEdit *responseTimeoutEdit = nullptr;
    QLabel *connectionsLabel = nullptr;
    QSpinBox *connectionsSpin = nullptr;
    QLabel *agentLabel = nullptr;
    QComboBox *agentCombo = nullptr;
    QWidget *limitsRow = nullptr;
    QCheckBox *obeyRobotsCheck = nullptr;
    QLabel *delayLabel = nullptr;
    QSpinBox *delaySpin = nullptr;
    QLabel *maxDepthLabel = nullptr;
    QSpinBox *maxDepthSpin = nullptr;
    QLabel *maxUrlsLabel = nullptr;
    QSpinBox *maxUrlsSpin = nullptr;
    QCheckBox *verifyCertificatesCheck = nullptr;
    QWidget *checksRow = nullptr; // what the report checks besides the pages it lists
    QCheckBox *checkOutsideCheck = nullptr;
    QCheckBox *checkResourcesCheck = nullptr;
    QWidget *contentFilterRow = nullptr;
    QLabel *contentFilterLabel = nullptr;
    QLineEdit *contentFilterEdit = nullptr;
    QWidget *urlFilterRow = nullptr;
    QLabel *urlFilterLabel = nullptr;
    QLineEdit *urlFilterEdit = nullptr;
    QWidget *ignoreExtensionsRow = nullptr;
    QLabel *ignoreExtensionsLabel = nullptr;
    QLineEdit *ignoreExtensionsEdit = nullptr;
    QWidget *ignoreUrlsRow = nullptr;
    QLabel *ignoreUrlsLabel = nullptr;
    QPlainTextEdit *ignoreUrlsEdit = nullptr;
    RowSplitter *ignoreUrlsSplitter = nullptr;

    // The lists.
    QTabWidget *listTabs = nullptr;
    QWidget *fullListTab = nullptr;
    UrlListView *fullListView = nullptr;
    QWidget *filteredListTab = nullptr;
    UrlListView *filteredListView = nullptr;
    // The fetch report: its view shows a FetchReportProxy over a FetchReportModel.
    QWidget *reportTab = nullptr;
    QCheckBox *brokenOnlyCheck = nullptr;
    QPushButton *exportReportButton = nullptr;
    UrlTableView *reportView = nullptr;

    // The button row and the status bar.
    QWidget *buttonRow = nullptr;
    QPushButton *exportButton = nullptr;
    QPushButton *exportFilteredButton = nullptr;
    QPushButton *feedbackButton = nullptr;
    QPushButton *aboutButton = nullptr;
    StatusPanel *totalPanel = nullptr;
    StatusPanel *transfersPanel = nullptr;
    StatusPanel *loadingPanel = nullptr;
    StatusPanel *brokenPanel = nullptr; // shown while the report has broken rows
    StatusPanel *exportPanel = nullptr; // shown while an export runs

    // The menus.
    QMenu *fileMenu = nullptr;
    QAction *openCrawlAction = nullptr;
    QAction *saveCrawlAction = nullptr;
    QAction *exportAction = nullptr;
    QAction *exportFilteredAction = nullptr;
    QAction *exportReportAction = nullptr;
    QAction *exportSitemapAction = nullptr;
    QAction *testLinkAction = nullptr;
    QAction *exitAction = nullptr;
    QMenu *helpMenu = nullptr;
    QAction *onlineHelpAction = nullptr;
    QAction *updateNotificationsAction = nullptr;
    QAction *sendFeedbackAction = nullptr;
    QAction *aboutAction = nullptr;
    QMenu *fullListMenu = nullptr;
    QAction *copyFullUrlAction = nullptr;
    QAction *openFullUrlAction = nullptr;
    QMenu *filteredListMenu = nullptr;
    QAction *copyFilteredUrlAction = nullptr;
    QAction *openFilteredUrlAction = nullptr;
    QMenu *reportMenu = nullptr;
    QAction *copyReportUrlAction = nullptr;
    QAction *openReportUrlAction = nullptr;
    QAction *copyReferrerAction = nullptr;
    QAction *openReferrerAction = nullptr;
    QAction *showReferrersAction = nullptr;
    // The report's Sort By menu: the visiting order first, then a column each, in the
    // report's order; then the two directions.
    QMenu *reportSortMenu = nullptr;
    QList<QAction *> sortColumnActions;
    QAction *sortAscendingAction = nullptr;
    QAction *sortDescendingAction = nullptr;
};

// Creates the controls of the main window WINDOW: the strips laid out from the top, the
// menus, the status bar and the keyboard order. The option rows start hidden; the list views
// show a list model of their own each, the report view a report model of its own.
WindowControls createWindowControls(QMainWindow *window);

// The option rows of CONTROLS, in the order in which they stand from the top.
QList<QWidget *> optionRows(const WindowControls &controls);

// A start as the boxes of CONTROLS hold it.
crawl::StartInput startInputOf(const WindowControls &controls);

} // namespace app

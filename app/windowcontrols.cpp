/*
 * Builds every widget, menu and action of the main window and hands back their pointers in one
 * WindowControls value. ControlsBuilder works in a fixed order. It first makes the strips of the
 * scrolling client area: the start row, the option rows that stay hidden until shown, the tabs
 * with the two URL lists and the fetch report, and the button row. The status bar comes next, then
 * the menus, and last the Tab chain, which needs every control to exist. Every widget is parented
 * to the window or to one of its children. optionRows() gives the rows that Show Options toggles.
 * startInputOf() reads the controls' current values into a crawl::StartInput.
 */
#include "app/windowcontrols.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>

#include "app/fetchreportmodel.h"
#include "app/fetchreportproxy.h"
#include "app/rowsplitter.h"
#include "app/statuspanel.h"
#include "app/urllistmodel.h"
#include "app/urllistview.h"
#include "app/urltableview.h"
#include "app/windowsizes.h"
#include "crawl/crawloptions.h"
#include "crawl/startrules.h"
#include "crawl/urllist.h"
#include "resources/artwork.h"
#include "shell/addresses.h"

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

// The deepest Max Depth the box takes: deeper than any site is linked.
constexpr int MaxDepth = 9999;

// The window's client area: as large as its strips need, unless the screen cannot hold that;
// then it takes what the screen leaves and scrolls the strips.
class ClientArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // Takes the content's minimum size and caps it at the screen's free area less what surrounds
    // the client area. Example: content needs 900 pixels of height, the screen leaves 800, the
    // frame takes 30, the menu bar 22 and the status bar 24. The hint is then 800 − 76 = 724, and
    // the scroll area scrolls the rest.
    QSize minimumSizeHint() const override
    {
        // Before a content widget is set, the scroll area's own hint stands in.
        QSize needed = widget() ? widget()->minimumSizeHint() : QScrollArea::minimumSizeHint();
        // Yields null when the top-level window is not a QMainWindow; then no cap is applied.
        const auto *top = qobject_cast<const QMainWindow *>(window());
        // The cap needs both a screen and a main window; otherwise the content's need is returned
        // as it is.
        if (const QScreen *shown = screen(); shown && top) {
            // What stands around the client area: the frame, the menu bar and the status bar.
            const QMargins frame = windowFrame(top);
            // Width is the left and right frame added together. Height adds the top and bottom
            // frame to the size hints of the menu bar and the status bar.
            const QSize around(frame.left() + frame.right(),
                               frame.top() + frame.bottom() + top->menuBar()->sizeHint().height()
                                   + top->statusBar()->sizeHint().height());
            // boundedTo caps each dimension on its own, so a wide screen leaves the width alone
            // while the height is cut down.
            needed = needed.boundedTo(shown->availableGeometry().size() - around);
        }
        // Keeps the hint at least 1×1 even when the frame and bars take more than the screen has,
        // where the subtraction above would give zero or less.
        return needed.expandedTo(QSize(1, 1));
    }
};

// A strip of the window: a row whose controls stand left to right, as high as
// fitControlsToFont() makes it.
QWidget *makeRow(const QString &name, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    // addControl and the addStretch calls cast row->layout() to QHBoxLayout, so every row made
    // here must keep this horizontal layout.
    auto *layout = new QHBoxLayout(row);
    // Six pixels at the left and right, two above and below, and six between controls.
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(6);
    return row;
}

// Names CONTROL and appends it to the end of ROW, so the order of the calls sets the order left to
// right. A stretch of 1 gives the control the width the others leave, as with the URL edits. It
// returns CONTROL with its own type, so a caller can create, place and store it in one line.
template <typename Control>
Control *addControl(QWidget *row, Control *control, const QString &name, int stretch = 0)
{
    control->setObjectName(name);
    qobject_cast<QHBoxLayout *>(row->layout())->addWidget(control, stretch);
    return control;
}

// TEXT as it is read: without the "&" that marks its mnemonic.
QString withoutMnemonic(const QString &text)
{
    // Works on a copy, because remove() changes the string in place: "Start &URL:" becomes "Start
    // URL:".
    return QString(text).remove(u'&');
}

// A label that names CONTROL for keyboard users (Alt and its mnemonic go to CONTROL) and
// screen readers.
QLabel *addLabel(QWidget *row, const QString &name, const QString &text, QWidget *control)
{
    // The label is added before its control, so a caller that adds the control next places it to
    // the right of the label.
    auto *label = addControl(row, new QLabel(text, row), name);
    label->setBuddy(control);
    control->setAccessibleName(withoutMnemonic(text));
    return label;
}

QAction *makeAction(QObject *parent, const QString &name, const QString &text, const QString &icon = {})
{
    auto *action = new QAction(text, parent);
    action->setObjectName(name);
    // Without an icon name the action stays without an icon.
    if (!icon.isEmpty())
        action->setIcon(resources::icon(icon));
    return action;
}

// Makes the controls of one main window; the texts are the main window's.
class ControlsBuilder
{
    // Gives this class a tr() whose context is app::MainWindow, so its texts are looked up among
    // the main window's translations.
    Q_DECLARE_TR_FUNCTIONS(app::MainWindow)

public:
    explicit ControlsBuilder(QMainWindow *window)
        : m_window(window)
    {
    }

    // createStrips must come before setTabOrder, which links controls that only the strip methods
    // create. The value returned holds pointers only. The widgets live on as children of the
    // window after the builder is gone.
    WindowControls build()
    {
        createStrips();
        createMenus();
        setTabOrder();
        return m_controls;
    }

private:
    void createStrips();
    void createStartStrips(QWidget *client);
    void createFetchingStrips(QWidget *client);
    void createFilterStrips(QWidget *client);
    void createListStrips(QWidget *client);
    void createStatusBar();
    void createReportTab();
    void createMenus();
    void setTabOrder();

    // Not owned. It is the parent of the client area, the status bar, the menus and the actions.
    QMainWindow *m_window;
    // Filled in step by step by the create methods. build() returns it once it is complete.
    WindowControls m_controls;
};

void ControlsBuilder::createStrips()
{
    WindowControls &c = m_controls;
    // A window that the screen cannot hold whole shrinks to fit and scrolls what it holds.
    c.clientArea = new ClientArea(m_window);
    c.clientArea->setObjectName(u"clientArea"_s);
    c.clientArea->setFrameShape(QFrame::NoFrame);
    // The scroll area itself never takes the focus, so Tab goes straight to the controls inside
    // it.
    c.clientArea->setFocusPolicy(Qt::NoFocus);
    // The client widget is resized with the area, so the strips fill a window that is larger than
    // they need.
    c.clientArea->setWidgetResizable(true);
    auto *client = new QWidget(c.clientArea);
    client->setObjectName(u"client"_s);
    auto *strips = new QVBoxLayout(client);
    strips->setContentsMargins(0, 0, 0, 0);
    strips->setSpacing(0);
    c.clientArea->setWidget(client);
    // The window takes ownership of the area and shows it between the menu bar and the status bar.
    m_window->setCentralWidget(c.clientArea);

    // The create methods fill the row pointers in c. They must run before those rows are added
    // below, and the order of the addWidget calls sets the order of the strips from top to bottom.
    createStartStrips(client);
    createFetchingStrips(client);
    createFilterStrips(client);
    createListStrips(client);
    // The strips from the top; the option rows stand hidden until Show Options is checked.
    strips->addWidget(c.startRow);
    // optionRows() gives the rows in the order they stand, with the splitter below the Ignore URLs
    // row. Hiding them here means a new window shows only the start row, the tabs and the buttons.
    for (QWidget *row : optionRows(c)) {
        strips->addWidget(row);
        row->setVisible(false);
    }
    strips->addWidget(c.listTabs);
    strips->addWidget(c.buttonRow);

    createStatusBar();
}

// The start URL with Start and Show Options, and the scope.
void ControlsBuilder::createStartStrips(QWidget *client)
{
    WindowControls &c = m_controls;
    c.startRow = makeRow(u"startRow"_s, client);
    // The edit is created first, filled with shell::addresses::homePage(), because addLabel needs
    // it as the buddy of the label.
    c.startUrlEdit = new QLineEdit(shell::addresses::homePage(), c.startRow);
    c.startUrlLabel = addLabel(c.startRow, u"startUrlLabel"_s, tr("Start &URL:"), c.startUrlEdit);
    // A stretch of 1: the URL edit takes all width in the row that the label and buttons leave.
    addControl(c.startRow, c.startUrlEdit, u"startUrlEdit"_s, 1);
    c.startStopButton =
        addControl(c.startRow, new QPushButton(tr("&Start"), c.startRow), u"startStopButton"_s);
    c.startStopButton->setIcon(resources::icon(u"icons/start"_s));
    // Keeps the button from turning into a dialog-style default button when it takes the focus.
    c.startStopButton->setAutoDefault(false);
    c.showOptionsCheck =
        addControl(c.startRow, new QCheckBox(tr("Sho&w Options"), c.startRow), u"showOptionsCheck"_s);

    // The three radio buttons share one parent, so Qt makes them exclusive without a button group:
    // checking one unchecks the others.
    c.scopeRow = makeRow(u"scopeRow"_s, client);
    c.domainNameOnlyButton = addControl(
        c.scopeRow, new QRadioButton(tr("&Domain Name Only"), c.scopeRow), u"domainNameOnlyButton"_s);
    c.subdomainNameOnlyButton = addControl(
        c.scopeRow, new QRadioButton(tr("Subdomain Name Onl&y"), c.scopeRow), u"subdomainNameOnlyButton"_s);
    c.allDomainNamesButton = addControl(
        c.scopeRow, new QRadioButton(tr("&All Domain Names"), c.scopeRow), u"allDomainNamesButton"_s);
    // A first crawl stays on the site it starts from.
    c.domainNameOnlyButton->setChecked(true);
    c.recursiveCheck =
        addControl(c.scopeRow, new QCheckBox(tr("&Recursive URL Scan"), c.scopeRow), u"recursiveCheck"_s);
    c.recursiveCheck->setChecked(true);
    c.removeAnchorsCheck =
        addControl(c.scopeRow, new QCheckBox(tr("Re&move # Anchors"), c.scopeRow), u"removeAnchorsCheck"_s);
    c.removeAnchorsCheck->setChecked(true);
    // The trailing stretch keeps the scope controls packed at the left when the window is wide.
    qobject_cast<QHBoxLayout *>(c.scopeRow->layout())->addStretch(1);
}

// How the run fetches: its timeouts, connections and agent, and the limits it keeps.
void ControlsBuilder::createFetchingStrips(QWidget *client)
{
    WindowControls &c = m_controls;
    // One validator, parented to the window, is shared by both timeout edits. "[0-9]*" also
    // accepts an empty text, so a timeout can reach startInputOf() as an empty string.
    const auto digitsOnly = new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), m_window);
    c.timeoutsRow = makeRow(u"timeoutsRow"_s, client);
    c.connectionTimeoutEdit = new QLineEdit(QString::number(crawl::defaults::TimeoutMs), c.timeoutsRow);
    c.connectionTimeoutLabel = addLabel(
        c.timeoutsRow, u"connectionTimeoutLabel"_s, tr("&Connection Timeout (ms):"), c.connectionTimeoutEdit);
    addControl(c.timeoutsRow, c.connectionTimeoutEdit, u"connectionTimeoutEdit"_s);
    c.responseTimeoutEdit = new QLineEdit(QString::number(crawl::defaults::TimeoutMs), c.timeoutsRow);
    c.responseTimeoutLabel = addLabel(
        c.timeoutsRow, u"responseTimeoutLabel"_s, tr("Res&ponse Timeout (ms):"), c.responseTimeoutEdit);
    addControl(c.timeoutsRow, c.responseTimeoutEdit, u"responseTimeoutEdit"_s);
    for (QLineEdit *timeout : {c.connectionTimeoutEdit, c.responseTimeoutEdit})
        timeout->setValidator(digitsOnly);
    c.connectionsSpin = new QSpinBox(c.timeoutsRow);
    c.connectionsLabel =
        addLabel(c.timeoutsRow, u"connectionsLabel"_s, tr("Co&nnections:"), c.connectionsSpin);
    addControl(c.timeoutsRow, c.connectionsSpin, u"connectionsSpin"_s);
    // The range is set before the value: a QSpinBox starts with the range 0–99 and clamps setValue
    // to its current range.
    c.connectionsSpin->setRange(crawl::defaults::MinConnections, crawl::defaults::MaxConnections);
    c.connectionsSpin->setValue(crawl::defaults::Connections);
    c.agentCombo = new QComboBox(c.timeoutsRow);
    c.agentLabel = addLabel(c.timeoutsRow, u"agentLabel"_s, tr("A&gent:"), c.agentCombo);
    addControl(c.timeoutsRow, c.agentCombo, u"agentCombo"_s, 1);
    // An editable box: a typed agent is used as it stands. With NoInsert, it is not added to the
    // list of choices.
    c.agentCombo->setEditable(true);
    c.agentCombo->setInsertPolicy(QComboBox::NoInsert);
    c.agentCombo->addItems(crawl::defaults::userAgents());
    // Shows crawl::defaults::userAgent() in the edit, whether or not that text is among the items
    // added above.
    c.agentCombo->setEditText(crawl::defaults::userAgent());
    c.agentCombo->lineEdit()->setCursorPosition(0); // an agent text is read from its start
    // The box is not widened to fit the longest agent string. It asks for about eight characters
    // and gets the rest of the row from its stretch of 1.
    c.agentCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c.agentCombo->setMinimumContentsLength(8);
    // The editable box's line edit takes the focus: it, too, is announced by the label.
    c.agentCombo->lineEdit()->setAccessibleName(c.agentCombo->accessibleName());

    // How the run treats the sites it visits, and where it ends. Alt and a letter that
    // another strip takes as well goes to each of them in turn: the window has more boxes than
    // the letters of their captions can tell apart.
    c.limitsRow = makeRow(u"limitsRow"_s, client);
    c.obeyRobotsCheck =
        addControl(c.limitsRow, new QCheckBox(tr("&Obey robots.txt"), c.limitsRow), u"obeyRobotsCheck"_s);
    c.obeyRobotsCheck->setChecked(true);
    c.obeyRobotsCheck->setToolTip(tr("Read each site's robots.txt first, and fetch nothing it disallows"));
    // Makes a spin box from 0 to MAXIMUM and gives its tool tip to screen readers as the
    // description. The box is not placed: each caller creates the label first and then adds the
    // box after it.
    const auto addNumberBox = [&c](const QString &name, int maximum, const QString &toolTip) {
        auto *spin = new QSpinBox(c.limitsRow);
        spin->setObjectName(name);
        spin->setRange(0, maximum);
        spin->setToolTip(toolTip);
        spin->setAccessibleDescription(toolTip);
        return spin;
    };
    c.delaySpin = addNumberBox(u"delaySpin"_s,
                               crawl::defaults::MaxDelayMs,
                               tr("The least time between two requests to one site; with a delay, a site "
                                  "gets one request at a time"));
    // Each arrow step changes the delay by 100 ms.
    c.delaySpin->setSingleStep(100);
    c.delayLabel = addLabel(c.limitsRow, u"delayLabel"_s, tr("De&lay (ms):"), c.delaySpin);
    // The box's own object name is passed, so addControl sets the same name again.
    addControl(c.limitsRow, c.delaySpin, c.delaySpin->objectName());
    // The range is 0–9999. By the tool tip, 0 means no depth limit, and startInputOf() passes the
    // 0 through as it is.
    c.maxDepthSpin =
        addNumberBox(u"maxDepthSpin"_s,
                     MaxDepth,
                     tr("Deeper URLs are listed, not fetched; the start URL has depth 0. 0: no limit"));
    c.maxDepthLabel = addLabel(c.limitsRow, u"maxDepthLabel"_s, tr("Max &Depth:"), c.maxDepthSpin);
    addControl(c.limitsRow, c.maxDepthSpin, c.maxDepthSpin->objectName());
    // Cast to int because QSpinBox ranges are int.
    c.maxUrlsSpin = addNumberBox(u"maxUrlsSpin"_s,
                                 int(crawl::UrlList::MaxCapacity),
                                 tr("The run ends once the full list holds this many URLs. 0: no limit"));
    c.maxUrlsLabel = addLabel(c.limitsRow, u"maxUrlsLabel"_s, tr("Ma&x URLs:"), c.maxUrlsSpin);
    addControl(c.limitsRow, c.maxUrlsSpin, c.maxUrlsSpin->objectName());
    // Not checked at the start: a new QCheckBox starts unchecked.
    c.verifyCertificatesCheck = addControl(
        c.limitsRow, new QCheckBox(tr("&Verify certificates"), c.limitsRow), u"verifyCertificatesCheck"_s);
    c.verifyCertificatesCheck->setToolTip(
        tr("Refuse HTTPS pages whose certificate does not verify: they fail as TLS"));
    qobject_cast<QHBoxLayout *>(c.limitsRow->layout())->addStretch(1);
}

// What the fetch report checks, the filters, and what the run ignores.
void ControlsBuilder::createFilterStrips(QWidget *client)
{
    WindowControls &c = m_controls;
    // What the fetch report checks besides the pages of the lists; the lists stay as they are.
    c.checksRow = makeRow(u"checksRow"_s, client);
    c.checkOutsideCheck = addControl(
        c.checksRow, new QCheckBox(tr("Check ou&tside links"), c.checksRow), u"checkOutsideCheck"_s);
    c.checkOutsideCheck->setToolTip(
        tr("Check each link that only the scope keeps off the list, once: it gets a row of kind "
           "outside in the fetch report"));
    c.checkResourcesCheck = addControl(
        c.checksRow, new QCheckBox(tr("&Check page resources"), c.checksRow), u"checkResourcesCheck"_s);
    c.checkResourcesCheck->setToolTip(
        tr("Check what each page loads (images, scripts, frames, media, srcset candidates), once "
           "each: it gets a row of kind resource in the fetch report"));
    // Screen readers get the same explanation as the tool tip, as addNumberBox does for the spin
    // boxes.
    for (QCheckBox *check : {c.checkOutsideCheck, c.checkResourcesCheck})
        check->setAccessibleDescription(check->toolTip());
    qobject_cast<QHBoxLayout *>(c.checksRow->layout())->addStretch(1);

    c.contentFilterRow = makeRow(u"contentFilterRow"_s, client);
    c.contentFilterEdit = new QLineEdit(c.contentFilterRow);
    c.contentFilterLabel = addLabel(
        c.contentFilterRow, u"contentFilterLabel"_s, tr("Filter Text in Con&tents:"), c.contentFilterEdit);
    // Each filter edit has a stretch of 1, so it takes the width of its row beside the label.
    addControl(c.contentFilterRow, c.contentFilterEdit, u"contentFilterEdit"_s, 1);

    c.urlFilterRow = makeRow(u"urlFilterRow"_s, client);
    c.urlFilterEdit = new QLineEdit(c.urlFilterRow);
    c.urlFilterLabel =
        addLabel(c.urlFilterRow, u"urlFilterLabel"_s, tr("Filter Text in UR&Ls:"), c.urlFilterEdit);
    addControl(c.urlFilterRow, c.urlFilterEdit, u"urlFilterEdit"_s, 1);

    c.ignoreExtensionsRow = makeRow(u"ignoreExtensionsRow"_s, client);
    c.ignoreExtensionsEdit = new QLineEdit(crawl::defaults::ignoreExtensions(), c.ignoreExtensionsRow);
    c.ignoreExtensionsLabel = addLabel(
        c.ignoreExtensionsRow, u"ignoreExtensionsLabel"_s, tr("Ignore E&xtensions:"), c.ignoreExtensionsEdit);
    addControl(c.ignoreExtensionsRow, c.ignoreExtensionsEdit, u"ignoreExtensionsEdit"_s, 1);

    c.ignoreUrlsRow = makeRow(u"ignoreUrlsRow"_s, client);
    c.ignoreUrlsEdit = new QPlainTextEdit(crawl::defaults::ignoreUrls(), c.ignoreUrlsRow);
    c.ignoreUrlsLabel =
        addLabel(c.ignoreUrlsRow, u"ignoreUrlsLabel"_s, tr("&Ignore URLs:"), c.ignoreUrlsEdit);
    // The label stands beside the first line of the multi-line box instead of its middle.
    c.ignoreUrlsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    addControl(c.ignoreUrlsRow, c.ignoreUrlsEdit, u"ignoreUrlsEdit"_s, 1);
    // With the scroll bar always shown, the box's text width stays the same as lines are added or
    // removed.
    c.ignoreUrlsEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves the focus on instead of typing a tab character, so the Tab chain set in
    // setTabOrder() passes through this box.
    c.ignoreUrlsEdit->setTabChangesFocus(true);
    // Each line of the text stays one line on screen.
    c.ignoreUrlsEdit->setLineWrapMode(QPlainTextEdit::NoWrap);

    // Made for the Ignore URLs row. optionRows() lists it right after that row, so it stands below
    // it and is hidden and shown with the other options.
    c.ignoreUrlsSplitter = new RowSplitter(c.ignoreUrlsRow, client);
    c.ignoreUrlsSplitter->setObjectName(u"ignoreUrlsSplitter"_s);
}

// The lists and the fetch report in their tabs, and the buttons below them.
void ControlsBuilder::createListStrips(QWidget *client)
{
    WindowControls &c = m_controls;
    c.listTabs = new QTabWidget(client);
    c.listTabs->setObjectName(u"listTabs"_s);
    // Each list tab holds one UrlListView with its own UrlListModel parented to the view, so the
    // model lives as long as the view. The caption serves as both the tab text and the list's
    // accessible name. The tab and the view come back as a pair for std::tie.
    const auto addListTab = [&c](const QString &tabName, const QString &caption, const QString &listName) {
        auto *tab = new QWidget(c.listTabs);
        tab->setObjectName(tabName);
        auto *layout = new QVBoxLayout(tab);
        layout->setContentsMargins(2, 2, 2, 2);
        auto *list = new UrlListView(tab);
        list->setObjectName(listName);
        list->setModel(new UrlListModel(list));
        list->setAccessibleName(caption);
        layout->addWidget(list);
        c.listTabs->addTab(tab, caption);
        return std::pair{tab, list};
    };
    // The full list is added first, then the filtered list, then the report, which gives tab
    // indices 0, 1 and 2.
    std::tie(c.fullListTab, c.fullListView) =
        addListTab(u"fullListTab"_s, tr("Full URL List"), u"fullListView"_s);
    std::tie(c.filteredListTab, c.filteredListView) =
        addListTab(u"filteredListTab"_s, tr("Filtered URL List"), u"filteredListView"_s);
    createReportTab();
    // The window opens on the full list.
    c.listTabs->setCurrentIndex(0);

    c.buttonRow = makeRow(u"buttonRow"_s, client);
    c.exportButton =
        addControl(c.buttonRow, new QPushButton(tr("&Export URLs..."), c.buttonRow), u"exportButton"_s);
    c.exportButton->setIcon(resources::icon(u"icons/export"_s));
    c.exportFilteredButton = addControl(
        c.buttonRow, new QPushButton(tr("Exp&ort Filtered URLs..."), c.buttonRow), u"exportFilteredButton"_s);
    c.exportFilteredButton->setIcon(resources::icon(u"icons/export"_s));
    // The stretch between the export buttons and the rest pushes Feedback and About to the right
    // end of the row.
    qobject_cast<QHBoxLayout *>(c.buttonRow->layout())->addStretch(1);
    c.feedbackButton =
        addControl(c.buttonRow, new QPushButton(tr("Send Feedbac&k..."), c.buttonRow), u"feedbackButton"_s);
    c.feedbackButton->setIcon(resources::icon(u"icons/feedback"_s));
    c.aboutButton = addControl(c.buttonRow, new QPushButton(tr("A&bout..."), c.buttonRow), u"aboutButton"_s);
    c.aboutButton->setIcon(resources::icon(u"icons/about"_s));
}

// The status bar's panels.
void ControlsBuilder::createStatusBar()
{
    WindowControls &c = m_controls;
    // The panels appear left to right in the order of the addWidget calls below. The loading panel
    // has a stretch of 1, so it takes the spare width.
    auto *statusBar = new QStatusBar(m_window);
    statusBar->setObjectName(u"statusBar"_s);
    c.totalPanel = new StatusPanel(statusBar);
    c.totalPanel->setObjectName(u"totalPanel"_s);
    c.transfersPanel = new StatusPanel(statusBar);
    c.transfersPanel->setObjectName(u"transfersPanel"_s);
    c.brokenPanel = new StatusPanel(statusBar);
    c.brokenPanel->setObjectName(u"brokenPanel"_s);
    // The broken panel and the export panel start hidden. Nothing here shows them.
    c.brokenPanel->hide();
    c.loadingPanel = new StatusPanel(statusBar);
    c.loadingPanel->setObjectName(u"loadingPanel"_s);
    c.exportPanel = new StatusPanel(statusBar);
    c.exportPanel->setObjectName(u"exportPanel"_s);
    c.exportPanel->hide();
    statusBar->addWidget(c.totalPanel);
    statusBar->addWidget(c.transfersPanel);
    statusBar->addWidget(c.brokenPanel);
    statusBar->addWidget(c.loadingPanel, 1);
    statusBar->addWidget(c.exportPanel);
    m_window->setStatusBar(statusBar);
}

void ControlsBuilder::createReportTab()
{
    WindowControls &c = m_controls;
    c.reportTab = new QWidget(c.listTabs);
    c.reportTab->setObjectName(u"reportTab"_s);
    auto *layout = new QVBoxLayout(c.reportTab);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    // Created without a parent; addLayout below makes the tab's layout its owner.
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(4, 0, 0, 0);
    c.brokenOnlyCheck = new QCheckBox(tr("Broke&n only"), c.reportTab);
    c.brokenOnlyCheck->setObjectName(u"brokenOnlyCheck"_s);
    c.brokenOnlyCheck->setToolTip(
        tr("Show only the rows that failed or answered with a status from 400 to 599"));
    bar->addWidget(c.brokenOnlyCheck);
    bar->addStretch(1);
    c.exportReportButton = new QPushButton(tr("Export Re&port..."), c.reportTab);
    c.exportReportButton->setObjectName(u"exportReportButton"_s);
    c.exportReportButton->setIcon(resources::icon(u"icons/export"_s));
    bar->addWidget(c.exportReportButton);
    layout->addLayout(bar);

    // UrlTableView hides its horizontal header and stretches the last column. The report undoes
    // both below, because it shows its column titles.
    c.reportView = new UrlTableView(c.reportTab);
    c.reportView->setObjectName(u"reportView"_s);
    c.reportView->setAccessibleName(tr("Fetch Report"));
    // The report model is parented to the view, so it lives as long as the view. The view is given
    // the FetchReportProxy built over that model, not the model itself.
    auto *report = new FetchReportModel(c.reportView);
    c.reportView->setModel(new FetchReportProxy(report, c.reportView));
    QHeaderView *header = c.reportView->horizontalHeader();
    header->show();
    // Columns keep their own widths instead of the last one filling the view. Wider tables scroll
    // sideways pixel by pixel, as UrlTableView sets.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Visiting order until a column is chosen; a third click on a column returns to it.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // Lets a further click on the sorted column clear the indicator, as the comment above
    // describes.
    header->setSortIndicatorClearable(true);
    // Enabling sorting sorts at once by the header's indicator. Setting the indicator to -1 first
    // means that first sort picks no column.
    c.reportView->setSortingEnabled(true);
    layout->addWidget(c.reportView);
    c.listTabs->addTab(c.reportTab, tr("Fetch Report"));
}

void ControlsBuilder::createMenus()
{
    WindowControls &c = m_controls;
    // Every action is parented to the window, so it lives as long as the window whether or not a
    // menu still shows it.
    c.fileMenu = m_window->menuBar()->addMenu(tr("&File"));
    c.fileMenu->setObjectName(u"fileMenu"_s);
    c.openCrawlAction = makeAction(m_window, u"openCrawlAction"_s, tr("&Open Crawl..."));
    c.openCrawlAction->setShortcut(QKeySequence::Open);
    c.saveCrawlAction = makeAction(m_window, u"saveCrawlAction"_s, tr("Save Crawl &As..."));
    c.saveCrawlAction->setShortcut(QKeySequence::SaveAs);
    c.saveCrawlAction->setEnabled(false); // there is no crawl yet
    c.exportAction = makeAction(m_window, u"exportAction"_s, tr("&Export URLs..."), u"icons/export"_s);
    c.exportFilteredAction =
        makeAction(m_window, u"exportFilteredAction"_s, tr("Export &Filtered URLs..."), u"icons/export"_s);
    c.exportReportAction =
        makeAction(m_window, u"exportReportAction"_s, tr("Export &Report..."), u"icons/export"_s);
    c.exportSitemapAction =
        makeAction(m_window, u"exportSitemapAction"_s, tr("Export &Sitemap..."), u"icons/export"_s);
    c.testLinkAction = makeAction(m_window, u"testLinkAction"_s, tr("&Test a Link..."));
    c.exitAction = makeAction(m_window, u"exitAction"_s, tr("E&xit"), u"icons/exit"_s);
    // Given as explicit keys rather than a standard key, so the shortcut is Ctrl+Q on every
    // platform.
    c.exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    c.fileMenu->addAction(c.openCrawlAction);
    c.fileMenu->addAction(c.saveCrawlAction);
    c.fileMenu->addSeparator();
    c.fileMenu->addAction(c.exportAction);
    c.fileMenu->addAction(c.exportFilteredAction);
    c.fileMenu->addAction(c.exportReportAction);
    c.fileMenu->addAction(c.exportSitemapAction);
    c.fileMenu->addSeparator();
    c.fileMenu->addAction(c.testLinkAction);
    c.fileMenu->addSeparator();
    c.fileMenu->addAction(c.exitAction);

    c.helpMenu = m_window->menuBar()->addMenu(tr("&Help"));
    c.helpMenu->setObjectName(u"helpMenu"_s);
    c.onlineHelpAction = makeAction(m_window, u"onlineHelpAction"_s, tr("&Online Help"), u"icons/help"_s);
    c.onlineHelpAction->setShortcut(QKeySequence(Qt::Key_F1));
    // F1 works in any window of the application, not only when the main window is active.
    c.onlineHelpAction->setShortcutContext(Qt::ApplicationShortcut);
    c.updateNotificationsAction =
        makeAction(m_window, u"updateNotificationsAction"_s, tr("&Update Notifications"));
    c.updateNotificationsAction->setCheckable(true);
    c.updateNotificationsAction->setChecked(true);
    // Shown checked but cannot be changed from this menu.
    c.updateNotificationsAction->setEnabled(false);
    c.sendFeedbackAction =
        makeAction(m_window, u"sendFeedbackAction"_s, tr("Send &Feedback..."), u"icons/feedback"_s);
    c.aboutAction = makeAction(m_window, u"aboutAction"_s, tr("&About..."), u"icons/about"_s);
    c.helpMenu->addAction(c.onlineHelpAction);
    c.helpMenu->addSeparator();
    c.helpMenu->addAction(c.updateNotificationsAction);
    c.helpMenu->addSeparator();
    c.helpMenu->addAction(c.sendFeedbackAction);
    c.helpMenu->addAction(c.aboutAction);
    // These four actions are added to the window as well, so their shortcuts belong to the window
    // itself and not only to the menus that show them.
    m_window->addAction(c.onlineHelpAction);
    m_window->addAction(c.exitAction);
    m_window->addAction(c.openCrawlAction);
    m_window->addAction(c.saveCrawlAction);

    // Each list and the report get their own context menu with their own actions, so the same
    // texts and mnemonics recur in all three menus.
    c.fullListMenu = new QMenu(m_window);
    c.fullListMenu->setObjectName(u"fullListMenu"_s);
    c.copyFullUrlAction = makeAction(m_window, u"copyFullUrlAction"_s, tr("&Copy URL"), u"icons/copy"_s);
    c.openFullUrlAction = makeAction(m_window, u"openFullUrlAction"_s, tr("&Go to URL"), u"icons/goto"_s);
    c.fullListMenu->addActions({c.copyFullUrlAction, c.openFullUrlAction});

    c.filteredListMenu = new QMenu(m_window);
    c.filteredListMenu->setObjectName(u"filteredListMenu"_s);
    c.copyFilteredUrlAction =
        makeAction(m_window, u"copyFilteredUrlAction"_s, tr("&Copy URL"), u"icons/copy"_s);
    c.openFilteredUrlAction =
        makeAction(m_window, u"openFilteredUrlAction"_s, tr("&Go to URL"), u"icons/goto"_s);
    c.filteredListMenu->addActions({c.copyFilteredUrlAction, c.openFilteredUrlAction});

    c.reportMenu = new QMenu(m_window);
    c.reportMenu->setObjectName(u"reportMenu"_s);
    c.copyReportUrlAction = makeAction(m_window, u"copyReportUrlAction"_s, tr("&Copy URL"), u"icons/copy"_s);
    c.openReportUrlAction = makeAction(m_window, u"openReportUrlAction"_s, tr("&Go to URL"), u"icons/goto"_s);
    c.copyReferrerAction =
        makeAction(m_window, u"copyReferrerAction"_s, tr("Copy &Referrer"), u"icons/copy"_s);
    c.openReferrerAction =
        makeAction(m_window, u"openReferrerAction"_s, tr("&Open Referrer"), u"icons/goto"_s);
    c.showReferrersAction = makeAction(m_window, u"showReferrersAction"_s, tr("Show R&eferrers..."));
    c.reportMenu->addActions({c.copyReportUrlAction,
                              c.openReportUrlAction,
                              c.copyReferrerAction,
                              c.openReferrerAction,
                              c.showReferrersAction});
    c.reportMenu->addSeparator();

    // The header sorts by mouse; this menu sorts by keyboard too.
    c.reportSortMenu = c.reportMenu->addMenu(tr("&Sort By"));
    c.reportSortMenu->setObjectName(u"reportSortMenu"_s);
    // A QActionGroup is exclusive by default, so checking one column unchecks the one before.
    auto *columns = new QActionGroup(c.reportSortMenu);
    // sortColumnActions keeps these in this order, with Visiting Order first.
    const QString sortTexts[] = {tr("&Visiting Order"),
                                 tr("&URL"),
                                 tr("&Status"),
                                 tr("&Final URL"),
                                 tr("&Content Type"),
                                 tr("&Bytes"),
                                 tr("&Depth"),
                                 tr("&Referrer"),
                                 tr("&Milliseconds"),
                                 tr("Certifica&te"),
                                 tr("&Kind"),
                                 tr("Red&irects"),
                                 tr("R&eferrers")};
    for (const QString &text : sortTexts) {
        QAction *sort = columns->addAction(text);
        sort->setCheckable(true);
        c.sortColumnActions.append(sort);
    }
    // Only the first column action gets an object name. The window starts in visiting order, which
    // matches the -1 sort indicator set on the header.
    c.sortColumnActions.first()->setObjectName(u"sortVisitingOrderAction"_s);
    c.sortColumnActions.first()->setChecked(true);
    c.reportSortMenu->addActions(columns->actions());
    c.reportSortMenu->addSeparator();
    // Also exclusive: only one direction can be checked at a time.
    auto *directions = new QActionGroup(c.reportSortMenu);
    c.sortAscendingAction = directions->addAction(tr("&Ascending"));
    c.sortAscendingAction->setObjectName(u"sortAscendingAction"_s);
    c.sortDescendingAction = directions->addAction(tr("Desce&nding"));
    c.sortDescendingAction->setObjectName(u"sortDescendingAction"_s);
    for (QAction *direction : directions->actions()) {
        direction->setCheckable(true);
        direction->setEnabled(false); // the visiting order has one direction
    }
    // Ascending starts checked even though both directions start disabled.
    c.sortAscendingAction->setChecked(true);
    c.reportSortMenu->addActions(directions->actions());
}

void ControlsBuilder::setTabOrder()
{
    const WindowControls &c = m_controls;
    // The tab bar takes the place of the tab control in the chain: the tab control would stand
    // before its own children and send Tab back into them. The chain runs from the bar into
    // the controls of the tab shown (those of the hidden ones are skipped), and on to the
    // buttons.
    const QList<QWidget *> order{c.startUrlEdit,
                                 c.startStopButton,
                                 c.showOptionsCheck,
                                 c.domainNameOnlyButton,
                                 c.subdomainNameOnlyButton,
                                 c.allDomainNamesButton,
                                 c.recursiveCheck,
                                 c.removeAnchorsCheck,
                                 c.connectionTimeoutEdit,
                                 c.responseTimeoutEdit,
                                 c.connectionsSpin,
                                 c.agentCombo,
                                 c.obeyRobotsCheck,
                                 c.delaySpin,
                                 c.maxDepthSpin,
                                 c.maxUrlsSpin,
                                 c.verifyCertificatesCheck,
                                 c.checkOutsideCheck,
                                 c.checkResourcesCheck,
                                 c.contentFilterEdit,
                                 c.urlFilterEdit,
                                 c.ignoreExtensionsEdit,
                                 c.ignoreUrlsEdit,
                                 c.listTabs->tabBar(),
                                 c.fullListView,
                                 c.filteredListView,
                                 c.brokenOnlyCheck,
                                 c.exportReportButton,
                                 c.reportView,
                                 c.exportButton,
                                 c.exportFilteredButton,
                                 c.feedbackButton,
                                 c.aboutButton};
    // A QTabWidget normally passes its focus to its tab bar. Clearing the proxy and the policy
    // keeps the tab widget itself out of the chain.
    c.listTabs->setFocusProxy(nullptr);
    c.listTabs->setFocusPolicy(Qt::NoFocus);
    // The tab bar takes the focus by Tab only, not by a click on a tab.
    c.listTabs->tabBar()->setFocusPolicy(Qt::TabFocus);
    // Links each control to the next one, so the 33 controls give 32 links. Controls in hidden
    // option rows or hidden tabs cannot take the focus, so Tab passes over them.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace

WindowControls createWindowControls(QMainWindow *window)
{
    // The builder is a temporary. Only the returned pointers outlive it.
    return ControlsBuilder(window).build();
}

QList<QWidget *> optionRows(const WindowControls &c)
{
    // Listed in the order createStrips() places them; createStrips() hides all of them in a new
    // window.
    return {c.scopeRow,
            c.timeoutsRow,
            c.limitsRow,
            c.checksRow,
            c.contentFilterRow,
            c.urlFilterRow,
            c.ignoreExtensionsRow,
            c.ignoreUrlsRow,
            c.ignoreUrlsSplitter};
}

crawl::StartInput startInputOf(const WindowControls &c)
{
    // Texts are copied as they were typed: the timeouts stay strings and may be empty. Numbers
    // come from the spin boxes, which already keep them within their ranges.
    crawl::StartInput input;
    input.startUrl = c.startUrlEdit->text();
    input.ignoreExtensions = c.ignoreExtensionsEdit->text();
    input.connectionTimeout = c.connectionTimeoutEdit->text();
    input.responseTimeout = c.responseTimeoutEdit->text();
    // For an editable box, currentText() is the text in its edit, so a typed agent counts as much
    // as one picked from the list.
    input.userAgent = c.agentCombo->currentText();
    input.contentFilter = c.contentFilterEdit->text();
    input.urlFilter = c.urlFilterEdit->text();
    input.ignoreUrlsText = c.ignoreUrlsEdit->toPlainText();
    input.recursive = c.recursiveCheck->isChecked();
    input.connections = c.connectionsSpin->value();
    input.obeyRobots = c.obeyRobotsCheck->isChecked();
    input.delayMs = c.delaySpin->value();
    input.maxDepth = c.maxDepthSpin->value();
    input.maxUrls = c.maxUrlsSpin->value();
    input.verifyCertificates = c.verifyCertificatesCheck->isChecked();
    input.checkOutside = c.checkOutsideCheck->isChecked();
    input.checkResources = c.checkResourcesCheck->isChecked();
    return input;
}

} // namespace app

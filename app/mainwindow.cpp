#include "app/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>

#include "about/aboutbox.h"
#include "app/automaticcrawls.h"
#include "app/crawlcontroller.h"
#include "app/fetchreportmodel.h"
#include "app/fetchreportproxy.h"
#include "app/listactions.h"
#include "app/referrersdialog.h"
#include "app/rowmenu.h"
#include "app/settingsbinding.h"
#include "app/statuspanel.h"
#include "app/testlinkdialog.h"
#include "app/updatenotifications.h"
#include "app/urllistmodel.h"
#include "app/urllistview.h"
#include "app/urltableview.h"
#include "app/windowsizes.h"
#include "buildconfig.h"
#include "crawl/crawlrun.h"
#include "crawl/liveoptions.h"
#include "crawl/startrules.h"
#include "crawl/urltext.h"
#include "crawlfile/crawlfile.h"
#include "resources/artwork.h"
#include "services/feedbackdialog.h"
#include "services/requestchannel.h"
#include "settings/settingsfolder.h"
#include "shell/addresses.h"
#include "shell/desktop.h"

using namespace Qt::StringLiterals;

namespace app
{

MainWindow::MainWindow(const shell::Identity &identity, const WindowSetup &setup, QWidget *parent)
    : QMainWindow(parent)
    , m_identity(identity)
    , m_setup(setup)
    , m_liveOptions(std::make_shared<crawl::LiveOptions>())
{
    if (m_setup.programFolder.isEmpty())
        m_setup.programFolder = QCoreApplication::applicationDirPath();
    if (m_setup.serviceHost.isEmpty())
        m_setup.serviceHost = services::defaultServiceHost();
    if (m_setup.crawlFolder.isEmpty())
        m_setup.crawlFolder = automaticCrawlFolder(m_identity);
    setObjectName(u"MainWindow"_s);
    setWindowIcon(resources::icon(u"trawlix"_s));
    setWindowTitle(m_identity.title());
    m_controls = createWindowControls(this);
    m_fullListModel = qobject_cast<UrlListModel *>(m_controls.fullListView->model());
    m_filteredListModel = qobject_cast<UrlListModel *>(m_controls.filteredListView->model());
    m_reportModel = qobject_cast<FetchReportModel *>(
        qobject_cast<FetchReportProxy *>(m_controls.reportView->model())->sourceModel());

    m_crawl = new CrawlController(
        m_liveOptions, m_fullListModel, m_filteredListModel, m_reportModel, m_setup.crawlFolder, this);
    m_lists = new ListActions(this);
    m_updates =
        new UpdateNotifications(m_identity, m_setup.serviceHost, m_controls.updateNotificationsAction, this);
    connectControls();

    // The desktop's font, and a window that grows with it: to the size designed for that font,
    // or as large as its strips need.
    fitControlsToFont(m_controls, font());
    resize(designedClientSize(font()).expandedTo(m_controls.clientArea->widget()->minimumSizeHint())
           + QSize(0, menuBar()->sizeHint().height()));
    // Bound after the window's own handlers, which loading the settings goes through.
    const QStringList installedFolders{QString::fromUtf8(TRAWLIX_INSTALLED_PROGRAM_FOLDER),
                                       QString::fromUtf8(TRAWLIX_PACKAGED_PROGRAM_FOLDER)};
    m_settings = new SettingsBinding(
        m_controls,
        settings::chooseSettingsFolder(
            m_setup.programFolder, installedFolders, m_identity.company, m_identity.product),
        this);
    m_settings->load();
    // Until widths are stored or the user sets one, the report's columns fit its width.
    m_fitReportColumns = !m_settings->hasStoredReportColumns();
    m_controls.reportView->viewport()->installEventFilter(this);
    connect(m_controls.reportView->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_fittingReportColumns)
            m_fitReportColumns = false;
    });
    if (const std::optional<QRect> geometry = m_settings->storedWindowGeometry()) {
        setGeometry(*geometry);
        m_geometryStored = true;
    }
    if (m_settings->storedWindowMaximized())
        setWindowState(windowState() | Qt::WindowMaximized);
}

MainWindow::~MainWindow()
{
    m_crawl->shutDown();
}

void MainWindow::connectControls()
{
    const WindowControls &c = m_controls;
    connect(c.showOptionsCheck, &QCheckBox::toggled, this, &MainWindow::showOptionRows);
    // What a running crawl reads from the controls follows them as they change.
    connect(c.removeAnchorsCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_liveOptions->setRemoveAnchors(on);
    });
    // A scope button acts when it becomes the selected one, by mouse, keyboard or loading;
    // clicking the button that is selected already changes nothing.
    const std::pair<QRadioButton *, crawl::Scope> scopes[] = {
        {c.domainNameOnlyButton, crawl::Scope::DomainNameOnly},
        {c.subdomainNameOnlyButton, crawl::Scope::SubdomainNameOnly},
        {c.allDomainNamesButton, crawl::Scope::AllDomainNames},
    };
    for (const auto &entry : scopes) {
        // Named copies: clang 14 cannot capture structured bindings.
        QRadioButton *const button = entry.first;
        const crawl::Scope scope = entry.second;
        connect(button, &QRadioButton::toggled, this, [this, scope](bool on) {
            if (on)
                m_liveOptions->setScope(scope);
        });
        // Tab enters the scope group at its selected button, as in any desktop radio group;
        // the arrow keys move within the group.
        button->setFocusPolicy(button->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        connect(button, &QRadioButton::toggled, button, [button](bool on) {
            button->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
        });
        // A run reads the scope the window shows from the first, before any button changes.
        if (button->isChecked())
            m_liveOptions->setScope(scope);
    }
    m_liveOptions->setRemoveAnchors(c.removeAnchorsCheck->isChecked());

    connect(c.startStopButton, &QPushButton::clicked, this, &MainWindow::toggleCrawl);
    // Escape stops a run from anywhere in the window; while none runs, it is the controls'.
    m_stopShortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_stopShortcut->setObjectName(u"stopShortcut"_s);
    m_stopShortcut->setEnabled(false);
    connect(m_stopShortcut, &QShortcut::activated, m_crawl, &CrawlController::stop);
    c.startUrlEdit->installEventFilter(this);
    connect(m_crawl, &CrawlController::stateChanged, this, &MainWindow::showRunState);
    connect(m_crawl, &CrawlController::statusChanged, this, &MainWindow::showRunStatus);
    connect(m_crawl, &CrawlController::runEnded, c.loadingPanel, &StatusPanel::setText);
    connect(m_crawl, &CrawlController::crawlFileChanged, this, &MainWindow::showCrawlFile);
    // A start URL typed over the one of a crawl opened from its file starts a new crawl.
    connect(c.startUrlEdit, &QLineEdit::textEdited, this, [this] {
        if (m_crawl->canResume()) {
            m_crawl->dropResume();
            showRunState(m_crawl->state());
        }
    });
    connect(c.openCrawlAction, &QAction::triggered, this, &MainWindow::openCrawl);
    connect(
        c.saveCrawlAction, &QAction::triggered, this, [this] { m_lists->saveCrawl(m_crawl->crawlFile()); });

    const auto exportFull = [this] { m_lists->exportList(m_fullListModel); };
    const auto exportFiltered = [this] { m_lists->exportList(m_filteredListModel); };
    connect(c.exportButton, &QPushButton::clicked, this, exportFull);
    connect(c.exportFilteredButton, &QPushButton::clicked, this, exportFiltered);
    connect(c.exportAction, &QAction::triggered, this, exportFull);
    connect(c.exportFilteredAction, &QAction::triggered, this, exportFiltered);
    connect(m_lists, &ListActions::exportStarted, this, &MainWindow::showExportStarted);
    connect(m_lists, &ListActions::exportProgressed, this, &MainWindow::showExportProgress);
    connect(m_lists, &ListActions::exportFinished, this, &MainWindow::showExportFinished);
    connect(c.copyFullUrlAction, &QAction::triggered, this, [this] {
        m_lists->copySelected(m_controls.fullListView);
    });
    connect(c.openFullUrlAction, &QAction::triggered, this, [this] {
        m_lists->openSelected(m_controls.fullListView);
    });
    connect(c.copyFilteredUrlAction, &QAction::triggered, this, [this] {
        m_lists->copySelected(m_controls.filteredListView);
    });
    connect(c.openFilteredUrlAction, &QAction::triggered, this, [this] {
        m_lists->openSelected(m_controls.filteredListView);
    });
    auto *fullMenu = new RowMenu(c.fullListView, c.fullListMenu, c.openFullUrlAction);
    fullMenu->addRowAction(c.copyFullUrlAction);
    fullMenu->addRowAction(c.openFullUrlAction);
    auto *filteredMenu = new RowMenu(c.filteredListView, c.filteredListMenu, c.openFilteredUrlAction);
    filteredMenu->addRowAction(c.copyFilteredUrlAction);
    filteredMenu->addRowAction(c.openFilteredUrlAction);
    auto *reportMenu = new RowMenu(c.reportView, c.reportMenu, c.openReportUrlAction);
    reportMenu->addRowAction(c.copyReportUrlAction, FetchReportModel::UrlColumn);
    reportMenu->addRowAction(c.openReportUrlAction, FetchReportModel::UrlColumn);
    reportMenu->addRowAction(c.copyReferrerAction, FetchReportModel::ReferrerColumn);
    reportMenu->addRowAction(c.openReferrerAction, FetchReportModel::ReferrerColumn);
    reportMenu->addRowAction(c.showReferrersAction, FetchReportModel::UrlColumn);
    connectReportSorting();

    const auto exportReport = [this] {
        m_lists->exportReport(qobject_cast<FetchReportProxy *>(m_controls.reportView->model()));
    };
    connect(c.exportReportButton, &QPushButton::clicked, this, exportReport);
    connect(c.exportReportAction, &QAction::triggered, this, exportReport);
    connect(
        c.exportSitemapAction, &QAction::triggered, this, [this] { m_lists->exportSitemap(m_reportModel); });
    connect(c.brokenOnlyCheck, &QCheckBox::toggled, this, [this](bool on) {
        qobject_cast<FetchReportProxy *>(m_controls.reportView->model())->setBrokenOnly(on);
    });
    connect(c.copyReportUrlAction, &QAction::triggered, this, [this] {
        m_lists->copySelected(m_controls.reportView, FetchReportModel::UrlColumn);
    });
    connect(c.openReportUrlAction, &QAction::triggered, this, [this] {
        m_lists->openSelected(m_controls.reportView, FetchReportModel::UrlColumn);
    });
    connect(c.copyReferrerAction, &QAction::triggered, this, [this] {
        m_lists->copySelected(m_controls.reportView, FetchReportModel::ReferrerColumn);
    });
    connect(c.openReferrerAction, &QAction::triggered, this, [this] {
        m_lists->openSelected(m_controls.reportView, FetchReportModel::ReferrerColumn);
    });
    connect(c.showReferrersAction, &QAction::triggered, this, &MainWindow::showReferrers);
    connect(c.testLinkAction, &QAction::triggered, this, &MainWindow::openTestLinkDialog);

    connect(c.exitAction, &QAction::triggered, this, &QWidget::close);
    connect(c.onlineHelpAction, &QAction::triggered, this, &MainWindow::openOnlineHelp);
    connect(c.sendFeedbackAction, &QAction::triggered, this, &MainWindow::openFeedbackDialog);
    connect(c.feedbackButton, &QPushButton::clicked, this, &MainWindow::openFeedbackDialog);
    connect(c.aboutAction, &QAction::triggered, this, &MainWindow::openAboutBox);
    connect(c.aboutButton, &QPushButton::clicked, this, &MainWindow::openAboutBox);
}

void MainWindow::connectReportSorting()
{
    const WindowControls &c = m_controls;
    QHeaderView *header = c.reportView->horizontalHeader();
    // The menu's column -1 + its place: the visiting order stands first.
    for (qsizetype i = 0; i < c.sortColumnActions.size(); ++i) {
        connect(c.sortColumnActions[i], &QAction::triggered, header, [header, column = int(i) - 1] {
            header->setSortIndicator(column, header->sortIndicatorOrder());
        });
    }
    const std::pair<QAction *, Qt::SortOrder> directions[] = {
        {c.sortAscendingAction, Qt::AscendingOrder},
        {c.sortDescendingAction, Qt::DescendingOrder},
    };
    for (const auto &[action, order] : directions) {
        connect(action, &QAction::triggered, header, [header, order] {
            header->setSortIndicator(header->sortIndicatorSection(), order);
        });
    }
    // The menu shows the order the table has, however it was chosen.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        const WindowControls &shown = m_controls;
        const bool sorted = column >= 0 && column + 1 < shown.sortColumnActions.size();
        shown.sortColumnActions[sorted ? column + 1 : 0]->setChecked(true);
        (order == Qt::AscendingOrder ? shown.sortAscendingAction : shown.sortDescendingAction)
            ->setChecked(true);
        shown.sortAscendingAction->setEnabled(sorted);
        shown.sortDescendingAction->setEnabled(sorted);
    });
}

QList<QWidget *> MainWindow::optionRows() const
{
    return app::optionRows(m_controls);
}

QString MainWindow::settingsFolder() const
{
    return m_settings->folder();
}

void MainWindow::showOptionRows(bool show)
{
    // Rows stand in a fixed place in the layout, so the order in which they appear or
    // disappear cannot reorder them.
    QList<QWidget *> rows = optionRows();
    if (!show)
        std::reverse(rows.begin(), rows.end());
    for (QWidget *row : rows)
        row->setVisible(show);
    // The window grows to hold the rows, as far as the screen lets it.
    m_controls.clientArea->updateGeometry();
}

void MainWindow::toggleCrawl()
{
    switch (m_crawl->state()) {
    case RunState::Idle:
        if (m_crawl->canResume())
            m_crawl->resume();
        else
            startCrawl();
        break;
    case RunState::Running:
        m_crawl->stop();
        break;
    case RunState::Stopping:
    case RunState::Opening:
        break;
    }
}

void MainWindow::startCrawl()
{
    const WindowControls &c = m_controls;
    c.connectionsSpin->interpretText(); // a count being typed counts
    const crawl::StartPlan plan = crawl::applyStartRules(startInputOf(c));
    if (plan.refusal == crawl::StartRefusal::BlankStartUrl) {
        shell::showMessage(this, plan.message, tr("Warning"), shell::MessageIcon::Warning);
        c.startUrlEdit->setFocus();
        return;
    }
    // The box shows what is crawled.
    if (plan.startUrl != c.startUrlEdit->text())
        c.startUrlEdit->setText(plan.startUrl);
    if (plan.refusal != crawl::StartRefusal::None) {
        // Refused before anything is emptied: the last run's results stay.
        refuseStart(plan);
        return;
    }
    m_crawl->start(plan);
}

void MainWindow::refuseStart(const crawl::StartPlan &plan)
{
    const WindowControls &c = m_controls;
    QWidget *atFault = nullptr;
    switch (plan.refusal) {
    case crawl::StartRefusal::InvalidConnectionTimeout:
        atFault = c.connectionTimeoutEdit;
        break;
    case crawl::StartRefusal::InvalidResponseTimeout:
        atFault = c.responseTimeoutEdit;
        break;
    case crawl::StartRefusal::InvalidUrlFilter:
        atFault = c.urlFilterEdit;
        break;
    case crawl::StartRefusal::InvalidContentFilter:
        atFault = c.contentFilterEdit;
        break;
    case crawl::StartRefusal::None:
    case crawl::StartRefusal::BlankStartUrl:
        return;
    }
    const bool badFilter = plan.refusal == crawl::StartRefusal::InvalidUrlFilter
                           || plan.refusal == crawl::StartRefusal::InvalidContentFilter;
    // A timeout is refused as the conversion of its text fails; a filter as the run's error.
    if (badFilter)
        shell::showMessage(this, plan.message, tr("ERROR"), shell::MessageIcon::Error);
    else
        shell::showErrorBox(this, plan.message);
    // The box at fault is shown, so that it can be mended at once.
    if (!c.showOptionsCheck->isChecked())
        c.showOptionsCheck->setChecked(true);
    atFault->setFocus(Qt::OtherFocusReason);
}

void MainWindow::showRunState(RunState state)
{
    const WindowControls &c = m_controls;
    switch (state) {
    case RunState::Idle:
        // Resume takes up the crawl opened from its file; the same key as Start and STOP.
        c.startStopButton->setText(m_crawl->canResume() ? tr("Re&sume") : tr("&Start"));
        c.startStopButton->setIcon(resources::icon(u"icons/start"_s));
        c.startStopButton->setEnabled(true);
        c.loadingPanel->clear();
        c.transfersPanel->clear();
        break;
    case RunState::Opening:
        c.startStopButton->setEnabled(false);
        c.loadingPanel->setText(tr("Opening..."));
        break;
    case RunState::Running:
        c.startStopButton->setText(tr("&STOP"));
        c.startStopButton->setIcon(resources::icon(u"icons/stop"_s));
        c.loadingPanel->clear(); // how the last run ended
        break;
    case RunState::Stopping:
        c.startStopButton->setText(tr("Stopping..."));
        c.startStopButton->setEnabled(false);
        break;
    }
    // What the box shows is what runs.
    c.startUrlEdit->setReadOnly(state != RunState::Idle);
    m_stopShortcut->setEnabled(state == RunState::Running);
    c.openCrawlAction->setEnabled(state == RunState::Idle);
    // A run reads its options once, at its start: they stay locked until the window is idle.
    for (QWidget *row : {c.scopeRow,
                         c.timeoutsRow,
                         c.limitsRow,
                         c.checksRow,
                         c.ignoreExtensionsRow,
                         c.contentFilterRow,
                         c.ignoreUrlsRow,
                         c.urlFilterRow})
        row->setEnabled(state == RunState::Idle);
}

void MainWindow::showRunStatus(const RunStatus &status)
{
    if (status.total >= 0)
        m_controls.totalPanel->setText(tr("Total URLs: %1").arg(status.total));
    m_controls.brokenPanel->setVisible(status.broken > 0);
    m_controls.brokenPanel->setText(status.broken > 0 ? tr("Broken: %1").arg(status.broken) : QString());
    if (status.loading.isEmpty())
        return;
    m_controls.transfersPanel->setText(tr("Transfers: %1").arg(status.transfersInFlight));
    QString loading = tr("Loading: %1").arg(status.loading);
    if (status.waitSeconds > 0 && status.waitForRobots)
        loading.prepend(tr("Waiting %1 s: robots.txt asks for a delay").arg(status.waitSeconds) + u"  "_s);
    else if (status.waitSeconds > 0)
        loading.prepend(tr("Waiting %1 s: the server asked to slow down").arg(status.waitSeconds) + u"  "_s);
    if (!status.scopeNote.isEmpty())
        loading.prepend(status.scopeNote + u"  "_s);
    m_controls.loadingPanel->setText(loading);
}

void MainWindow::enableExports(bool enable)
{
    const WindowControls &c = m_controls;
    for (QWidget *button : {c.exportButton, c.exportFilteredButton, c.exportReportButton})
        button->setEnabled(enable);
    for (QAction *action :
         {c.exportAction, c.exportFilteredAction, c.exportReportAction, c.exportSitemapAction})
        action->setEnabled(enable);
    c.saveCrawlAction->setEnabled(enable && !m_crawl->crawlFile().isEmpty());
}

void MainWindow::showCrawlFile(const QString &startUrl)
{
    // A crawl opened from its file shows what it crawls; a run's own start URL is there
    // already.
    if (!startUrl.isEmpty() && startUrl != m_controls.startUrlEdit->text())
        m_controls.startUrlEdit->setText(startUrl);
    m_controls.saveCrawlAction->setEnabled(!m_lists->isExporting());
}

void MainWindow::openCrawl()
{
    if (m_crawl->state() != RunState::Idle)
        return;
    if (!m_openCrawlDialog) {
        m_openCrawlDialog = new QFileDialog(this);
        m_openCrawlDialog->setObjectName(u"openCrawlDialog"_s);
        m_openCrawlDialog->setWindowTitle(tr("Open Crawl"));
        m_openCrawlDialog->setAcceptMode(QFileDialog::AcceptOpen);
        m_openCrawlDialog->setFileMode(QFileDialog::ExistingFile);
        m_openCrawlDialog->setNameFilters({tr("Trawlix Crawl (*.trawlix)"), tr("All Files (*)")});
        m_openCrawlDialog->setSizeGripEnabled(true);
        // The crawls of the window's own runs are where a first look goes.
        m_openCrawlDialog->setDirectory(m_setup.crawlFolder);
    }
    if (shell::execDialog(m_openCrawlDialog) != QDialog::Accepted
        || m_openCrawlDialog->selectedFiles().isEmpty())
        return;
    m_crawl->open(m_openCrawlDialog->selectedFiles().first());
}

void MainWindow::offerToResumeBrokenOffCrawl()
{
    const std::optional<BrokenOffCrawl> brokenOff = newestBrokenOffCrawl(m_setup.crawlFolder);
    if (!brokenOff || m_crawl->state() != RunState::Idle)
        return;
    QLocale numbers = locale();
    numbers.setNumberOptions(numbers.numberOptions() & ~QLocale::OmitGroupSeparator);
    QMessageBox question(QMessageBox::Question,
                         m_identity.product,
                         tr("Resume the crawl of %1 (%2 URLs, stopped at %3)?")
                             .arg(crawl::hostOf(brokenOff->summary.startUrl),
                                  numbers.toString(brokenOff->summary.listed),
                                  numbers.toString(brokenOff->summary.visited)),
                         QMessageBox::Yes | QMessageBox::No,
                         this);
    question.setObjectName(u"resumeQuestion"_s);
    question.setDefaultButton(QMessageBox::Yes);
    if (shell::execDialog(&question) == QMessageBox::Yes) {
        m_crawl->open(brokenOff->path, true);
        return;
    }
    // Not offered again; Open Crawl shows it, and Resume takes it up, whenever the user likes.
    try {
        crawlfile::markStopped(brokenOff->path);
    } catch (const crawlfile::CrawlFileError &) {
        // A file that cannot be written is offered again next time; nothing else changes.
    }
}

void MainWindow::showExportStarted()
{
    // One export at a time: the others wait until this one has ended.
    enableExports(false);
    showExportProgress(0);
    m_controls.exportPanel->show();
}

void MainWindow::showExportProgress(int percent)
{
    m_controls.exportPanel->setText(tr("Exporting: %1%").arg(percent));
}

void MainWindow::showExportFinished(bool written)
{
    m_controls.exportPanel->hide();
    m_controls.exportPanel->clear();
    enableExports(true);
    // After a failed export the window stays open: its lists can still be saved elsewhere.
    if (std::exchange(m_closeAfterExport, false) && written)
        close();
}

void MainWindow::placeOnScreen(bool centre)
{
    const QScreen *screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry().marginsRemoved(windowFrame(this));
    QRect placed = geometry();
    placed.setSize(placed.size().boundedTo(area.size()).expandedTo(minimumSize()));
    if (centre)
        placed.moveCenter(area.center());
    // Wholly inside the area, the title bar first when the window is larger still.
    placed.moveLeft(std::max(area.left(), std::min(placed.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::max(area.top(), std::min(placed.top(), area.bottom() + 1 - placed.height())));
    setGeometry(placed);
}

void MainWindow::showReferrers()
{
    const QModelIndexList selected = m_controls.reportView->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    const QModelIndex row =
        qobject_cast<FetchReportProxy *>(m_controls.reportView->model())->mapToSource(selected.first());
    if (!row.isValid())
        return;
    ReferrersDialog dialog(
        m_reportModel->report(),
        m_reportModel->rowId(row.row()),
        [this](const QString &address) { m_lists->openAddress(address); },
        this);
    shell::execDialog(&dialog);
}

void MainWindow::openTestLinkDialog()
{
    TestLinkDialog dialog(
        [this](const QString &link, const QString &page) { return explainLink(link, page); },
        m_controls.startUrlEdit->text(),
        this);
    shell::execDialog(&dialog);
}

QStringList MainWindow::explainLink(const QString &link, const QString &page) const
{
    const crawl::StartInput input = startInputOf(m_controls);
    const crawl::StartPlan plan = crawl::applyStartRules(input);
    // A start the window would refuse has no rules to run: its message says why.
    if (plan.refusal != crawl::StartRefusal::None)
        return {plan.message};
    // The page as the Start URL box would take it; a blank one makes LINK the start link.
    crawl::StartInput pageInput = input;
    pageInput.startUrl = page;
    // Against the list as it stands, once a crawl has made one.
    const std::shared_ptr<crawl::CrawlRun> &run = m_crawl->run();
    return crawl::CrawlRun::explainLink(plan.options,
                                        m_liveOptions->values(),
                                        link,
                                        crawl::applyStartRules(pageInput).startUrl,
                                        run ? &run->fullList() : nullptr);
}

void MainWindow::openOnlineHelp()
{
    m_lists->openAddress(shell::addresses::helpPage(m_identity.product));
}

void MainWindow::openFeedbackDialog()
{
    auto *dialog = new services::FeedbackDialog(m_identity, m_setup.serviceHost, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->exec();
}

void MainWindow::openAboutBox()
{
    auto *box = new about::AboutBox(m_identity, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->exec();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // An export that has begun is written to the end, at disk speed, before the window
    // closes: once the program ends, the list it saves exists nowhere else. The window stays
    // live meanwhile, its crawl stopping, and closes when the file is complete.
    if (m_lists->isExporting()) {
        m_crawl->stop();
        m_closeAfterExport = true;
        event->ignore();
        return;
    }
    m_crawl->shutDown();
    // The place and size the user gave the window, not the one it was given.
    const QRect geometry = isMaximized() ? normalGeometry() : this->geometry();
    if (geometry != m_placedGeometry || isMaximized() != m_placedMaximized)
        m_settings->storeWindowGeometry(geometry, isMaximized());
    m_settings->flush();
    QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_shownBefore)
        return;
    m_shownBefore = true;
    // Wholly on the screen, whatever its size and scale: centred, or where it was last.
    if (!isMaximized())
        placeOnScreen(!m_geometryStored);
    m_placedGeometry = isMaximized() ? normalGeometry() : geometry();
    m_placedMaximized = isMaximized();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fitControlsToFont(m_controls, font(), true);
        m_controls.clientArea->updateGeometry();
    }
    // Where the desktop put the window when it showed it is where it was placed.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_activatedBefore) {
        m_activatedBefore = true;
        if (!isMaximized())
            m_placedGeometry = geometry();
    }
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // A resize selects the Agent box's text; nothing the user chose is selected.
    if (QLineEdit *edit = m_controls.agentCombo->lineEdit())
        edit->deselect();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && m_fitReportColumns
        && watched == m_controls.reportView->viewport()) {
        const QScopedValueRollback fitting(m_fittingReportColumns, true);
        fitReportColumns(m_controls.reportView);
    }
    // Enter in the start URL box clicks the Start button.
    if (watched == m_controls.startUrlEdit && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            m_controls.startStopButton->click();
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace app

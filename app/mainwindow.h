#pragma once

#include <memory>

#include <QMainWindow>
#include <QRect>

class QFileDialog;
class QShortcut;

#include "app/windowcontrols.h"
#include "shell/identity.h"

namespace crawl
{
class LiveOptions;
struct StartPlan;
} // namespace crawl

namespace app
{

class CrawlController;
class FetchReportModel;
class ListActions;
class SettingsBinding;
class UpdateNotifications;
class UrlListModel;
enum class RunState;
struct RunStatus;

// Where the main window keeps its settings and where it posts. Empty texts stand for the
// running program's folder and the build's service host.
struct WindowSetup
{
    QString programFolder{}; // the executable's folder, where a copy not installed keeps settings.ini
    QString serviceHost{};   // the maker's web-service host (and optional port), without scheme
    QString crawlFolder{};   // where the crawl file of every run goes; empty: the user's data folder
};

// The main window: the start URL, the options, the two URL lists, the fetch report and the
// menus and buttons that open everything else. It lays out its controls and wires them to the parts that act
// for them: the crawl controller (runs), the settings binding (settings.ini), the list
// actions and the update notifications. Lives on the window thread from start to the end of
// the program.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // IDENTITY names the program in the title, the settings folder and whatever the window
    // opens or sends.
    explicit MainWindow(const shell::Identity &identity,
                        const WindowSetup &setup = {},
                        QWidget *parent = nullptr);
    ~MainWindow() override;

    const WindowControls &controls() const { return m_controls; }
    // The option rows, in the order in which they stand from the top.
    QList<QWidget *> optionRows() const;
    UrlListModel *fullListModel() const { return m_fullListModel; }
    UrlListModel *filteredListModel() const { return m_filteredListModel; }
    FetchReportModel *reportModel() const { return m_reportModel; }
    CrawlController *crawlController() const { return m_crawl; }
    ListActions *listActions() const { return m_lists; }
    UpdateNotifications *updateNotifications() const { return m_updates; }
    SettingsBinding *settingsBinding() const { return m_settings; }
    // The folder of settings.ini, ending with "/".
    QString settingsFolder() const;
    // The folder of the crawl files that the window makes for its runs.
    const QString &crawlFolder() const { return m_setup.crawlFolder; }

    // After a crash: offers to resume the newest run that it broke off, if any, and resumes
    // it when the user says Yes; No marks it stopped, so that it is not offered again (Open
    // Crawl can still resume it). main() calls this once the window is shown.
    void offerToResumeBrokenOffCrawl();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectControls();
    // The report's Sort By menu and its header, kept in step.
    void connectReportSorting();

    // Start, Resume, STOP or nothing, as the button shows.
    void toggleCrawl();
    void startCrawl();
    // Says why PLAN is refused and puts the focus into the box at fault.
    void refuseStart(const crawl::StartPlan &plan);
    void showRunState(RunState state);
    void showRunStatus(const RunStatus &status);
    // The export buttons and menu items, all of them.
    void enableExports(bool enable);
    void showExportStarted();
    void showExportProgress(int percent);
    void showExportFinished(bool written);
    void showOptionRows(bool show);
    // Moves the window, and shrinks it when it must, to stand wholly within its screen's
    // available area, frame and title bar included; CENTRE centres it there.
    void placeOnScreen(bool centre);
    // Asks for a crawl file and shows its crawl.
    void openCrawl();
    void showCrawlFile(const QString &startUrl);
    // Lists the pages on which the selected report row's link stands, and its redirects.
    void showReferrers();
    void openTestLinkDialog();
    // How the link rules of a crawl with the window's options treat LINK found on PAGE.
    QStringList explainLink(const QString &link, const QString &page) const;
    void openOnlineHelp();
    void openFeedbackDialog();
    void openAboutBox();

    const shell::Identity m_identity;
    WindowSetup m_setup;
    WindowControls m_controls;
    UrlListModel *m_fullListModel = nullptr;
    UrlListModel *m_filteredListModel = nullptr;
    FetchReportModel *m_reportModel = nullptr;
    // What a running crawl reads from the controls: the scope's reference, the scope and
    // Remove # Anchors.
    std::shared_ptr<crawl::LiveOptions> m_liveOptions;
    CrawlController *m_crawl = nullptr;
    ListActions *m_lists = nullptr;
    SettingsBinding *m_settings = nullptr;
    UpdateNotifications *m_updates = nullptr;
    QShortcut *m_stopShortcut = nullptr; // Escape, while a run goes on
    QFileDialog *m_openCrawlDialog = nullptr;
    bool m_shownBefore = false;
    bool m_activatedBefore = false;
    bool m_geometryStored = false; // settings.ini gave the window its place and size
    QRect m_placedGeometry;        // as the window was placed when first shown
    bool m_placedMaximized = false;
    bool m_fitReportColumns = true;      // the report's columns follow its width
    bool m_fittingReportColumns = false; // they are being fitted now
    bool m_closeAfterExport = false;     // Exit came while an export was running
};

} // namespace app

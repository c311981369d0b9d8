#pragma once

#include <memory>

#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include "services/updatecheck.h"
#include "shell/identity.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTimer;

namespace app
{
class IniFile;
class RowSplitter;
class StatusPanel;
class UrlListModel;
class UrlListView;
} // namespace app

namespace services
{
class UpdateNotice;
} // namespace services

namespace crawl
{
class CrawlRun;
class LiveOptions;
class CrawlWorker;
} // namespace crawl

// The main window: the start URL, the options, the two URL lists and everything that is
// opened from it. Lives on the window thread from start to the end of the program.
// Controls keep the names the rest of the program refers to them by.
class TAppForm : public QMainWindow
{
    Q_OBJECT

public:
    // Where the window keeps its settings. An empty text stands for the running program's own.
    struct Setup
    {
        QString programFolder; // where settings.ini goes when a file can be created there
    };

    // IDENTITY names the program in the title, the settings folder and whatever the window
    // opens or sends.
    explicit TAppForm(const shell::Identity &identity, const Setup &setup = {}, QWidget *parent = nullptr);
    ~TAppForm() override;

    // The folder of settings.ini, ending with "/", and the file itself.
    QString SettingsFolder;
    std::unique_ptr<app::IniFile> SettingsIni;

    // Start URL row
    QWidget *Panel1;
    QLabel *Label1;
    QLineEdit *Edit1;
    QPushButton *BitBtn1;
    QCheckBox *CheckBox1;
    // Option rows, from the top
    QWidget *Panel2;
    QRadioButton *RadioButton1;
    QRadioButton *RadioButton2;
    QRadioButton *RadioButton3;
    QCheckBox *CheckBox3;
    QCheckBox *CheckBox2;
    QWidget *Panel4;
    QLabel *Label3;
    QLineEdit *Edit3;
    QLabel *Label4;
    QLineEdit *Edit4;
    QLabel *Label5;
    QComboBox *ComboBox1;
    QWidget *Panel6;
    QLabel *Label7;
    QLineEdit *Edit5;
    QWidget *Panel8;
    QLabel *Label8;
    QLineEdit *Edit6;
    QWidget *Panel5;
    QLabel *Label2;
    QLineEdit *Edit2;
    QWidget *Panel7;
    QLabel *Label6;
    QPlainTextEdit *Memo1;
    app::RowSplitter *Splitter1;
    // Lists
    QTabWidget *PageControl1;
    QWidget *TabSheet1;
    app::UrlListView *ListBox1;
    QWidget *TabSheet2;
    app::UrlListView *ListBox2;
    // Bottom row and status bar
    QWidget *Panel3;
    QPushButton *BitBtn2;
    QPushButton *BitBtn5;
    QPushButton *Button1;
    QPushButton *Button2;
    QStatusBar *StatusBar1;
    app::StatusPanel *StatusPanel0;
    app::StatusPanel *StatusPanel1;
    // Menus
    QMenu *File1;
    QAction *ExportURLs1;
    QAction *ExportFilteredURLs1;
    QAction *Exit1;
    QMenu *Help1;
    QAction *Help2;
    QAction *UpdateNotifications1;
    QAction *SendFeedback1;
    QAction *About1;
    QMenu *PopupMenu1;
    QAction *CopyURL1;
    QAction *GotoURL1;
    QMenu *PopupMenu2;
    QAction *MenuItem1;
    QAction *MenuItem2;
    QTimer *TimerChecker;
    QFileDialog *SaveDialog1;

    app::UrlListModel *fullListModel() const { return m_fullListModel; }
    app::UrlListModel *filteredListModel() const { return m_filteredListModel; }
    // What a running crawl reads from the controls: the scope's reference, the scope and
    // Remove # Anchors.
    const std::shared_ptr<crawl::LiveOptions> &liveOptions() const { return m_liveOptions; }

    services::UpdateNotice *NewVer =
        nullptr; // the update notice, created once when the check reports another version

    // Where the update check and the feedback dialog post: the maker's web-service host (and
    // optional port), without scheme. The build's host unless a test aims the window at a
    // service of its own.
    void setServiceHost(const QString &host) { m_serviceHost = host; }

    // The option rows, in the order in which they stand from the top.
    QList<QWidget *> optionRows() const;

    void FormCreate();
    void FormShow();
    void FormResize();
    void CheckBox1Click();
    void Edit1KeyPress(QChar key);
    void Exit1Click();
    void BitBtn1Click();
    // Returns the window to idle: the Start button back, the option rows enabled, the
    // pointer restored; beeps when asked.
    void IslemTamam(bool BeepYapalimmi);
    // The end of a worker's run, on the window's thread: reports the error that ended it.
    void MyThreadTerminate(crawl::CrawlWorker *Sender);

    void Edit1Change();
    void Edit2Change();
    void Edit3Change();
    void Edit4Change();
    void ComboBox1Change();
    void Memo1Change();
    void CheckBox2Click();
    void CheckBox3Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();

    void BitBtn2Click();
    void BitBtn5Click();
    void ExportURLs1Click();
    void ExportFilteredURLs1Click();
    void CopyURL1Click();
    void GotoURL1Click();
    void MenuItem1Click();
    void MenuItem2Click();
    void Help2Click();
    void TimerCheckerTimer();
    void showUpdateCheckResult(const services::UpdateCheckResult &result);
    // Whether the update check has reported and the window acted on it.
    bool isUpdateCheckDone() const { return m_updateCheckDone; }
    // The update check while it runs.
    services::UpdateCheck *updateCheck() const { return m_updateCheck; }
    void UpdateNotifications1Click();
    void SendFeedback1Click();
    void Button1Click();
    void About1Click();
    void Button2Click();

    // The run the window shows, or none before the first Start.
    const std::shared_ptr<crawl::CrawlRun> &crawlRun() const { return m_run; }
    // Whether a worker (the current one or one still ending) is running.
    bool isCrawling() const;

signals:
    // The update check has reported and the window has acted on what it found.
    void updateCheckDone();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void loadSettings();
    void writeSetting(const QString &key, const QString &value);
    void writeText(const QString &key, const QString &value);
    void exportList(const app::UrlListModel *model);
    void startCrawl();
    void stopCrawl();
    void refreshRun();
    void stopAllWorkers();
    QList<QWidget *> optionPanels() const;
    void copySelected(const app::UrlListView *list);
    void openSelected(const app::UrlListView *list);
    void createMenus();
    void connectHandlers();
    void setTabOrder();

    const shell::Identity m_identity;
    Setup m_setup;
    bool m_shownBefore = false;
    bool m_loadingSettings = false;
    QHash<QString, QString> m_loadedValues; // what loading reads, its own writes included
    QString m_lastExportFile;
    app::UrlListModel *m_fullListModel;
    app::UrlListModel *m_filteredListModel;
    std::shared_ptr<crawl::LiveOptions> m_liveOptions;

    QString m_serviceHost;

    std::shared_ptr<crawl::CrawlRun> m_run;
    crawl::CrawlWorker *m_collector = nullptr;   // the current run's worker, while it runs
    QList<crawl::CrawlWorker *> m_endingWorkers; // stopped workers of earlier runs, still ending
    QTimer *m_refreshTimer;                      // brings the lists and the status bar up to date
    bool m_busyPointer = false;
    QPointer<services::UpdateCheck> m_updateCheck;
    bool m_updateCheckDone = false;
};

namespace app
{

// Starts the program: the named mutex, the application object, the main window and its
// event loop. Returns the program's exit status.
int startProgram(int argc, char **argv);

} // namespace app

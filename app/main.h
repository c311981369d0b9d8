#pragma once

#include <QMainWindow>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class TNewVer;

namespace app {
class UrlListView;
class RowSplitter;
} // namespace app

// The main window: the start URL, the options, the two URL lists and everything that is
// opened from it. Lives on the window thread from start to the end of the program.
// Controls keep the names the rest of the program refers to them by.
class TAppForm : public QMainWindow
{
    Q_OBJECT

public:
    explicit TAppForm(QWidget *parent = nullptr);
    ~TAppForm() override;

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
    QLabel *StatusPanel0;
    QLabel *StatusPanel1;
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
    TNewVer *NewVer = nullptr; // the update notice, created once when the check reports another version

    // Where the update check asks: the maker's web-service host (and optional port), without
    // scheme. The build's host unless a test aims the window at a service of its own.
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
    void UpdateNotifications1Click();
    void SendFeedback1Click();
    void Button1Click();
    void About1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createControls();
    void createMenus();
    void connectHandlers();
    void setTabOrder();

    bool m_shownBefore = false;
    QString m_serviceHost; // empty: the build's host
};

namespace app {

// Starts the program: the named mutex, the application object, the main window and its
// event loop. Returns the program's exit status.
int startProgram(int argc, char **argv);

} // namespace app

#include "app/main.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include "about/aboutbox.h"
#include "app/inifile.h"
#include "app/namedmutex.h"
#include "app/programidentity.h"
#include "app/rowsplitter.h"
#include "app/settings.h"
#include "app/statuspanel.h"
#include "app/urllistmodel.h"
#include "app/urllistview.h"
#include "crawl/crawloptions.h"
#include "crawl/crawlrun.h"
#include "crawl/crawlworker.h"
#include "crawl/exportfile.h"
#include "crawl/pagefetcher.h"
#include "resources/artwork.h"
#include "services/feedbackdialog.h"
#include "services/requestchannel.h"
#include "services/updatecheck.h"
#include "services/updatenotice.h"
#include "shell/addresses.h"
#include "shell/desktop.h"

using namespace Qt::StringLiterals;

namespace
{

constexpr QSize ClientSize(726, 494);
constexpr int StartRowHeight = 33;
constexpr int OptionRowHeight = 30;
constexpr int IgnoreUrlsRowHeight = 40;
constexpr int SplitterHeight = 5;
constexpr int BottomRowHeight = 41;
constexpr int StatusPanelWidth = 200;
constexpr std::chrono::milliseconds CheckerInterval{1000};
// How often the lists and the status bar catch up with a running crawl.
constexpr std::chrono::milliseconds RefreshInterval{50};
const QString SettingsSection = u"Settings"_s;

// Sets a text control as a user's edit would, but only when the text changes, so that
// loading a value the control already shows writes nothing.
void setTextOf(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

// A strip of the window: a fixed-height row whose controls stand left to right.
QWidget *makeRow(const QString &name, int height, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    row->setFixedHeight(height);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(6);
    return row;
}

template <typename Control>
Control *addControl(QWidget *row, Control *control, const QString &name, int stretch = 0)
{
    control->setObjectName(name);
    qobject_cast<QHBoxLayout *>(row->layout())->addWidget(control, stretch);
    return control;
}

// A label that names CONTROL for keyboard users and screen readers.
QLabel *addLabel(QWidget *row, const QString &name, const QString &text, QWidget *control)
{
    auto *label = addControl(row, new QLabel(text, row), name);
    label->setBuddy(control);
    control->setAccessibleName(text);
    return label;
}

QAction *makeAction(QObject *parent, const QString &name, const QString &text, const QString &icon = {})
{
    auto *action = new QAction(text, parent);
    action->setObjectName(name);
    if (!icon.isEmpty())
        action->setIcon(artwork::icon(icon));
    return action;
}

} // namespace

TAppForm::TAppForm(const shell::Identity &identity, const Setup &setup, QWidget *parent)
    : QMainWindow(parent)
    , m_identity(identity)
    , m_setup(setup)
    , m_liveOptions(std::make_shared<crawl::LiveOptions>())
    , m_serviceHost(services::defaultServiceHost())
{
    if (m_setup.programFolder.isEmpty())
        m_setup.programFolder = QCoreApplication::applicationDirPath();
    setObjectName(u"AppForm"_s);
    setWindowIcon(artwork::icon(u"trawlix"_s));
    // The desktop's font family at the size the window is laid out for.
    QFont formFont = font();
    formFont.setPointSize(8);
    setFont(formFont);
    createControls();
    createMenus();
    setTabOrder();
    connectHandlers();

    TimerChecker = new QTimer(this);
    TimerChecker->setObjectName(u"TimerChecker"_s);
    TimerChecker->setInterval(CheckerInterval);
    TimerChecker->setSingleShot(true);
    connect(TimerChecker, &QTimer::timeout, this, &TAppForm::TimerCheckerTimer);
    TimerChecker->start();

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(RefreshInterval);
    connect(m_refreshTimer, &QTimer::timeout, this, &TAppForm::refreshRun);

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(u"SaveDialog1"_s);
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setDefaultSuffix(u"txt"_s);
    SaveDialog1->setNameFilter(tr("Text File (*.txt)"));
    SaveDialog1->setSizeGripEnabled(true);

    resize(ClientSize.width(), ClientSize.height() + menuBar()->sizeHint().height());
    FormCreate();
}

TAppForm::~TAppForm()
{
    stopAllWorkers();
}

void TAppForm::createControls()
{
    auto *client = new QWidget(this);
    auto *strips = new QVBoxLayout(client);
    strips->setContentsMargins(0, 0, 0, 0);
    strips->setSpacing(0);
    setCentralWidget(client);

    Panel1 = makeRow(u"Panel1"_s, StartRowHeight, client);
    Edit1 = new QLineEdit(crawl::defaults::startUrl(), Panel1);
    Label1 = addLabel(Panel1, u"Label1"_s, tr("Start URL:"), Edit1);
    addControl(Panel1, Edit1, u"Edit1"_s, 1);
    QFont startFont = Edit1->font();
    startFont.setPointSize(12);
    Edit1->setFont(startFont);
    BitBtn1 = addControl(Panel1, new QPushButton(tr("Start"), Panel1), u"BitBtn1"_s);
    QFont buttonFont = BitBtn1->font();
    buttonFont.setPointSize(10);
    buttonFont.setBold(true);
    BitBtn1->setFont(buttonFont);
    BitBtn1->setIcon(artwork::icon(u"icons/start"_s));
    BitBtn1->setAutoDefault(false);
    CheckBox1 = addControl(Panel1, new QCheckBox(tr("Show Options"), Panel1), u"CheckBox1"_s);

    Panel2 = makeRow(u"Panel2"_s, OptionRowHeight, client);
    RadioButton1 = addControl(Panel2, new QRadioButton(tr("Domain Name Only"), Panel2), u"RadioButton1"_s);
    RadioButton2 = addControl(Panel2, new QRadioButton(tr("Subdomain Name Only"), Panel2), u"RadioButton2"_s);
    RadioButton3 = addControl(Panel2, new QRadioButton(tr("All Domain Names"), Panel2), u"RadioButton3"_s);
    RadioButton3->setChecked(true);
    CheckBox3 = addControl(Panel2, new QCheckBox(tr("Recursive URL Scan"), Panel2), u"CheckBox3"_s);
    CheckBox3->setChecked(true);
    CheckBox2 = addControl(Panel2, new QCheckBox(tr("Remove # Anchors"), Panel2), u"CheckBox2"_s);
    CheckBox2->setChecked(true);
    qobject_cast<QHBoxLayout *>(Panel2->layout())->addStretch(1);

    const auto digitsOnly = new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), this);
    Panel4 = makeRow(u"Panel4"_s, OptionRowHeight, client);
    Edit3 = new QLineEdit(QString::number(crawl::defaults::TimeoutMs), Panel4);
    Label3 = addLabel(Panel4, u"Label3"_s, tr("Connection Timeout (ms):"), Edit3);
    addControl(Panel4, Edit3, u"Edit3"_s);
    Edit4 = new QLineEdit(QString::number(crawl::defaults::TimeoutMs), Panel4);
    Label4 = addLabel(Panel4, u"Label4"_s, tr("Response Timeout (ms):"), Edit4);
    addControl(Panel4, Edit4, u"Edit4"_s);
    for (QLineEdit *timeout : {Edit3, Edit4}) {
        timeout->setValidator(digitsOnly);
        timeout->setFixedWidth(timeout->fontMetrics().horizontalAdvance(u"0000000"_s) + 12);
    }
    ComboBox1 = new QComboBox(Panel4);
    Label5 = addLabel(Panel4, u"Label5"_s, tr("Agent:"), ComboBox1);
    addControl(Panel4, ComboBox1, u"ComboBox1"_s, 1);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->addItems(crawl::defaults::userAgents());
    ComboBox1->setEditText(crawl::defaults::userAgent());
    ComboBox1->lineEdit()->setCursorPosition(0); // an agent text is read from its start
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox1->setMinimumContentsLength(8);
    // The editable box's line edit takes the focus: it, too, is announced by the label.
    ComboBox1->lineEdit()->setAccessibleName(Label5->text());

    Panel6 = makeRow(u"Panel6"_s, OptionRowHeight, client);
    Edit5 = new QLineEdit(Panel6);
    Label7 = addLabel(Panel6, u"Label7"_s, tr("Filter Text in Contents:"), Edit5);
    addControl(Panel6, Edit5, u"Edit5"_s, 1);

    Panel8 = makeRow(u"Panel8"_s, OptionRowHeight, client);
    Edit6 = new QLineEdit(Panel8);
    Label8 = addLabel(Panel8, u"Label8"_s, tr("Filter Text in URLs:"), Edit6);
    addControl(Panel8, Edit6, u"Edit6"_s, 1);

    Panel5 = makeRow(u"Panel5"_s, OptionRowHeight, client);
    Edit2 = new QLineEdit(crawl::defaults::ignoreExtensions(), Panel5);
    Label2 = addLabel(Panel5, u"Label2"_s, tr("Ignore Extensions:"), Edit2);
    addControl(Panel5, Edit2, u"Edit2"_s, 1);

    Panel7 = makeRow(u"Panel7"_s, IgnoreUrlsRowHeight, client);
    Memo1 = new QPlainTextEdit(crawl::defaults::ignoreUrls(), Panel7);
    Label6 = addLabel(Panel7, u"Label6"_s, tr("Ignore URLs:"), Memo1);
    Label6->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    addControl(Panel7, Memo1, u"Memo1"_s, 1);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);

    Splitter1 = new app::RowSplitter(Panel7, client);
    Splitter1->setObjectName(u"Splitter1"_s);
    Splitter1->setFixedHeight(SplitterHeight);

    PageControl1 = new QTabWidget(client);
    PageControl1->setObjectName(u"PageControl1"_s);
    const auto addListTab = [this](const QString &tabName, const QString &caption, const QString &listName) {
        auto *tab = new QWidget(PageControl1);
        tab->setObjectName(tabName);
        auto *layout = new QVBoxLayout(tab);
        layout->setContentsMargins(2, 2, 2, 2);
        auto *list = new app::UrlListView(tab);
        list->setObjectName(listName);
        list->setModel(new app::UrlListModel(list));
        list->setAccessibleName(caption);
        layout->addWidget(list);
        PageControl1->addTab(tab, caption);
        return std::pair{tab, list};
    };
    std::tie(TabSheet1, ListBox1) = addListTab(u"TabSheet1"_s, tr("Full URL List"), u"ListBox1"_s);
    std::tie(TabSheet2, ListBox2) = addListTab(u"TabSheet2"_s, tr("Filtered URL List"), u"ListBox2"_s);
    PageControl1->setCurrentIndex(0);
    m_fullListModel = qobject_cast<app::UrlListModel *>(ListBox1->model());
    m_filteredListModel = qobject_cast<app::UrlListModel *>(ListBox2->model());

    Panel3 = makeRow(u"Panel3"_s, BottomRowHeight, client);
    BitBtn2 = addControl(Panel3, new QPushButton(tr("Export URLs..."), Panel3), u"BitBtn2"_s);
    BitBtn2->setIcon(artwork::icon(u"icons/export"_s));
    BitBtn5 = addControl(Panel3, new QPushButton(tr("Export Filtered URLs..."), Panel3), u"BitBtn5"_s);
    BitBtn5->setIcon(artwork::icon(u"icons/export"_s));
    qobject_cast<QHBoxLayout *>(Panel3->layout())->addStretch(1);
    Button1 = addControl(Panel3, new QPushButton(tr("Send Feedback..."), Panel3), u"Button1"_s);
    Button1->setIcon(artwork::icon(u"icons/feedback"_s));
    Button2 = addControl(Panel3, new QPushButton(tr("About..."), Panel3), u"Button2"_s);
    Button2->setIcon(artwork::icon(u"icons/about"_s));

    for (QWidget *strip : {Panel1,
                           Panel2,
                           Panel4,
                           Panel6,
                           Panel8,
                           Panel5,
                           Panel7,
                           static_cast<QWidget *>(Splitter1),
                           static_cast<QWidget *>(PageControl1),
                           Panel3})
        strips->addWidget(strip);
    for (QWidget *row : optionRows())
        row->setVisible(false);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusPanel0 = new app::StatusPanel(StatusBar1);
    StatusPanel0->setObjectName(u"StatusPanel0"_s);
    StatusPanel0->setFixedWidth(StatusPanelWidth);
    StatusPanel1 = new app::StatusPanel(StatusBar1);
    StatusPanel1->setObjectName(u"StatusPanel1"_s);
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1);
    setStatusBar(StatusBar1);
}

void TAppForm::createMenus()
{
    File1 = menuBar()->addMenu(tr("&File"));
    File1->setObjectName(u"File1"_s);
    ExportURLs1 = makeAction(this, u"ExportURLs1"_s, tr("Export URLs..."), u"icons/export"_s);
    ExportFilteredURLs1 =
        makeAction(this, u"ExportFilteredURLs1"_s, tr("Export Filtered URLs..."), u"icons/export"_s);
    Exit1 = makeAction(this, u"Exit1"_s, tr("Exit"), u"icons/exit"_s);
    File1->addAction(ExportURLs1);
    File1->addAction(ExportFilteredURLs1);
    File1->addSeparator();
    File1->addAction(Exit1);

    Help1 = menuBar()->addMenu(tr("&Help"));
    Help1->setObjectName(u"Help1"_s);
    Help2 = makeAction(this, u"Help2"_s, tr("Online Help"), u"icons/help"_s);
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    Help2->setShortcutContext(Qt::ApplicationShortcut);
    UpdateNotifications1 = makeAction(this, u"UpdateNotifications1"_s, tr("Update Notifications"));
    UpdateNotifications1->setCheckable(true);
    UpdateNotifications1->setChecked(true);
    UpdateNotifications1->setEnabled(false);
    SendFeedback1 = makeAction(this, u"SendFeedback1"_s, tr("Send Feedback..."), u"icons/feedback"_s);
    About1 = makeAction(this, u"About1"_s, tr("About..."), u"icons/about"_s);
    Help1->addAction(Help2);
    Help1->addSeparator();
    Help1->addAction(UpdateNotifications1);
    Help1->addSeparator();
    Help1->addAction(SendFeedback1);
    Help1->addAction(About1);
    addAction(Help2);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    CopyURL1 = makeAction(this, u"CopyURL1"_s, tr("Copy URL"), u"icons/copy"_s);
    GotoURL1 = makeAction(this, u"GotoURL1"_s, tr("Go to URL"), u"icons/goto"_s);
    PopupMenu1->addActions({CopyURL1, GotoURL1});

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(u"PopupMenu2"_s);
    MenuItem1 = makeAction(this, u"MenuItem1"_s, tr("Copy URL"), u"icons/copy"_s);
    MenuItem2 = makeAction(this, u"MenuItem2"_s, tr("Go to URL"), u"icons/goto"_s);
    PopupMenu2->addActions({MenuItem1, MenuItem2});
}

void TAppForm::setTabOrder()
{
    // The tab bar takes the place of the tab control in the chain: the tab control would stand
    // before its own children and send Tab back into them. The chain runs from the bar into
    // the list of the tab shown (the hidden one is skipped), and on to the buttons.
    const QList<QWidget *> order{Edit1,        BitBtn1,      CheckBox1, RadioButton1,
                                 RadioButton2, RadioButton3, CheckBox3, CheckBox2,
                                 Edit3,        Edit4,        ComboBox1, Edit5,
                                 Edit6,        Edit2,        Memo1,     PageControl1->tabBar(),
                                 ListBox1,     ListBox2,     BitBtn2,   BitBtn5,
                                 Button1,      Button2};
    PageControl1->setFocusProxy(nullptr);
    PageControl1->setFocusPolicy(Qt::NoFocus);
    PageControl1->tabBar()->setFocusPolicy(Qt::TabFocus);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TAppForm::connectHandlers()
{
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
    connect(Edit3, &QLineEdit::textChanged, this, [this] { Edit3Change(); });
    connect(Edit4, &QLineEdit::textChanged, this, [this] { Edit4Change(); });
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this] { ComboBox1Change(); });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { Memo1Change(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    connect(CheckBox3, &QCheckBox::toggled, this, [this] { CheckBox3Click(); });
    // Tab enters the scope group at its selected button, as in any desktop radio group; the
    // arrow keys move within the group.
    for (QRadioButton *scope : {RadioButton1, RadioButton2, RadioButton3}) {
        scope->setFocusPolicy(scope->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        connect(scope, &QRadioButton::toggled, scope, [scope](bool on) {
            scope->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
        });
    }
    // A scope button acts when it becomes the selected one, by mouse, keyboard or loading;
    // clicking the button that is selected already changes nothing.
    connect(RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton1Click();
    });
    connect(RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton2Click();
    });
    connect(RadioButton3, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            RadioButton3Click();
    });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    Edit1->installEventFilter(this);

    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    connect(ExportURLs1, &QAction::triggered, this, [this] { ExportURLs1Click(); });
    connect(ExportFilteredURLs1, &QAction::triggered, this, [this] { ExportFilteredURLs1Click(); });
    connect(Exit1, &QAction::triggered, this, [this] { Exit1Click(); });
    connect(Help2, &QAction::triggered, this, [this] { Help2Click(); });
    connect(UpdateNotifications1, &QAction::triggered, this, [this] { UpdateNotifications1Click(); });
    connect(SendFeedback1, &QAction::triggered, this, [this] { SendFeedback1Click(); });
    connect(About1, &QAction::triggered, this, [this] { About1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    connect(CopyURL1, &QAction::triggered, this, [this] { CopyURL1Click(); });
    connect(GotoURL1, &QAction::triggered, this, [this] { GotoURL1Click(); });
    connect(MenuItem1, &QAction::triggered, this, [this] { MenuItem1Click(); });
    connect(MenuItem2, &QAction::triggered, this, [this] { MenuItem2Click(); });
    connect(ListBox1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(at));
    });
    connect(ListBox2, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        PopupMenu2->popup(ListBox2->viewport()->mapToGlobal(at));
    });
}

QList<QWidget *> TAppForm::optionRows() const
{
    return {Panel2, Panel4, Panel6, Panel8, Panel5, Panel7, Splitter1};
}

void TAppForm::FormCreate()
{
    setWindowTitle(m_identity.title());

    m_liveOptions->setStartUrl(Edit1->text());
    SettingsFolder = app::chooseSettingsFolder(m_setup.programFolder, m_identity.company, m_identity.product);
    SettingsIni = std::make_unique<app::IniFile>(SettingsFolder + u"settings.ini"_s);
    loadSettings();
}

void TAppForm::loadSettings()
{
    // Each value goes through its control's own handler, as a user's change would; a
    // control that already shows the value does not change. Texts are not written back:
    // the file holds them already, and a value longer than what reads back would lose its
    // end. What the buttons write back can change the file (a second scope key cleared),
    // and a key looked at after such a write reads what was written.
    const QScopedValueRollback loading(m_loadingSettings, true);
    m_loadedValues = SettingsIni->readValues(SettingsSection,
                                             {u"StartURL"_s,
                                              u"ShowOptions"_s,
                                              u"DomainOnly"_s,
                                              u"SubDomainOnly"_s,
                                              u"Recursive"_s,
                                              u"RemoveAnchors"_s,
                                              u"ConnectionTimeout"_s,
                                              u"ResponseTimeout"_s,
                                              u"Agent"_s,
                                              u"IgnoreExtensions"_s,
                                              u"IgnoreURLs"_s});
    const auto read = [this](const QString &key) { return m_loadedValues.value(key); };
    if (const QString url = read(u"StartURL"_s); !url.isEmpty())
        setTextOf(Edit1, url);
    if (read(u"ShowOptions"_s) == u"1")
        CheckBox1->setChecked(true);
    if (read(u"DomainOnly"_s) == u"1")
        RadioButton1->setChecked(true);
    if (read(u"SubDomainOnly"_s) == u"1")
        RadioButton2->setChecked(true);
    if (read(u"Recursive"_s) == u"0")
        CheckBox3->setChecked(false);
    if (read(u"RemoveAnchors"_s) == u"0")
        CheckBox2->setChecked(false);
    if (const QString timeout = read(u"ConnectionTimeout"_s); !timeout.isEmpty())
        setTextOf(Edit3, timeout);
    if (const QString timeout = read(u"ResponseTimeout"_s); !timeout.isEmpty())
        setTextOf(Edit4, timeout);
    if (const QString agent = read(u"Agent"_s); !agent.isEmpty() && agent != ComboBox1->currentText()) {
        ComboBox1->setEditText(agent);
        ComboBox1->lineEdit()->setCursorPosition(0);
    }
    if (const QString extensions = read(u"IgnoreExtensions"_s); !extensions.isEmpty())
        setTextOf(Edit2, extensions);
    if (const QString urls = read(u"IgnoreURLs"_s); !urls.isEmpty() && urls != Memo1->toPlainText())
        Memo1->setPlainText(urls);
    m_loadedValues.clear();
}

void TAppForm::writeSetting(const QString &key, const QString &value)
{
    if (!SettingsIni)
        return;
    bool written = false;
    shell::guarded(this, [&] {
        SettingsIni->writeString(SettingsSection, key, value);
        written = true;
    });
    if (written && m_loadingSettings)
        m_loadedValues.insert(key, value);
}

void TAppForm::writeText(const QString &key, const QString &value)
{
    if (!m_loadingSettings)
        writeSetting(key, value);
}

void TAppForm::Edit1Change()
{
    m_liveOptions->setStartUrl(Edit1->text());
    writeText(u"StartURL"_s, Edit1->text());
}

void TAppForm::Edit2Change()
{
    writeText(u"IgnoreExtensions"_s, Edit2->text());
}

void TAppForm::Edit3Change()
{
    writeText(u"ConnectionTimeout"_s, Edit3->text());
}

void TAppForm::Edit4Change()
{
    writeText(u"ResponseTimeout"_s, Edit4->text());
}

void TAppForm::ComboBox1Change()
{
    writeText(u"Agent"_s, ComboBox1->currentText());
}

void TAppForm::Memo1Change()
{
    writeText(u"IgnoreURLs"_s, Memo1->toPlainText());
}

void TAppForm::CheckBox2Click()
{
    m_liveOptions->setRemoveAnchors(CheckBox2->isChecked());
    writeSetting(u"RemoveAnchors"_s, CheckBox2->isChecked() ? u"1"_s : u"0"_s);
}

void TAppForm::CheckBox3Click()
{
    writeSetting(u"Recursive"_s, CheckBox3->isChecked() ? u"1"_s : u"0"_s);
}

void TAppForm::RadioButton1Click()
{
    m_liveOptions->setScope(crawl::Scope::DomainNameOnly);
    writeSetting(u"DomainOnly"_s, u"1"_s);
    writeSetting(u"SubDomainOnly"_s, u"0"_s);
}

void TAppForm::RadioButton2Click()
{
    m_liveOptions->setScope(crawl::Scope::SubdomainNameOnly);
    writeSetting(u"DomainOnly"_s, u"0"_s);
    writeSetting(u"SubDomainOnly"_s, u"1"_s);
}

void TAppForm::RadioButton3Click()
{
    m_liveOptions->setScope(crawl::Scope::AllDomainNames);
    writeSetting(u"DomainOnly"_s, u"0"_s);
    writeSetting(u"SubDomainOnly"_s, u"0"_s);
}

void TAppForm::FormShow()
{
    if (m_shownBefore)
        return;
    m_shownBefore = true;
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TAppForm::FormResize()
{
    if (QLineEdit *edit = ComboBox1->lineEdit())
        edit->deselect();
}

void TAppForm::CheckBox1Click()
{
    const bool show = CheckBox1->isChecked();
    // Rows stand in a fixed place in the layout, so the order in which they appear or
    // disappear cannot reorder them.
    QList<QWidget *> rows = optionRows();
    if (!show)
        std::reverse(rows.begin(), rows.end());
    for (QWidget *row : rows)
        row->setVisible(show);
    writeSetting(u"ShowOptions"_s, show ? u"1"_s : u"0"_s);
}

void TAppForm::Edit1KeyPress(QChar key)
{
    if (key == QChar(13))
        BitBtn1->click();
}

void TAppForm::Exit1Click()
{
    close();
}

void TAppForm::BitBtn1Click()
{
    if (BitBtn1->text() == tr("Start"))
        startCrawl();
    else if (BitBtn1->text() == tr("STOP"))
        stopCrawl();
}

QList<QWidget *> TAppForm::optionPanels() const
{
    return {Panel2, Panel4, Panel5, Panel6, Panel7, Panel8};
}

void TAppForm::startCrawl()
{
    crawl::StartInput input;
    input.startUrl = Edit1->text();
    input.ignoreExtensions = Edit2->text();
    input.connectionTimeout = Edit3->text();
    input.responseTimeout = Edit4->text();
    input.userAgent = ComboBox1->currentText();
    input.contentFilter = Edit5->text();
    input.urlFilter = Edit6->text();
    input.ignoreUrlsText = Memo1->toPlainText();
    input.recursive = CheckBox3->isChecked();
    const crawl::StartPlan plan = crawl::applyStartRules(input);
    if (plan.refusal == crawl::StartRefusal::BlankStartUrl) {
        shell::showMessage(this, plan.message, tr("Warning"), shell::MessageIcon::Warning);
        Edit1->setFocus();
        return;
    }
    if (plan.startUrl != Edit1->text())
        Edit1->setText(plan.startUrl);

    m_fullListModel->setList(std::make_shared<const crawl::UrlList>());
    m_filteredListModel->setList(std::make_shared<const crawl::UrlList>());
    if (plan.refusal != crawl::StartRefusal::None) {
        shell::showErrorBox(this, plan.message);
        return;
    }
    if (!m_busyPointer) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_busyPointer = true;
    }

    BitBtn1->setText(tr("STOP"));
    BitBtn1->setIcon(artwork::icon(u"icons/stop"_s));
    for (QWidget *panel : optionPanels())
        panel->setEnabled(false);

    // Each run has its own lists and stop flag: a worker of an earlier run that is still
    // ending never touches this one's.
    if (m_collector)
        m_endingWorkers.append(m_collector); // stopped, and still finishing its last page
    m_run = std::make_shared<crawl::CrawlRun>(plan.options, m_liveOptions);
    m_fullListModel->setList(std::shared_ptr<const crawl::UrlList>(m_run, &m_run->fullList()));
    m_filteredListModel->setList(std::shared_ptr<const crawl::UrlList>(m_run, &m_run->filteredList()));
    m_collector = new crawl::CrawlWorker(m_run, this);
    crawl::CrawlWorker *worker = m_collector;
    connect(worker, &crawl::CrawlWorker::transferAborted, this, [this, worker] {
        if (worker == m_collector)
            IslemTamam(false);
    });
    connect(worker, &QThread::finished, this, [this, worker] { MyThreadTerminate(worker); });
    m_refreshTimer->start();
    worker->start();
}

void TAppForm::stopCrawl()
{
    if (m_run)
        m_run->requestStop();
    BitBtn1->setText(tr("Stopping..."));
    BitBtn1->setEnabled(false);
}

void TAppForm::refreshRun()
{
    m_fullListModel->refresh();
    m_filteredListModel->refresh();
    if (!m_run)
        return;
    const crawl::CrawlRun::Progress progress = m_run->progress();
    if (progress.total >= 0)
        StatusPanel0->setText(tr("Total URLs: %1").arg(progress.total));
    // After the early return to idle the loading panel stays empty.
    if (m_collector && BitBtn1->text() != tr("Start") && !progress.loading.isEmpty())
        StatusPanel1->setText(tr("Loading: %1").arg(progress.loading));
}

void TAppForm::IslemTamam(bool BeepYapalimmi)
{
    BitBtn1->setText(tr("Start"));
    BitBtn1->setIcon(artwork::icon(u"icons/start"_s));
    BitBtn1->setEnabled(true);
    StatusPanel1->clear();
    for (QWidget *panel : optionPanels())
        panel->setEnabled(true);
    if (m_busyPointer) {
        QApplication::restoreOverrideCursor();
        m_busyPointer = false;
    }
    if (BeepYapalimmi)
        shell::beep();
}

void TAppForm::MyThreadTerminate(crawl::CrawlWorker *Sender)
{
    Sender->deleteLater();
    if (Sender != m_collector) {
        m_endingWorkers.removeOne(Sender);
        return;
    }
    m_collector = nullptr;
    m_refreshTimer->stop();
    refreshRun();
    if (const std::optional<QString> error = Sender->errorMessage()) {
        shell::showMessage(this, *error, tr("ERROR"), shell::MessageIcon::Error);
        // The run's closing step did not happen; the window still returns to idle, quietly.
        IslemTamam(false);
        return;
    }
    IslemTamam(true);
}

bool TAppForm::isCrawling() const
{
    return m_collector || !m_endingWorkers.isEmpty();
}

void TAppForm::stopAllWorkers()
{
    // Every worker is stopped, its transfer cut short, and waited for before anything it
    // uses goes away; none reports back to the window afterwards.
    QList<crawl::CrawlWorker *> workers = m_endingWorkers;
    if (m_collector)
        workers.append(m_collector);
    for (crawl::CrawlWorker *worker : std::as_const(workers))
        worker->crawlRun()->requestStop();
    for (crawl::CrawlWorker *worker : std::as_const(workers)) {
        worker->wait();
        worker->disconnect(this);
        delete worker;
    }
    m_endingWorkers.clear();
    m_collector = nullptr;
    if (m_busyPointer) {
        QApplication::restoreOverrideCursor();
        m_busyPointer = false;
    }
}

void TAppForm::closeEvent(QCloseEvent *event)
{
    stopAllWorkers();
    m_refreshTimer->stop();
    QMainWindow::closeEvent(event);
}

void TAppForm::exportList(const app::UrlListModel *model)
{
    if (!m_lastExportFile.isEmpty())
        SaveDialog1->selectFile(m_lastExportFile); // either export proposes the last name chosen
    if (shell::execDialog(SaveDialog1) != QDialog::Accepted || SaveDialog1->selectedFiles().isEmpty())
        return;
    QString path = SaveDialog1->selectedFiles().first();
    if (QFileInfo(path).suffix().isEmpty())
        path += u".txt"_s;
    m_lastExportFile = path;
    // The entries present now, including those the list view has not taken yet.
    const QStringList entries = model->list()->toList();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    shell::guarded(this, [&] { crawl::writeExportFile(path, entries); });
    QApplication::restoreOverrideCursor();
}

void TAppForm::BitBtn2Click()
{
    exportList(m_fullListModel);
}

void TAppForm::BitBtn5Click()
{
    exportList(m_filteredListModel);
}

void TAppForm::ExportURLs1Click()
{
    BitBtn2->click();
}

void TAppForm::ExportFilteredURLs1Click()
{
    BitBtn5->click();
}

void TAppForm::copySelected(const app::UrlListView *list)
{
    if (const QString url = list->selectedText(); !url.isEmpty())
        QGuiApplication::clipboard()->setText(url);
}

void TAppForm::openSelected(const app::UrlListView *list)
{
    // An entry comes from a page: only a web address is handed to the desktop.
    if (const QString url = list->selectedText(); !url.isEmpty())
        shell::openWebAddress(url);
}

void TAppForm::CopyURL1Click()
{
    copySelected(ListBox1);
}

void TAppForm::GotoURL1Click()
{
    openSelected(ListBox1);
}

void TAppForm::MenuItem1Click()
{
    copySelected(ListBox2);
}

void TAppForm::MenuItem2Click()
{
    openSelected(ListBox2);
}

void TAppForm::Help2Click()
{
    shell::openWebAddress(shell::addresses::helpPage(m_identity.product));
}

void TAppForm::TimerCheckerTimer()
{
    TimerChecker->stop();
    if (m_updateCheck || m_updateCheckDone)
        return;
    // Deletes itself when done; should this window go first, it abandons the check.
    m_updateCheck = new services::UpdateCheck(m_identity, m_serviceHost, this);
    connect(m_updateCheck, &services::UpdateCheck::checked, this, &TAppForm::showUpdateCheckResult);
    m_updateCheck->start();
}

void TAppForm::showUpdateCheckResult(const services::UpdateCheckResult &result)
{
    m_updateCheckDone = true;
    UpdateNotifications1->setEnabled(true);
    if (!result.notificationsOn)
        UpdateNotifications1->setChecked(false);
    if (result.updateAvailable && !NewVer)
        NewVer = new services::UpdateNotice(m_identity, result.version, result.downloadUrl, this);
    emit updateCheckDone();
}

void TAppForm::UpdateNotifications1Click()
{
    // The item has toggled its check mark by the time it reports the click.
    shell::guarded(this, [this] { services::storeShowUpdate(UpdateNotifications1->isChecked() ? 1 : 0); });
}

void TAppForm::SendFeedback1Click()
{
    auto *form = new services::FeedbackDialog(m_identity, m_serviceHost, this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->exec();
}

void TAppForm::Button1Click()
{
    SendFeedback1Click();
}

void TAppForm::About1Click()
{
    auto *box = new about::AboutBox(m_identity, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->exec();
}

void TAppForm::Button2Click()
{
    About1Click();
}

void TAppForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    FormShow();
}

void TAppForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

bool TAppForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            Edit1KeyPress(QChar(13));
    }
    return QMainWindow::eventFilter(watched, event);
}

namespace app
{

int startProgram(int argc, char **argv)
{
    // Another copy holding the name changes nothing: copies run side by side.
    const NamedMutex mutex(u"ZELMORA_Trawlix"_s);
    crawl::initializeNetwork(); // before any thread can use the network
    QApplication application(argc, argv);
    QApplication::setApplicationName(u"Trawlix"_s);
    TAppForm form(identifyProgram(QCoreApplication::applicationFilePath()));
    form.show();
    return QApplication::exec();
}

} // namespace app

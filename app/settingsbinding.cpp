/*
 * Binds the window's option controls and layout to the [Settings] section of settings.ini. The
 * constructor connects each control's change signal to write() or writeText(), which hand the key
 * and value to a SettingsWriter. load() then reads every key into m_loadedValues and sets the
 * controls from it, with m_loading raised so that text, tab and sort changes are not written back.
 * Column widths are stored only from mouse events on the report header's viewport, caught by
 * eventFilter(), so widths set from code write nothing. Window geometry is only parsed here; it is
 * kept for the getters and written through storeWindowGeometry().
 */
#include "app/settingsbinding.h"

#include <algorithm>
#include <cstdlib>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include "app/fetchreportmodel.h"
#include "app/rowsplitter.h"
#include "app/settingswriter.h"
#include "app/urltableview.h"
#include "app/windowsizes.h"
#include "crawl/crawloptions.h"
#include "settings/inifile.h"
#include "shell/desktop.h"

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

const QString Section = u"Settings"_s;

// Key names as they appear in the file; DomainOnlyKey and SubdomainOnlyKey together record which
// of the three scope buttons is selected.
const QString StartUrlKey = u"StartURL"_s;
const QString ShowOptionsKey = u"ShowOptions"_s;
const QString DomainOnlyKey = u"DomainOnly"_s;
const QString SubdomainOnlyKey = u"SubDomainOnly"_s;
const QString RecursiveKey = u"Recursive"_s;
const QString RemoveAnchorsKey = u"RemoveAnchors"_s;
const QString ConnectionTimeoutKey = u"ConnectionTimeout"_s;
const QString ResponseTimeoutKey = u"ResponseTimeout"_s;
const QString ConnectionsKey = u"Connections"_s;
const QString AgentKey = u"Agent"_s;
const QString ObeyRobotsKey = u"ObeyRobots"_s;
const QString DelayKey = u"Delay"_s; // milliseconds
const QString MaxDepthKey = u"MaxDepth"_s;
const QString MaxUrlsKey = u"MaxURLs"_s;
const QString VerifyCertificatesKey = u"VerifyCertificates"_s;
const QString CheckOutsideKey = u"CheckOutside"_s;
const QString CheckResourcesKey = u"CheckResources"_s;
const QString IgnoreExtensionsKey = u"IgnoreExtensions"_s;
const QString IgnoreUrlsKey = u"IgnoreURLs"_s;
// The layout, kept as the user leaves it.
const QString WindowGeometryKey = u"WindowGeometry"_s; // left,top,width,height of the normal window
const QString WindowMaximizedKey = u"WindowMaximized"_s;
const QString ListTabKey = u"ListTab"_s;                       // 0, 1 or 2
const QString ReportColumnWidthsKey = u"ReportColumnWidths"_s; // a width for each column, in order
const QString ReportSortColumnKey = u"ReportSortColumn"_s;     // -1: the visiting order
const QString ReportSortOrderKey = u"ReportSortOrder"_s;       // ascending or descending
const QString IgnoreUrlsHeightKey = u"IgnoreURLsHeight"_s;

// The report's columns before Kind, Redirects and Referrers came: widths stored then are
// those of the first columns, and the later ones take the widths that fit them.
constexpr int EarliestReportColumns = FetchReportModel::CertificateColumn + 1;

// Limits of sizes that settings.ini may give, in pixels.
constexpr int SmallestWindow = 100;
// Bounds each width and height read back, and also the absolute value of the window's left and
// top.
constexpr int LargestSize = 100000;

QString flag(bool on)
{
    return on ? u"1"_s : u"0"_s;
}

// COUNT whole numbers written as TEXT, separated by commas; nothing when TEXT is not that.
std::optional<QList<int>> numbersOf(const QString &text, qsizetype count)
{
    // Splitting "10, 20,30" gives three parts, each trimmed and read as a number: {10, 20, 30}. An
    // empty part, as in "10,,30", is no number and fails the whole list, and so does an empty
    // TEXT.
    const QStringList parts = text.split(u',');
    if (parts.size() != count)
        return std::nullopt;
    QList<int> numbers;
    for (const QString &part : parts) {
        bool isNumber = false;
        numbers.append(part.trimmed().toInt(&isNumber));
        if (!isNumber)
            return std::nullopt;
    }
    return numbers;
}

// TEXT as a whole number from LOWEST to HIGHEST; nothing when it is not one.
std::optional<int> numberIn(const QString &text, int lowest, int highest)
{
    // An empty TEXT, which is what a missing key reads as, fails toInt and gives nothing.
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (!isNumber || number < lowest || number > highest)
        return std::nullopt;
    return number;
}

QString textOf(const QList<int> &numbers)
{
    QStringList parts;
    for (const int number : numbers)
        parts.append(QString::number(number));
    return parts.join(u',');
}

// Sets a text control as a user's edit would, but only when the text changes, so that
// loading a value the control already shows writes nothing.
void setTextOf(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

// m_file is declared before m_writer, so the IniFile exists when the writer's initializer asks it
// for its path.
SettingsBinding::SettingsBinding(const WindowControls &controls, const QString &folder, QWidget *window)
    : QObject(window)
    , m_controls(controls)
    , m_folder(folder)
    , m_file(std::make_unique<settings::IniFile>(folder + u"settings.ini"_s))
    , m_writer(new SettingsWriter(m_file->path(), Section, this))
    , m_window(window)
{
    // m_window is a QPointer, so once the window is gone the box gets a null parent rather than a
    // dangling one.
    connect(m_writer, &SettingsWriter::writeFailed, this, [this](const QString &message) {
        shell::showErrorBox(m_window, message);
    });
    // The connections are made here, before load() can run, so every value load() sets reaches
    // these handlers.
    connectControls();
}

SettingsBinding::~SettingsBinding() = default;

void SettingsBinding::connectControls()
{
    const WindowControls &c = m_controls;
    connect(c.startUrlEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        writeText(StartUrlKey, text);
    });
    connect(
        c.showOptionsCheck, &QCheckBox::toggled, this, [this](bool on) { write(ShowOptionsKey, flag(on)); });
    // A scope button writes when it becomes the selected one; clicking the button that is
    // selected already writes nothing.
    connect(c.domainNameOnlyButton, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            writeScope(true, false);
    });
    connect(c.subdomainNameOnlyButton, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            writeScope(false, true);
    });
    connect(c.allDomainNamesButton, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            writeScope(false, false);
    });
    connect(c.recursiveCheck, &QCheckBox::toggled, this, [this](bool on) { write(RecursiveKey, flag(on)); });
    connect(c.removeAnchorsCheck, &QCheckBox::toggled, this, [this](bool on) {
        write(RemoveAnchorsKey, flag(on));
    });
    connect(c.connectionTimeoutEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        writeText(ConnectionTimeoutKey, text);
    });
    connect(c.responseTimeoutEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        writeText(ResponseTimeoutKey, text);
    });
    // Spin values are written as decimal text through writeText, so a value that load() sets is
    // not written back.
    connect(c.connectionsSpin, &QSpinBox::valueChanged, this, [this](int connections) {
        writeText(ConnectionsKey, QString::number(connections));
    });
    connect(c.agentCombo, &QComboBox::editTextChanged, this, [this](const QString &text) {
        writeText(AgentKey, text);
    });
    connect(
        c.obeyRobotsCheck, &QCheckBox::toggled, this, [this](bool on) { write(ObeyRobotsKey, flag(on)); });
    const std::pair<QSpinBox *, QString> numbers[] = {
        {c.delaySpin, DelayKey},
        {c.maxDepthSpin, MaxDepthKey},
        {c.maxUrlsSpin, MaxUrlsKey},
    };
    for (const auto &[spin, key] : numbers) {
        // KEY is copied into the lambda because the array is local to this function, and a
        // reference to its element would dangle once the signal fires.
        connect(spin, &QSpinBox::valueChanged, this, [this, key = key](int value) {
            writeText(key, QString::number(value));
        });
    }
    const std::pair<QCheckBox *, QString> flags[] = {
        {c.verifyCertificatesCheck, VerifyCertificatesKey},
        {c.checkOutsideCheck, CheckOutsideKey},
        {c.checkResourcesCheck, CheckResourcesKey},
    };
    for (const auto &[check, key] : flags)
        connect(check, &QCheckBox::toggled, this, [this, key = key](bool on) { write(key, flag(on)); });
    connect(c.ignoreExtensionsEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        writeText(IgnoreExtensionsKey, text);
    });
    // This textChanged signal carries no text, so the control's whole content is read on every
    // change.
    connect(c.ignoreUrlsEdit, &QPlainTextEdit::textChanged, this, [this] {
        writeText(IgnoreUrlsKey, m_controls.ignoreUrlsEdit->toPlainText());
    });

    // The layout, as the user changes it; loading restores it without writing it back.
    connect(c.listTabs, &QTabWidget::currentChanged, this, [this](int tab) {
        if (!m_loading)
            write(ListTabKey, QString::number(tab));
    });
    QHeaderView *header = c.reportView->horizontalHeader();
    // Column and order are written as a pair. Restoring them in loadLayout emits this signal too,
    // and m_loading drops it.
    connect(header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
        if (m_loading)
            return;
        write(ReportSortColumnKey, QString::number(column));
        write(ReportSortOrderKey, order == Qt::DescendingOrder ? u"descending"_s : u"ascending"_s);
    });
    // Widths change by the mouse only: each drag or double click on the header's dividers.
    m_headerViewport = header->viewport();
    // Mouse events on a QHeaderView arrive at its viewport, not at the header itself, so the
    // filter is installed there.
    m_headerViewport->installEventFilter(this);
    connect(c.ignoreUrlsSplitter, &RowSplitter::heightChosen, this, [this](int height) {
        write(IgnoreUrlsHeightKey, QString::number(height));
    });
}

bool SettingsBinding::eventFilter(QObject *watched, QEvent *event)
{
    // The header may be going away: only its pointer is looked at.
    if (watched == m_headerViewport) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The press records the widths as a baseline, so a click that moves no divider leaves
            // them equal and stores nothing.
            m_columnsBeforeDrag = reportColumnWidths();
            break;
        case QEvent::MouseButtonRelease: // a drag has set the width by now
            storeReportColumnWidths();
            break;
        case QEvent::MouseButtonDblClick: // the header fits the column once it has the event
            // A double click comes after a press and release of its own, so the baseline it is
            // compared with is the widths at that first press.
            QTimer::singleShot(0, this, &SettingsBinding::storeReportColumnWidths);
            break;
        default:
            break;
        }
    }
    // The base returns false, so the header still receives every event.
    return QObject::eventFilter(watched, event);
}

void SettingsBinding::storeReportColumnWidths()
{
    if (const QList<int> widths = reportColumnWidths(); widths != m_columnsBeforeDrag) {
        // The baseline moves to what was stored, so the deferred double-click store and the
        // release that follows it write the fitted widths only once between them.
        m_columnsBeforeDrag = widths;
        write(ReportColumnWidthsKey, textOf(widths));
    }
}

QList<int> SettingsBinding::reportColumnWidths() const
{
    const QHeaderView *header = m_controls.reportView->horizontalHeader();
    QList<int> widths;
    // sectionSize takes a logical index, so the list follows the model's column order whatever
    // order the user has dragged the columns into.
    for (int column = 0; column < header->count(); ++column)
        widths.append(header->sectionSize(column));
    return widths;
}

void SettingsBinding::storeWindowGeometry(const QRect &geometry, bool maximized)
{
    // Written as four numbers, for example "120,80,1024,700", which is the form loadLayout reads
    // back.
    write(WindowGeometryKey, textOf({geometry.left(), geometry.top(), geometry.width(), geometry.height()}));
    write(WindowMaximizedKey, flag(maximized));
}

void SettingsBinding::load()
{
    // What the buttons write back can change the file (a second scope key cleared); a key
    // looked at after such a write reads what was written, as a read of the file would.
    const QScopedValueRollback loading(m_loading, true);
    m_loadedValues = m_file->readValues(Section, {StartUrlKey,           ShowOptionsKey,
                                                  DomainOnlyKey,         SubdomainOnlyKey,
                                                  RecursiveKey,          RemoveAnchorsKey,
                                                  ConnectionTimeoutKey,  ResponseTimeoutKey,
                                                  ConnectionsKey,        AgentKey,
                                                  ObeyRobotsKey,         DelayKey,
                                                  MaxDepthKey,           MaxUrlsKey,
                                                  VerifyCertificatesKey, CheckOutsideKey,
                                                  CheckResourcesKey,     IgnoreExtensionsKey,
                                                  IgnoreUrlsKey,         WindowGeometryKey,
                                                  WindowMaximizedKey,    ListTabKey,
                                                  ReportColumnWidthsKey, ReportSortColumnKey,
                                                  ReportSortOrderKey,    IgnoreUrlsHeightKey});
    // A key missing from the file reads as an empty string, and every test below treats that as
    // leaving the control as it is.
    const auto read = [this](const QString &key) { return m_loadedValues.value(key); };
    const WindowControls &c = m_controls;
    if (const QString url = read(StartUrlKey); !url.isEmpty())
        setTextOf(c.startUrlEdit, url);
    // Only "1" turns the options on. For Recursive, RemoveAnchors and ObeyRobots below, only "0"
    // turns them off; any other text leaves the control unchanged.
    if (read(ShowOptionsKey) == u"1")
        c.showOptionsCheck->setChecked(true);
    // Domain Name Only, the first start's scope, stays unless the file says otherwise: All
    // Domain Names has no key of its own, and is what a file with neither key at "1" says.
    if (read(DomainOnlyKey) == u"1")
        c.domainNameOnlyButton->setChecked(true);
    else if (read(SubdomainOnlyKey) == u"1")
        c.subdomainNameOnlyButton->setChecked(true);
    else if (m_loadedValues.contains(DomainOnlyKey) || m_loadedValues.contains(SubdomainOnlyKey))
        c.allDomainNamesButton->setChecked(true);
    if (read(RecursiveKey) == u"0")
        c.recursiveCheck->setChecked(false);
    if (read(RemoveAnchorsKey) == u"0")
        c.removeAnchorsCheck->setChecked(false);
    // Timeouts are taken as stored text without a check; their edits' textChanged reaches
    // writeText, which does not write them back while loading.
    if (const QString timeout = read(ConnectionTimeoutKey); !timeout.isEmpty())
        setTextOf(c.connectionTimeoutEdit, timeout);
    if (const QString timeout = read(ResponseTimeoutKey); !timeout.isEmpty())
        setTextOf(c.responseTimeoutEdit, timeout);
    // A count that is no number or out of range leaves the default.
    if (const std::optional<int> connections =
            numberIn(read(ConnectionsKey), crawl::defaults::MinConnections, crawl::defaults::MaxConnections))
        c.connectionsSpin->setValue(*connections);
    if (const QString agent = read(AgentKey); !agent.isEmpty() && agent != c.agentCombo->currentText()) {
        c.agentCombo->setEditText(agent);
        // Puts the cursor at the start, so a long agent shows its beginning; lineEdit() exists
        // only for an editable combo.
        c.agentCombo->lineEdit()->setCursorPosition(0);
    }
    if (read(ObeyRobotsKey) == u"0")
        c.obeyRobotsCheck->setChecked(false);
    const std::pair<QSpinBox *, QString> numbers[] = {
        {c.delaySpin, DelayKey},
        {c.maxDepthSpin, MaxDepthKey},
        {c.maxUrlsSpin, MaxUrlsKey},
    };
    for (const auto &[spin, key] : numbers) {
        // Checked against the spin's own range, so an out-of-range value is dropped rather than
        // clamped by setValue: "5000" in a spin that stops at 1000 leaves the spin as it was.
        if (const std::optional<int> value = numberIn(read(key), spin->minimum(), spin->maximum()))
            spin->setValue(*value);
    }
    // Off unless the file says "1".
    const std::pair<QCheckBox *, QString> flags[] = {
        {c.verifyCertificatesCheck, VerifyCertificatesKey},
        {c.checkOutsideCheck, CheckOutsideKey},
        {c.checkResourcesCheck, CheckResourcesKey},
    };
    for (const auto &[check, key] : flags) {
        if (read(key) == u"1")
            check->setChecked(true);
    }
    if (const QString extensions = read(IgnoreExtensionsKey); !extensions.isEmpty())
        setTextOf(c.ignoreExtensionsEdit, extensions);
    // setPlainText fires textChanged, whose handler skips the write while loading.
    if (const QString urls = read(IgnoreUrlsKey); !urls.isEmpty() && urls != c.ignoreUrlsEdit->toPlainText())
        c.ignoreUrlsEdit->setPlainText(urls);
    // The layout is read here, while m_loading is still set and m_loadedValues still holds the
    // file; the hash is emptied right after, so it holds values only during load().
    loadLayout();
    m_loadedValues.clear();
}

void SettingsBinding::loadLayout()
{
    const auto read = [this](const QString &key) { return m_loadedValues.value(key); };
    const WindowControls &c = m_controls;
    const auto isSize = [](int size, int smallest) { return size >= smallest && size <= LargestSize; };

    // Accepted only as a whole: "120,80,1024,700" passes, while "120,80,50,700" fails because its
    // width is under SmallestWindow, and then nothing is set.
    if (const auto geometry = numbersOf(read(WindowGeometryKey), 4);
        geometry && isSize((*geometry)[2], SmallestWindow) && isSize((*geometry)[3], SmallestWindow)
        && std::abs((*geometry)[0]) <= LargestSize && std::abs((*geometry)[1]) <= LargestSize)
        m_windowGeometry = QRect((*geometry)[0], (*geometry)[1], (*geometry)[2], (*geometry)[3]);
    // Anything but "1", a missing key included, reads as not maximized.
    m_windowMaximized = read(WindowMaximizedKey) == u"1";

    // setCurrentIndex emits currentChanged, which is dropped while loading; an index past the last
    // tab is ignored.
    if (const auto tab = numbersOf(read(ListTabKey), 1);
        tab && (*tab)[0] >= 0 && (*tab)[0] < c.listTabs->count())
        c.listTabs->setCurrentIndex((*tab)[0]);

    QHeaderView *header = c.reportView->horizontalHeader();
    const QString storedWidths = read(ReportColumnWidthsKey);
    // The commas give the number of stored widths, and clamping it gives the count numbersOf
    // demands. A list shorter than EarliestReportColumns or longer than the header fails that
    // count and restores nothing. A list in between sets its own columns and fits the others.
    // std::clamp needs the header to have at least EarliestReportColumns columns.
    const qsizetype widthsStored = storedWidths.count(u',') + 1;
    const auto widths =
        numbersOf(storedWidths, std::clamp<qsizetype>(widthsStored, EarliestReportColumns, header->count()));
    if (widths
        && std::all_of(widths->cbegin(), widths->cend(), [&](int width) { return isSize(width, 1); })) {
        for (int column = 0; column < header->count(); ++column) {
            // resizeSection called from code produces no mouse event for the filter, so these
            // widths are not written back.
            header->resizeSection(column,
                                  column < widths->size() ? (*widths)[column]
                                                          : fittedReportColumnWidth(c.reportView, column));
        }
        m_reportColumnsStored = true;
    }
    if (const auto column = numbersOf(read(ReportSortColumnKey), 1);
        column && (*column)[0] >= -1 && (*column)[0] < header->count()) {
        // Any order text but "descending" gives ascending; the signal this emits is dropped while
        // loading.
        header->setSortIndicator((*column)[0],
                                 read(ReportSortOrderKey) == u"descending" ? Qt::DescendingOrder
                                                                           : Qt::AscendingOrder);
    }

    // Sets the same fixed height that a drag of the row's RowSplitter would; a zero or a height
    // above LargestSize is ignored.
    if (const auto height = numbersOf(read(IgnoreUrlsHeightKey), 1); height && isSize((*height)[0], 1))
        c.ignoreUrlsRow->setFixedHeight((*height)[0]);
}

bool SettingsBinding::flush()
{
    return m_writer->flush();
}

void SettingsBinding::write(const QString &key, const QString &value)
{
    m_writer->set(key, value);
    // While loading, the value also goes into m_loadedValues, so a key read later in load() sees
    // this write instead of the file. For example, when both scope keys say "1" and Domain Name
    // Only was not already selected, selecting it makes its button store SubDomainOnly as "0".
    if (m_loading)
        m_loadedValues.insert(key, value);
}

void SettingsBinding::writeText(const QString &key, const QString &value)
{
    if (!m_loading)
        write(key, value);
}

void SettingsBinding::writeScope(bool domainOnly, bool subdomainOnly)
{
    // Both keys are written on every change, so at most one of them holds "1", and two "0" keys
    // mean All Domain Names.
    write(DomainOnlyKey, flag(domainOnly));
    write(SubdomainOnlyKey, flag(subdomainOnly));
}

} // namespace app

#include "app/settingsbinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QWidget>

#include "app/inifile.h"
#include "app/settingswriter.h"
#include "crawl/crawloptions.h"
#include "shell/desktop.h"

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

const QString Section = u"Settings"_s;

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
const QString IgnoreExtensionsKey = u"IgnoreExtensions"_s;
const QString IgnoreUrlsKey = u"IgnoreURLs"_s;

QString flag(bool on)
{
    return on ? u"1"_s : u"0"_s;
}

// Sets a text control as a user's edit would, but only when the text changes, so that
// loading a value the control already shows writes nothing.
void setTextOf(QLineEdit *edit, const QString &text)
{
    if (edit->text() != text)
        edit->setText(text);
}

} // namespace

SettingsBinding::SettingsBinding(const WindowControls &controls, const QString &folder, QWidget *window)
    : QObject(window)
    , m_controls(controls)
    , m_folder(folder)
    , m_file(std::make_unique<IniFile>(folder + u"settings.ini"_s))
    , m_writer(new SettingsWriter(m_file->path(), Section, this))
    , m_window(window)
{
    connect(m_writer, &SettingsWriter::writeFailed, this, [this](const QString &message) {
        shell::showErrorBox(m_window, message);
    });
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
    connect(c.connectionsSpin, &QSpinBox::valueChanged, this, [this](int connections) {
        writeText(ConnectionsKey, QString::number(connections));
    });
    connect(c.agentCombo, &QComboBox::editTextChanged, this, [this](const QString &text) {
        writeText(AgentKey, text);
    });
    connect(c.ignoreExtensionsEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        writeText(IgnoreExtensionsKey, text);
    });
    connect(c.ignoreUrlsEdit, &QPlainTextEdit::textChanged, this, [this] {
        writeText(IgnoreUrlsKey, m_controls.ignoreUrlsEdit->toPlainText());
    });
}

void SettingsBinding::load()
{
    // What the buttons write back can change the file (a second scope key cleared); a key
    // looked at after such a write reads what was written, as a read of the file would.
    const QScopedValueRollback loading(m_loading, true);
    m_loadedValues = m_file->readValues(Section,
                                        {StartUrlKey,
                                         ShowOptionsKey,
                                         DomainOnlyKey,
                                         SubdomainOnlyKey,
                                         RecursiveKey,
                                         RemoveAnchorsKey,
                                         ConnectionTimeoutKey,
                                         ResponseTimeoutKey,
                                         ConnectionsKey,
                                         AgentKey,
                                         IgnoreExtensionsKey,
                                         IgnoreUrlsKey});
    const auto read = [this](const QString &key) { return m_loadedValues.value(key); };
    const WindowControls &c = m_controls;
    if (const QString url = read(StartUrlKey); !url.isEmpty())
        setTextOf(c.startUrlEdit, url);
    if (read(ShowOptionsKey) == u"1")
        c.showOptionsCheck->setChecked(true);
    if (read(DomainOnlyKey) == u"1")
        c.domainNameOnlyButton->setChecked(true);
    if (read(SubdomainOnlyKey) == u"1")
        c.subdomainNameOnlyButton->setChecked(true);
    if (read(RecursiveKey) == u"0")
        c.recursiveCheck->setChecked(false);
    if (read(RemoveAnchorsKey) == u"0")
        c.removeAnchorsCheck->setChecked(false);
    if (const QString timeout = read(ConnectionTimeoutKey); !timeout.isEmpty())
        setTextOf(c.connectionTimeoutEdit, timeout);
    if (const QString timeout = read(ResponseTimeoutKey); !timeout.isEmpty())
        setTextOf(c.responseTimeoutEdit, timeout);
    // A count that is no number or out of range leaves the default.
    bool isNumber = false;
    if (const int connections = read(ConnectionsKey).toInt(&isNumber);
        isNumber && connections >= crawl::defaults::MinConnections
        && connections <= crawl::defaults::MaxConnections)
        c.connectionsSpin->setValue(connections);
    if (const QString agent = read(AgentKey); !agent.isEmpty() && agent != c.agentCombo->currentText()) {
        c.agentCombo->setEditText(agent);
        c.agentCombo->lineEdit()->setCursorPosition(0);
    }
    if (const QString extensions = read(IgnoreExtensionsKey); !extensions.isEmpty())
        setTextOf(c.ignoreExtensionsEdit, extensions);
    if (const QString urls = read(IgnoreUrlsKey); !urls.isEmpty() && urls != c.ignoreUrlsEdit->toPlainText())
        c.ignoreUrlsEdit->setPlainText(urls);
    m_loadedValues.clear();
}

bool SettingsBinding::flush()
{
    return m_writer->flush();
}

void SettingsBinding::write(const QString &key, const QString &value)
{
    m_writer->set(key, value);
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
    write(DomainOnlyKey, flag(domainOnly));
    write(SubdomainOnlyKey, flag(subdomainOnly));
}

} // namespace app

#include "tests/support/testsupport.h"

#include <QStandardPaths>

namespace testsupport
{

DesktopRecorder::DesktopRecorder()
{
    shell::setMessageHook([this](const shell::Message &message) { messages.append(message); });
    shell::setBeepHook([this] { ++beeps; });
    shell::setOpenHook([this](const QUrl &url) { opened.append(url); });
}

DesktopRecorder::~DesktopRecorder()
{
    shell::setMessageHook({});
    shell::setBeepHook({});
    shell::setOpenHook({});
    shell::setDialogHook({});
}

TemporaryHome::TemporaryHome()
    : m_previousHome(qgetenv("HOME"))
    , m_previousConfig(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qunsetenv("XDG_CONFIG_HOME");
}

TemporaryHome::~TemporaryHome()
{
    qputenv("HOME", m_previousHome);
    if (m_previousConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_previousConfig);
}

QString builtProgram(const QString &name)
{
    return QStringLiteral(TRAWLIX_BIN_DIR "/") + name;
}

} // namespace testsupport

#pragma once

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include "shell/desktop.h"

namespace testsupport
{

// Records what the program hands to the desktop (message boxes, beeps, opened addresses)
// for as long as it lives, instead of showing or playing it.
class DesktopRecorder
{
public:
    DesktopRecorder();
    ~DesktopRecorder();
    DesktopRecorder(const DesktopRecorder &) = delete;
    DesktopRecorder &operator=(const DesktopRecorder &) = delete;

    QList<shell::Message> messages;
    QList<QUrl> opened;
    int beeps = 0;
};

// A temporary folder that stands in for the user's home for as long as it lives, so
// that nothing a test stores reaches the real one.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previousHome;
    QByteArray m_previousConfig;
};

// The path of a program built beside the tests, e.g. "trawlix" or "trawlix-crawl".
QString builtProgram(const QString &name);

} // namespace testsupport

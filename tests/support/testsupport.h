#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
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
    bool desktopOpens = true; // false: the desktop has no program for an address
    int beeps = 0;
};

// A temporary folder that stands in for the user's home (its settings and data folders with
// it) for as long as it lives, so that nothing a test stores reaches the real one.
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
    QByteArray m_previousData;
};

// The records of a CSV text as RFC 4180 has them: fields separated by commas, records ended
// by CR LF (the last one too), a field in quotes holding anything with its quotes doubled.
// A UTF-8 byte-order mark in front is skipped. Anything else (a bare CR or LF, a quote in
// a field without quotes, a text after a closing quote, a last record without its line
// end) makes the text ill-formed: then OK is false and the records read so far return.
QList<QStringList> parseCsv(const QByteArray &bytes, bool *ok);

// The path of a program built beside the tests, e.g. "trawlix" or "trawlix-crawl".
QString builtProgram(const QString &name);

} // namespace testsupport

#pragma once

#include <memory>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/windowcontrols.h"

namespace app
{

class IniFile;
class SettingsWriter;

// Keeps the main window's option controls and settings.ini in step. load() reads the stored
// values in one pass over the file and sets each control as a user's change would, so that
// the window's own handlers see it; a control that already shows the value does not change.
// From then on every change of a bound control is stored, except that loading writes no text
// back (the file holds it already, and a value longer than what reads back would lose its
// end). Values reach the file through a SettingsWriter, off the keystroke's path: within
// half a second, and at the latest at flush(). When the file cannot be written, one error
// box says so and why; the values wait for the file to take them. The two filters are never
// stored. Window thread; the main window owns it.
// Tested by: tst_settings
class SettingsBinding : public QObject
{
    Q_OBJECT

public:
    // Binds CONTROLS to FOLDER + "settings.ini"; FOLDER ends with "/". WINDOW is the parent
    // of the error boxes.
    SettingsBinding(const WindowControls &controls, const QString &folder, QWidget *window);
    ~SettingsBinding() override;

    const QString &folder() const { return m_folder; }

    void load();
    // Writes every value stored so far; returns whether the file holds them.
    bool flush();

private:
    void connectControls();
    // Stores VALUE for KEY; while loading, what this writes is what later reads see.
    void write(const QString &key, const QString &value);
    // Stores a text, unless loading put it into its control.
    void writeText(const QString &key, const QString &value);
    void writeScope(bool domainOnly, bool subdomainOnly);

    const WindowControls m_controls;
    const QString m_folder;
    std::unique_ptr<IniFile> m_file; // read once, by load()
    SettingsWriter *m_writer;
    QPointer<QWidget> m_window;
    bool m_loading = false;
    QHash<QString, QString> m_loadedValues; // what loading reads, its own writes included
};

} // namespace app

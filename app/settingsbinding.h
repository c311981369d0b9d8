#pragma once

#include <memory>
#include <optional>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include "app/windowcontrols.h"

namespace settings
{
class IniFile;
}

namespace app
{

class SettingsWriter;

// Keeps the main window's option controls and settings.ini in step. load() reads the stored
// values in one pass over the file and sets each control as a user's change would, so that
// the window's own handlers see it; a control that already shows the value does not change.
// From then on every change of a bound control is stored, except that loading writes no text
// back (the file holds it already, and a value longer than what reads back would lose its
// end). Values reach the file through a SettingsWriter, off the keystroke's path: within
// half a second, and at the latest at flush(). When the file cannot be written, one error
// box says so and why; the values wait for the file to take them. The two filters are never
// stored.
//
// The layout is kept too, in keys of its own, as the user changes it: the list tab shown, the
// report's column widths (dragged or fitted by a double click on their header) and sort, the
// Ignore URLs row's height, and, through storeWindowGeometry(), the window's place and size.
// A missing or bad value leaves the layout as the window makes it. Window thread; the main
// window owns it.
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

    // The window's place and size (its normal geometry) as load() found them stored, or
    // nothing; and whether it was maximized.
    std::optional<QRect> storedWindowGeometry() const { return m_windowGeometry; }
    bool storedWindowMaximized() const { return m_windowMaximized; }
    // Whether load() gave the report's columns their stored widths.
    bool hasStoredReportColumns() const { return m_reportColumnsStored; }
    void storeWindowGeometry(const QRect &geometry, bool maximized);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectControls();
    void loadLayout();
    QList<int> reportColumnWidths() const;
    // Stores the report's column widths when the mouse has changed them.
    void storeReportColumnWidths();
    // Stores VALUE for KEY; while loading, what this writes is what later reads see.
    void write(const QString &key, const QString &value);
    // Stores a text, unless loading put it into its control.
    void writeText(const QString &key, const QString &value);
    void writeScope(bool domainOnly, bool subdomainOnly);

    const WindowControls m_controls;
    const QString m_folder;
    std::unique_ptr<settings::IniFile> m_file; // read once, by load()
    SettingsWriter *m_writer;
    QPointer<QWidget> m_window;
    bool m_loading = false;
    std::optional<QRect> m_windowGeometry;
    bool m_windowMaximized = false;
    bool m_reportColumnsStored = false;
    QList<int> m_columnsBeforeDrag;      // the report's column widths when the mouse went down on its header
    QWidget *m_headerViewport = nullptr; // where the mouse sets the report's column widths
    QHash<QString, QString> m_loadedValues; // what loading reads, its own writes included
};

} // namespace app

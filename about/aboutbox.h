#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "about/menuunderbutton.h"
#include "about/rain.h"
#include "shell/identity.h"
#include "shell/windowdrag.h"

class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class tst_About;

namespace about
{

// The About box: the maker's logo, the program's icon, name and version, a link to the
// maker's home page and the Info menu, over a rain of green letters on the black window.
// Double-clicking the icon slides the content away from a hidden picture. Lives on the GUI
// thread; the main window creates one for every opening, shows it modally and deletes it
// when it closes.
class AboutBox : public QDialog
{
    Q_OBJECT

public:
    // IDENTITY gives the product name and version that the box shows.
    explicit AboutBox(const shell::Identity &identity, QWidget *parent = nullptr);
    ~AboutBox() override;

    // The folder from which "License..." finds license.txt, beside it or where an install
    // puts it: the program's own folder unless a test sets another.
    void setProgramFolder(const QString &folder);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    friend class ::tst_About;

    void createControls();
    void connectHandlers();

    void fillContent();
    // Loads the pictures at the screen's scale: the logo, the hidden picture and the icon.
    void loadPictures();
    void followScreenScale();
    void advanceRain();
    void slideContentAway();
    void revealHiddenPicture();
    void coverHiddenPicture();
    // Closes the box on Escape, which its buttons would otherwise take; whether it did.
    bool closeOnEscape(QKeyEvent *event);
    void showInfoMenu();
    void openHomePage();
    void openCreditsPage();
    void openUninstallPage();
    void openLicense();

    void startRain();
    void resetRain();
    // Keeps the rain off the panels, as if it were drawn on the window around them.
    void keepRainOffPanels();

    QFrame *m_contentPanel = nullptr;
    QLabel *m_logo = nullptr;
    QFrame *m_iconFrame = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_productLabel = nullptr;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_infoButton = nullptr;
    QLabel *m_homePageLink = nullptr;
    QMenu *m_infoMenu = nullptr;
    QAction *m_creditsAction = nullptr;
    QAction *m_uninstallAction = nullptr;
    QAction *m_licenseAction = nullptr;
    QFrame *m_hiddenPanel = nullptr;
    QLabel *m_hiddenPicture = nullptr;
    QTimer *m_rainTimer = nullptr;
    QTimer *m_slideTimer = nullptr;

    Rain m_rain;
    std::unique_ptr<MenuUnderButton> m_infoMenuPopup;

    shell::WindowDrag m_drag; // dragging the box by its content

    qreal m_artworkRatio = 0; // the device pixel ratio the pictures were drawn for
    bool m_watchingScreen = false;
    QString m_programFolder;
    const shell::Identity m_identity;
};

} // namespace about

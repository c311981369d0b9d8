#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "about/menuunderbutton.h"
#include "about/rain.h"
#include "shell/identity.h"
#include "shell/windowdrag.h"

class QAbstractButton;
class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QPushButton;
class QTimer;
class tst_About;

// The About box: the maker's logo, the program's icon, name and version, a link to the
// maker's home page and the Info menu, over a rain of green letters on the black window.
// Double-clicking the icon slides the content away from a hidden picture. Lives on the GUI
// thread; the main window creates one for every opening, shows it modally and deletes it
// when it closes.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    // IDENTITY gives the product name and version that the box shows.
    explicit TAboutBox(const shell::Identity &identity, QWidget *parent = nullptr);
    ~TAboutBox() override;

    // Loads the pictures at the screen's scale: the logo, the hidden picture and the icon.
    void HighDPIImageYukle();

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

    void FormCreate();
    void FormResize();
    void FormAfterMonitorDpiChanged();
    void tmTimerTimer();
    void TimerEggTimer();
    void Image1DblClick();
    void ImageEggDblClick();
    void FormMouseDown(QMouseEvent *event);
    void FormMouseMove(QMouseEvent *event);
    void FormMouseUp();
    void BitBtn1Click();
    bool BitBtn1KeyDown(QKeyEvent *event);
    void BitBtn2Click();
    bool BitBtn2KeyDown(QKeyEvent *event);
    void Label5Click();
    void Credits1Click();
    void Howtouninstall1Click();
    void LicensePrivacyPolicy1Click();

    void StartRain();
    void ResetRain();
    // Keeps the rain off the panels, as if it were drawn on the window around them.
    void clipRainToMargins();

    QFrame *Panel1 = nullptr;
    QLabel *Image2 = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QLabel *Label5 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Credits1 = nullptr;
    QAction *Howtouninstall1 = nullptr;
    QAction *LicensePrivacyPolicy1 = nullptr;
    QFrame *PanelEgg = nullptr;
    QLabel *ImageEgg = nullptr;
    QTimer *tmTimer = nullptr;
    QTimer *TimerEgg = nullptr;

    about::Rain m_rain;
    std::unique_ptr<about::MenuUnderButton> m_infoMenuPopup;

    shell::WindowDrag m_drag; // dragging the box by its content

    qreal m_artworkRatio = 0; // the device pixel ratio the pictures were drawn for
    bool m_watchingScreen = false;
    QString m_programFolder;
    const shell::Identity m_identity;
};

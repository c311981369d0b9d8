/*
 * Sends message boxes, beeps, URL opening and modal dialogs to the desktop through Qt, or to a
 * test's hook when one is set. Each hook lives in a function-local static, so it is created on
 * first use and shared by every caller. The set functions replace it, and an empty function brings
 * back the desktop path.
 */
#include "shell/desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMessageBox>

#include "buildconfig.h"

namespace shell
{
namespace
{

std::function<void(const Message &)> &messageHook()
{
    static std::function<void(const Message &)> hook;
    return hook;
}

std::function<void()> &beepHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<bool(const QUrl &)> &openHook()
{
    static std::function<bool(const QUrl &)> hook;
    return hook;
}

std::function<int(QDialog *)> &dialogHook()
{
    static std::function<int(QDialog *)> hook;
    return hook;
}

// Both web addresses and local files go through here, so the open hook sees every URL that the
// program would hand to the desktop.
bool open(const QUrl &url)
{
    return openHook() ? openHook()(url) : QDesktopServices::openUrl(url);
}

} // namespace

void showMessage(QWidget *parent, const QString &text, const QString &caption, MessageIcon icon)
{
    // With a hook set, no box is built, so a test never blocks in exec().
    if (messageHook()) {
        messageHook()({text, caption, icon});
        return;
    }
    const QMessageBox::Icon boxIcon = icon == MessageIcon::Error     ? QMessageBox::Critical
                                      : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                                     : QMessageBox::Information;
    // Texts break lines with CR as well as LF; a label breaks them at LF only.
    QString shown = text;
    // CR LF has to be replaced before a lone CR; otherwise "a\r\nb" would become "a\n\nb" and show
    // an empty line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(boxIcon, caption, shown, QMessageBox::Ok, parent);
    box.exec();
}

void showErrorBox(QWidget *parent, const QString &text)
{
    showMessage(parent, text, QString::fromUtf8(TRAWLIX_PRODUCT_NAME), MessageIcon::Error);
}

void beep()
{
    if (beepHook())
        beepHook()();
    else
        QApplication::beep();
}

bool isWebAddress(const QString &address)
{
    const QUrl url(address);
    // The scheme is lowered before the comparison, so its case does not matter; an address that
    // parses but has no host is still refused.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

bool openWebAddress(const QString &address)
{
    // The check runs first, so an address that is no web address never reaches the desktop or the
    // open hook.
    return isWebAddress(address) && open(QUrl(address));
}

void openLocalFile(const QString &path)
{
    open(QUrl::fromLocalFile(path));
}

int execDialog(QDialog *dialog)
{
    // The hook takes the place of exec(), so under a test the dialog is never shown and nothing
    // waits for a user.
    return dialogHook() ? dialogHook()(dialog) : dialog->exec();
}

void setDialogHook(std::function<int(QDialog *)> hook)
{
    dialogHook() = std::move(hook);
}
void setMessageHook(std::function<void(const Message &)> hook)
{
    messageHook() = std::move(hook);
}
void setBeepHook(std::function<void()> hook)
{
    beepHook() = std::move(hook);
}
void setOpenHook(std::function<bool(const QUrl &)> hook)
{
    openHook() = std::move(hook);
}

} // namespace shell

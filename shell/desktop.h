#pragma once

#include <exception>
#include <functional>

#include <QString>
#include <QUrl>

class QDialog;
class QWidget;

namespace shell
{

enum class MessageIcon
{
    Information,
    Warning,
    Error,
};

struct Message
{
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::Information;
};

// A modal message box with one OK button. Returns when the user has closed it. A line break
// in TEXT may be CR, LF or CR LF; the hook receives TEXT as it was given.
void showMessage(QWidget *parent, const QString &text, const QString &caption, MessageIcon icon);

// The standard error box: the message, the application's title "Trawlix" as caption, the
// error icon.
void showErrorBox(QWidget *parent, const QString &text);

// The desktop's default beep.
void beep();

// Whether ADDRESS is an http or https URL with a host, the only addresses that
// openWebAddress() hands to the desktop.
bool isWebAddress(const QString &address);

// Opens ADDRESS in the desktop's web browser when it is an http or https URL; anything
// else (a local file, another scheme, an address that does not parse) is ignored, so text
// that comes from a page or a server can never make the desktop run a program.
// Returns whether the desktop took the address: false for an address that is no web
// address, and when the desktop has no program to open it with.
bool openWebAddress(const QString &address);

// Opens the local file PATH in the desktop's program for its type.
void openLocalFile(const QString &path);

// Shows DIALOG modally and returns its result code, as QDialog::exec() does.
int execDialog(QDialog *dialog);

// Runs HANDLER and shows what it throws in the standard error box, as an event loop does
// for an event handler that fails; the program goes on.
template <typename Handler> void guarded(QWidget *parent, Handler &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        showErrorBox(parent, QString::fromUtf8(error.what()));
    }
}

// Test seams: while a hook is set, it receives what would have gone to the desktop.
// Passing an empty function restores the real behaviour.
void setMessageHook(std::function<void(const Message &)> hook);
void setBeepHook(std::function<void()> hook);
// The open hook answers whether the desktop would have opened the URL.
void setOpenHook(std::function<bool(const QUrl &)> hook);
// Answers execDialog() in place of the user: receives the dialog as the program set it up,
// may change it (e.g. select a file) and returns the result code.
void setDialogHook(std::function<int(QDialog *)> hook);

} // namespace shell

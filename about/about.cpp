#include "about/about.h"

#include "shell/identity.h"

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("About %1").arg(AppProduct));
}

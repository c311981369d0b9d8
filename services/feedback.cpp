#include "services/feedback.h"

#include "shell/identity.h"

TFeedbackForm::TFeedbackForm(const QString &serviceHost, QWidget *parent)
    : QDialog(parent)
    , m_serviceHost(serviceHost)
{
    setWindowTitle(AppProduct + QStringLiteral(" feedback"));
}

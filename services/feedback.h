#pragma once

#include <QDialog>

// The feedback dialog: a like or dislike choice, a text and an optional e-mail address,
// posted to the maker's web service. Created afresh for every opening, shown modally and
// deleted when closed.
class TFeedbackForm : public QDialog
{
    Q_OBJECT

public:
    // SERVICEHOST is the maker's web-service host (and optional port), without scheme.
    explicit TFeedbackForm(const QString &serviceHost, QWidget *parent = nullptr);

private:
    QString m_serviceHost;
};

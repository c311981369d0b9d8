#pragma once

#include <QDialog>

// The About box: product, version, the maker's links. Created afresh for every opening,
// shown modally by the main window and deleted when closed.
class TAboutBox : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *parent = nullptr);
};

#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace services
{

// The notice that the maker's web service may send with its version reply, under the caption
// "IMPORTANT", beside a warning icon, with an OK button. The text comes from outside: it is
// shown as received and only ever as plain text, so it can bring no link, picture or
// formatting, and the controls of bidirectional text show as their codes ("[U+202E]"), so
// it cannot reorder what it says. The box fits the screen whatever the text's length (a long text scrolls;
// past ShownLength characters it is cut), does not block its window, and deletes itself when closed. Window
// thread only; the update check opens it and waits until it is gone. Tested by: tst_updatecheck
class ImportantBox : public QDialog
{
    Q_OBJECT

public:
    // The most of a text that the box shows; a longer one is cut there and ends with "…". A
    // notice is a few lines, and the time it takes to lay out a long run of text without a
    // blank grows with the square of its length.
    static constexpr qsizetype ShownLength = 10000;

    ImportantBox(const QString &text, QWidget *parent);

    QLabel *iconLabel() const { return m_icon; }
    QPlainTextEdit *textView() const { return m_text; }
    QPushButton *okButton() const { return m_ok; }

private:
    // Sizes the text view to TEXT, within a part of the screen the box opens on.
    void fitText(const QString &text);

    QLabel *m_icon;
    QPlainTextEdit *m_text;
    QPushButton *m_ok;
};

} // namespace services

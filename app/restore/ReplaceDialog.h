#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TUserDialogs;

// The modeless find-and-replace dialog. Showing it and pressing either of its replace buttons
// each ask for one replace event; executing it while it is still open only brings it to the top.
class TReplaceDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int MaxTextLength = 255;

    explicit TReplaceDialog(QWidget* parent = nullptr);

    QString findText() const;
    void setFindText(const QString& text);
    QString replaceText() const;
    void setReplaceText(const QString& text);

    bool isOpen() const { return m_open; }
    void execute(TUserDialogs& dialogs);

    QLineEdit* findEdit;
    QLineEdit* replaceEdit;
    QPushButton* replaceButton;
    QPushButton* replaceAllButton;
    QPushButton* closeButton;

signals:
    void shown();
    void replaceRequested();

private:
    bool m_open = false;
};

// One replace event on a text: the first occurrence of `find` (case-sensitive) is replaced; while
// a replacement makes the text longer, the search goes on after the text just inserted, so a
// replacement that contains `find` never repeats without end. An empty `find` finds nothing.
// True when anything was replaced.
bool ReplaceInText(QString& text, const QString& find, const QString& replace);

/*
 * Builds a modeless find-and-replace dialog whose two fields are capped at MaxTextLength, and
 * provides ReplaceInText, the string edit that a replace request leads to. Both replace buttons
 * raise one replaceRequested signal. An open flag, set by execute and cleared when the dialog
 * finishes, makes shown fire only when the dialog was closed before.
 */
#include "ReplaceDialog.h"

#include "UserDialogs.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TReplaceDialog::TReplaceDialog(QWidget* parent)
    : QDialog(parent), findEdit(new QLineEdit(this)), replaceEdit(new QLineEdit(this)),
      replaceButton(new QPushButton("&Replace", this)),
      replaceAllButton(new QPushButton("Replace &All", this)),
      closeButton(new QPushButton("Cancel", this)) {
    setWindowTitle("Replace");
    setModal(false);
    findEdit->setMaxLength(MaxTextLength);
    replaceEdit->setMaxLength(MaxTextLength);

    auto* fields = new QFormLayout;
    fields->addRow("Fi&nd what:", findEdit);
    fields->addRow("Re&place with:", replaceEdit);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(replaceButton);
    buttons->addWidget(replaceAllButton);
    buttons->addWidget(closeButton);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    connect(replaceButton, &QPushButton::clicked, this, &TReplaceDialog::replaceRequested);
    // Replace and Replace All emit the same signal, so a listener cannot tell which button was
    // pressed.
    connect(replaceAllButton, &QPushButton::clicked, this, &TReplaceDialog::replaceRequested);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // Closing the dialog in any way emits finished, so the next execute counts as a fresh showing.
    connect(this, &QDialog::finished, this, [this] { m_open = false; });
}

QString TReplaceDialog::findText() const {
    return findEdit->text();
}

void TReplaceDialog::setFindText(const QString& text) {
    findEdit->setText(text.left(MaxTextLength));
}

QString TReplaceDialog::replaceText() const {
    return replaceEdit->text();
}

void TReplaceDialog::setReplaceText(const QString& text) {
    replaceEdit->setText(text.left(MaxTextLength));
}

void TReplaceDialog::execute(TUserDialogs& dialogs) {
    // Read before setting, so that executing an open dialog shows it again without emitting shown.
    const bool wasOpen = m_open;
    m_open = true;
    dialogs.showModeless(*this);
    if (!wasOpen)
        emit shown();
}

bool ReplaceInText(QString& text, const QString& find, const QString& replace) {
    // An empty pattern would match at every position.
    if (find.isEmpty())
        return false;
    bool replaced = false;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(find, from, Qt::CaseSensitive);
        if (at < 0)
            return replaced;
        const qsizetype lengthBefore = text.size();
        text.replace(at, find.size(), replace);
        replaced = true;
        // A replacement no longer than find stops after the first hit. For "a a" with find "a" and
        // replace "xa", the text grows to "xa a", so the search goes on at 2 and gives "xa xa".
        if (text.size() <= lengthBefore)
            return replaced;
        // Skips the inserted text, so a replacement that contains find is never matched again.
        from = at + replace.size();
    }
}

/*
 * Wraps Qt's standard dialogs and desktop services behind the user-dialog interface. Every dialog
 * is shown over the window passed to setParentWindow, or with no parent until one is set.
 */
#include "QtUserDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

void TQtUserDialogs::showMessage(const QString& caption, const QString& text) {
    QMessageBox::information(m_parent, caption, text);
}

bool TQtUserDialogs::askYesNo(const QString& caption, const QString& text) {
    return QMessageBox::question(m_parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

std::optional<QString> TQtUserDialogs::chooseFolder(const QString& title,
                                                    const QString& startFolder) {
    const QString folder = QFileDialog::getExistingDirectory(m_parent, title, startFolder);
    // A cancelled chooser returns an empty path, which becomes no value.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

// The dialog is not touched here; the callback runs it, and its return value is passed back
// unchanged.
int TQtUserDialogs::runDialog(QDialog&, const std::function<int()>& run) {
    return run();
}

// Raising and activating also brings an already open dialog to the front with focus.
void TQtUserDialogs::showModeless(QDialog& dialog) {
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
}

bool TQtUserDialogs::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

/*
 * Forwards every call to the wrapped dialogs, except that messages, errors and error details are
 * dropped once windowClosing has been called. Questions, pickers, modal and modeless dialogs and
 * links still pass.
 */
#include "WindowDialogs.h"

void TWindowDialogs::showMessage(const QString& caption, const QString& text) {
    // While the window closes, the call returns without showing anything, so the caller goes on at
    // once.
    if (!m_windowClosing)
        m_dialogs.showMessage(caption, text);
}

void TWindowDialogs::showError(const QString& caption, const QString& text) {
    if (!m_windowClosing)
        m_dialogs.showError(caption, text);
}

void TWindowDialogs::showErrorDetails(const QString& caption, const QString& text,
                                      const QString& details) {
    if (!m_windowClosing)
        m_dialogs.showErrorDetails(caption, text, details);
}

bool TWindowDialogs::askYesNo(const QString& caption, const QString& text) {
    return m_dialogs.askYesNo(caption, text);
}

std::optional<QString> TWindowDialogs::chooseFolder(const QString& title,
                                                    const QString& startFolder) {
    return m_dialogs.chooseFolder(title, startFolder);
}

std::optional<QString> TWindowDialogs::chooseFile(const QString& title, const QString& startFolder,
                                                  const QString& nameFilter) {
    return m_dialogs.chooseFile(title, startFolder, nameFilter);
}

int TWindowDialogs::runDialog(QDialog& dialog, const std::function<int()>& run) {
    // The modal run is passed on as given, so the wrapped dialogs decide how it is shown.
    return m_dialogs.runDialog(dialog, run);
}

void TWindowDialogs::showModeless(QDialog& dialog) {
    m_dialogs.showModeless(dialog);
}

bool TWindowDialogs::openUrl(const QUrl& url) {
    return m_dialogs.openUrl(url);
}

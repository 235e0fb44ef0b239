#pragma once

#include "UserDialogs.h"

// The user dialogs of one main window. Once the window has begun to close, a box that only
// tells something (a message, a refusal, an error) is no longer shown: it would stand alone on
// the screen after the window had gone, or hold the close until clicked, and the user who
// closes the window has turned away from what it would say. Questions and pickers still reach
// the user. Everything else goes to the dialogs it wraps.
class TWindowDialogs : public TUserDialogs {
public:
    explicit TWindowDialogs(TUserDialogs& dialogs) : m_dialogs(dialogs) {}

    // The window has begun to close; there is no way back.
    void windowClosing() { m_windowClosing = true; }
    bool isWindowClosing() const { return m_windowClosing; }
    // What became of an operation the user stopped by closing the window: shown even as the
    // window closes, for it is the last word the user asked for.
    void showStoppedOutcome(const QString& caption, const QString& text) {
        m_dialogs.showMessage(caption, text);
    }

    void showMessage(const QString& caption, const QString& text) override;
    void showError(const QString& caption, const QString& text) override;
    void showErrorDetails(const QString& caption, const QString& text,
                          const QString& details) override;
    bool askYesNo(const QString& caption, const QString& text) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& startFolder) override;
    std::optional<QString> chooseFile(const QString& title, const QString& startFolder,
                                      const QString& nameFilter) override;
    int runDialog(QDialog& dialog, const std::function<int()>& run) override;
    void showModeless(QDialog& dialog) override;
    bool openUrl(const QUrl& url) override;

private:
    TUserDialogs& m_dialogs;
    bool m_windowClosing = false;
};

/*
 * Declares the Qt-backed dialogs, whose only state is the parent window they are shown over, set
 * after construction.
 */
#pragma once

#include "UserDialogs.h"

class QWidget;

// The user dialogs of the running program, shown with Qt's standard dialogs.
class TQtUserDialogs : public TUserDialogs {
public:
    void setParentWindow(QWidget* parent) { m_parent = parent; }

    void showMessage(const QString& caption, const QString& text) override;
    bool askYesNo(const QString& caption, const QString& text) override;
    std::optional<QString> chooseFolder(const QString& title, const QString& startFolder) override;
    int runDialog(QDialog& dialog, const std::function<int()>& run) override;
    void showModeless(QDialog& dialog) override;
    bool openUrl(const QUrl& url) override;

private:
    // Not owned by this class; it stays null until setParentWindow is called.
    QWidget* m_parent = nullptr;
};

#pragma once

#include "UserDialogs.h"

class QWidget;

// The user dialogs of the running program, shown with Qt's standard dialogs.
class TQtUserDialogs : public TUserDialogs {
public:
    void setParentWindow(QWidget* parent) { m_parent = parent; }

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

    // The file dialog's filter for masks such as "*.zip": the masks as the user reads them,
    // with patterns that match whatever the (ASCII) case of the names (the file system's is not
    // ignored here).
    static QString caselessNameFilter(const QString& nameFilter);

private:
    QWidget* m_parent = nullptr;
};

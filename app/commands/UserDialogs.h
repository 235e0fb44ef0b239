#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QDialog;

// Everything that waits for the user or leaves the program: message boxes, questions, folder
// and file pickers, modal dialogs and opening a link. The program uses the Qt implementation; tests
// script their own so that every handler runs headless.
class TUserDialogs {
public:
    virtual ~TUserDialogs() = default;

    // A box that tells the user something.
    virtual void showMessage(const QString& caption, const QString& text) = 0;
    // A box that reports a failure, marked as an error.
    virtual void showError(const QString& caption, const QString& text) = 0;
    // An error box with a short text and the whole account of the failure, which may be long,
    // where the user can read and copy it.
    virtual void showErrorDetails(const QString& caption, const QString& text,
                                  const QString& details) = 0;
    // A Yes/No question; true for Yes.
    virtual bool askYesNo(const QString& caption, const QString& text) = 0;
    // The chosen folder, or nothing when the user cancels. Hidden folders are listed too.
    virtual std::optional<QString> chooseFolder(const QString& title,
                                                const QString& startFolder) = 0;
    // One existing file, or nothing when the user cancels. The picker opens in `startFolder`
    // and offers the files whose names match `nameFilter`, a list of masks separated by
    // blanks ("*.zip"), matched without regard to case.
    virtual std::optional<QString> chooseFile(const QString& title, const QString& startFolder,
                                              const QString& nameFilter) = 0;
    // Runs a modal dialog; `run` is what shows it for real and gives its result.
    virtual int runDialog(QDialog& dialog, const std::function<int()>& run) = 0;
    // Shows a modeless dialog, or brings it to the top when it is open already.
    virtual void showModeless(QDialog& dialog) = 0;
    // False when no program could open it.
    virtual bool openUrl(const QUrl& url) = 0;
};

#pragma once

#include "UserDialogs.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QUrl>

// User dialogs for tests: answers come from queues the test fills, and everything asked or
// shown is recorded. An empty queue answers No, and Cancel for a folder or a file; links open.
// Every box shown goes to `messages`; the ones marked as errors also go to `errors`, and the
// details an error box carries to `details`.
class ScriptedDialogs : public TUserDialogs {
public:
    void showMessage(const QString& caption, const QString& text) override {
        messages << caption + ": " + text;
    }
    void showError(const QString& caption, const QString& text) override {
        messages << caption + ": " + text;
        errors << caption + ": " + text;
    }
    void showErrorDetails(const QString& caption, const QString& text,
                          const QString& detail) override {
        showError(caption, text);
        details << detail;
    }
    bool askYesNo(const QString& caption, const QString& text) override {
        questions << caption + ": " + text;
        if (onQuestion)
            onQuestion();
        return !answers.isEmpty() && answers.takeFirst();
    }
    std::optional<QString> chooseFolder(const QString& title, const QString& startFolder) override {
        folderRequests << title + " @ " + startFolder;
        if (whileChoosingFolder)
            whileChoosingFolder();
        return folders.isEmpty() ? std::nullopt : folders.takeFirst();
    }
    std::optional<QString> chooseFile(const QString& title, const QString& startFolder,
                                      const QString& nameFilter) override {
        fileRequests << title + " @ " + startFolder + " [" + nameFilter + "]";
        return files.isEmpty() ? std::nullopt : files.takeFirst();
    }
    int runDialog(QDialog& dialog, const std::function<int()>&) override {
        dialogsRun << dialog.windowTitle();
        return onDialog ? onDialog(dialog) : QDialog::Rejected;
    }
    void showModeless(QDialog& dialog) override { modelessShown << dialog.windowTitle(); }
    bool openUrl(const QUrl& url) override {
        openedUrls << url;
        return urlsOpen;
    }

    QStringList messages;
    QStringList errors;
    QStringList details; // the whole account of each error box that carries one
    QStringList questions;
    QList<bool> answers;
    std::function<void()> onQuestion; // what happens while a question is open
    QStringList folderRequests;
    QList<std::optional<QString>> folders;
    std::function<void()> whileChoosingFolder; // what happens while a folder dialog is open
    QStringList fileRequests;
    QList<std::optional<QString>> files;
    QStringList dialogsRun;
    std::function<int(QDialog&)> onDialog;
    QStringList modelessShown;
    QList<QUrl> openedUrls;
    bool urlsOpen = true;
};

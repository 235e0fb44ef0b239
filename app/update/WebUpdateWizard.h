#pragma once

#include "WebUpdate.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class TUrlOpener;

// The modal update check: shows the check in progress, then the installed and the offered
// version, and either that the program is up to date or a button that opens the offered
// download page in the browser. Execute() returns QDialog::Accepted when the page was opened.
class TWebUpdateWizard : public QDialog {
    Q_OBJECT
public:
    TWebUpdateWizard(TWebUpdate& update, TUrlOpener& opener, QWidget* parent = nullptr);

    int Execute();

private:
    void ShowResult(const TUpdateCheckResult& result);
    void OpenDownloadPage();

    TWebUpdate& FUpdate;
    TUrlOpener& FOpener;
    QUrl FPage;
    QLabel* FStatus;
    QProgressBar* FBusy;
    QLabel* FInstalled;
    QLabel* FOffered;
    QLabel* FNotes;
    QPushButton* FOpenPage;
};

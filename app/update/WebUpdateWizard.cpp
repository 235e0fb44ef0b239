/*
 * Runs one update check as a modal dialog. Execute resets every label, shows the busy bar, starts
 * TWebUpdate::Check and enters the dialog's event loop. The update's Finished signal hands the
 * result to ShowResult, which fills the version and notes labels; only when an update is offered
 * does it keep the page and show the open button. OpenDownloadPage opens that page through the URL
 * opener and accepts the dialog only when the opener succeeds. However the dialog finishes, its
 * finished signal calls Abort on the update.
 */
#include "WebUpdateWizard.h"

#include "UrlOpener.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TWebUpdateWizard::TWebUpdateWizard(TWebUpdate& update, TUrlOpener& opener, QWidget* parent)
    : QDialog(parent), FUpdate(update), FOpener(opener), FStatus(new QLabel(this)),
      FBusy(new QProgressBar(this)), FInstalled(new QLabel(this)), FOffered(new QLabel(this)),
      FNotes(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Web Update"));
    setModal(true);
    // Wide enough for a server address and a reason on a few wrapped lines.
    setMinimumWidth(480);

    FStatus->setObjectName(QStringLiteral("status"));
    FStatus->setWordWrap(true);
    // Every text below may quote what the server sent; none of it is markup.
    for (QLabel* label : {FStatus, FInstalled, FOffered, FNotes})
        label->setTextFormat(Qt::PlainText);
    FBusy->setRange(0, 0); // no amount to show, only that the check is running
    FBusy->setTextVisible(false);
    FInstalled->setObjectName(QStringLiteral("installedVersion"));
    FOffered->setObjectName(QStringLiteral("offeredVersion"));
    FNotes->setObjectName(QStringLiteral("notes"));
    FNotes->setWordWrap(true);

    auto* versions = new QFormLayout;
    versions->addRow(QStringLiteral("Installed version:"), FInstalled);
    versions->addRow(QStringLiteral("Offered version:"), FOffered);

    auto* buttons = new QDialogButtonBox(this);
    FOpenPage =
        buttons->addButton(QStringLiteral("Open download page"), QDialogButtonBox::AcceptRole);
    FOpenPage->setObjectName(QStringLiteral("openDownloadPage"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("close"));
    connect(FOpenPage, &QPushButton::clicked, this, &TWebUpdateWizard::OpenDownloadPage);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FStatus);
    layout->addWidget(FBusy);
    layout->addLayout(versions);
    layout->addWidget(FNotes);
    layout->addWidget(buttons);

    // Connected once here: every later Execute reuses this connection and the one below.
    connect(&FUpdate, &TWebUpdate::Finished, this, &TWebUpdateWizard::ShowResult);
    // Closing the wizard while the check runs cancels the request.
    connect(this, &QDialog::finished, &FUpdate, &TWebUpdate::Abort);
}

int TWebUpdateWizard::Execute() {
    // A result that offers no update never sets the page, so clearing it here stops a page from an
    // earlier check being opened.
    FPage.clear();
    FStatus->setText(QStringLiteral("Checking for updates..."));
    FBusy->show();
    FInstalled->setText(FUpdate.InstalledVersion());
    FOffered->clear();
    FNotes->clear();
    // Hidden here because an earlier check may have shown it; only an UpdateAvailable result shows
    // it again.
    FOpenPage->hide();
    // The check is started before exec, so it runs while the dialog's event loop waits for
    // Finished.
    FUpdate.Check();
    return exec();
}

void TWebUpdateWizard::ShowResult(const TUpdateCheckResult& result) {
    FBusy->hide();
    FInstalled->setText(result.InstalledVersion);
    switch (result.Status) {
    // A failed check returns early: the offered version and notes stay as Execute cleared them,
    // and adjustSize lets the dialog grow to fit the wrapped error text.
    case TUpdateStatus::Failed:
        FStatus->setText(result.Error);
        adjustSize();
        return;
    case TUpdateStatus::UpToDate:
        FStatus->setText(QStringLiteral("Kestrune is up to date."));
        break;
    case TUpdateStatus::UpdateAvailable:
        FStatus->setText(QStringLiteral("A newer version of Kestrune is available. Open its "
                                        "download page to get it."));
        FPage = result.Offer.Page;
        FOpenPage->show();
        // As the default button, Enter opens the page.
        FOpenPage->setDefault(true);
        break;
    }
    // The label joins the version with its publishing date, and the time only when it is valid:
    // version "2.1" with published text "P" gives "2.1 (P)".
    QString offered = result.Offer.Version.toString();
    QString published = result.Offer.Date.toString(QtFormat(QLatin1String(TWebUpdate::DateFormat)));
    if (result.Offer.Time.isValid())
        published +=
            u' ' + result.Offer.Time.toString(QtFormat(QLatin1String(TWebUpdate::TimeFormat)));
    offered += QStringLiteral(" (%1)").arg(published);
    FOffered->setText(offered);
    FNotes->setText(result.Offer.Notes);
    adjustSize();
}

void TWebUpdateWizard::OpenDownloadPage() {
    // The button is shown only after a page is stored; an empty page does nothing.
    if (FPage.isEmpty())
        return;
    // On failure the dialog stays open and the status label names the address that could not be
    // opened.
    if (!FOpener.OpenUrl(FPage)) {
        FStatus->setText(QStringLiteral("Could not open the download page %1 in the browser.")
                             .arg(FPage.toDisplayString()));
        return;
    }
    // Accepting makes Execute return QDialog::Accepted; Close rejects instead.
    accept();
}

/*
 * Builds the about box from the class constants: a bold heading, the version line, the notice and
 * a clickable web address, closed by OK.
 */
#include "AboutDialog.h"

#include "HeadingLabel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About");
    setModal(true);
    // The address fills both the link target and its text; with external links on, a click hands
    // it to the system browser.
    auto* web = new QLabel(QString("<a href=\"%1\">%1</a>").arg(WebAddress), this);
    web->setOpenExternalLinks(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel(ApplicationName, this));
    layout->addWidget(new QLabel(versionLine(), this));
    layout->addWidget(new QLabel(Notice, this));
    layout->addWidget(web);
    layout->addWidget(buttons);
}

QString TAboutDialog::versionLine() {
    return QString("Version %1").arg(KESTRUNE_VERSION);
}

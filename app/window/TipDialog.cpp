/*
 * A modal tip dialog with a heading, wrapped tip text that takes any spare height, then a custom
 * button and a default OK button. OK accepts the dialog, while the custom button's click goes to
 * customClicked.
 */
#include "TipDialog.h"

#include "HeadingLabel.h"
#include "UserDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TTipDialog::TTipDialog(const QString& title, const QString& header, const QString& tip,
                       const QString& customCaption, QWidget* parent)
    : QDialog(parent), okButton(new QPushButton("OK", this)),
      customButton(new QPushButton(customCaption, this)) {
    setWindowTitle(title);
    setModal(true);
    setMinimumWidth(380);
    auto* tipLabel = new QLabel(tip, this);
    tipLabel->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(customButton);
    buttons->addWidget(okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel(header, this));
    layout->addWidget(tipLabel, 1);
    layout->addLayout(buttons);

    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(customButton, &QPushButton::clicked, this, &TTipDialog::customClicked);
}

void TTipDialog::execute(TUserDialogs& dialogs) {
    // Nothing is shown unless m_showAtStart is set. Otherwise the dialog is run through the
    // dialogs object, which is given exec as the call to make.
    if (m_showAtStart)
        dialogs.runDialog(*this, [this] { return exec(); });
}

// The engine's own modal message box: laid out like a standard message
// dialog in average-character units, button captions from the message table,
// an icon and a sound by dialog kind, and a masked line for passwords.
#pragma once

#include "ZWDlgTypes.h"

#include <QDialog>
#include <QSize>
#include <QStyle>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TZipDialogBox : public QDialog {
    Q_OBJECT
public:
    // The longest password the box accepts, and the box's least width for one,
    // in average characters.
    static constexpr int PasswordLength = 80;

    // DialogValue: context number in bits 0 to 15, kind in bits 16 to 20
    // (no kind counts as a warning).
    TZipDialogBox(QWidget* Owner, qint32 DialogValue);

    // Creates and places every control and centres the box on the screen.
    void Prepare(const QString& Title, const QString& Message, TMsgDlgButtons Buttons);
    // Sounds the kind's beep, then runs the modal loop; returns the modal result.
    int ShowModal();

    qint32 DialogKind() const { return DialogKindOf(FDialogValue); }
    QString EnteredPassword() const;

    QSize AvgCharSize() const { return FAvgCharSize; }
    int BeepType() const { return FBeepType; } // 0: silent
    std::optional<QStyle::StandardPixmap> IconID() const { return FIconID; }
    QLabel* MessageLabel() const { return FMessageLabel; }
    QLineEdit* PasswordEdit() const { return FPasswordEdit; }

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void reject() override;

private:
    QPushButton* AddButton(TMsgDlgBtn Button, int Number);

    QSize FAvgCharSize;
    int FBeepType = 0;
    qint32 FDialogValue = 0;
    QLabel* FMessageLabel = nullptr;
    std::optional<QStyle::StandardPixmap> FIconID;
    QLineEdit* FPasswordEdit = nullptr;
    std::optional<qint32> FCancelResult; // what Escape answers
};

/*
 * Builds and runs the engine's modal message box. The constructor settles the dialog kind,
 * measures the average character of the message-box font, and picks the kind's icon and beep.
 * Prepare must run before ShowModal: it creates the buttons, the message label and, for the
 * password kind, a masked line. It then sizes and centres the box in units derived from that
 * average character, mirroring positions for right-to-left layouts. ShowModal beeps and runs the
 * modal loop, while keyPressEvent and reject turn Escape and window closing into the cancel
 * button's result.
 */
#include "ZWDlg.h"

#include "ZWMsgStr.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

// a * b / c rounded to nearest, for the non-negative values of the layout.
int MulDiv(int a, int b, int c) {
    // Adding c / 2 before the integer division rounds halves up, and the 64-bit product cannot
    // overflow. For example, MulDiv(10, 7, 4) = (70 + 2) / 4 = 18, which is 17.5 rounded.
    return int((qint64(a) * b + c / 2) / c);
}

// Holds the icon and beep code for one dialog kind. The icon is empty for the password kind.
struct TKindLook {
    std::optional<QStyle::StandardPixmap> Icon;
    int Beep; // the message-beep type of this kind (0: silent)
};

// By bits 16 to 18 of the dialog value; 4 and above is the password kind.
TKindLook LookOf(qint32 dialogValue) {
    static const TKindLook looks[] = {
        {QStyle::SP_MessageBoxWarning, 48},
        {QStyle::SP_MessageBoxCritical, 16},
        {QStyle::SP_MessageBoxInformation, 64},
        {QStyle::SP_MessageBoxQuestion, 32},
        {std::nullopt, 0},
    };
    // The masked field is 0 to 7, and std::min folds 4 to 7 onto the last entry. For example,
    // 0x00030005 gives index 3, the question icon with beep 32, and 0x00060000 gives index 4, no
    // icon and silent.
    return looks[std::min((dialogValue >> 16) & 7, 4)];
}

constexpr int IconSize = 32;

} // namespace

TZipDialogBox::TZipDialogBox(QWidget* Owner, qint32 DialogValue)
    : QDialog(Owner), FDialogValue(DialogValue) {
    setFont(QApplication::font("QMessageBox"));
    // A value with no kind gets dkWarning here, before LookOf reads it at the end of the
    // constructor, so the icon, the beep and DialogKind all agree.
    if (DialogKindOf(FDialogValue) == 0)
        FDialogValue |= dkWarning;
    // Sample of capitals, small letters and digits for the average width.
    const QString sample =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxy 0123456789:");
    const QFontMetrics fm(font());
    // The sample has 64 characters, and the integer division truncates: an advance of 450 pixels
    // gives an average width of 7. The height is a full line height, not an average.
    FAvgCharSize = QSize(fm.horizontalAdvance(sample) / int(sample.size()), fm.height());
    const TKindLook look = LookOf(FDialogValue);
    FIconID = look.Icon;
    FBeepType = look.Beep;
}

// The button's object name carries its position among the added buttons, counted from 1. Clicking
// it ends the modal loop with the result taken from ButtonInfo. The dialog is the parent, so it
// deletes the button.
QPushButton* TZipDialogBox::AddButton(TMsgDlgBtn Button, int Number) {
    const TZWButtonInfo info = ButtonInfo(Button);
    auto* button = new QPushButton(LoadZipStr(info.CaptionId), this);
    button->setObjectName(QStringLiteral("zmdlg%1").arg(Number));
    const int result = info.Result;
    connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    return button;
}

void TZipDialogBox::Prepare(const QString& Title, const QString& Message, TMsgDlgButtons Buttons) {
    setLayoutDirection(QApplication::layoutDirection());
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(Title.isEmpty() ? QApplication::applicationDisplayName() : Title);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const bool password = DialogKind() == dkPassword;
    const QFontMetrics fm(font());
    const int W = FAvgCharSize.width();
    const int H = FAvgCharSize.height();
    // Horizontal sizes are in quarters of the average width and vertical sizes in eighths of the
    // line height. With W = 7 and H = 16, horzMargin = 14, vertMargin = 16, horzSpacing = 18,
    // vertSpacing = 20 and buttonWidth = 88.
    const int horzMargin = MulDiv(8, W, 4);
    const int vertMargin = MulDiv(8, H, 8);
    const int horzSpacing = MulDiv(10, W, 4);
    const int vertSpacing = MulDiv(10, H, 8);
    int buttonWidth = MulDiv(50, W, 4);

    const std::optional<TMsgDlgBtn> defaultKind = DefaultButton(Buttons);
    const std::optional<TMsgDlgBtn> cancelKind = CancelButton(Buttons);
    // Cleared first so that a button set without a cancel button leaves Escape inert in
    // keyPressEvent.
    FCancelResult.reset();
    if (cancelKind)
        FCancelResult = ButtonInfo(*cancelKind).Result;

    QList<QPushButton*> buttons;
    // Kinds are visited in enum order up to but not including mbHelp, so the buttons appear in
    // that order whatever order the set has, and mbHelp itself gets no button.
    for (int b = mbYes; b < mbHelp; ++b) {
        const auto kind = TMsgDlgBtn(b);
        if (!Buttons.Contains(kind))
            continue;
        QPushButton* button = AddButton(kind, int(buttons.size()) + 1);
        if (kind == defaultKind) {
            button->setDefault(true);
            // Enter answers the default button until the user moves on.
            if (!password)
                button->setFocus();
        }
        const int captionWidth =
            fm.size(Qt::TextSingleLine | Qt::TextShowMnemonic, button->text()).width();
        // All buttons share one width: the largest of the base width and each caption's width plus
        // 8 pixels.
        buttonWidth = std::max(buttonWidth, captionWidth + 8);
        buttons.append(button);
    }
    const int n = int(buttons.size());
    const int buttonHeight = MulDiv(14, H, 8);
    const int buttonSpacing = MulDiv(4, W, 4);

    FMessageLabel = new QLabel(Message, this);
    FMessageLabel->setObjectName(QStringLiteral("zmdText"));
    FMessageLabel->setWordWrap(true);
    FMessageLabel->setTextFormat(Qt::PlainText);
    const QRect screen = QApplication::primaryScreen()->geometry();
    // The message wraps at half the primary screen's width, for example 960 pixels on a 1920-pixel
    // screen. A shorter message keeps its own narrower width.
    QRect textRect = fm.boundingRect(QRect(0, 0, screen.width() / 2, 0),
                                     Qt::TextWordWrap | Qt::TextExpandTabs, Message);
    // The label wraps with its own text layout; never give it less room than
    // that needs.
    textRect.setRect(0, 0, textRect.width(),
                     std::max(textRect.height(), FMessageLabel->heightForWidth(textRect.width())));

    int iconTextWidth = textRect.width();
    int iconTextHeight = textRect.height();
    // The icon adds its 32 pixels plus one horizontal spacing to the row's width, and it makes the
    // row at least 32 pixels tall.
    if (FIconID) {
        iconTextWidth += horzSpacing + IconSize;
        iconTextHeight = std::max(iconTextHeight, IconSize);
    }
    // n buttons take n widths and n - 1 gaps. For example, two buttons of 88 pixels with a spacing
    // of 7 take 183 pixels; with no buttons the group takes 0.
    const int buttonGroupWidth = n == 0 ? 0 : buttonWidth * n + buttonSpacing * (n - 1);
    int contentWidth = std::max(iconTextWidth, buttonGroupWidth);
    int contentHeight = iconTextHeight + buttonHeight;
    // The text and the password line start right of the icon.
    const int textLeft = iconTextWidth - textRect.width() + horzMargin;

    int editHeight = 0;
    if (password) {
        // A password box is at least PasswordLength average characters wide, for example 560
        // pixels when W is 7.
        contentWidth = std::max(contentWidth, W * PasswordLength);
        FPasswordEdit = new QLineEdit(this);
        FPasswordEdit->setObjectName(QStringLiteral("zmdEdit"));
        // Typed characters show as "*" whatever the platform style would use.
        FPasswordEdit->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
        FPasswordEdit->setEchoMode(QLineEdit::Password);
        FPasswordEdit->setMaxLength(PasswordLength);
        const int editWidth = std::max(W * PasswordLength, textRect.width());
        editHeight = FPasswordEdit->sizeHint().height();
        // Mirrored across the whole client width, as the label is: mirrored across the
        // content alone, the line would start left of the box.
        const int editLeft =
            rightToLeft ? contentWidth + 2 * horzMargin - textLeft - editWidth : textLeft;
        // The line sits one margin plus one spacing below the icon and text row.
        FPasswordEdit->setGeometry(editLeft, iconTextHeight + vertMargin + vertSpacing, editWidth,
                                   editHeight);
        FPasswordEdit->setFocus();
        contentHeight += editHeight + vertMargin;
    }

    const int clientWidth = contentWidth + 2 * horzMargin;
    // The height adds one spacing between the content and the buttons plus the top and bottom
    // margins. For example, a 32-pixel text row and 28-pixel buttons give 60 + 20 + 32 = 112.
    const int clientHeight = contentHeight + vertSpacing + 2 * vertMargin;
    setFixedSize(clientWidth, clientHeight);
    // The box is centred on the primary screen's geometry, not on its owner.
    move(screen.width() / 2 - clientWidth / 2, screen.height() / 2 - clientHeight / 2);

    if (FIconID) {
        auto* image = new QLabel(this);
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(style()->standardIcon(*FIconID, nullptr, this).pixmap(IconSize));
        image->setGeometry(rightToLeft ? clientWidth - horzMargin - IconSize : horzMargin,
                           vertMargin, IconSize, IconSize);
    }

    const int labelLeft = rightToLeft ? clientWidth - textLeft - textRect.width() : textLeft;
    FMessageLabel->setGeometry(labelLeft, vertMargin, textRect.width(), textRect.height());

    // The button group is centred. With a client width of 300 and a group of 183, the first button
    // starts at x = 58.
    int x = (clientWidth - buttonGroupWidth) / 2;
    int y = iconTextHeight + vertMargin + vertSpacing;
    if (password)
        y += editHeight + vertSpacing;
    // The tab order runs from the password line through the buttons in creation order. Without a
    // password line, the chain starts at the first button.
    QWidget* previous = FPasswordEdit;
    for (QPushButton* button : buttons) {
        button->setGeometry(x, y, buttonWidth, buttonHeight);
        x += buttonWidth + buttonSpacing;
        if (previous)
            setTabOrder(previous, button);
        previous = button;
    }
}

int TZipDialogBox::ShowModal() {
    // The beep type only decides whether to sound. QApplication::beep plays the same sound for
    // every nonzero type.
    if (FBeepType != 0)
        QApplication::beep();
    return exec();
}

QString TZipDialogBox::EnteredPassword() const {
    // This is empty when no password line was created, that is, for other kinds or before Prepare.
    return FPasswordEdit ? FPasswordEdit->text() : QString();
}

void TZipDialogBox::keyPressEvent(QKeyEvent* Event) {
    // Without a cancel button Escape does nothing; the box has to be answered.
    if (Event->key() == Qt::Key_Escape && !FCancelResult) {
        // Returning before QDialog::keyPressEvent keeps it from calling reject, so the box stays
        // open.
        Event->ignore();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// The title-bar close button also arrives here. Without a cancel button, the answer is mrCancel.
void TZipDialogBox::reject() {
    // Escape chooses the cancel button; closing the window counts as Cancel.
    done(FCancelResult.value_or(mrCancel));
}

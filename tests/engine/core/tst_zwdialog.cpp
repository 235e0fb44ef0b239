// The engine's dialog box: buttons with their captions and answers, the
// default and cancel choice, icon and sound by kind, the layout rules and the
// password line; and the widget host that shows the box for the core.
#include "ZWCore.h"
#include "ZWDlg.h"
#include "ZWScriptedHost.h"
#include "ZWWidgetHost.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

Q_DECLARE_METATYPE(TMsgDlgButtons)

namespace {

// Returns only the box's direct child push buttons, in child order. The tests rely on this order
// running zmdlg1, zmdlg2 and so on, left to right.
QList<QPushButton*> Buttons(const QDialog& box) {
    return box.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
}

// Walks the focus chain from w and returns the first widget that accepts Tab focus. The first step
// always moves, so w itself comes back only after a full cycle of the chain.
QWidget* NextTabStop(QWidget* w) {
    do
        w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
}

// Runs Action on the box as soon as its modal loop runs.
void WhenShown(std::function<void(TZipDialogBox*)> action) {
    // A zero-delay timer fires once an event loop runs, which during a modal call is the box's own
    // loop, so activeModalWidget is the box by then. A failing QVERIFY returns only from this
    // lambda, so the action is skipped and the box stays open.
    QTimer::singleShot(0, [action] {
        auto* box = qobject_cast<TZipDialogBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        action(box);
    });
}

} // namespace

// QTEST_MAIN runs these slots in declaration order. Each _data slot supplies the rows for the slot
// that follows it.
class TestZWDialog : public QObject {
    Q_OBJECT
private slots:
    void buttons_data();
    void buttons();
    void eachButtonAnswersItsResult();
    void kindChoosesIconAndSound_data();
    void kindChoosesIconAndSound();
    void layoutKeepsControlsApart();
    void noButtons();
    void longMessageWrapsAtHalfTheScreen();
    void passwordLine();
    void rightToLeftMirrorsInsideTheBox();
    void widgetHostAnswersThroughTheBox();
};

// Columns are the button set, the expected captions in display order, the default button's object
// name (empty when none), and the result after Return and after Escape.
void TestZWDialog::buttons_data() {
    QTest::addColumn<TMsgDlgButtons>("set");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QString>("defaultButton");
    QTest::addColumn<int>("enterResult");
    QTest::addColumn<int>("escapeResult"); // -1: Escape does nothing
    // The set lists Cancel, No, Yes, yet the captions come out Yes, No, Cancel. The box places
    // buttons in its own fixed order, whatever order the set uses.
    QTest::newRow("yes no cancel")
        << TMsgDlgButtons{mbCancel, mbNo, mbYes} << QStringList{"&Yes", "&No", "&Cancel"}
        << "zmdlg1" << int(mrYes) << int(mrCancel);
    // With no Cancel and no No, Escape has no answer and leaves the box open, and the second
    // button, Retry, becomes the default.
    QTest::newRow("abort retry ignore: retry default, no cancel button")
        << TMsgDlgButtons{mbAbort, mbRetry, mbIgnore} << QStringList{"&Abort", "&Retry", "&Ignore"}
        << "zmdlg2" << int(mrRetry) << -1;
    // The All button is captioned "CancelAll", with no accelerator.
    QTest::newRow("extract password prompt")
        << TMsgDlgButtons{mbOK, mbCancel, mbAll} << QStringList{"&OK", "&Cancel", "CancelAll"}
        << "zmdlg1" << int(mrOk) << int(mrCancel);
    // Without a Cancel button, No takes over as the Escape answer.
    QTest::newRow("yes no: No cancels") << TMsgDlgButtons{mbYes, mbNo} << QStringList{"&Yes", "&No"}
                                        << "zmdlg1" << int(mrYes) << int(mrNo);
    // A lone OK answers both Return and Escape.
    QTest::newRow("ok alone") << TMsgDlgButtons{mbOK} << QStringList{"&OK"} << "zmdlg1" << int(mrOk)
                              << int(mrOk);
    QTest::newRow("cancel retry") << TMsgDlgButtons{mbCancel, mbRetry}
                                  << QStringList{"&Cancel", "&Retry"} << "zmdlg2" << int(mrRetry)
                                  << int(mrCancel);
    // Help never gets a button. With no default button, the Return check is skipped by passing -1.
    QTest::newRow("help is never shown") << TMsgDlgButtons{mbNoToAll, mbYesToAll, mbHelp}
                                         << QStringList{"NoToAll", "YesToAll"} << "" << -1 << -1;
}

void TestZWDialog::buttons() {
    QFETCH(TMsgDlgButtons, set);
    QFETCH(QStringList, captions);
    QFETCH(QString, defaultButton);
    QFETCH(int, enterResult);
    QFETCH(int, escapeResult);
    TZipDialogBox box(nullptr, MakeDialogValue(dkConfirmation, 1));
    box.Prepare("Title", "Question?", set);
    QStringList names;
    QStringList texts;
    QString defaults;
    // Defaults concatenates the names of all default buttons, so two defaults would show up as a
    // longer string than expected.
    for (QPushButton* b : Buttons(box)) {
        names << b->objectName();
        texts << b->text();
        if (b->isDefault())
            defaults += b->objectName();
    }
    QStringList expectedNames;
    for (int i = 1; i <= captions.size(); ++i)
        expectedNames << QString("zmdlg%1").arg(i);
    QCOMPARE(names, expectedNames);
    QCOMPARE(texts, captions);
    QCOMPARE(defaults, defaultButton);

    box.show();
    // The box must be shown and exposed before the key clicks reach its key handling.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // -1 marks "no answer yet", so an Escape that does nothing leaves -1 behind. An answering
    // Escape closes the box, which the visibility check then confirms.
    box.setResult(-1);
    QTest::keyClick(&box, Qt::Key_Escape);
    QCOMPARE(box.result(), escapeResult);
    QCOMPARE(box.isVisible(), escapeResult == -1);
    if (enterResult != -1) {
        // The box is shown again because Escape may have closed it. Return goes to the focused
        // widget and must end in the default button's answer.
        box.show();
        QVERIFY(box.focusWidget());
        QTest::keyClick(box.focusWidget(), Qt::Key_Return);
        QCOMPARE(box.result(), enterResult);
    }
}

void TestZWDialog::eachButtonAnswersItsResult() {
    // All ten answering buttons are listed here. The expected list gives each button's result in
    // display order, which need not be the order written here.
    const TMsgDlgButtons all{mbYes,   mbNo,     mbOK,  mbCancel,  mbAbort,
                             mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll};
    TZipDialogBox box(nullptr, 0);
    box.Prepare("", "All of them", all);
    QList<int> results;
    for (QPushButton* b : Buttons(box)) {
        // The result is reset before every click, so each entry comes from that click alone.
        box.setResult(-1);
        b->click();
        results << box.result();
    }
    QCOMPARE(results, (QList<int>{6, 7, 1, 2, 3, 4, 5, 8, 9, 10}));
    // An empty title falls back to the application display name.
    QCOMPARE(box.windowTitle(), QApplication::applicationDisplayName());
}

void TestZWDialog::kindChoosesIconAndSound_data() {
    // Columns are the dialog value, the expected standard icon (-1 for none), the beep code, and
    // the kind reported after Prepare.
    QTest::addColumn<qint32>("value");
    QTest::addColumn<int>("icon"); // -1: none
    QTest::addColumn<int>("beep");
    QTest::addColumn<qint32>("kind");
    // A value of zero is treated as a warning.
    QTest::newRow("no kind is a warning")
        << 0 << int(QStyle::SP_MessageBoxWarning) << 48 << qint32(dkWarning);
    // The low bits carry context, and DialogKind drops them: dkError | 10001 still reports
    // dkError.
    QTest::newRow("error with context")
        << (qint32(dkError) | 10001) << int(QStyle::SP_MessageBoxCritical) << 16 << qint32(dkError);
    QTest::newRow("information") << qint32(dkInformation) << int(QStyle::SP_MessageBoxInformation)
                                 << 64 << qint32(dkInformation);
    QTest::newRow("confirmation") << qint32(dkConfirmation) << int(QStyle::SP_MessageBoxQuestion)
                                  << 32 << qint32(dkConfirmation);
    // Password-look values get neither an icon nor a beep. The last row's kind is reported exactly
    // as given.
    QTest::newRow("password") << qint32(dkPassword) << -1 << 0 << qint32(1310720);
    QTest::newRow("beyond password counts as password look")
        << (qint32(23) << 16) << -1 << 0 << (qint32(23) << 16);
}

void TestZWDialog::kindChoosesIconAndSound() {
    QFETCH(qint32, value);
    QFETCH(int, icon);
    QFETCH(int, beep);
    QFETCH(qint32, kind);
    TZipDialogBox box(nullptr, value);
    box.Prepare("t", "m", {mbOK});
    // IconID may be empty, and an empty one maps to -1 so it can be compared with the column.
    QCOMPARE(box.IconID() ? int(*box.IconID()) : -1, icon);
    QCOMPARE(box.BeepType(), beep);
    QCOMPARE(box.DialogKind(), kind);
    // The "Image" label exists only when there is an icon. The line edit exists only when the
    // expected kind equals dkPassword.
    QCOMPARE(box.findChild<QLabel*>("Image") != nullptr, icon != -1);
    QCOMPARE(box.PasswordEdit() != nullptr, kind == dkPassword);
}

void TestZWDialog::layoutKeepsControlsApart() {
    TZipDialogBox box(nullptr, MakeDialogValue(dkError, 10001));
    box.Prepare("Title", "Cannot write to /media/usb", {mbOK, mbCancel});
    // The average character size is the unit the layout is measured in, so it must be positive.
    const QSize avg = box.AvgCharSize();
    QVERIFY(avg.width() > 0 && avg.height() > 0);
    const QRect image = box.findChild<QLabel*>("Image")->geometry();
    const QRect text = box.MessageLabel()->geometry();
    QCOMPARE(box.MessageLabel()->objectName(), QString("zmdText"));
    QCOMPARE(image.size(), QSize(32, 32));
    // The 32×32 icon sits wholly left of the message text.
    QVERIFY(image.right() < text.left());
    const QList<QPushButton*> buttons = Buttons(box);
    // Both buttons share one row and one width, run left to right without overlap, and lie below
    // both the icon and the text.
    QCOMPARE(buttons[0]->y(), buttons[1]->y());
    QCOMPARE(buttons[0]->width(), buttons[1]->width());
    QVERIFY(buttons[0]->geometry().right() < buttons[1]->x());
    QVERIFY(buttons[0]->y() > std::max(image.bottom(), text.bottom()));
    // The row is centred and everything lies inside the box.
    QVERIFY(qAbs(buttons[0]->x() - (box.width() - buttons[1]->geometry().right() - 1)) <= 1);
    QVERIFY(box.rect().contains(buttons[1]->geometry()));
    QVERIFY(box.rect().contains(text));
    // Centred on the screen.
    const QRect screen = QApplication::primaryScreen()->geometry();
    // The box is centred with integer halves: a 1920-wide screen and a 301-wide box give x = 960 −
    // 150 = 810.
    QCOMPARE(box.x(), screen.width() / 2 - box.width() / 2);
    QCOMPARE(box.y(), screen.height() / 2 - box.height() / 2);
}

void TestZWDialog::noButtons() {
    TZipDialogBox box(nullptr, qint32(dkInformation));
    box.Prepare("t", "Just so you know", {});
    QVERIFY(Buttons(box).isEmpty());
    // As wide as icon and text with a margin on each side.
    const QRect text = box.MessageLabel()->geometry();
    // The icon's x offset serves as the margin. The box ends exactly one margin past the text's
    // right edge.
    const int margin = box.findChild<QLabel*>("Image")->x();
    QCOMPARE(box.width(), text.x() + text.width() + margin);
}

void TestZWDialog::longMessageWrapsAtHalfTheScreen() {
    const int halfScreen = QApplication::primaryScreen()->geometry().width() / 2;
    TZipDialogBox box(nullptr, qint32(dkWarning));
    // 1000 characters of text must wrap, not widen the box past half the screen.
    box.Prepare("t", QString("word ").repeated(200), {mbOK});
    const QRect text = box.MessageLabel()->geometry();
    QVERIFY(text.width() <= halfScreen);
    // More than three average lines shows the text really wrapped.
    QVERIFY(text.height() > 3 * box.AvgCharSize().height());
    QVERIFY(box.height() > text.height());
}

void TestZWDialog::passwordLine() {
    TZipDialogBox box(nullptr, MakeDialogValue(dkPassword, 7));
    box.Prepare("Password", "Enter Password ", {mbOK, mbCancel});
    QLineEdit* edit = box.PasswordEdit();
    QVERIFY(edit);
    QCOMPARE(edit->objectName(), QString("zmdEdit"));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    // A password box is at least 80 average characters wide.
    QVERIFY(box.width() >= 80 * box.AvgCharSize().width());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.focusWidget(), edit);
    // Of 100 typed characters only the first 80 are kept, and they display as asterisks.
    QTest::keyClicks(edit, QString(100, 'k'));
    QCOMPARE(box.EnteredPassword(), QString(80, 'k'));
    QCOMPARE(edit->displayText(), QString(80, '*'));
    // The line edit sits above the button row and inside the box.
    QVERIFY(edit->geometry().bottom() < Buttons(box)[0]->y());
    QVERIFY(box.rect().contains(edit->geometry()));
    // Tab goes from the password line to the buttons.
    QCOMPARE(NextTabStop(edit), Buttons(box)[0]);

    // A box without a password line reports a null password.
    TZipDialogBox plain(nullptr, qint32(dkWarning));
    plain.Prepare("t", "m", {mbOK});
    QCOMPARE(plain.EnteredPassword(), QString());
}

void TestZWDialog::rightToLeftMirrorsInsideTheBox() {
    // The direction is read when Prepare builds each box, so both are built under right-to-left.
    // It is restored before the checks so later tests run left-to-right.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    TZipDialogBox warning(nullptr, qint32(dkWarning));
    warning.Prepare("t", "Cannot write to /media/usb", {mbOK});
    TZipDialogBox password(nullptr, MakeDialogValue(dkPassword, 7));
    password.Prepare("Password", "Enter Password ", {mbOK, mbCancel});
    QApplication::setLayoutDirection(Qt::LeftToRight);

    const QRect image = warning.findChild<QLabel*>("Image")->geometry();
    const QRect text = warning.MessageLabel()->geometry();
    QVERIFY(warning.rect().contains(image) && warning.rect().contains(text));
    // In right-to-left the text lies left of the icon.
    QVERIFY(text.right() < image.left());
    QVERIFY(password.rect().contains(password.PasswordEdit()->geometry()));
    QVERIFY(password.rect().contains(password.MessageLabel()->geometry()));
}

void TestZWDialog::widgetHostAnswersThroughTheBox() {
    // This display name is the fallback title checked after ShowZipMessage.
    QApplication::setApplicationDisplayName("Kestrune");
    TZWWidgetHost host;
    TZWHostGuard guard(host);
    TZWCore core(nullptr);
    core.Unattended = false;

    QString seenTitle;
    // The action must be queued before the call, because ZipMessageDialog blocks in the box's
    // modal loop.
    WhenShown([&](TZipDialogBox* box) {
        seenTitle = box->windowTitle();
        QTest::keyClicks(box->PasswordEdit(), "s3cret");
        QTest::keyClick(box->PasswordEdit(), Qt::Key_Return);
    });
    QString text = "Enter Password ";
    // The text argument goes both ways: the message goes in and the entered password comes out.
    // Here Return answers mrOk even with the All button present.
    QCOMPARE(core.ZipMessageDialog("Password", text, {mbOK, mbCancel, mbAll},
                                   MakeDialogValue(dkPassword, 3)),
             qint32(mrOk));
    QCOMPARE(text, QString("s3cret"));
    QCOMPARE(seenTitle, QString("Password"));

    // Escape answers mrCancel and discards what was typed, so text comes back empty.
    WhenShown([](TZipDialogBox* box) {
        QTest::keyClicks(box->PasswordEdit(), "typed");
        QTest::keyClick(box, Qt::Key_Escape);
    });
    text = "Enter Password ";
    QCOMPARE(
        core.ZipMessageDialog("Password", text, {mbOK, mbCancel}, MakeDialogValue(dkPassword, 3)),
        qint32(mrCancel));
    QCOMPARE(text, QString());

    WhenShown([&](TZipDialogBox* box) {
        seenTitle = box->windowTitle();
        // Clicking the first button closes the box. The title seen is the display name set at the
        // start.
        box->findChild<QPushButton*>("zmdlg1")->click();
    });
    core.ShowZipMessage(10301);
    QCOMPARE(seenTitle, QString("Kestrune"));

    // Wait cursors nest: two starts and one stop still leave an override cursor, and Done removes
    // what remains.
    core.StartWaitCursor();
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    core.StartWaitCursor();
    core.StopWaitCursor();
    QVERIFY(QApplication::overrideCursor());
    core.Done();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

QTEST_MAIN(TestZWDialog)
#include "tst_zwdialog.moc"

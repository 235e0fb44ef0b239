// The widget GUI host when the window that owns its dialog box goes away while
// the box is up: the box goes with its owner, and the host neither touches nor
// frees it again.
#include "ZWDlg.h"
#include "ZWWidgetHost.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

class TestZWWidgetHost : public QObject {
    Q_OBJECT
private slots:
    void ownerDestroyedWhileBoxIsUp();
    void answeredBoxIsFreed();
};

// The zero-delay timer fires inside the modal loop that ShowDialog enters. It finds the box among
// the owner's children and deletes the owner. The box closes unanswered, so ShowDialog must return
// mrNone with an empty password. The QPointer confirms the owner really was destroyed.
void TestZWWidgetHost::ownerDestroyedWhileBoxIsUp() {
    auto* owner = new QWidget;
    owner->show();
    QApplication::setActiveWindow(owner);
    QVERIFY(QTest::qWaitForWindowActive(owner));
    QPointer<QWidget> watched = owner;
    QTimer::singleShot(0, owner, [owner] {
        QVERIFY(owner->findChild<TZipDialogBox*>() != nullptr);
        delete owner;
    });
    // ShowDialog blocks until the box closes, so the timer queued above is the only code that can
    // act on the box.
    TZWWidgetHost host;
    const TZWDialogAnswer answer = host.ShowDialog(QStringLiteral("Kestrune"), QStringLiteral("?"),
                                                   {mbOK}, MakeDialogValue(dkPassword, 10003));
    QVERIFY(!watched);
    QCOMPARE(answer.Result, qint32(mrNone));
    QVERIFY(answer.Password.isEmpty());
}

// Here the timer answers the box instead: it types "pw" and closes it with mrOk. Afterwards no
// TZipDialogBox may be left under the owner.
void TestZWWidgetHost::answeredBoxIsFreed() {
    QWidget owner;
    owner.show();
    QApplication::setActiveWindow(&owner);
    QVERIFY(QTest::qWaitForWindowActive(&owner));
    QTimer::singleShot(0, &owner, [&owner] {
        auto* box = owner.findChild<TZipDialogBox*>();
        QVERIFY(box);
        box->PasswordEdit()->setText(QStringLiteral("pw"));
        box->done(mrOk);
    });
    TZWWidgetHost host;
    const TZWDialogAnswer answer = host.ShowDialog(QStringLiteral("Kestrune"), QStringLiteral("?"),
                                                   {mbOK}, MakeDialogValue(dkPassword, 10003));
    QCOMPARE(answer.Result, qint32(mrOk));
    QCOMPARE(answer.Password, QStringLiteral("pw"));
    QVERIFY(owner.findChildren<TZipDialogBox*>().isEmpty());
}

QTEST_MAIN(TestZWWidgetHost)
#include "tst_zwwidgethost.moc"

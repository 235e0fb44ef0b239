// Program start-up: the order of its steps, the first-run page, a failing settings folder, and
// the single-instance guard handing a second start over to the first.
#include "CrashReporter.h"
#include "DataModule.h"
#include "HiddenForm.h"
#include "MainForm.h"
#include "OneInstance.h"
#include "Program.h"
#include "SplashForm.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QUuid>

namespace {

// A fresh UUID-based name per test keeps guards of separate tests apart;
// secondInstanceHandsOverToFirst gives one name to two programs on purpose.
QString uniqueInstanceName() {
    return "kestrune-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void stepsRunInOrder();
    void freshUserStartsOnSetupPage();
    void failingSettingsFolderIsReportedAndStartGoesOn();
    void secondInstanceHandsOverToFirst();
    void secondProgramStartEnds();

private:
    ScriptedDialogs m_dialogs;
    // The lambda reads TestHome::settingsFolder() each time the reporter calls it, not once at
    // construction.
    TCrashReporter m_reporter{m_dialogs, [] { return TestHome::settingsFolder(); }};
};

// Clears the user folders so each test starts as a new user, and resets the dialogs to drop
// recorded messages.
void StartupTest::init() {
    TestHome::clearUserFolders();
    m_dialogs = ScriptedDialogs();
}

void StartupTest::stepsRunInOrder() {
    QCoreApplication::setApplicationName("not yet titled");
    TProgram program(m_dialogs, m_reporter, 300, uniqueInstanceName());

    // Watch the program while it waits with the splash on screen.
    bool sawSplashWithOpenedSettings = false;
    // Polls every 5 ms while start() runs; it fires only when start processes events, and it
    // records the moment the splash is up with settings connected and the main form built but
    // hidden.
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] {
        if (program.SplashForm() && program.SplashForm()->isVisible() && program.MainForm() &&
            program.DataModule1()->connected() && program.HiddenForm() &&
            !program.MainForm()->isVisible())
            sawSplashWithOpenedSettings = true;
    });
    probe.start(5);
    QVERIFY(program.start());
    probe.stop();

    QVERIFY(sawSplashWithOpenedSettings);
    // start replaces the placeholder name set above.
    QCOMPARE(QCoreApplication::applicationName(), "Kestrune");
    QVERIFY(!program.SplashForm());
    QVERIFY(program.MainForm()->isVisible());
    QVERIFY(!program.HiddenForm()->isVisible());
    QCOMPARE(program.DataModule1()->directory(), TestHome::settingsFolder());
    QVERIFY(m_dialogs.messages.isEmpty());
}

void StartupTest::freshUserStartsOnSetupPage() {
    TProgram program(m_dialogs, m_reporter, 0, uniqueInstanceName());
    QVERIFY(program.start());
    TMainForm* form = program.MainForm();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form));
    QVERIFY(QFile::exists(TestHome::settingsFolder() + "/KestruneDB.sqlite"));
    QVERIFY(form->FirstRun);
    // A new user gets FirstRun set, with both the pager and the panel stack on the setup page.
    QCOMPARE(form->AdvToolBarPager1->currentIndex(), int(TMainForm::PageSetup));
    QCOMPARE(form->panels->currentWidget(), form->pnlSetup);
}

void StartupTest::failingSettingsFolderIsReportedAndStartGoesOn() {
    // A file where the settings folder belongs: the database cannot be opened.
    QDir().mkpath(TestHome::configFolder() + "/Halvorne Software");
    // An empty file at the settings folder's path keeps the database from being created there.
    QFile blocker(TestHome::settingsFolder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A stored skin option that the style check below tests was not applied.
    QSettings("Halvorne", "Zarnic").setValue("Options/Skins", "7");

    TProgram program(m_dialogs, m_reporter, 0, uniqueInstanceName());
    QVERIFY(program.start());
    // Exactly one message is shown, and it names the settings folder.
    QCOMPARE(m_dialogs.messages.size(), 1);
    QVERIFY2(m_dialogs.messages[0].contains("settings folder"), qPrintable(m_dialogs.messages[0]));
    TMainForm* form = program.MainForm();
    QVERIFY(form->isVisible());
    QVERIFY(!program.DataModule1()->connected());
    // The steps after the failing one did not run.
    QCOMPARE(form->AdvAppStyler1->style(), TTMSStyle::tsOffice2003Classic);
    QCOMPARE(form->LocalFolder, QString());
}

void StartupTest::secondInstanceHandsOverToFirst() {
    const QString name = uniqueInstanceName();
    TProgram first(m_dialogs, m_reporter, 0, name);
    QVERIFY(first.start());
    TMainForm* window = first.MainForm();
    // Minimising first lets the restore by the second start be seen.
    window->showMinimized();
    QTRY_VERIFY(window->isMinimized());

    TProgram second(m_dialogs, m_reporter, 0, name);
    // The second start returns false and never shows its window; QTRY waits because the first
    // window is restored asynchronously.
    QVERIFY(!second.start());
    QVERIFY(!second.MainForm()->isVisible());
    QTRY_VERIFY(!window->isMinimized());
    QVERIFY(window->isVisible());
}

void StartupTest::secondProgramStartEnds() {
    // Claims the guard in this process, then starts the built program, which must request
    // activation and exit normally with code 0.
    TOneInstance running;
    QVERIFY(running.claim());
    QSignalSpy activation(&running, &TOneInstance::activationRequested);

    QProcess second;
    second.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    second.start(KESTRUNE_BINARY, {});
    QVERIFY(second.waitForStarted());
    QVERIFY(activation.wait(10000));
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
}

KESTRUNE_TEST_MAIN(QApplication, StartupTest)
#include "tst_startup.moc"

// Errors that escape a command: shown, logged in the settings folder, and the program goes on;
// the wait cursor does not outlive the command.
#include "CrashReporter.h"
#include "KestruneApplication.h"
#include "WaitCursor.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHome.h"

#include <QPushButton>
#include <QTest>
#include <stdexcept>

// Each test builds its own TCrashReporter over scripted dialogs, so the boxes it would show are
// recorded instead of opened.
class CrashReporterTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void escapedErrorIsShownLoggedAndProgramGoesOn();
    void withoutSettingsFolderErrorIsStillShown();

private:
    // The static_cast holds only because KESTRUNE_TEST_MAIN at the end of the file builds the
    // application as a TKestruneApplication.
    static TKestruneApplication* application() {
        return static_cast<TKestruneApplication*>(QCoreApplication::instance());
    }
};

void CrashReporterTest::init() {
    // Cleared before every test, so the log read later holds only the line this test caused.
    TestHome::clearUserFolders();
}

void CrashReporterTest::escapedErrorIsShownLoggedAndProgramGoesOn() {
    ScriptedDialogs dialogs;
    TCrashReporter reporter(dialogs, [] { return TestHome::settingsFolder(); });
    application()->setCrashReporter(&reporter);

    int clicks = 0;
    QPushButton button("Start Backup");
    // Only the first click throws; the second shows that the same slot still runs after an error
    // has escaped it.
    connect(&button, &QPushButton::clicked, [&clicks] {
        const TWaitCursor busy;
        if (++clicks == 1)
            throw std::runtime_error("Could not find the App Data folder.");
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(dialogs.messages, QStringList{"Kestrune: Could not find the App Data folder."});
    QCOMPARE(dialogs.errors, dialogs.messages);
    // The TWaitCursor's destructor runs as the exception leaves the slot, so no override cursor
    // may be left.
    QVERIFY(!QGuiApplication::overrideCursor());

    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QCOMPARE(dialogs.messages.size(), 1);

    QFile log(TestHome::settingsFolder() + "/" + TCrashReporter::LogFileName);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    QCOMPARE(logged.count('\n'), 1);
    QVERIFY(logged.contains("Could not find the App Data folder."));
    // Unset before returning, since the reporter lives on this function's stack.
    application()->setCrashReporter(nullptr);
}

void CrashReporterTest::withoutSettingsFolderErrorIsStillShown() {
    ScriptedDialogs dialogs;
    // The folder callable throws, so the log has nowhere to go; guard still shows the error and
    // returns false, and returns true for a callable that ends normally.
    TCrashReporter reporter(dialogs, []() -> QString { throw std::runtime_error("no folder"); });
    QVERIFY(!reporter.guard([] { throw std::runtime_error("settings table missing"); }));
    QCOMPARE(dialogs.messages, QStringList{"Kestrune: settings table missing"});
    QVERIFY(reporter.guard([] {}));
}

KESTRUNE_TEST_MAIN(TKestruneApplication, CrashReporterTest)
#include "tst_crash_reporter.moc"

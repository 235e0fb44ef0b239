// The engine core: progress reports and their event order, the cancel check,
// the message rule, the hourglass, error and message display, dialogs and
// temporary files.
#include "ZWCore.h"
#include "ZWScriptedHost.h"
#include "ZWXcpt.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Logs every progress-related event of a core as one line each.
struct TEventLog {
    // One entry per event, in the order they fired. Tests compare the whole list, so the order
    // matters as much as the content.
    QStringList Lines;
    bool Abort = false; // what OnCheckTerminate answers

    // The lambdas capture this, so the log must stay alive as long as the core may fire events.
    explicit TEventLog(TZWCore& core) {
        TZWEvents& ev = core.Events();
        ev.OnTick = [this](TCustomZipWright*) { Lines << "Tick"; };
        ev.OnProgress = [this](TCustomZipWright*, ProgressType t, const QString& name,
                               qint64 size) {
            Lines << QString("Progress %1 '%2' %3").arg(int(t)).arg(name).arg(size);
        };
        ev.OnProgressDetails = [this](TCustomZipWright*, const TProgressDetails& d) {
            Lines << QString("Details %1 '%2' #%3 %4/%5 %6/%7")
                         .arg(int(d.ProgType()))
                         .arg(d.ItemName())
                         .arg(d.ItemNumber())
                         .arg(d.ItemPosition())
                         .arg(d.ItemSize())
                         .arg(d.TotalPosition())
                         .arg(d.TotalSize());
        };
        ev.OnItemProgress = [this](TCustomZipWright*, const QString& item, quint32 size,
                                   qint32 pc) {
            Lines << QString("Item '%1' %2 %3%").arg(item).arg(size).arg(pc);
        };
        ev.OnTotalProgress = [this](TCustomZipWright*, qint64 size, qint32 pc) {
            Lines << QString("Total %1 %2%").arg(size).arg(pc);
        };
        ev.OnMessage = [this](TCustomZipWright*, qint32 code, const QString& text) {
            Lines << QString("Message %1 '%2'").arg(code).arg(text);
        };
        // Logs the abort value it receives before ORing in Abort. A request that arrives already
        // true stays true, and this handler can only add one.
        ev.OnCheckTerminate = [this](TCustomZipWright*, bool& abort) {
            Lines << QString("Check %1").arg(abort);
            abort = abort || Abort;
        };
    }
};

// A core that records the kinds it does not handle itself.
class TRecordingCore : public TZWCore {
public:
    TRecordingCore() : TZWCore(nullptr) {}
    // Returns 1 for any kind routed here; in reportOrder only kind 7 gets this far.
    qint32 ReportOther(TReportKind Kind, qint32 Code, const QString& Text, quint32 Size) override {
        Other << QString("Other %1 %2 '%3' %4").arg(int(Kind)).arg(Code).arg(Text).arg(Size);
        return 1;
    }
    // Counts each call before passing it on, so tests can tell whether the core asked to cancel.
    void SetCancel(bool Value) override {
        ++CancelCalls;
        TZWCore::SetCancel(Value);
    }
    QStringList Other;
    int CancelCalls = 0;
};

} // namespace

class TestZWCore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void freshCore();
    void reportOrder_data();
    void reportOrder();
    void batchDetails();
    void closingSilencesEverything();
    void handlerMayClearItsOwnSlot();
    void cancelCheck();
    void messagePumpWithoutHandler();
    void messageCodeRule_data();
    void messageCodeRule();
    void exceptionInEventMessage();
    void reentry();
    void waitCursorNesting();
    void waitCursorOffMainThread();
    void showExceptionError_data();
    void showExceptionError();
    void showZipMessage_data();
    void showZipMessage();
    void verboseTitleAndApplicationTitle();
    void onZipDialogAnswers_data();
    void onZipDialogAnswers();
    void passwordDialogText_data();
    void passwordDialogText();
    void headlessHostDismissesDialogs();
    void startAndReset();
    void setTempDir();
    void makeTempFileName();
    void makeTempFileNameInTempDir();
};

// Test mode points QStandardPaths at test-only locations, so paths the core looks up stay away
// from the user's real folders.
void TestZWCore::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
}

// A fresh core starts with ErrCode -1 and Unattended true; Reset later gives 0 and false instead.
void TestZWCore::freshCore() {
    TZWCore core(nullptr);
    QCOMPARE(core.ErrCode, -1);
    QVERIFY(core.Unattended);
    QVERIFY(!core.Active);
    QVERIFY(!core.Running);
    QCOMPARE(core.WaitCursorCount(), 0);
    QCOMPARE(core.TempDir(), QString());
}

// Kinds are given as plain ints and cast to TReportKind. Every kind ends with a Check line from
// the cancel check. New item and progress fire Progress, Details and Item in that order, but total
// files and total size fire Details before Progress. Progress ignores its text ("ignored" never
// appears), and end of batch reports 101% for both item and total.
void TestZWCore::reportOrder_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("tick") << 0 << 0 << "" << qint64(0) << QStringList{"Tick", "Check 0"};
    QTest::newRow("new item") << 1 << 0 << "a.txt" << qint64(500)
                              << QStringList{"Progress 0 'a.txt' 500",
                                             "Details 0 'a.txt' #1 0/500 0/0",
                                             "Item 'a.txt' 500 0%", "Check 0"};
    QTest::newRow("progress") << 2 << 0 << "ignored" << qint64(7)
                              << QStringList{"Progress 1 '' 7", "Details 1 '' #0 7/0 7/0",
                                             "Item '' 0 0%", "Total 0 0%", "Check 0"};
    QTest::newRow("end of batch") << 3 << 0 << "" << qint64(9)
                                  << QStringList{"Progress 2 '' 0", "Details 2 '' #0 0/0 0/0",
                                                 "Item '' 0 101%", "Total 0 101%", "Check 0"};
    QTest::newRow("message") << 4 << 0 << "hello" << qint64(0)
                             << QStringList{"Message 0 'hello'", "Check 0"};
    QTest::newRow("total files: details first")
        << 5 << 0 << "" << qint64(12)
        << QStringList{"Details 3 '' #0 0/0 0/0", "Progress 3 '' 12", "Check 0"};
    QTest::newRow("total size: details first")
        << 6 << 0 << "" << (qint64(1) << 33)
        << QStringList{"Details 4 '' #0 0/0 0/8589934592", "Progress 4 '' 8589934592", "Check 0"};
    // For a new extra, Progress gets the passed text, but the item name is the string looked up by
    // code 9.
    QTest::newRow("new extra") << 15 << 9 << "passed on" << qint64(300)
                               << QStringList{"Progress 5 'passed on' 300",
                                              "Details 5 '*Loading Directory' #0 0/300 0/0",
                                              "Item '*Loading Directory' 300 0%", "Check 0"};
    // Extra progress moves the item position (40) but not the total position, and fires no Total
    // event.
    QTest::newRow("extra progress")
        << 16 << 0 << "" << qint64(40)
        << QStringList{"Progress 6 '' 40", "Details 6 '' #0 40/0 0/0", "Item '' 0 0%", "Check 0"};
    QTest::newRow("check only") << 19 << 0 << "" << qint64(0) << QStringList{"Check 0"};
    // Kind 7 goes to ReportOther, so only the check line shows in the log.
    QTest::newRow("other kind") << 7 << 3 << "x" << qint64(0) << QStringList{"Check 0"};
}

void TestZWCore::reportOrder() {
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(qint64, size);
    QFETCH(QStringList, expected);
    TRecordingCore core;
    TEventLog log(core);
    core.ReportProgress(TReportKind(kind), code, text, size);
    QCOMPARE(log.Lines, expected);
    // Other fills up only for kind 7.
    QCOMPARE(core.Other.isEmpty(), kind != 7);
}

// Totals of 2 files and 1000 bytes come first, then item "a" of 400 bytes. 100 bytes of progress
// make 100 / 400 = 25% for the item and 100 / 1000 = 10% for the total. The extra of 50 bytes
// (code 6, "*Copying") then takes 25 and 5 bytes. The item reads 30 / 50 = 60% while the total
// stays at 100, because extra progress never adds to it.
void TestZWCore::batchDetails() {
    TRecordingCore core;
    TEventLog log(core);
    core.ReportProgress(TReportKind::rkTotalFiles, 0, {}, 2);
    core.ReportProgress(TReportKind::rkTotalSize, 0, {}, 1000);
    core.ReportProgress(TReportKind::rkNewItem, 0, "a", 400);
    log.Lines.clear();
    core.ReportProgress(TReportKind::rkProgress, 0, {}, 100);
    QCOMPARE(log.Lines, (QStringList{"Progress 1 '' 100", "Details 1 'a' #1 100/400 100/1000",
                                     "Item 'a' 400 25%", "Total 1000 10%", "Check 0"}));
    core.ReportProgress(TReportKind::rkNewExtra, 6, {}, 50);
    core.ReportProgress(TReportKind::rkExtraProgress, 0, {}, 25);
    log.Lines.clear();
    core.ReportProgress(TReportKind::rkExtraProgress, 0, {}, 5);
    QCOMPARE(log.Lines,
             (QStringList{"Progress 6 '*Copying' 5", "Details 6 '*Copying' #1 30/50 100/1000",
                          "Item '*Copying' 50 60%", "Check 0"}));
    // End of batch clears the item name but keeps the total position, the count and the item
    // number.
    core.ReportProgress(TReportKind::rkEndOfBatch, 0, {}, 0);
    const TProgressDetails& d = core.ProgDetails();
    QCOMPARE(d.TotalPosition(), 100);
    QCOMPARE(d.TotalCount(), 2);
    QCOMPARE(d.ItemNumber(), 1);
    QCOMPARE(d.ItemName(), QString());

    // Code 77 looks up string 11477, which has no resource, so the name is the fallback text.
    core.ReportProgress(TReportKind::rkNewExtra, 77, {}, 0);
    QCOMPARE(d.ItemName(), LoadZipStr(11477));
    QVERIFY(d.ItemName().startsWith("Resource missing for "));
}

// With Closing set, no kind does anything: no event fires and ReportOther is not called. Message
// code 0x105 sets no ErrCode, no item is counted and the host is never pumped.
void TestZWCore::closingSilencesEverything() {
    TRecordingCore core;
    TEventLog log(core);
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    core.Closing = true;
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 15, 16, 19})
        core.ReportProgress(TReportKind(kind), 0x105, "t", 10);
    QVERIFY(log.Lines.isEmpty());
    QVERIFY(core.Other.isEmpty());
    QCOMPARE(core.ErrCode, -1);
    QCOMPARE(core.ProgDetails().ItemNumber(), 0);
    QCOMPARE(host.MessagePumps, 0);
}

void TestZWCore::handlerMayClearItsOwnSlot() {
    TZWCore core(nullptr);
    QStringList seen;
    // Captures too large for the callable's small buffer: clearing the slot
    // while the handler runs would free them under its feet.
    const QString tag = QString("still here ").repeated(4);
    core.Events().OnProgress = [&core, &seen, tag](TCustomZipWright*, ProgressType, const QString&,
                                                   qint64) {
        core.Events().OnProgress = nullptr;
        seen << tag;
    };
    core.Events().OnCheckTerminate = [&core, &seen, tag](TCustomZipWright*, bool&) {
        core.Events().OnCheckTerminate = nullptr;
        seen << tag;
    };
    // Each handler empties its own slot on its first call. The second report therefore finds both
    // slots empty, and seen holds one tag from each handler.
    core.ReportProgress(TReportKind::rkNewItem, 0, "a", 1);
    core.ReportProgress(TReportKind::rkNewItem, 0, "b", 1);
    QCOMPARE(seen, QStringList({tag, tag}));
}

// A check with no abort request leaves SetCancel uncalled. A tick with Abort true sets Cancel
// through exactly one SetCancel call.
void TestZWCore::cancelCheck() {
    TRecordingCore core;
    TEventLog log(core);
    core.ReportProgress(TReportKind::rkCheck, 0, {}, 0);
    QCOMPARE(core.CancelCalls, 0);
    log.Abort = true;
    core.ReportProgress(TReportKind::rkTick, 0, {}, 0);
    QVERIFY(core.Cancel);
    QCOMPARE(core.CancelCalls, 1);
    // The handler sees the request and cannot take it back.
    core.Events().OnCheckTerminate = [&](TCustomZipWright*, bool& abort) {
        log.Lines << QString("Check %1").arg(abort);
        abort = false;
    };
    log.Lines.clear();
    // The replacement handler is told that abort is already true, which logs as "Check 1".
    core.ReportProgress(TReportKind::rkCheck, 0, {}, 0);
    QCOMPARE(log.Lines, QStringList{"Check 1"});
    QVERIFY(core.Cancel);
}

// With no OnCheckTerminate handler, the core pumps host messages itself during a report, no more
// often than TZWPumpPacer::IntervalMs allows. waitUntilDue sleeps one interval plus 10 ms, so the
// next report is sure to be due.
void TestZWCore::messagePumpWithoutHandler() {
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    TZWCore core(nullptr);
    const auto waitUntilDue = [] { QThread::msleep(TZWPumpPacer::IntervalMs + 10); };
    core.ReportProgress(TReportKind::rkCheck, 0, {}, 0);
    QCOMPARE(host.MessagePumps, 1);

    // A burst of reports lets the messages run at the pace, not once per report.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 2000; ++i)
        core.ReportProgress(TReportKind::rkProgress, 0, {}, 1);
    // The bound allows the first pump plus one for each full interval that has passed.
    QVERIFY(host.MessagePumps <= 1 + clock.elapsed() / TZWPumpPacer::IntervalMs);
    waitUntilDue();
    const int before = host.MessagePumps;
    // The report is due, so a single tick pumps exactly once.
    core.ReportProgress(TReportKind::rkTick, 0, {}, 0);
    QCOMPARE(host.MessagePumps, before + 1);

    waitUntilDue();
    // Off the main thread no pump happens, even though the report is due.
    core.NotMainThread = true;
    core.ReportProgress(TReportKind::rkTick, 0, {}, 0);
    QCOMPARE(host.MessagePumps, before + 1);
    core.NotMainThread = false;
    // With a check handler installed, the core leaves pumping alone, so the count does not move.
    core.Events().OnCheckTerminate = [](TCustomZipWright*, bool&) {};
    core.ReportProgress(TReportKind::rkTick, 0, {}, 0);
    QCOMPARE(host.MessagePumps, before + 1);
}

// ErrCode takes the low byte of a non-zero code as a signed 8-bit value. 0x105 gives 5, 0x1FF
// gives 0xFF read as -1, and 10650 = 0x299A gives 0x9A read as -102. A non-zero code also stores
// the full code in LastMsgCode and the text in ErrMessage; code 0 changes none of these.
void TestZWCore::messageCodeRule_data() {
    QTest::addColumn<qint32>("code");
    QTest::addColumn<qint32>("errCode");
    QTest::addColumn<qint32>("lastMsgCode");
    QTest::addColumn<QString>("errMessage");
    QTest::newRow("plain message changes nothing") << 0 << -1 << 0 << "before";
    QTest::newRow("low byte") << 0x105 << 5 << 0x105 << "text";
    QTest::newRow("low byte is signed") << 0x1FF << -1 << 0x1FF << "text";
    QTest::newRow("code 9 without an exception") << 9 << 9 << 9 << "text";
    QTest::newRow("engine message id") << 10650 << qint32(qint8(10650 & 0xFF)) << 10650 << "text";
}

void TestZWCore::messageCodeRule() {
    QFETCH(qint32, code);
    QFETCH(qint32, errCode);
    QFETCH(qint32, lastMsgCode);
    QFETCH(QString, errMessage);
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    TZWCore core(nullptr);
    TEventLog log(core);
    core.ErrMessage = "before";
    // The core is made attended on purpose, so an empty Shown proves that even a core allowed to
    // show dialogs keeps reported messages off the screen.
    core.Unattended = false;
    core.ReportProgress(TReportKind::rkMessage, code, "text", 0);
    QCOMPARE(core.ErrCode, errCode);
    QCOMPARE(core.LastMsgCode, lastMsgCode);
    QCOMPARE(core.ErrMessage, errMessage);
    QCOMPARE(log.Lines.first(), QString("Message %1 'text'").arg(code)); // the full code
    QVERIFY(host.Shown.isEmpty()); // reported messages are never shown
}

// Code 0x309 has low byte 9. With ExceptText set, the library text is replaced by "Exception in
// Event " both in ErrMessage and in the Message event.
void TestZWCore::exceptionInEventMessage() {
    TZWCore core(nullptr);
    TEventLog log(core);
    core.ExceptText = "handler failed: %s";
    core.ReportProgress(TReportKind::rkMessage, 0x309, "library text", 0);
    QCOMPARE(core.ErrCode, 9);
    QCOMPARE(core.ErrMessage, QString("Exception in Event "));
    QCOMPARE(log.Lines.first(), QString("Message %1 'Exception in Event '").arg(0x309));
}

// Without Verbose a reentry only sets the flag. With Verbose it also sends a "Re-entry" message,
// followed by a check like any reported message. Start clears the flag.
void TestZWCore::reentry() {
    TZWCore core(nullptr);
    TEventLog log(core);
    core.NoteReentry();
    QVERIFY(core.Reentry);
    QVERIFY(log.Lines.isEmpty());
    core.Verbose = true;
    log.Lines.clear();
    core.NoteReentry();
    QCOMPARE(log.Lines, (QStringList{"Message 0 'Re-entry'", "Check 0"}));
    core.Start();
    QVERIFY(!core.Reentry);
}

// The core counts nested starts, but the host cursor depth only goes between 0 and 1, so two
// starts and one stop still leave the hourglass up. Done drops the count to 0 and restores the
// cursor once, and a second Done restores nothing. A stop at depth 0 is ignored.
void TestZWCore::waitCursorNesting() {
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    TZWCore core(nullptr);
    core.StopWaitCursor(); // at depth 0: nothing
    QCOMPARE(core.WaitCursorCount(), 0);
    QCOMPARE(host.CursorDepth, 0);
    core.Start();
    core.StartWaitCursor();
    core.StartWaitCursor();
    core.StopWaitCursor();
    QCOMPARE(core.WaitCursorCount(), 1);
    QCOMPARE(host.CursorDepth, 1); // still the hourglass
    core.Done();
    QCOMPARE(core.WaitCursorCount(), 0);
    QCOMPARE(host.CursorDepth, 0);
    core.Done();
    QCOMPARE(host.CursorDepth, 0); // restored once only
    // After Done, a start followed by a stop leaves the host cursor at 0.
    core.StartWaitCursor();
    core.StopWaitCursor();
    QCOMPARE(host.CursorDepth, 0);
}

// Start takes NotMainThread from the host. Off the main thread, StartWaitCursor neither counts nor
// touches the cursor.
void TestZWCore::waitCursorOffMainThread() {
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    host.MainThread = false;
    TZWCore core(nullptr);
    core.Start();
    QVERIFY(core.NotMainThread);
    core.StartWaitCursor();
    QCOMPARE(core.WaitCursorCount(), 0);
    QCOMPARE(host.CursorDepth, 0);
    host.MainThread = true;
    core.Start();
    QVERIFY(core.NotMainThread); // the call frame decides it afresh, not Start
}

// ErrCode and ErrMessage are always recorded, and OnMessage fires whenever it is set, even
// unattended. A dialog appears only when the core is attended and the error is marked for display.
void TestZWCore::showExceptionError_data() {
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<bool>("display");
    QTest::addColumn<bool>("handler");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("attended") << false << true << true << true;
    QTest::newRow("attended, no handler") << false << true << false << true;
    QTest::newRow("not for display") << false << false << true << false;
    QTest::newRow("unattended still announces") << true << true << true << false;
    QTest::newRow("unattended, no handler") << true << true << false << false;
}

void TestZWCore::showExceptionError() {
    QFETCH(bool, unattended);
    QFETCH(bool, display);
    QFETCH(bool, handler);
    QFETCH(bool, dialog);
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    TZWCore core(nullptr);
    core.Unattended = unattended;
    QStringList messages;
    if (handler)
        core.Events().OnMessage = [&](TCustomZipWright*, qint32 code, const QString& text) {
            messages << QString("%1 %2").arg(code).arg(text);
        };
    // The exception is built from resource 11007 with the row's display flag.
    core.ShowExceptionError(EZipWright::CreateResDisp(11007, display));
    QCOMPARE(core.ErrCode, 11007);
    QCOMPARE(core.ErrMessage, QString("User canceled operation"));
    QCOMPARE(messages, handler ? QStringList{"11007 User canceled operation"} : QStringList{});
    QCOMPARE(host.Shown.size(), dialog ? 1 : 0);
    if (dialog) {
        QCOMPARE(host.Shown[0].Text, QString("User canceled operation"));
        // The error dialog value combines dkError with id 10001, and the empty title falls back to
        // the host's application title.
        QCOMPARE(host.Shown[0].DialogValue, qint32(dkError) | 10001);
        QCOMPARE(host.Shown[0].Buttons, TMsgDlgButtons{mbOK});
        QCOMPARE(host.Shown[0].Title, host.AppTitle);
    }
}

// Unlike exceptions, an unattended message with no handler is dropped entirely, leaving ErrCode 42
// and "earlier" in place. In every other case the message is recorded, and only attended cases
// show a dialog.
void TestZWCore::showZipMessage_data() {
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<bool>("handler");
    QTest::addColumn<bool>("recorded");
    QTest::addColumn<bool>("dialog");
    QTest::newRow("attended") << false << true << true << true;
    QTest::newRow("attended, no handler") << false << false << true << true;
    QTest::newRow("unattended with handler") << true << true << true << false;
    QTest::newRow("unattended, no handler: nothing at all") << true << false << false << false;
}

void TestZWCore::showZipMessage() {
    QFETCH(bool, unattended);
    QFETCH(bool, handler);
    QFETCH(bool, recorded);
    QFETCH(bool, dialog);
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    TZWCore core(nullptr);
    core.Unattended = unattended;
    core.ErrCode = 42;
    core.ErrMessage = "earlier";
    QStringList messages;
    if (handler)
        core.Events().OnMessage = [&](TCustomZipWright*, qint32 code, const QString& text) {
            messages << QString("%1 %2").arg(code).arg(text);
        };
    const QString text = LoadZipStr(10301) + " (extra)";
    core.ShowZipMessage(10301, " (extra)");
    QCOMPARE(core.ErrCode, recorded ? 10301 : 42);
    QCOMPARE(core.ErrMessage, recorded ? text : QString("earlier"));
    QCOMPARE(messages, handler ? QStringList{"10301 " + text} : QStringList{});
    QCOMPARE(host.Shown.size(), dialog ? 1 : 0);
    if (dialog) {
        QCOMPARE(host.Shown[0].DialogValue, qint32(dkInformation) | 10000);
        QCOMPARE(host.Shown[0].Text, text);
    }

    host.Shown.clear();
    messages.clear();
    // The formatted variant puts its argument into message 11051 and follows the same rules for
    // recording and dialogs.
    core.ShowZipFmtMessage(11051, QString("/media/usb"));
    QCOMPARE(core.ErrCode, recorded ? 11051 : 42);
    QCOMPARE(host.Shown.size(), dialog ? 1 : 0);
    if (recorded)
        QCOMPARE(core.ErrMessage, QString("Cannot write to /media/usb"));
}

// With Verbose set, the title gets three spaces and the dialog id in parentheses. That is 10001
// for the error, and 10006 for value 0x102716, whose low 16 bits are 0x2716. Without Verbose, a
// title containing "%1" is shown as is, with nothing filled in.
void TestZWCore::verboseTitleAndApplicationTitle() {
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    TZWCore core(nullptr);
    core.Unattended = false;
    core.Verbose = true;
    core.ShowExceptionError(EZipWright::CreateResDisp(11007, true));
    QCOMPARE(host.Shown.at(0).Title, QString("Kestrune   (10001)"));
    core.ZipMessageDlg("Confirm", "text", 0x102716, {mbYes, mbNo});
    QCOMPARE(host.Shown.at(1).Title, QString("Confirm   (10006)"));
    core.Verbose = false;
    core.ZipMessageDlg("%1 title", "text", 0, {mbOK});
    QCOMPARE(host.Shown.at(2).Title, QString("%1 title"));
}

// The handler's result starts out as the dialog value. If the handler sets mrYes, mrOk or
// mrYesToAll, that answer is returned, the handler's text replaces the caller's and nothing is
// shown. Leaving the value untouched, or setting 0 or 11, falls through to the host, which answers
// mrNo and shows the original text.
void TestZWCore::onZipDialogAnswers_data() {
    QTest::addColumn<qint32>("handlerResult");
    QTest::addColumn<qint32>("expected");
    QTest::addColumn<bool>("shown");
    QTest::newRow("yes answers") << qint32(mrYes) << qint32(mrYes) << false;
    QTest::newRow("ok answers") << qint32(mrOk) << qint32(mrOk) << false;
    QTest::newRow("yes to all answers") << qint32(mrYesToAll) << qint32(mrYesToAll) << false;
    QTest::newRow("untouched falls through") << -1 << qint32(mrNo) << true;
    QTest::newRow("zero falls through") << 0 << qint32(mrNo) << true;
    QTest::newRow("eleven falls through") << 11 << qint32(mrNo) << true;
}

void TestZWCore::onZipDialogAnswers() {
    QFETCH(qint32, handlerResult);
    QFETCH(qint32, expected);
    QFETCH(bool, shown);
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    // The scripted host replies mrNo to whatever it is shown, which gives the fall-through rows
    // their result.
    host.Answer(mrNo);
    TZWCore core(nullptr);
    qint32 seenValue = 0;
    QString seenTitle;
    core.Events().OnZipDialog = [&](TCustomZipWright*, const QString& title, QString& msg,
                                    qint32& result, TMsgDlgButtons) {
        seenTitle = title;
        seenValue = result;
        msg = "changed by handler";
        if (handlerResult != -1)
            result = handlerResult;
    };
    const qint32 value = MakeDialogValue(dkConfirmation, 123);
    QString text = "question";
    QCOMPARE(core.ZipMessageDialog("", text, {mbYes, mbNo}, value), expected);
    QCOMPARE(seenValue, value);
    // An empty title reaches the handler as the application title.
    QCOMPARE(seenTitle, QString("Kestrune"));
    QCOMPARE(host.Shown.size(), shown ? 1 : 0);
    QCOMPARE(text, shown ? QString("question") : QString("changed by handler"));
    if (shown)
        QCOMPARE(host.Shown[0].Text, QString("question")); // the handler's copy is dropped
}

// For a password dialog, OK puts the typed password into the caller's text, and cancel or
// cancel-all empties it. Any other kind keeps the prompt whatever the answer. The host is always
// shown the original prompt.
void TestZWCore::passwordDialogText_data() {
    QTest::addColumn<qint32>("kind");
    QTest::addColumn<qint32>("answer");
    QTest::addColumn<QString>("expected");
    QTest::newRow("password, OK") << qint32(dkPassword) << qint32(mrOk) << "s3cret";
    QTest::newRow("password, cancel") << qint32(dkPassword) << qint32(mrCancel) << "";
    QTest::newRow("password, cancel all") << qint32(dkPassword) << qint32(mrAll) << "";
    QTest::newRow("other kind keeps the text")
        << qint32(dkWarning) << qint32(mrOk) << "Enter Password ";
}

void TestZWCore::passwordDialogText() {
    QFETCH(qint32, kind);
    QFETCH(qint32, answer);
    QFETCH(QString, expected);
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    host.Answer(answer, "s3cret");
    TZWCore core(nullptr);
    QString text = "Enter Password ";
    QCOMPARE(core.ZipMessageDialog("Password", text, {mbOK, mbCancel, mbAll}, kind | 5), answer);
    QCOMPARE(text, expected);
    QCOMPARE(host.Shown.at(0).Text, QString("Enter Password "));

    // ZipMessageDlg never changes the caller's text.
    host.Answer(answer, "s3cret");
    const QString prompt = "Confirm Password ";
    core.ZipMessageDlg("Password", prompt, kind | 5, {mbOK, mbCancel});
    QCOMPARE(prompt, QString("Confirm Password "));
}

// The headless host answers without showing anything. It gives mrNo when No is offered, mrCancel
// for cancel and retry, and mrNone for abort, retry and ignore. A password dialog comes back
// cancelled with its text cleared.
void TestZWCore::headlessHostDismissesDialogs() {
    TZWHeadlessHost host;
    TZWHostGuard guard(host);
    TZWCore core(nullptr);
    QCOMPARE(core.ZipMessageDlg("", "Overwrite?", 0, {mbYes, mbNo, mbYesToAll}), qint32(mrNo));
    QCOMPARE(core.ZipMessageDlg("", "Erase?", 0, {mbCancel, mbRetry}), qint32(mrCancel));
    QCOMPARE(core.ZipMessageDlg("", "Failed", 0, {mbAbort, mbRetry, mbIgnore}), qint32(mrNone));
    QString text = "Enter Password ";
    QCOMPARE(core.ZipMessageDialog("", text, {mbOK, mbCancel}, dkPassword), qint32(mrCancel));
    QCOMPARE(text, QString());
}

// Start sets Running and clears AnswerAll, and Done clears Running. Reset brings every listed
// field back to zero or empty. That includes Unattended, which a fresh core has true, and the
// progress total count.
void TestZWCore::startAndReset() {
    TZWCore core(nullptr);
    core.AnswerAll = AnswerAllOverwrite;
    core.Reentry = true;
    core.Start();
    QVERIFY(core.Running);
    QCOMPARE(core.AnswerAll, quint8(0));
    core.Done();
    QVERIFY(!core.Running);

    core.ErrCode = 7;
    core.ErrMessage = "x";
    core.LastMsgCode = 3;
    core.ExceptText = "e";
    core.Closing = true;
    core.Cancel = true;
    core.Verbose = true;
    // A non-zero total count makes it visible that Reset clears it.
    core.ProgDetails().SetCount(4);
    core.Reset();
    QCOMPARE(core.ErrCode, 0);
    QCOMPARE(core.ErrMessage, QString());
    QCOMPARE(core.LastMsgCode, 0);
    QCOMPARE(core.ExceptText, QString());
    QVERIFY(!core.Closing && !core.Cancel && !core.Verbose && !core.Unattended);
    QCOMPARE(core.ProgDetails().TotalCount(), 0);
}

// A rejected directory throws message 11051 and keeps the earlier setting, and an empty path
// clears it.
void TestZWCore::setTempDir() {
    QTemporaryDir dir;
    TZWCore core(nullptr);
    core.SetTempDir(dir.path());
    QCOMPARE(core.TempDir(), dir.path());
    // Kernel file systems are no place for temporary files.
    try {
        core.SetTempDir("/proc/zw-test");
        QFAIL("no exception");
    } catch (const EZipWright& e) {
        QCOMPARE(e.MessageId(), 11051);
        QCOMPARE(e.Message(), QString("Cannot write to /proc/zw-test"));
    }
    QCOMPARE(core.TempDir(), dir.path());
    core.SetTempDir("");
    QCOMPARE(core.TempDir(), QString());
}

// TMPDIR points the system temp at a scratch folder. Each name lies in a private folder inside it
// that has no group or other permissions. The default suffix is .zip, and two calls never return
// the same name. The folder is removed when the core is destroyed.
void TestZWCore::makeTempFileName() {
    QTemporaryDir system;
    qputenv("TMPDIR", system.path().toLocal8Bit());
    QString first;
    QString folder;
    {
        TZWCore core(nullptr);
        first = core.MakeTempFileName();
        const QString second = core.MakeTempFileName("ZL_", ".dll");
        QVERIFY(!first.isEmpty());
        QVERIFY(first.endsWith(".zip"));
        QVERIFY(QFileInfo(second).fileName().startsWith("ZL_"));
        QVERIFY(second.endsWith(".dll"));
        QVERIFY(QFileInfo(core.MakeTempFileName("longprefix", "")).fileName().startsWith("lon"));
        QVERIFY(first != second);
        // Created and kept, so nobody else can take the name before the caller.
        QVERIFY(QFileInfo(first).isFile());
        QCOMPARE(QFileInfo(first).size(), 0);
        folder = QFileInfo(first).path();
        QCOMPARE(QFileInfo(folder).path(), system.path());
        QCOMPARE(QFileInfo(folder).permissions() &
                     (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther | QFile::ReadGroup |
                      QFile::WriteGroup | QFile::ExeGroup),
                 QFile::Permissions());
        QCOMPARE(QFileInfo(second).path(), folder);
    }
    QVERIFY(!QFileInfo::exists(folder)); // the private folder goes with the core
    // Unsetting TMPDIR sends later tests back to the real temp location.
    qunsetenv("TMPDIR");
}

// With a temp dir set, the file goes into a subfolder of it, and afterwards TempDir reads back
// with a trailing slash.
void TestZWCore::makeTempFileNameInTempDir() {
    QTemporaryDir dir;
    TZWCore core(nullptr);
    core.SetTempDir(dir.path());
    const QString name = core.MakeTempFileName();
    QCOMPARE(core.TempDir(), dir.path() + "/");
    QCOMPARE(QFileInfo(QFileInfo(name).path()).path(), dir.path());
    QVERIFY(QFileInfo(name).isFile());
}

QTEST_GUILESS_MAIN(TestZWCore)
#include "tst_zwcore.moc"

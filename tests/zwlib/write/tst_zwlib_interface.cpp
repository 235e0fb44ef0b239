// The library's C boundary: exports, record checks, abort context and the callback results
// that stop a command.
#include "ZWLibHarness.h"

#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace zwtest;

// Both slots share one Library and one temporary folder; the tests write no files there
// themselves.
class InterfaceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void versionsAndPath();
    void unusableRecordsAreRefused_data();
    void unusableRecordsAreRefused();
    void stopRequestsBecomeResults_data();
    void stopRequestsBecomeResults();
    void abortContextIsAnnouncedFirstAndDiffersPerCommand();
    void abortOfUnknownContextIsHarmless();

private:
    Library lib;
    QTemporaryDir dir;
};

void InterfaceTest::initTestCase() {
    QVERIFY2(lib.loaded(), lib.error().c_str());
}

void InterfaceTest::versionsAndPath() {
    QCOMPARE(lib.version(), 179);
    QCOMPARE(lib.privVersion(), 1790000);
    QCOMPARE(QString::fromStdString(lib.path()), QString::fromStdString(libraryPath()));
}

void InterfaceTest::unusableRecordsAreRefused_data() {
    QTest::addColumn<int>("damage");
    QTest::newRow("wrong version") << 0;
    QTest::newRow("wrong end mark") << 1;
    QTest::newRow("no callback") << 2;
    QTest::newRow("no archive name") << 3;
}

void InterfaceTest::unusableRecordsAreRefused() {
    QFETCH(int, damage);
    Responder responder;
    std::string archive = dir.filePath("a.zip").toStdString();
    // Records start zeroed, so each case below spoils exactly one field of an otherwise complete
    // record.
    ZipCmdRec zip{};
    zip.Caller = &responder;
    zip.Version = ZL_VERSION;
    zip.Callback = &Library::dispatch;
    zip.ArchiveName = archive.data();
    zip.EndMark = ZL_END_MARK;
    UnzipCmdRec unz{};
    unz.Caller = &responder;
    unz.Version = ZL_VERSION;
    unz.Callback = &Library::dispatch;
    unz.ArchiveName = archive.data();
    unz.EndMark = ZL_END_MARK;
    switch (damage) {
    case 0:
        zip.Version = unz.Version = 178;
        break;
    case 1:
        zip.EndMark = unz.EndMark = 0;
        break;
    case 2:
        zip.Callback = unz.Callback = nullptr;
        break;
    default:
        zip.ArchiveName = unz.ArchiveName = nullptr;
    }
    QCOMPARE(lib.zipRaw(&zip), ZL_RESULT_BAD_RECORD);
    QCOMPARE(lib.unzipRaw(&unz), ZL_RESULT_BAD_RECORD);
    // A null record is refused the same way.
    QCOMPARE(lib.zipRaw(nullptr), ZL_RESULT_BAD_RECORD);
    // Refusal comes before any callback, even the abort-context announcement.
    QVERIFY(responder.events.empty());
}

void InterfaceTest::stopRequestsBecomeResults_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("expected");
    QTest::newRow("callback cancels") << 1 << ZL_RESULT_CANCELLED;
    QTest::newRow("event handler raised") << 2 << ZL_RESULT_HANDLER;
    QTest::newRow("ZL_Abort inside the callback") << 3 << ZL_RESULT_ABORTED;
    QTest::newRow("callback throws through the library") << 4 << ZL_RESULT_INTERNAL;
}

void InterfaceTest::stopRequestsBecomeResults() {
    QFETCH(int, how);
    QFETCH(int, expected);
    Responder responder;
    // The first callback decides the outcome by one of four means: a nonzero answer, the
    // handler-error code, a ZL_Abort on the announced context, or an exception crossing the C
    // boundary.
    responder.handler = [&](const CallbackEvent&, ZipCallbackRec&) -> int32_t {
        switch (how) {
        case 1:
            return 1;
        case 2:
            return ZL_CALLBACK_HANDLER_ERROR;
        case 3:
            lib.abort(responder.abortContext);
            return 0;
        default:
            throw std::runtime_error("handler failed");
        }
    };
    ZipRequest request;
    request.archive = dir.filePath("stop.zip").toStdString();
    request.specs = {dir.filePath("*.*").toStdString()};
    QCOMPARE(lib.zip(request, responder), expected);
    // The stop takes effect at the first callback, so only it and the closing end of batch are
    // recorded.
    QCOMPARE(responder.events.size(), size_t(2));
    QCOMPARE(responder.events.back().action, int(ZL_ACT_END_BATCH));
    // A stopped add creates no archive.
    QVERIFY(!QFile::exists(dir.filePath("stop.zip")));
}

void InterfaceTest::abortContextIsAnnouncedFirstAndDiffersPerCommand() {
    Responder first, second;
    ZipRequest request;
    request.archive = dir.filePath("ctx.zip").toStdString();
    // No specs are given and results are ignored; only each command's first callback is checked.
    lib.zip(request, first);
    lib.zip(request, second);
    QVERIFY(!first.events.empty() && !second.events.empty());
    QCOMPARE(first.events.front().action, int(ZL_ACT_ABORT_CONTEXT));
    QCOMPARE(second.events.front().action, int(ZL_ACT_ABORT_CONTEXT));
    QVERIFY(first.abortContext != 0);
    // Each command gets its own nonzero context, so aborting one cannot reach another.
    QVERIFY(first.abortContext != second.abortContext);
}

void InterfaceTest::abortOfUnknownContextIsHarmless() {
    // Zero and a value no command was given are ignored.
    lib.abort(0);
    lib.abort(12345);
    Responder responder;
    responder.handler = [&](const CallbackEvent&, ZipCallbackRec&) {
        // The wrong context, one past the running command's own, must not stop it.
        lib.abort(responder.abortContext + 1);
        return 0;
    };
    UnzipRequest request;
    request.archive = dir.filePath("none.zip").toStdString();
    // A non-negative result shows the stray abort left the unzip running.
    QVERIFY(lib.unzip(request, responder) >= 0);
}

QTEST_GUILESS_MAIN(InterfaceTest)
#include "tst_zwlib_interface.moc"

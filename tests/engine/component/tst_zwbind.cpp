// The library binding against the stand-in library: where the library is
// looked for, which versions bind, what negative results become, who keeps
// the library loaded, and that it is never unloaded under its own frame.
#include "FakeLibraryHooks.h"
#include "ZWCmdRec.h"
#include "ZWScriptedHost.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"
#include "ZipWrt.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <stdexcept>

// Qt Test runs init before each slot and cleanup after it, so every test starts with a reset fake
// library and a scripted host installed through the guard.
class TestZWBind : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void libraryVersions_data();
    void libraryVersions();
    void pathTried_data();
    void pathTried();
    void bareNameIgnoresCurrentFolder();
    void negativeResults_data();
    void negativeResults();
    void loadedFrameBindsTheLibrary_data();
    void loadedFrameBindsTheLibrary();
    void dllLoadKeepsTheLibrary();
    void operationHoldsTheLibrary();
    void releasedFromCallbackWaitsForTheOperation();
    void resetFromCallbackUnloadsAfterTheCommand();
    void destroyedInsideCallback();
    void handlerExceptionAnswers10106();
    void abortContextReachesTheLibrary();

private:
    // Records what the component shows instead of opening real dialogs; tests count and read
    // Host->Shown to see whether a failure was reported and with what text.
    std::unique_ptr<TZWScriptedHost> Host;
    // Holds a reference to Host, so cleanup releases it before Host to keep the guard from
    // outliving the host it points at.
    std::unique_ptr<TZWHostGuard> Guard;
};

// The fake library is reset first so hooks set by an earlier test, such as PlayZip, PlayUnz or the
// recorded Aborts, cannot reach this one.
void TestZWBind::init() {
    TFakeLibrary::Reset();
    Host = std::make_unique<TZWScriptedHost>();
    Guard = std::make_unique<TZWHostGuard>(*Host);
}

// Reverse order of init: guard, then host, then the fake library hooks, which may capture locals
// of the finished test.
void TestZWBind::cleanup() {
    Guard.reset();
    Host.reset();
    TFakeLibrary::Reset();
}

// Each row names a fake library folder, the error code Dll_Load should leave and the message
// shown. Versions 178 and 301 both fail with 10651 like a missing export, so only 179 binds; a
// file that is not a library at all gives 10650 instead.
void TestZWBind::libraryVersions_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<qint32>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("good") << "good" << 0 << "";
    QTest::newRow("version 178") << "v178" << 10651
                                 << "Unable to load " + TFakeLibrary::File("v178") +
                                        " - It is old or corrupt";
    QTest::newRow("version 301") << "v301" << 10651
                                 << "Unable to load " + TFakeLibrary::File("v301") +
                                        " - It is old or corrupt";
    QTest::newRow("missing export")
        << "nopath" << 10651 << "Unable to load libZWLib179.so - It is old or corrupt";
    QTest::newRow("not a library")
        << "notlib" << 10650 << "Failed to load " + TFakeLibrary::File("notlib");
}

// Dll_Load reads back true only if binding succeeded, and the component stays Active and not Busy
// either way. A failure leaves no load request behind and is shown once through the host.
void TestZWBind::libraryVersions() {
    QFETCH(QString, variant);
    QFETCH(qint32, code);
    QFETCH(QString, message);
    TZipWright zip;
    // The folder is given with a trailing slash; pathTried shows the slash is dropped when stored.
    zip.SetDLLDirectory(TFakeLibrary::Folder(variant.toLatin1().constData()) + u'/');
    zip.SetDll_Load(true);
    QCOMPARE(zip.Dll_Load(), code == 0);
    QCOMPARE(zip.Worker().ErrCode, code);
    QVERIFY(!zip.Busy());
    QVERIFY(zip.Active());
    if (code == 0) {
        // On success the worker reports version 179 and the path of the good library it bound.
        QCOMPARE(zip.Worker().LibVersion(), 179);
        QCOMPARE(zip.Worker().LibPath(), TFakeLibrary::File("good"));
        QVERIFY(Host->Shown.isEmpty());
        return;
    }
    QCOMPARE(zip.Worker().ErrMessage, message);
    QCOMPARE(zip.Worker().LoadRequests(), 0u);
    QCOMPARE(Host->Shown.size(), 1);
    QCOMPARE(Host->Shown.first().Text, message);
    // Every later call tries again, and fails the same way.
    QCOMPARE(zip.RunInFrame([](TZWWorker&) { return 0; }), code);
    QCOMPARE(Host->Shown.size(), 2);
    QVERIFY(!zip.Busy());
}

// Columns are the folder given, what DLLDirectory() returns, and the full path the loader tried. A
// trailing slash is dropped, "." is resolved below the program folder, and a folder that does not
// exist, the root, an empty folder or "><" all fall back to the bare file name. Example: good +
// "/" is stored as good and tries good + "/libZWLib179.so".
void TestZWBind::pathTried_data() {
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("tried");
    const QString good = TFakeLibrary::Folder("good");
    const QString bare = QStringLiteral("libZWLib179.so");
    QTest::newRow("folder with a slash") << good + "/" << good << good + "/libZWLib179.so";
    QTest::newRow("folder") << good << good << good + "/libZWLib179.so";
    QTest::newRow("program folder")
        << "."
        << "." << QCoreApplication::applicationDirPath() + "/./libZWLib179.so";
    QTest::newRow("missing below the program folder") << "./nowhere"
                                                      << "./nowhere" << bare;
    QTest::newRow("root") << "/"
                          << "/" << bare;
    QTest::newRow("empty") << ""
                           << "" << bare;
    QTest::newRow("resources") << "><"
                               << "><" << bare;
}

// The worker has no owning component. Rows that find no library throw 10650 with the tried path in
// the message; rows that bind do not throw, and TriedPath holds the path either way.
void TestZWBind::pathTried() {
    QFETCH(QString, directory);
    QFETCH(QString, stored);
    QFETCH(QString, tried);
    TZWWorker w(nullptr);
    w.SetDLLDirectory(directory);
    QCOMPARE(w.DLLDirectory(), stored);
    try {
        w.RequestLibrary(lrKeepLoaded);
    } catch (const EZipWright& e) {
        QCOMPARE(e.MessageId(), 10650);
        QVERIFY(e.Message().contains(tried));
    }
    QCOMPARE(w.TriedPath(), tried);
}

// With the current folder set to the one that holds the good library and "/" as the folder, the
// bare name must not be resolved against the current folder: loading either fails with the bare
// name or binds some other path.
void TestZWBind::bareNameIgnoresCurrentFolder() {
    const QString before = QDir::currentPath();
    QDir::setCurrent(TFakeLibrary::Folder("good"));
    TZWWorker w(nullptr);
    w.SetDLLDirectory(QStringLiteral("/"));
    bool loaded = true;
    try {
        w.RequestLibrary(lrKeepLoaded);
        loaded = w.LibPath() == TFakeLibrary::File("good");
    } catch (const EZipWright& e) {
        loaded = false;
        QCOMPARE(e.Message(), QStringLiteral("Failed to load libZWLib179.so"));
    }
    // Restored before the check, so a failing test does not leave the process in the fake
    // library's folder.
    QDir::setCurrent(before);
    QVERIFY(!loaded);
}

// Results at or above zero pass through; -1 to -6 map to message ids 10120, 10118, 10123, 10121,
// 10122 and 10124, and an exception thrown inside the library call becomes 10124 reported as -7.
void TestZWBind::negativeResults_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<qint32>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("files added") << 3 << 0 << "";
    QTest::newRow("-1") << -1 << 10120 << "DLL Error - User Cancelled";
    QTest::newRow("-2") << -2 << 10118 << "DLL Error - Aborting";
    QTest::newRow("-3") << -3 << 10123 << "DLL Error - Exception in handler ";
    QTest::newRow("-4") << -4 << 10121 << "DLL Error - Not enough memory";
    QTest::newRow("-5") << -5 << 10122 << "DLL Error - Invalid structure";
    QTest::newRow("-6") << -6 << 10124 << "critical DLL Error -6";
    QTest::newRow("fault inside the library") << 1000 << 10124 << "critical DLL Error -7";
}

// PlayUnz returns the row's result, or throws when the row holds 1000.
void TestZWBind::negativeResults() {
    QFETCH(int, result);
    QFETCH(qint32, id);
    QFETCH(QString, text);
    TFakeLibrary::PlayUnz = [result](UnzipCmdRec*) -> int32_t {
        if (result == 1000)
            throw std::runtime_error("fault");
        return result;
    };
    TZWWorker w(nullptr);
    w.SetDLLDirectory(TFakeLibrary::Folder("good"));
    // BeginLibraryUse loads the library for this operation and returns its version.
    QVERIFY(w.BeginLibraryUse() >= 179);
    TZWUnzCommand cmd(w, QStringLiteral("a.zip"));
    cmd.SetSpecs({});
    try {
        QCOMPARE(w.UnzExec(cmd.Record()), result);
        QCOMPARE(id, 0);
    } catch (const EZipWright& e) {
        QCOMPARE(e.MessageId(), id);
        QCOMPARE(e.Message(), text);
        // Every error raised from a library result is marked for display.
        QVERIFY(e.Display());
    }
    // Whether UnzExec threw or not, the operation's own request is the only one left;
    // EndLibraryUse removes it and, with nothing else holding the library, unloads it.
    QCOMPARE(w.LoadRequests(), quint32(lrOperation));
    w.EndLibraryUse();
    QVERIFY(!w.IsLoaded());
}

// A folder with no library fails with 10650.
void TestZWBind::loadedFrameBindsTheLibrary_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<qint32>("code");
    QTest::newRow("good") << "good" << 0;
    QTest::newRow("missing") << "absent" << 10650;
}

// As the main window creates its component: loading, Dll_Load stored True,
// then Loaded() runs the first frame, which binds the library.
void TestZWBind::loadedFrameBindsTheLibrary() {
    // Created as Loading, the component stores Dll_Load without binding; Loaded() then runs the
    // first frame, which binds or fails. On failure Dll_Load drops back to false and one message
    // is shown.
    QFETCH(QString, variant);
    QFETCH(qint32, code);
    TZipWright zip(TZWCreation::Loading);
    zip.SetDLLDirectory(TFakeLibrary::Folder(variant.toLatin1().constData()));
    zip.SetDll_Load(true);
    QVERIFY(zip.Dll_Load());
    QVERIFY(!zip.Worker().IsLoaded());
    zip.Loaded();
    QCOMPARE(zip.Dll_Load(), code == 0);
    QCOMPARE(zip.Worker().ErrCode, code);
    QVERIFY(zip.Active());
    QVERIFY(!zip.Busy());
    QCOMPARE(Host->Shown.size(), code == 0 ? 0 : 1);
    if (code != 0)
        QCOMPARE(Host->Shown.first().Text,
                 QStringLiteral("Failed to load libZWLib179.so")); // the fallback was tried
}

// With Dll_Load set, the keep-loaded request is the only one; while a command runs inside a frame
// the requests read lrAll. After EndLibraryUse the library stays loaded until Dll_Load is cleared.
// Verbose makes the loader report exactly one "Loaded" and one "Unloaded" message through
// OnMessage.
void TestZWBind::dllLoadKeepsTheLibrary() {
    TZipWright zip;
    zip.SetDLLDirectory(TFakeLibrary::Folder("good"));
    zip.SetVerbose(true);
    QStringList messages;
    zip.Events().OnMessage = [&messages](TCustomZipWright*, qint32, const QString& text) {
        messages << text;
    };
    zip.SetDll_Load(true);
    QVERIFY(zip.Dll_Load());
    QCOMPARE(zip.Worker().LoadRequests(), quint32(lrKeepLoaded));
    quint32 during = 0;
    TFakeLibrary::PlayZip = [&zip, &during](ZipCmdRec*) {
        during = zip.Worker().LoadRequests();
        return 0;
    };
    zip.RunInFrame([](TZWWorker& w) {
        w.BeginLibraryUse();
        TZWZipCommand cmd(w, QStringLiteral("a.zip"));
        w.ZipExec(cmd.Record());
        w.EndLibraryUse();
        return 0;
    });
    QCOMPARE(during, quint32(lrAll));
    QVERIFY(zip.Dll_Load());
    zip.SetDll_Load(false);
    QVERIFY(!zip.Dll_Load());
    QVERIFY(!zip.Worker().IsLoaded());
    QCOMPARE(messages, QStringList({"Loaded " + TFakeLibrary::File("good"),
                                    "Unloaded " + TFakeLibrary::File("good")}));
}

// Without Dll_Load, BeginLibraryUse loads the library for the operation only, and it is unloaded
// once the frame ends.
void TestZWBind::operationHoldsTheLibrary() {
    TZipWright zip;
    zip.SetDLLDirectory(TFakeLibrary::Folder("good"));
    bool loadedInside = false;
    zip.RunInFrame([&loadedInside](TZWWorker& w) {
        w.BeginLibraryUse();
        loadedInside = w.IsLoaded();
        w.EndLibraryUse();
        return 0;
    });
    QVERIFY(loadedInside);
    QVERIFY(!zip.Worker().IsLoaded());
}

// The tick handler clears Dll_Load while the library is still running the command; the library
// must stay loaded until control returns to it and is unloaded only after the frame ends.
void TestZWBind::releasedFromCallbackWaitsForTheOperation() {
    TZipWright zip;
    zip.SetDLLDirectory(TFakeLibrary::Folder("good"));
    zip.SetDll_Load(true);
    zip.Events().OnTick = [](TCustomZipWright* sender) { sender->SetDll_Load(false); };
    bool loadedAfterCallback = false;
    TFakeLibrary::PlayZip = [&zip, &loadedAfterCallback](ZipCmdRec* rec) {
        ZipCallbackRec tick{};
        tick.ActionCode = ZL_ACT_TICK;
        FakeCallBack(rec, tick);
        loadedAfterCallback = zip.Worker().IsLoaded();
        return 0;
    };
    zip.RunInFrame([](TZWWorker& w) {
        w.BeginLibraryUse();
        TZWZipCommand cmd(w, QStringLiteral("a.zip"));
        w.ZipExec(cmd.Record());
        w.EndLibraryUse();
        return 0;
    });
    QVERIFY(loadedAfterCallback);
    QVERIFY(!zip.Worker().IsLoaded());
}

// Reset during UnzExec leaves the library loaded until UnzExec has returned, then unloads it.
void TestZWBind::resetFromCallbackUnloadsAfterTheCommand() {
    TZWWorker w(nullptr);
    w.SetDLLDirectory(TFakeLibrary::Folder("good"));
    w.RequestLibrary(lrKeepLoaded);
    bool loadedAfterReset = false;
    TFakeLibrary::PlayUnz = [&w, &loadedAfterReset](UnzipCmdRec*) {
        w.Reset();
        loadedAfterReset = w.IsLoaded();
        return 0;
    };
    TZWUnzCommand cmd(w, QStringLiteral("a.zip"));
    QCOMPARE(w.UnzExec(cmd.Record()), 0);
    QVERIFY(loadedAfterReset);
    QVERIFY(!w.IsLoaded());
}

// The component is created with new and deleted by its own progress handler while the fake library
// is still running. The abort-context callback is answered 0; the new-item callback, whose handler
// deletes the component, and the later tick are answered 1, so PlayZip returns cancelled and the
// frame throws 10120.
void TestZWBind::destroyedInsideCallback() {
    auto* zip = new TZipWright;
    zip->SetDLLDirectory(TFakeLibrary::Folder("good"));
    zip->SetDll_Load(true);
    zip->Events().OnProgressDetails = [zip](TCustomZipWright*, const TProgressDetails&) {
        delete zip;
    };
    QList<int32_t> answers;
    TFakeLibrary::PlayZip = [&answers](ZipCmdRec* rec) {
        ZipCallbackRec context{};
        context.ActionCode = ZL_ACT_ABORT_CONTEXT;
        context.Arg = 99;
        answers << FakeCallBack(rec, context);
        ZipCallbackRec item{};
        item.ActionCode = ZL_ACT_NEW_ITEM;
        answers << FakeCallBack(rec, item);
        ZipCallbackRec tick{};
        tick.ActionCode = ZL_ACT_TICK;
        answers << FakeCallBack(rec, tick);
        return answers.last() != 0 ? ZL_RESULT_CANCELLED : 0;
    };
    qint32 caught = 0;
    try {
        zip->RunInFrame([](TZWWorker& w) {
            w.BeginLibraryUse();
            TZWZipCommand cmd(w, QStringLiteral("a.zip"));
            w.ZipExec(cmd.Record());
            w.EndLibraryUse();
            return 0;
        });
    } catch (const EZipWright& e) {
        caught = e.MessageId();
    }
    QCOMPARE(answers, QList<int32_t>({0, 1, 1}));
    QCOMPARE(caught, 10120);
    // The component's end told the running command to stop; the worker's end,
    // once the command had returned, stopped whatever was left.
    QCOMPARE(TFakeLibrary::Aborts, QList<quint32>({99u, 0u}));
}

// The extract-name handler throws on every call. Each callback is answered 10106, the library's
// handler-failure result becomes 10123, and ExceptText keeps the handler's exception text.
void TestZWBind::handlerExceptionAnswers10106() {
    TZipWright zip;
    zip.SetDLLDirectory(TFakeLibrary::Folder("good"));
    zip.Events().OnSetExtName = [](TCustomZipWright*, QString&, bool&) {
        throw std::runtime_error("no way");
    };
    QList<int32_t> answers;
    TFakeLibrary::PlayUnz = [&answers](UnzipCmdRec* rec) {
        for (int i = 0; i < 2; ++i) {
            ZipCallbackRec name{};
            name.ActionCode = ZL_ACT_EXTRACT_NAME;
            name.EntryName = "a.txt";
            answers << FakeCallBack(rec, name);
        }
        return ZL_RESULT_HANDLER;
    };
    qint32 caught = 0;
    QString exceptText;
    zip.RunInFrame([&](TZWWorker& w) {
        w.BeginLibraryUse();
        TZWUnzCommand cmd(w, QStringLiteral("a.zip"));
        try {
            w.UnzExec(cmd.Record());
        } catch (const EZipWright& e) {
            caught = e.MessageId();
        }
        exceptText = w.ExceptText;
        w.EndLibraryUse();
        return 0;
    });
    QCOMPARE(answers, QList<int32_t>({10106, 10106}));
    QCOMPARE(caught, 10123);
    QCOMPARE(exceptText, QStringLiteral(" #17 \"no way\""));
}

// The library hands over context 7 through a callback; AbortLibrary passes it to the library's
// abort, the next tick is answered nonzero so the fake returns aborted, ZipExec throws, and
// AbortContext reads 0 afterwards.
void TestZWBind::abortContextReachesTheLibrary() {
    TZWWorker w(nullptr);
    w.SetDLLDirectory(TFakeLibrary::Folder("good"));
    w.RequestLibrary(lrKeepLoaded);
    TFakeLibrary::PlayZip = [&w](ZipCmdRec* rec) {
        ZipCallbackRec context{};
        context.ActionCode = ZL_ACT_ABORT_CONTEXT;
        context.Arg = 7;
        FakeCallBack(rec, context);
        w.AbortLibrary();
        ZipCallbackRec tick{};
        return FakeCallBack(rec, tick) != 0 ? ZL_RESULT_ABORTED : 0;
    };
    TZWZipCommand cmd(w, QStringLiteral("a.zip"));
    QVERIFY_THROWS_EXCEPTION(EZipWright, w.ZipExec(cmd.Record()));
    QCOMPARE(TFakeLibrary::Aborts, QList<quint32>{7u});
    QCOMPARE(w.AbortContext, 0u);
}

QTEST_GUILESS_MAIN(TestZWBind)
#include "tst_zwbind.moc"

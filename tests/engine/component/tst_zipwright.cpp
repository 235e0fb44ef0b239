// The archive component: its starting values, the call frame's codes and order,
// activation, the option copies that the worker parses, and what survives a
// refused start or a component destroyed inside its own call.
#include "ZWScriptedHost.h"
#include "ZWWrkr.h"
#include "ZipWrt.h"

#include <QTest>

// Each slot builds its own component, so no state passes between tests.
class TestZipWright : public QObject {
    Q_OBJECT
private slots:
    void freshComponent();
    void startCodes_data();
    void startCodes();
    void nestedCallIsRefused();
    void extAddStoreSuffixes_data();
    void extAddStoreSuffixes();
    void passwordReqCount_data();
    void passwordReqCount();
    void sfxMessageFlags_data();
    void sfxMessageFlags();
    void sfxLanguage();
    void deactivateDuringCall();
    void refusedStartKeepsCallerLists();
    void doneCopiesWorkerListsBack();
    void zipFileNameDuringCallIsNotStored();
    void inactiveNameIsReadOnActivation();
    void loadingDefersActivation();
    void destroyedInsideOwnCall();
    void dirEntryBounds();
};

void TestZipWright::freshComponent() {
    TZipWright zip;
    QVERIFY(zip.Active());
    QCOMPARE(zip.Count(), 0);
    QVERIFY(zip.ZipFileName().isEmpty());
    QVERIFY(!zip.AddBusy());
    QCOMPARE(zip.Version(), QStringLiteral("1.79.10.23"));
    // The version is read-only: setting it changes nothing.
    zip.SetVersion(QStringLiteral("2.0"));
    QCOMPARE(zip.Version(), QStringLiteral("1.79.10.23"));
    QCOMPARE(zip.VersionInfo(), QStringLiteral("1.79.10.23"));
    QCOMPARE(zip.AddCompLevel(), 9);
    QCOMPARE(zip.AddStoreSuffixes().Value(), 0x07FBFFFFu);
    QCOMPARE(zip.PasswordReqCount(), 1u);
    QCOMPARE(zip.MinFreeVolumeSize(), 65536);
    QCOMPARE(zip.SFXPath(), QStringLiteral("ZWSFXUS.bin"));
    QCOMPARE(zip.SFXOverWriteMode(), OvrOpts::OvrConfirm);
    QVERIFY(zip.SFXOptions().IsEmpty());
    QVERIFY(zip.SFXIcon().isEmpty());
    QVERIFY(!zip.Dll_Load());
    QVERIFY(zip.ConfirmErase());
    QCOMPARE(zip.HowToDelete(), TDeleteOpts::htdAllowUndo);
    QCOMPARE(zip.CodePage(), CodePageOpts::cpAuto);
    QCOMPARE(zip.Language(), QStringLiteral("US: default"));
    QVERIFY(!zip.Busy());
    QVERIFY(zip.Worker().Active);
    QVERIFY(!zip.Worker().Unattended);
    // Option sets combine into one bit value; these two values pin the bit layout.
    QCOMPARE(AddOpts({AddDirNames, AddRecurseDirs, AddHiddenFiles}).Value(), 0x83u);
    QCOMPARE(ExtrOpts({ExtrDirNames, ExtrOverWrite}).Value(), quint8(3));
}

// Situations: 0 ready, 1 created while loading, 2 made inactive, 3 a temporary folder that cannot
// be written. Negative codes are returned without being recorded.
void TestZipWright::startCodes_data() {
    QTest::addColumn<int>("situation");
    QTest::addColumn<int>("expected");
    QTest::newRow("ready") << 0 << 0;
    QTest::newRow("loading") << 1 << -256;
    QTest::newRow("inactive") << 2 << -255;
    QTest::newRow("temp folder on no fixed drive") << 3 << 11051;
}

void TestZipWright::startCodes() {
    QFETCH(int, situation);
    QFETCH(int, expected);
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    TZipWright zip(situation == 1 ? TZWCreation::Loading : TZWCreation::Ready);
    zip.SetUnattended(true);
    if (situation == 2)
        zip.SetActive(false);
    if (situation == 3)
        zip.SetTempDir(QStringLiteral("/proc/zw"));
    bool ran = false;
    // The work runs only when the frame accepts the start.
    const qint32 result = zip.RunInFrame([&ran](TZWWorker&) {
        ran = true;
        return 0;
    });
    QCOMPARE(result, expected);
    QCOMPARE(ran, expected == 0);
    QVERIFY(!zip.Busy());
    QVERIFY(host.Shown.isEmpty());
    // Only positive codes are recorded in the worker's ErrCode.
    if (expected > 0)
        QCOMPARE(zip.Worker().ErrCode, expected);
}

void TestZipWright::nestedCallIsRefused() {
    TZipWright zip;
    zip.SetVerbose(true);
    QStringList messages;
    zip.Events().OnMessage = [&messages](TCustomZipWright*, qint32, const QString& text) {
        messages << text;
    };
    qint32 nested = 0;
    qint32 levelInCall = 0;
    zip.SetAddCompLevel(5);
    zip.RunInFrame([&](TZWWorker& w) {
        // A setting changed during a call does not reach the worker's copy, which was taken at the
        // start, so the level stays 5.
        zip.SetAddCompLevel(1);
        // The nested call is refused with -255. Reentry is set, and verbose mode reports
        // "Re-entry".
        nested = zip.RunInFrame([](TZWWorker&) { return 0; });
        levelInCall = w.AddCompLevel;
        return 0;
    });
    QCOMPARE(nested, -255);
    QCOMPARE(levelInCall, 5);
    QVERIFY(zip.Worker().Reentry);
    QVERIFY(messages.contains(QStringLiteral("Re-entry")));
    QVERIFY(!zip.Busy());
}

// ";", "," and ":" all split items. Each item is lower-cased, given a leading dot and ended with
// ":", so "GIF;.Bmp" becomes ".gif:.bmp:" and an empty item becomes ".".
void TestZipWright::extAddStoreSuffixes_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("parsed");
    QTest::addColumn<bool>("withExt");
    QTest::newRow("one item") << "TXT"
                              << ".txt:" << true;
    QTest::newRow("two items") << "GIF;.Bmp"
                               << ".gif:.bmp:" << true;
    QTest::newRow("trailing separator") << "a;"
                                        << ".a:" << true;
    QTest::newRow("two empty items") << ";;"
                                     << ".:.:" << true;
    QTest::newRow("every separator") << "a,b:c"
                                     << ".a:.b:.c:" << true;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void TestZipWright::extAddStoreSuffixes() {
    QFETCH(QString, given);
    QFETCH(QString, parsed);
    QFETCH(bool, withExt);
    TZipWright zip;
    AddStoreExts all = DefaultAddStoreSuffixes;
    all.Include(assEXT);
    // Rows with empty text start with assEXT included, to show that empty text removes it.
    zip.SetAddStoreSuffixes(withExt ? DefaultAddStoreSuffixes : all);
    zip.SetExtAddStoreSuffixes(given);
    QCOMPARE(zip.RunInFrame([](TZWWorker&) { return 0; }), 0);
    QCOMPARE(zip.Worker().ExtStoreText(), parsed);
    QCOMPARE(zip.Worker().AddStoreSuffixes.Contains(assEXT), withExt);
}

void TestZipWright::passwordReqCount_data() {
    QTest::addColumn<quint32>("given");
    QTest::addColumn<quint32>("stored");
    QTest::addColumn<quint32>("used");
    // Values above 15 are stored as 15; zero is stored but used as 1.
    QTest::newRow("zero") << 0u << 0u << 1u;
    QTest::newRow("three") << 3u << 3u << 3u;
    QTest::newRow("fifteen") << 15u << 15u << 15u;
    QTest::newRow("twenty") << 20u << 15u << 15u;
    QTest::newRow("two hundred") << 200u << 15u << 15u;
}

void TestZipWright::passwordReqCount() {
    QFETCH(quint32, given);
    QFETCH(quint32, stored);
    QFETCH(quint32, used);
    TZipWright zip;
    zip.SetPasswordReqCount(given);
    QCOMPARE(zip.PasswordReqCount(), stored);
    zip.RunInFrame([](TZWWorker&) { return 0; });
    QCOMPARE(zip.Worker().PasswordReqCount(), used);
}

void TestZipWright::sfxMessageFlags_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<quint32>("flags");
    QTest::newRow("plain") << "Go on?"
                           << "Go on?" << 0u;
    QTest::newRow("ok cancel") << QString(QChar(1)) + "Go on?"
                               << "Go on?" << 0x41u;
    QTest::newRow("yes no") << QString(QChar(2)) + "Go on?"
                            << "Go on?" << 0x24u;
    QTest::newRow("only the mark") << QString(QChar(2)) << "" << 0x24u;
}

void TestZipWright::sfxMessageFlags() {
    QFETCH(QString, given);
    QFETCH(QString, stored);
    QFETCH(quint32, flags);
    TZipWright zip;
    // A marked message is set first, so the plain row shows that unmarked text resets the flags to
    // 0.
    zip.SetSFXMessage(QString(QChar(1)) + "before");
    // A leading character 1 or 2 is removed from the text and sets the message flags instead.
    zip.SetSFXMessage(given);
    QCOMPARE(zip.SFXMessage(), stored);
    QCOMPARE(zip.SFX().MessageFlags, flags);
}

void TestZipWright::sfxLanguage() {
    TWrightSFX sfx;
    QCOMPARE(sfx.SFXLanguage(), QStringLiteral("US"));
    QVERIFY(SFXLanguages().isEmpty());
    sfx.SFXPath = QStringLiteral("/opt/stub.bin");
    // The current language given in lower case leaves the stub path alone; a different one
    // switches the path to that language's stub.
    sfx.SetSFXLanguage(QStringLiteral("us"));
    QCOMPARE(sfx.SFXPath, QStringLiteral("/opt/stub.bin"));
    sfx.SetSFXLanguage(QStringLiteral("de"));
    QCOMPARE(sfx.SFXLanguage(), QStringLiteral("DE"));
    QCOMPARE(sfx.SFXPath, QStringLiteral("ZWSFXDE.bin"));
    QCOMPARE(sfx.OverwriteMode, TSFXOverwriteMode::somAsk);
    QCOMPARE(TWrightSFX::Version(), QStringLiteral("09-19-2005"));
}

void TestZipWright::deactivateDuringCall() {
    TZipWright zip;
    bool activeInCall = false;
    qint32 stateInCall = 0;
    zip.RunInFrame([&](TZWWorker& w) {
        // Deactivation during a call is held back: both flags stay on and ActiveState reads -1
        // until the call ends.
        zip.SetActive(false);
        activeInCall = zip.Active() && w.Active;
        stateInCall = zip.ActiveState();
        return 0;
    });
    QVERIFY(activeInCall);
    QCOMPARE(stateInCall, -1);
    QVERIFY(!zip.Active());
    QVERIFY(!zip.Worker().Active);
    zip.SetActive(true);
    QVERIFY(zip.Active());
    QVERIFY(zip.Worker().Active);
}

void TestZipWright::refusedStartKeepsCallerLists() {
    TZipWright zip;
    zip.SetActive(false);
    zip.Worker().FSpecArgs = QStringList{QStringLiteral("stale")};
    zip.FSpecArgs() = QStringList{QStringLiteral("mine/*.ini")};
    // An inactive component refuses the load, and the caller's list is not overwritten by the
    // worker's stale one.
    zip.SetDll_Load(true);
    QCOMPARE(zip.FSpecArgs(), QStringList{QStringLiteral("mine/*.ini")});
    QVERIFY(!zip.Dll_Load());
}

void TestZipWright::doneCopiesWorkerListsBack() {
    TZipWright zip;
    zip.FSpecArgs() = QStringList{QStringLiteral("a/*.*"), QStringLiteral("b/*.*")};
    zip.FSpecArgsExcl() = QStringList{QStringLiteral("a/cache")};
    QStringList copied;
    // When the frame ends, the worker's lists are copied back, so the list the work cleared comes
    // back empty.
    zip.RunInFrame([&copied](TZWWorker& w) {
        copied = w.FSpecArgs + w.FSpecArgsExcl;
        w.FSpecArgs.clear();
        return 0;
    });
    QCOMPARE(copied.size(), 3);
    QVERIFY(zip.FSpecArgs().isEmpty());
    QCOMPARE(zip.FSpecArgsExcl(), QStringList{QStringLiteral("a/cache")});
}

void TestZipWright::zipFileNameDuringCallIsNotStored() {
    TZipWright zip;
    zip.SetZipFileName(QStringLiteral("/tmp/first.zip"));
    zip.RunInFrame([&zip](TZWWorker&) {
        // A name set during a call is dropped once the call ends.
        zip.SetZipFileName(QStringLiteral("/tmp/second.zip"));
        return 0;
    });
    QCOMPARE(zip.ZipFileName(), QStringLiteral("/tmp/first.zip"));
}

void TestZipWright::inactiveNameIsReadOnActivation() {
    TZipWright zip;
    zip.SetActive(false);
    // While inactive, the name is stored and the directory read waits as pwDirectory until
    // activation.
    zip.SetZipFileName(QStringLiteral("/tmp/none.zip"));
    QCOMPARE(zip.ZipFileName(), QStringLiteral("/tmp/none.zip"));
    QVERIFY(zip.Worker().PendingWork.Contains(pwDirectory));
    QCOMPARE(zip.Count(), 0);
    zip.SetActive(true);
    QVERIFY(zip.Worker().Active);
    QVERIFY(zip.Worker().PendingWork.IsEmpty());
}

void TestZipWright::loadingDefersActivation() {
    // While loading, the component reports active, but its worker stays inactive (ActiveState 2)
    // until Loaded, where an empty language falls back to the default.
    TZipWright zip(TZWCreation::Loading);
    QVERIFY(zip.Active());
    QCOMPARE(zip.ActiveState(), 2);
    QVERIFY(!zip.Worker().Active);
    zip.SetLanguage(QStringLiteral("XX"));
    QCOMPARE(zip.Language(), QStringLiteral("XX"));
    zip.SetZipFileName(QStringLiteral("/tmp/stored.zip"));
    QVERIFY(!zip.Worker().Active);
    zip.SetLanguage(QString());
    zip.Loaded();
    QVERIFY(!zip.Loading());
    QVERIFY(zip.Worker().Active);
    QVERIFY(zip.Worker().PendingWork.IsEmpty());
    QCOMPARE(zip.Language(), QStringLiteral("US: default"));
}

void TestZipWright::destroyedInsideOwnCall() {
    auto* zip = new TZipWright;
    bool handlerRan = false;
    zip->Events().OnMessage = [&handlerRan](TCustomZipWright*, qint32, const QString&) {
        handlerRan = true;
    };
    const qint32 result = zip->RunInFrame([zip](TZWWorker& w) {
        // Deleting the component inside its own call sets the worker's Closing flag, and the
        // work's own result, 7 here, is returned.
        delete zip;
        // The worker outlives its component until the work returns, and no
        // event reaches the destroyed component any more.
        w.ShowZipMessage(10104);
        return w.Closing ? 7 : 0;
    });
    QCOMPARE(result, 7);
    QVERIFY(!handlerRan);
}

void TestZipWright::dirEntryBounds() {
    TZipWright zip;
    zip.SetZipFileName(QStringLiteral("/tmp/none.zip"));
    QCOMPARE(zip.Count(), 0);
    try {
        // An index outside the directory throws EListError naming the index; an inactive component
        // returns nullptr instead.
        zip.DirEntry(0);
        QFAIL("no index error");
    } catch (const EListError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("List index out of bounds (0)"));
    }
    QVERIFY_THROWS_EXCEPTION(EListError, zip.DirEntry(-1));
    zip.SetActive(false);
    QVERIFY(zip.DirEntry(0) == nullptr);
}

QTEST_GUILESS_MAIN(TestZipWright)
#include "tst_zipwright.moc"

// The callback dispatch, called the way the library calls it: every action
// with its events and replies, the password prompts, and what an unusable
// record or a failing handler gets back.
#include "ZWCmdRec.h"
#include "ZWScriptedHost.h"
#include "ZWWrkr.h"
#include "ZipWrt.h"

#include <QTest>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// A callback record as the library fills one, with a name that lives as long
// as the record.
struct TRecord {
    // Name is copied into the member first, so EntryName points at storage that lives as long as
    // the record. A null QByteArray gives a null EntryName, used for the nameless rows; an empty
    // one gives an empty string.
    explicit TRecord(qint32 Action, const QByteArray& Name = "dir/file.txt", bool IsZip = false)
        : Name(Name) {
        Rec.ActionCode = Action;
        Rec.IsZip = IsZip ? 1 : 0;
        Rec.EntryName = this->Name.isNull() ? nullptr : this->Name.constData();
    }
    // Reads the reply as UTF-8 up to its first NUL.
    QString Reply() const { return QString::fromUtf8(Rec.Reply); }

    QByteArray Name;
    // Value-initialised, so every field the test does not set is zero.
    ZipCallbackRec Rec{};
};

} // namespace

// Each slot calls the worker's Callback directly with a hand-filled record, as the library would,
// and checks the events fired, the reply and the action code left in the record.
class TestZWCallback : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void abortContextIgnoresUpperBits();
    void progressActions();
    void addName_data();
    void addName();
    void passwordFromHandler_data();
    void passwordFromHandler();
    void passwordPrompts_data();
    void passwordPrompts();
    void crcAndOverwrite();
    void skipped_data();
    void skipped();
    void comment_data();
    void comment();
    void memoryRequestIsRefused();
    void extraField_data();
    void extraField();
    void extractName_data();
    void extractName();
    void handlerExceptionCancels();
    void closingIgnoresCallbacks();
    void callerMustBeRunning();

private:
    // cleanup resets Zip before Guard and Host, so the component is gone before the host it may
    // show dialogs through.
    std::unique_ptr<TZipWright> Zip;
    std::unique_ptr<TZWScriptedHost> Host;
    std::unique_ptr<TZWHostGuard> Guard;
    TZWWorker& W() { return Zip->Worker(); }
};

// The host and its guard are installed before the component is created.
void TestZWCallback::init() {
    Host = std::make_unique<TZWScriptedHost>();
    Guard = std::make_unique<TZWHostGuard>(*Host);
    Zip = std::make_unique<TZipWright>();
}

void TestZWCallback::cleanup() {
    Zip.reset();
    Guard.reset();
    Host.reset();
}

// A record with action code 82 is handled as an abort context: Arg is stored in AbortContext and
// the action code stays as given, so no reply is made.
void TestZWCallback::abortContextIgnoresUpperBits() {
    TRecord r(82);
    r.Rec.Arg = 1234;
    W().Callback(r.Rec);
    QCOMPARE(W().AbortContext, 1234u);
    QCOMPARE(r.Rec.ActionCode, 82);
}

// The handler formats progress type, item name, item size and bytes written. The file total shows
// type 3 with no name and zeros; the UTF-8 item name arrives decoded. The nameless item shows 77
// written although its record's Written is zero, so that count comes from state the worker keeps
// between items.
void TestZWCallback::progressActions() {
    QStringList seen;
    Zip->Events().OnProgressDetails = [&seen](TCustomZipWright*, const TProgressDetails& d) {
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(int(d.ProgType()))
                    .arg(d.ItemName())
                    .arg(d.ItemSize())
                    .arg(d.BytesWritten());
    };
    TRecord total(ZL_ACT_TOTAL_FILES, "", true);
    total.Rec.Arg = 2;
    W().Callback(total.Rec);
    TRecord item(ZL_ACT_NEW_ITEM, "a/ä.txt", true);
    item.Rec.Size = 300;
    item.Rec.Written = 77;
    W().Callback(item.Rec);
    TRecord nameless(ZL_ACT_NEW_ITEM, QByteArray());
    W().Callback(nameless.Rec);
    QCOMPARE(seen, QStringList({"3  0 0", "0 a/ä.txt 300 77", "0  0 77"}));

    // Step codes are the library's to choose: no code overflows the label's id.
    for (const qint32 step : {qint32(esJoining), std::numeric_limits<qint32>::max(),
                              std::numeric_limits<qint32>::min()}) {
        TRecord extra(ZL_ACT_NEW_EXTRA);
        extra.Rec.Arg = step;
        W().Callback(extra.Rec);
    }
    QCOMPARE(seen.size(), 6);
    QCOMPARE(seen[3], QStringLiteral("5 %1 0 77").arg(LoadZipStr(11400 + esJoining)));
}

// An action of -1 means a reply was written to Rec.Reply; 7 is what the action code reads when
// nothing was answered. With both handlers set, the add-name handler runs last and its result
// stands; without an external name the add-name handler gives no reply.
void TestZWCallback::addName_data() {
    QTest::addColumn<bool>("newName");
    QTest::addColumn<bool>("addName");
    QTest::addColumn<bool>("withExternal");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<qint32>("action");
    QTest::newRow("no handler") << false << false << true << "" << 7;
    QTest::newRow("new name") << true << false << true << "new/file.txt" << -1;
    QTest::newRow("both: the second stands")
        << true << true << true << "add/file.txt|/disk/f" << -1;
    QTest::newRow("no external name") << false << true << false << "" << 7;
}

// The add-name handler records the name it was given, to show it sees the entry's own name rather
// than the new-name handler's result.
void TestZWCallback::addName() {
    QFETCH(bool, newName);
    QFETCH(bool, addName);
    QFETCH(bool, withExternal);
    QFETCH(QString, reply);
    QFETCH(qint32, action);
    QString firstSaw;
    if (newName)
        Zip->Events().OnSetNewName = [](TCustomZipWright*, QString& name, bool& changed) {
            name = QStringLiteral("new/file.txt");
            changed = true;
        };
    if (addName)
        Zip->Events().OnSetAddName = [&firstSaw](TCustomZipWright*, QString& name,
                                                 const QString& ext, bool& changed) {
            firstSaw = name;
            name = QStringLiteral("add/file.txt|") + ext;
            changed = true;
        };
    TRecord r(ZL_ACT_ADD_NAME, "dir/file.txt", true);
    const QByteArray external = "/disk/f";
    // Data carries the external name as a C string; the record's field is not const.
    r.Rec.Data = withExternal ? const_cast<char*>(external.constData()) : nullptr;
    W().Callback(r.Rec);
    QCOMPARE(r.Rec.ActionCode, action);
    if (action == -1)
        QCOMPARE(r.Reply(), reply);
    if (addName && withExternal)
        QCOMPARE(firstSaw, QStringLiteral("dir/file.txt"));
}

// The repeat count returned by the handler lands in Arg, capped at 15. Cancel and an empty
// password give -2 with Arg 0, No-to-all gives -3, and Abort gives -2 and also sets the worker's
// Cancel. Forty é characters are 80 UTF-8 bytes and are accepted; one more byte is refused.
void TestZWCallback::passwordFromHandler_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<quint32>("count");
    QTest::addColumn<int>("button");
    QTest::addColumn<qint32>("action");
    QTest::addColumn<qint32>("arg");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("given") << "pw" << 3u << int(mbOK) << -1 << 3 << false;
    QTest::newRow("repeat count capped") << "pw" << 99u << int(mbOK) << -1 << 15 << false;
    QTest::newRow("cancel drops the password") << "pw" << 3u << int(mbCancel) << -2 << 0 << false;
    QTest::newRow("no to all") << "pw" << 3u << int(mbNoToAll) << -3 << 0 << false;
    QTest::newRow("abort") << "" << 3u << int(mbAbort) << -2 << 0 << true;
    QTest::newRow("empty") << "" << 3u << int(mbOK) << -2 << 0 << false;
    QTest::newRow("80 bytes") << QString(40, QChar(0xE9)) << 1u << int(mbOK) << -1 << 1 << false;
    QTest::newRow("81 bytes is refused")
        << QString(40, QChar(0xE9)) + "x" << 1u << int(mbOK) << -2 << 0 << false;
}

// The record is built as not a zip, so the handler is told isZip false, and it gets the entry name
// as the file.
void TestZWCallback::passwordFromHandler() {
    QFETCH(QString, password);
    QFETCH(quint32, count);
    QFETCH(int, button);
    QFETCH(qint32, action);
    QFETCH(qint32, arg);
    QFETCH(bool, cancelled);
    QString forFile;
    bool isZip = true;
    Zip->Events().OnPasswordError = [&](TCustomZipWright*, bool zip, QString& pw,
                                        const QString& file, quint32& repeat, TMsgDlgBtn& act) {
        isZip = zip;
        forFile = file;
        pw = password;
        repeat = count;
        act = TMsgDlgBtn(button);
    };
    TRecord r(ZL_ACT_PASSWORD);
    r.Rec.Arg = 1;
    W().Callback(r.Rec);
    QVERIFY(!isZip);
    QCOMPARE(forFile, QStringLiteral("dir/file.txt"));
    QCOMPARE(r.Rec.ActionCode, action);
    QCOMPARE(r.Rec.Arg, arg);
    QCOMPARE(W().Cancel, cancelled);
    if (action == -1)
        QCOMPARE(r.Reply(), password);
}

// With no handler, the worker asks through the host's password dialogs. Adding asks twice,
// contexts 10004 then 10005, and a mismatch gives -2 and message 10104; cancelling the first
// dialog ends after it. Extracting asks once with context 10003, and mrAll gives -3. Unattended
// runs show no dialog and announce 10150 for adding or 10151 for extracting.
void TestZWCallback::passwordPrompts_data() {
    QTest::addColumn<bool>("isZip");
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QList<int>>("contexts");
    QTest::addColumn<qint32>("action");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<qint32>("message");
    QTest::newRow("add, confirmed")
        << true << false << QList<int>{mrOk, mrOk} << QStringList{"pw", "pw"}
        << QList<int>{10004, 10005} << -1 << "pw" << 0;
    QTest::newRow("add, not matching")
        << true << false << QList<int>{mrOk, mrOk} << QStringList{"pw", "Pw"}
        << QList<int>{10004, 10005} << -2 << "" << 10104;
    QTest::newRow("add, cancelled") << true << false << QList<int>{mrCancel} << QStringList{""}
                                    << QList<int>{10004} << -2 << "" << 0;
    QTest::newRow("add, unattended")
        << true << true << QList<int>{} << QStringList{} << QList<int>{} << -2 << "" << 10150;
    QTest::newRow("extract") << false << false << QList<int>{mrOk} << QStringList{"pw"}
                             << QList<int>{10003} << -1 << "pw" << 0;
    QTest::newRow("extract, cancel all") << false << false << QList<int>{mrAll} << QStringList{""}
                                         << QList<int>{10003} << -3 << "" << 0;
    QTest::newRow("extract, unattended")
        << false << true << QList<int>{} << QStringList{} << QList<int>{} << -2 << "" << 10151;
}

void TestZWCallback::passwordPrompts() {
    QFETCH(bool, isZip);
    QFETCH(bool, unattended);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, typed);
    QFETCH(QList<int>, contexts);
    QFETCH(qint32, action);
    QFETCH(QString, reply);
    QFETCH(qint32, message);
    // Answers are queued on the scripted host in the order the dialogs will be shown.
    for (qsizetype i = 0; i < answers.size(); ++i)
        Host->Answer(answers[i], typed[i]);
    qint32 announced = 0;
    Zip->Events().OnMessage = [&announced](TCustomZipWright*, qint32 code, const QString&) {
        announced = code;
    };
    W().Unattended = unattended;
    TRecord r(ZL_ACT_PASSWORD, "f", isZip);
    r.Rec.Arg = 2;
    W().Callback(r.Rec);
    QCOMPARE(r.Rec.ActionCode, action);
    if (action == -1)
        QCOMPARE(r.Reply(), reply);
    QCOMPARE(announced, message);
    QList<int> shown;
    // Only password dialogs are kept, by their context, to check how many prompts were shown and
    // in what order.
    for (const TZWShownDialog& d : Host->Shown)
        if (DialogKindOf(d.DialogValue) == dkPassword)
            shown << DialogContext(d.DialogValue);
    QCOMPARE(shown, contexts);
}

void TestZWCallback::crcAndOverwrite() {
    // With no handler the record's action code is left as it came, so the library gets no answer.
    TRecord untouched(ZL_ACT_CRC_ERROR);
    W().Callback(untouched.Rec);
    QCOMPARE(untouched.Rec.ActionCode, ZL_ACT_CRC_ERROR);

    quint32 found = 0, expected = 0;
    Zip->Events().OnCRC32Error = [&](TCustomZipWright*, const QString&, quint32 f, quint32 e,
                                     bool& doExtract) {
        found = f;
        expected = e;
        doExtract = false;
    };
    TRecord crc(ZL_ACT_CRC_ERROR);
    // The signed Arg and Arg2 reach the handler as the found and expected CRCs, unsigned;
    // doExtract false is answered -3.
    crc.Rec.Arg = qint32(0xDEADBEEF);
    crc.Rec.Arg2 = 0x12345678;
    W().Callback(crc.Rec);
    QCOMPARE(crc.Rec.ActionCode, -3);
    QCOMPARE(found, 0xDEADBEEFu);
    QCOMPARE(expected, 0x12345678u);

    bool older = true, initial = false;
    qint32 index = -1;
    Zip->Events().OnExtractOverwrite = [&](TCustomZipWright*, const QString&, bool isOlder,
                                           bool& doOverwrite, qint32 dirIndex) {
        older = isOlder;
        initial = doOverwrite;
        index = dirIndex;
    };
    TRecord over(ZL_ACT_OVERWRITE);
    // With Arg 1 the handler sees isOlder false, Arg3 2 gives doOverwrite true on entry, and Arg2
    // arrives as dirIndex 4; the answer is -1.
    over.Rec.Arg = 1;
    over.Rec.Arg2 = 4;
    over.Rec.Arg3 = 2;
    W().Callback(over.Rec);
    QCOMPARE(over.Rec.ActionCode, -1);
    QVERIFY(!older);
    QVERIFY(initial);
    QCOMPARE(index, 4);
}

// Only the low byte of Arg2 picks the skip type: 4 is a bad password, 0x0101 reads as 1, and 0 or
// a value past the list fall back to a general extract error.
void TestZWCallback::skipped_data() {
    QTest::addColumn<quint32>("arg2");
    QTest::addColumn<int>("type");
    QTest::newRow("bad password") << 4u << int(UnZipSkipTypes::stBadPassword);
    QTest::newRow("upper bits ignored") << 0x0101u << int(UnZipSkipTypes::stOnFreshen);
    QTest::newRow("zero") << 0u << int(UnZipSkipTypes::stGeneralExtractError);
    QTest::newRow("past the list") << 200u << int(UnZipSkipTypes::stGeneralExtractError);
}

// Arg is handed to the handler as the error; with no Data the reason is a null string.
void TestZWCallback::skipped() {
    QFETCH(quint32, arg2);
    QFETCH(int, type);
    int seenType = -1;
    qint32 seenError = 0;
    QString seenReason = "none yet";
    Zip->Events().OnExtractSkipped = [&](TCustomZipWright*, const QString&, UnZipSkipTypes t,
                                         qint32 e, const QString& why) {
        seenType = int(t);
        seenError = e;
        seenReason = why;
    };
    TRecord r(ZL_ACT_SKIPPED);
    r.Rec.Arg = 0x1FF;
    r.Rec.Arg2 = arg2;
    W().Callback(r.Rec);
    QCOMPARE(seenType, type);
    QCOMPARE(seenError, 0x1FF);
    QCOMPARE(seenReason, QString());
    // The library's reason, where it gives one, reaches the handler as it is.
    QByteArray why = "Permission denied: caf\xc3\xa9";
    r.Rec.Data = why.data();
    W().Callback(r.Rec);
    QCOMPARE(seenReason, QString::fromUtf8("Permission denied: café"));
    r.Rec.Data = nullptr;
    // ErrCode reads 255, the low byte of Arg 0x1FF, while LastMsgCode keeps the whole value.
    QCOMPARE(W().ErrCode, 255);
    QCOMPARE(W().LastMsgCode, 0x1FF);

    // Without a skip handler the skip is reported as message 10125 naming the entry and the type
    // number.
    Zip->Events().OnExtractSkipped = nullptr;
    QString text;
    qint32 code = 0;
    Zip->Events().OnMessage = [&](TCustomZipWright*, qint32 c, const QString& t) {
        code = c;
        text = t;
    };
    W().Callback(r.Rec);
    QCOMPARE(code, 10125);
    QCOMPARE(text, QStringLiteral("Skipped dir/file.txt %1").arg(type));
}

// The reply holds at most 511 bytes. Three hundred é characters are 600 UTF-8 bytes and are cut to
// 510, so no two-byte character is split; Arg gets the byte length.
void TestZWCallback::comment_data() {
    QTest::addColumn<QString>("comment");
    QTest::addColumn<qint32>("length");
    QTest::newRow("emptied") << "" << 0;
    QTest::newRow("short") << "hello" << 5;
    QTest::newRow("511 bytes") << QString(511, u'c') << 511;
    QTest::newRow("cut at 511") << QString(600, u'c') << 511;
    QTest::newRow("cut on a character") << QString(300, QChar(0xE9)) << 510;
}

// The handler gets no current comment. The reply is NUL-terminated and is a prefix of the
// comment's UTF-8 bytes.
void TestZWCallback::comment() {
    QFETCH(QString, comment);
    QFETCH(qint32, length);
    QString seen = QStringLiteral("unset");
    Zip->Events().OnFileComment = [&](TCustomZipWright*, const QString&, QString& c, bool& ch) {
        seen = c;
        c = comment;
        ch = true;
    };
    TRecord r(ZL_ACT_COMMENT);
    W().Callback(r.Rec);
    QCOMPARE(seen, QString()); // no current comment given
    QCOMPARE(r.Rec.ActionCode, -1);
    QCOMPARE(r.Rec.Arg, length);
    QCOMPARE(qsizetype(std::strlen(r.Rec.Reply)), qsizetype(length));
    QVERIFY(comment.toUtf8().startsWith(QByteArray(r.Rec.Reply)));
}

// Memory requests are always refused: -2, with Size set to 0.
void TestZWCallback::memoryRequestIsRefused() {
    TRecord r(ZL_ACT_MEMORY);
    r.Rec.Size = 1 << 20;
    W().Callback(r.Rec);
    QCOMPARE(r.Rec.ActionCode, -2);
    QCOMPARE(r.Rec.Size, 0);
}

// A new field of up to 511 bytes is copied into the reply; a longer one is passed by address. A
// negative length, a length of 70000, or a length with no data is answered -2 without calling the
// handler.
void TestZWCallback::extraField_data() {
    QTest::addColumn<qint32>("given");
    QTest::addColumn<bool>("withData");
    QTest::addColumn<int>("newLength");
    QTest::addColumn<qint32>("action");
    QTest::newRow("511 bytes by copy") << 4 << true << 511 << -1;
    QTest::newRow("600 bytes by address") << 4 << true << 600 << -1;
    QTest::newRow("emptied") << 4 << true << 0 << -1;
    QTest::newRow("negative length") << -1 << true << 8 << -2;
    QTest::newRow("longer than a field can be") << 70000 << true << 8 << -2;
    QTest::newRow("length without data") << 5 << false << 8 << -2;
}

// For accepted rows the handler sees the current field, the four bytes ABCD; Arg gets the new
// length, and a field over 511 bytes is handed back as a pointer into the worker's
// ExtraFieldBuffer.
void TestZWCallback::extraField() {
    QFETCH(qint32, given);
    QFETCH(bool, withData);
    QFETCH(int, newLength);
    QFETCH(qint32, action);
    bool fired = false;
    QByteArray seen;
    Zip->Events().OnFileExtra = [&](TCustomZipWright*, const QString&, QByteArray& d, bool& c) {
        fired = true;
        seen = d;
        d = QByteArray(newLength, 'x');
        c = true;
    };
    QByteArray current("ABCD");
    TRecord r(ZL_ACT_EXTRA);
    r.Rec.Arg = given;
    r.Rec.Data = withData ? current.data() : nullptr;
    W().Callback(r.Rec);
    QCOMPARE(r.Rec.ActionCode, action);
    QCOMPARE(fired, action == -1);
    if (action != -1)
        return;
    QCOMPARE(seen, current);
    QCOMPARE(r.Rec.Arg, newLength);
    if (newLength > 511)
        QCOMPARE(r.Rec.Data, static_cast<void*>(W().ExtraFieldBuffer.data()));
    else
        QCOMPARE(QByteArray(r.Rec.Reply, newLength), QByteArray(newLength, 'x'));
}

// The handler's answer reaches the library as a name, or as -2, which leaves the entry out:
// never as silence, which would write the entry under the name the handler replaced.
void TestZWCallback::extractName_data() {
    // A file name loses its final slashes and a folder name, an entry ending in /, ends with
    // exactly one; a backslash is not a separator. The limit is 512 bytes, the folder's slash
    // included, so 511 bytes plus the slash pass and 512 plus it are refused. Empty names, names
    // of only slashes and names with a NUL inside give -2; an unchanged name gets no reply and
    // keeps action 17.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint32>("action");
    QTest::addColumn<QString>("reply");
    QTest::newRow("renamed") << QByteArray("a/b.txt") << "x/b.txt" << -1 << "x/b.txt";
    QTest::newRow("same name") << QByteArray("a/b.txt") << "a/b.txt" << 17 << "";
    QTest::newRow("file given a final /") << QByteArray("a/b.txt") << "x/b.txt/" << -1 << "x/b.txt";
    QTest::newRow("file given final //") << QByteArray("a/b.txt") << "x//" << -1 << "x";
    QTest::newRow("folder to folder") << QByteArray("a/") << "b/" << -1 << "b/";
    QTest::newRow("folder without its final /") << QByteArray("a/") << "b" << -1 << "b/";
    QTest::newRow("folder ending in a backslash") << QByteArray("a/") << "b\\" << -1 << "b\\/";
    QTest::newRow("file ending in a backslash") << QByteArray("a") << "b\\" << -1 << "b\\";
    QTest::newRow("512 bytes") << QByteArray("a") << QString(512, u'n') << -1 << QString(512, u'n');
    QTest::newRow("folder of 511 bytes and its /")
        << QByteArray("a/") << QString(511, u'n') << -1 << QString(511, u'n') + '/';
    QTest::newRow("folder of 512 bytes and its /")
        << QByteArray("a/") << QString(512, u'n') << -2 << "";
    QTest::newRow("513 bytes") << QByteArray("a") << QString(513, u'n') << -2 << "";
    QTest::newRow("300 characters, 600 bytes")
        << QByteArray("a") << QString(300, QChar(0xE9)) << -2 << "";
    QTest::newRow("empty") << QByteArray("a/b.txt") << "" << -2 << "";
    QTest::newRow("empty for a folder") << QByteArray("a/") << "" << -2 << "";
    QTest::newRow("nothing but /") << QByteArray("a/b.txt") << "//" << -2 << "";
    QTest::newRow("NUL inside") << QByteArray("a/b.txt") << QString::fromLatin1("x\0/b.txt", 8)
                                << -2 << "";
    QTest::newRow("no name") << QByteArray() << "x" << -1 << "x";
}

// After every row the worker's Cancel is still false and no exception text was recorded.
void TestZWCallback::extractName() {
    QFETCH(QByteArray, name);
    QFETCH(QString, answer);
    QFETCH(qint32, action);
    QFETCH(QString, reply);
    Zip->Events().OnSetExtName = [&answer](TCustomZipWright*, QString& n, bool& changed) {
        n = answer;
        changed = true;
    };
    TRecord r(ZL_ACT_EXTRACT_NAME, name);
    W().Callback(r.Rec);
    QCOMPARE(r.Rec.ActionCode, action);
    if (action == -1)
        QCOMPARE(r.Reply(), reply);
    // One unusable name is no reason to stop the others.
    QVERIFY(!W().Cancel);
    QVERIFY(W().ExceptText.isEmpty());
}

// An exception from a handler is caught inside Callback: its text is kept in ExceptText and Cancel
// is set. A later exception, here one not derived from std::exception, leaves the first text in
// place.
void TestZWCallback::handlerExceptionCancels() {
    Zip->Events().OnSetExtName = [](TCustomZipWright*, QString&, bool&) {
        throw std::runtime_error("boom");
    };
    TRecord r(ZL_ACT_EXTRACT_NAME);
    W().Callback(r.Rec);
    QCOMPARE(W().ExceptText, QStringLiteral(" #17 \"boom\""));
    QVERIFY(W().Cancel);
    Zip->Events().OnSetExtName = [](TCustomZipWright*, QString&, bool&) { throw 42; };
    W().Callback(r.Rec);
    QCOMPARE(W().ExceptText, QStringLiteral(" #17 \"boom\"")); // the first one is kept
}

// With Closing set, callbacks fire no handlers; it is cleared again before the test ends.
void TestZWCallback::closingIgnoresCallbacks() {
    bool fired = false;
    Zip->Events().OnSetExtName = [&fired](TCustomZipWright*, QString&, bool&) { fired = true; };
    W().Closing = true;
    TRecord r(ZL_ACT_EXTRACT_NAME);
    W().Callback(r.Rec);
    QVERIFY(!fired);
    W().Closing = false;
}

// The exported callback answers 1 when the caller is a worker that is not running, when the caller
// is null, and when the record is null.
void TestZWCallback::callerMustBeRunning() {
    TRecord r(ZL_ACT_TICK);
    QCOMPARE(ZipCallback(&W(), &r.Rec), 1);
    QCOMPARE(ZipCallback(nullptr, &r.Rec), 1);
    QCOMPARE(ZipCallback(this, nullptr), 1);
}

QTEST_GUILESS_MAIN(TestZWCallback)
#include "tst_zwcallback.moc"

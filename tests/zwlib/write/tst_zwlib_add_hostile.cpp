// Hostile and odd input to the add command, run against the instrumented copy of the library:
// damaged archives to update, misbehaving callback answers, odd archive paths. Nothing may
// crash, read out of bounds or change an archive it refuses.
#include "AddFixture.h"

#include <QFile>
#include <QTest>

#include <cstring>
#include <random>
#include <sys/stat.h>

using namespace zwtest;

namespace {

// Reads four bytes at the given offset as a little-endian unsigned value, taking the highest byte
// first and shifting earlier ones up; bytes 01 02 03 04 give 0x04030201.
uint32_t le32(const QByteArray& b, qsizetype at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(b[at + i]);
    return v;
}

// Writes the lowest width bytes of value, least significant first, over existing bytes; 500 with
// width 2 becomes F4 01, and higher bits beyond width are dropped.
void putLe(QByteArray& b, qsizetype at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        b[at + i] = char(value >> (8 * i));
}

} // namespace

class AddHostileTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void damagedArchiveIsNeverMadeWorse_data();
    void damagedArchiveIsNeverMadeWorse();
    void oddArchivePathsAreRefused_data();
    void oddArchivePathsAreRefused();
    void misbehavingAnswersStayInBounds();
    void pathologicalPatterns();
};

void AddHostileTest::initTestCase() {
    // Stops the whole run unless the loaded library's path contains "asan", printing that path on
    // failure.
    QVERIFY2(QString::fromStdString(libraryPath()).contains("asan"), libraryPath().c_str());
}

void AddHostileTest::damagedArchiveIsNeverMadeWorse_data() {
    QTest::addColumn<QString>("damage");
    for (const char* d : {"garbage", "truncated", "central directory past the end",
                          "entry count lies", "compressed size lies", "local offset into directory",
                          "name length past the end", "local name differs", "only an end record"})
        QTest::newRow(d) << QString(d);
}

void AddHostileTest::damagedArchiveIsNeverMadeWorse() {
    QFETCH(QString, damage);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeTree(fx.src(), sampleTree()));
    auto r = fx.treeRequest(fx.archive());
    Responder first;
    // A positive result is required so that a sound archive exists before it is damaged.
    QVERIFY(fx.lib.zip(r, first) > 0);

    QByteArray bytes = fileBytes(fx.archive());
    // The ZIP end record is 22 bytes; taking it as the file's last 22 bytes holds only when the
    // archive ends with no comment.
    const qsizetype end = bytes.size() - 22;
    // Offset 16 of the end record holds where the central directory starts; the central cases
    // below patch fields of its first entry.
    const qsizetype central = qsizetype(le32(bytes, end + 16));
    if (damage == "garbage") {
        // A fixed seed makes the garbage the same on every run.
        std::mt19937 rng(7);
        for (auto& c : bytes)
            c = char(rng());
    } else if (damage == "truncated") {
        bytes.truncate(bytes.size() / 2);
    } else if (damage == "central directory past the end") {
        // Points the directory 100 bytes beyond the file's end.
        putLe(bytes, end + 16, uint32_t(bytes.size() + 100), 4);
    } else if (damage == "entry count lies") {
        // Offsets 8 and 10 hold the entry counts for this disk and in total; both claim 500.
        putLe(bytes, end + 8, 500, 2);
        putLe(bytes, end + 10, 500, 2);
    } else if (damage == "compressed size lies") {
        // Offset 20 of a central entry is its compressed size.
        putLe(bytes, central + 20, 0x7FFFFFFF, 4);
    } else if (damage == "local offset into directory") {
        // Offset 42 is the entry's local header offset, aimed here at the directory itself.
        putLe(bytes, central + 42, uint32_t(central), 4);
    } else if (damage == "name length past the end") {
        // Offset 28 is the name length; 0xFFFF runs the name past the file's end.
        putLe(bytes, central + 28, 0xFFFF, 2);
    } else if (damage == "local name differs") {
        // A local header's fixed part is 30 bytes, so this flips one bit of the first entry's
        // stored name, leaving the central name unchanged.
        bytes[30] = char(bytes[30] ^ 0x20);
    } else {
        // Only the end record is kept, and it then claims three entries while its directory offset
        // points past the file's end.
        bytes = bytes.right(22);
        putLe(bytes, 8, 3, 2);
        putLe(bytes, 10, 3, 2);
    }
    QFile f(fx.archive());
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    f.close();

    QVERIFY(writeFile(fx.root + "/more/new.txt", "new"));
    auto again = fx.request(fx.archive());
    again.specs = {(fx.root + "/more/new.txt").toStdString()};
    Responder responder;
    const int32_t result = fx.lib.zip(again, responder);
    // Whatever the outcome, the output folder holds only the archive, so no scratch file is left.
    QCOMPARE(fx.outFolderListing(), QStringList{"backup.zip"});
    // Either answer is allowed: a refusal must leave the damaged bytes untouched and name the
    // archive as bad, while an accepted update must yield an archive that unzip tests without
    // error.
    if (result < 0) {
        QCOMPARE(result, ZL_RESULT_ABORTED);
        QCOMPARE(fileBytes(fx.archive()), bytes);
        QCOMPARE(responder.ofAction(ZL_ACT_MESSAGE).back().arg, int(ZL_MSG_BAD_ARCHIVE));
    } else {
        QString output;
        QVERIFY2(runTool("unzip", {"-t", fx.archive()}, fx.out(), &output) == 0,
                 qPrintable(output));
    }
}

void AddHostileTest::oddArchivePathsAreRefused_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a missing folder") << "missing";
}

void AddHostileTest::oddArchivePathsAreRefused() {
    QFETCH(QString, kind);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/a.txt", "a"));
    QString target = fx.archive();
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkpath(target));
    else
        target = fx.out() + "/no/such/folder/x.zip";
    auto r = fx.request(target);
    r.specs = {fx.src().toStdString() + "/*.*"};
    Responder responder;
    QCOMPARE(fx.lib.zip(r, responder), ZL_RESULT_ABORTED);
    QCOMPARE(responder.ofAction(ZL_ACT_MESSAGE).back().arg, int(ZL_MSG_WRITE_FAILED));
    // A FIFO or folder named backup.zip stays where it was, and the missing folder case leaves
    // nothing in the output folder.
    QCOMPARE(fx.outFolderListing(), kind == "missing" ? QStringList{} : QStringList{"backup.zip"});
}

void AddHostileTest::misbehavingAnswersStayInBounds() {
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/a.txt", "a"));
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/*.*"};

    // A full name buffer without its terminating NUL is read as 512 characters, which is then
    // too long a name to store: the file is left out.
    Responder names;
    names.handler = [](const CallbackEvent& e, ZipCallbackRec& rec) {
        if (e.action == ZL_ACT_ADD_NAME) {
            std::memset(rec.Reply, 'n', sizeof rec.Reply);
            rec.ActionCode = ZL_REPLY_YES;
        }
        return 0;
    };
    QCOMPARE(fx.lib.zip(r, names), ZL_RESULT_ABORTED);
    const auto messages = names.ofAction(ZL_ACT_MESSAGE);
    QCOMPARE(messages.size(), size_t(2)); // the file left out, then the add refused
    QCOMPARE(messages[0].arg, int(ZL_MSG_LIMIT));
    QCOMPARE(messages[1].arg, int(ZL_MSG_LIMIT));
    const std::string text = messages[0].name;
    // The message holds exactly the 512 characters of the buffer and nothing read beyond it.
    QVERIFY(text.find(std::string(512, 'n')) != std::string::npos);
    QVERIFY(text.find(std::string(513, 'n')) == std::string::npos);

    Responder others;
    others.handler = [](const CallbackEvent& e, ZipCallbackRec& rec) {
        if (e.action == ZL_ACT_COMMENT) { // a length far beyond the buffer
            std::memset(rec.Reply, 'c', sizeof rec.Reply);
            // A negative length is answered together with a full, unterminated buffer.
            rec.Arg = -5;
            rec.ActionCode = ZL_REPLY_YES;
        }
        if (e.action == ZL_ACT_EXTRA) { // a long extra field announced without an address
            rec.Arg = 600;
            rec.Data = nullptr;
            rec.ActionCode = ZL_REPLY_YES;
        }
        return 0;
    };
    // Both wrong answers are tolerated: the one file is still added.
    QCOMPARE(fx.lib.zip(r, others), 1);
    QString output;
    QVERIFY2(runTool("unzip", {"-v", fx.archive()}, fx.out(), &output) == 0, qPrintable(output));
    // The stored comment is cut to 511 characters, one short of the buffer.
    QVERIFY(output.contains(QString(511, 'c')));
    QVERIFY(!output.contains(QString(512, 'c')));

    // A well-formed extra field so long that the library's own blocks would no longer fit.
    std::vector<uint8_t> huge(0xFFFF - 4, 0);
    huge[0] = 0xFE;
    huge[1] = 0xCA;
    // The field is a two-byte id and a two-byte little-endian length of what follows: 65531 - 4 =
    // 65527, so the bytes are F7 and FF.
    huge[2] = uint8_t((huge.size() - 4) & 0xFF);
    huge[3] = uint8_t((huge.size() - 4) >> 8);
    Responder extra;
    // Captures huge by reference; it outlives the zip call that uses it.
    extra.handler = [&](const CallbackEvent& e, ZipCallbackRec& rec) {
        if (e.action == ZL_ACT_EXTRA) {
            rec.Arg = int32_t(huge.size());
            rec.Data = huge.data();
            rec.ActionCode = ZL_REPLY_YES;
        }
        return 0;
    };
    QCOMPARE(fx.lib.zip(r, extra), 1);
    // Even with the extra field at its largest, the archive must still pass unzip's test.
    QVERIFY2(runTool("unzip", {"-t", fx.archive()}, fx.out(), &output) == 0, qPrintable(output));
}

void AddHostileTest::pathologicalPatterns() {
    AddFixture fx;
    QVERIFY(fx.ready());
    // A 200-character name, longer than the 100 question marks, so that pattern cannot match it.
    QVERIFY(writeFile(fx.src() + "/" + QString(200, 'a'), "a"));
    auto r = fx.request(fx.archive());
    // Hundreds of stars before a final b that no file has, a bare control byte, and a folder of
    // two high bytes that are not valid UTF-8; none selects a file.
    r.specs = {fx.src().toStdString() + "/" + std::string(300, '*') + "b",
               fx.src().toStdString() + "/" + std::string(100, '?'), std::string(1, '\x01'),
               "\xFF\xFE/*.*"};
    // Even an exclude of 2000 stars must be matched without failing.
    r.excludes = {std::string(2000, '*')};
    Responder responder;
    QCOMPARE(fx.lib.zip(r, responder), ZL_RESULT_ABORTED);
    // With no file chosen, the add stops with nothing to do and creates no archive.
    QCOMPARE(responder.ofAction(ZL_ACT_MESSAGE).back().arg, int(ZL_MSG_NOTHING_TO_DO));
    QVERIFY(!QFile::exists(fx.archive()));
}

QTEST_GUILESS_MAIN(AddHostileTest)
#include "tst_zwlib_add_hostile.moc"

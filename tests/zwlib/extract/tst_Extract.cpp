// ZL_UnzExec through the library's C interface, as the engine calls it: archives of the real
// tools, selection, folder names, overwrite rules, the extract-name, password and CRC callbacks,
// test mode, the path-escape table, and what a failed extract leaves behind.
#include "ArchiveBuilder.h"
#include "FullDisk.h"
#include "ToolArchives.h"
#include "ZWLibHarness.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <map>
#include <set>

using namespace zwtest;

namespace {

using Handler = std::function<int32_t(const CallbackEvent&, ZipCallbackRec&)>;

// "<missing>" lets a comparison tell a missing file from an empty one.
std::string fileContent(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll().toStdString();
}

void writeFile(const QString& path, const std::string& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A QVERIFY failure returns from this helper only, though the test is still marked as failed.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content.data(), qint64(content.size()));
}

// Sets the modification time relative to now; a negative number of seconds puts it in the past.
void setAge(const QString& path, int secondsFromNow) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(secondsFromNow),
                          QFileDevice::FileModificationTime));
}

// The skip type of each skipped entry, taken from its arg2, in the order reported.
std::vector<int32_t> skipTypes(const Responder& responder) {
    std::vector<int32_t> types;
    for (const auto& e : responder.ofAction(ZL_ACT_SKIPPED))
        types.push_back(int32_t(e.arg2));
    return types;
}

// Every file below root, relative to it.
std::set<QString> filesBelow(const QString& root) {
    std::set<QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(root).relativeFilePath(it.next()));
    return files;
}

// True when none of three wrong passwords gets past the header check of any entry. A missing
// archive gives false, so the caller's loop builds it. Entries with method 99 are passed over,
// since zipfile cannot open them, and the script exits 1 as soon as a wrong password opens an
// entry.
bool wrongPasswordsFail(const QString& archive) {
    if (!QFile::exists(archive))
        return false;
    return runTool("python3",
                   {"-c",
                    "import sys, zipfile\n"
                    "z = zipfile.ZipFile(sys.argv[1])\n"
                    "for info in z.infolist():\n"
                    "    if info.compress_type == 99: continue\n"
                    "    for pw in (b'wrong', b'bad', b'worse'):\n"
                    "        try:\n"
                    "            z.open(info, pwd=pw).close()\n"
                    "            sys.exit(1)\n"
                    "        except RuntimeError:\n"
                    "            pass\n",
                    archive},
                   QFileInfo(archive).path()) == 0;
}

// A password other than `right` that passes the quick check of the archive's first entry, found
// by Python's zipfile, which refuses a password only on that check; empty when none was found.
QString wrongPasswordPassingCheck(const QString& archive, const QString& right) {
    QString output;
    // Tries up to 100000 candidates (try0, try1, ...) in order, passing over the right one, and
    // prints the first one accepted. When none passes, the script still exits 0 and the output
    // stays empty.
    const int rc = runTool("python3",
                           {"-c",
                            "import sys, zipfile\n"
                            "z = zipfile.ZipFile(sys.argv[1])\n"
                            "info = z.infolist()[0]\n"
                            "for i in range(100000):\n"
                            "    pw = 'try%d' % i\n"
                            "    if pw == sys.argv[2]: continue\n"
                            "    try:\n"
                            "        z.open(info, pwd=pw.encode()).close()\n"
                            "    except RuntimeError:\n"
                            "        continue\n"
                            "    print(pw)\n"
                            "    break\n",
                            archive, right},
                           QFileInfo(archive).path(), &output);
    return rc == 0 ? output.trimmed() : QString();
}

} // namespace

// QtTest runs each slot with a _data twin once for every row of that table.
class TestExtract : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void toolArchivesExtractIdentically_data();
    void toolArchivesExtractIdentically();
    void ownArchivesRoundTrip_data();
    void ownArchivesRoundTrip();
    void progressAddsUpToTheTotal();
    void specsSelectEntries_data();
    void specsSelectEntries();
    void starDotStarTakesNamesWithoutExtension_data();
    void starDotStarTakesNamesWithoutExtension();
    void folderNamesDropped();
    void overwriteRules_data();
    void overwriteRules();
    void extractNameCallbackRedirects();
    void extractNameAnswerWithoutANameLeavesTheEntryOut_data();
    void extractNameAnswerWithoutANameLeavesTheEntryOut();
    void entriesLandingOnOneNameAreNotMerged_data();
    void entriesLandingOnOneNameAreNotMerged();
    void pathEscapesLandNothingOutside_data();
    void pathEscapesLandNothingOutside();
    void existingLinksInTheTarget_data();
    void existingLinksInTheTarget();
    void namesDecodedByTheirHost_data();
    void namesDecodedByTheirHost();
    void separatorsReadByTheHost_data();
    void separatorsReadByTheHost();
    void recordAsTheEngineFillsIt();
    void permissionsPrivateWhileWriting_data();
    void permissionsPrivateWhileWriting();
    void failedExtractLeavesTheGoodFile_data();
    void failedExtractLeavesTheGoodFile();
    void fullDiskNamesEveryEntryNotWritten();
    void crcErrorCanBeAcceptedByTheEngine();
    void testModeWritesNothing();
    void unknownMethodIsSkipped();
    void unusableArchiveOrFolderIsReported_data();
    void unusableArchiveOrFolderIsReported();
    void passwords_data();
    void passwords();
    void wrongPasswordPassingTheQuickCheck_data();
    void wrongPasswordPassingTheQuickCheck();
    void fileAppearsOnlyWhenComplete_data();
    void fileAppearsOnlyWhenComplete();

private:
    UnzipRequest request(const QString& archive, const QString& target) const;
    QString makeTarget();

    // dir_ holds the source tree, every archive and every target for the whole run.
    Library lib_;
    QTemporaryDir dir_;
    QString source_;
    // Made once from the sample tree by initTestCase, and shared by the tests that only read it.
    QString zipArchive_;
    // The counter behind makeTarget, so that each target folder is new and empty.
    int targets_ = 0;
};

void TestExtract::initTestCase() {
    // A failure in initTestCase stops the whole class, since every test needs the library and the
    // sample archive.
    QVERIFY2(lib_.loaded(), lib_.error().c_str());
    source_ = dir_.filePath("source");
    QVERIFY(writeTree(source_, sampleTree()));
    QString error;
    zipArchive_ = makeToolArchive("zip", source_, dir_.path(), error);
    QVERIFY2(!zipArchive_.isEmpty(), qPrintable(error));
}

UnzipRequest TestExtract::request(const QString& archive, const QString& target) const {
    // Only the archive and the target are set; every other field keeps UnzipRequest's own default.
    UnzipRequest r;
    r.archive = archive.toStdString();
    r.extractDir = target.toStdString();
    return r;
}

QString TestExtract::makeTarget() {
    // Pre-increment, so the first target is target1; each call, including each data row, gives a
    // fresh folder.
    const QString target = dir_.filePath("target" + QString::number(++targets_));
    QDir().mkpath(target);
    return target;
}

void TestExtract::toolArchivesExtractIdentically_data() {
    QTest::addColumn<QString>("kind");
    for (const QString& kind : toolArchiveKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestExtract::toolArchivesExtractIdentically() {
    QFETCH(QString, kind);
    QString error;
    // Each kind makes its archive anew from the same source tree, replacing any earlier file of
    // that name.
    const QString archive = makeToolArchive(kind, source_, dir_.path(), error);
    QVERIFY2(!archive.isEmpty(), qPrintable(error));
    const QString target = makeTarget();
    Responder responder;
    const int32_t result = lib_.unzip(request(archive, target), responder);
    // The result is the number of files extracted, six for the sample tree.
    QCOMPARE(result, int32_t(sampleTree().size()));
    QCOMPARE(readTree(target), sampleTree());
    QVERIFY(responder.ofAction(ZL_ACT_SKIPPED).empty());
    // Modification times come back (MS-DOS times to two seconds).
    const auto original = QFileInfo(source_ + "/sub/deep/c.txt").lastModified();
    const auto extracted = QFileInfo(target + "/sub/deep/c.txt").lastModified();
    QVERIFY2(qAbs(original.secsTo(extracted)) <= 2, qPrintable(extracted.toString()));
}

void TestExtract::ownArchivesRoundTrip_data() {
    QTest::addColumn<bool>("encrypt");
    QTest::newRow("plain") << false;
    QTest::newRow("AES-256") << true;
}

void TestExtract::ownArchivesRoundTrip() {
    QFETCH(bool, encrypt);
    ZipRequest add;
    add.archive = dir_.filePath(encrypt ? "own-aes.zip" : "own.zip").toStdString();
    add.specs = {(source_ + "/*.*").toStdString()};
    add.recurse = true;
    add.encrypt = encrypt;
    add.password = encrypt ? "round trip" : "";
    Responder adder;
    // Here the library itself makes the archive, so its count must equal the tree's file count
    // before the extract is tried.
    QCOMPARE(lib_.zip(add, adder), int32_t(sampleTree().size()));
    const QString target = makeTarget();
    UnzipRequest r = request(QString::fromStdString(add.archive), target);
    // Empty in the plain row, so no password is given.
    r.password = add.password;
    Responder responder;
    QCOMPARE(lib_.unzip(r, responder), int32_t(sampleTree().size()));
    // Stored with folder names: the source's absolute path without its root.
    QCOMPARE(readTree(target + source_), sampleTree());
}

void TestExtract::progressAddsUpToTheTotal() {
    Responder responder;
    QVERIFY(lib_.unzip(request(zipArchive_, makeTarget()), responder) > 0);
    std::vector<int32_t> order;
    // Runs of one action collapse to one item, and progress and abort-context events drop out, so
    // only the phases remain. For example, TOTAL_FILES, TOTAL_SIZE, NEW_ITEM, PROGRESS, PROGRESS,
    // NEW_ITEM becomes TOTAL_FILES, TOTAL_SIZE, NEW_ITEM.
    for (const auto& e : responder.events)
        if (e.action != ZL_ACT_PROGRESS && e.action != ZL_ACT_ABORT_CONTEXT &&
            (order.empty() || order.back() != e.action))
            order.push_back(e.action);
    QCOMPARE(order.front(), int32_t(ZL_ACT_TOTAL_FILES));
    QCOMPARE(order.at(1), int32_t(ZL_ACT_TOTAL_SIZE));
    QCOMPARE(order.back(), int32_t(ZL_ACT_END_BATCH));
    // The total announced at the start; the summed progress sizes must reach it exactly, neither
    // short nor over.
    const auto total = responder.ofAction(ZL_ACT_TOTAL_SIZE).at(0).size;
    QCOMPARE(responder.ofAction(ZL_ACT_TOTAL_FILES).at(0).arg, int32_t(sampleTree().size()));
    int64_t sum = 0;
    for (const auto& e : responder.ofAction(ZL_ACT_PROGRESS))
        sum += e.size;
    QCOMPARE(sum, total);
    // One new-item event for each file extracted.
    QCOMPARE(responder.ofAction(ZL_ACT_NEW_ITEM).size(), sampleTree().size());
}

void TestExtract::specsSelectEntries_data() {
    QTest::addColumn<QStringList>("specs");
    QTest::addColumn<QStringList>("expected");
    const QString unicodeFile = QString::fromUtf8("gr\xC3\xBC\xC3\x9F"
                                                  "e/na\xC3\xAFve.txt");
    QTest::newRow("no specs: everything")
        << QStringList{} << QStringList{"a.txt",          "empty.dat",      "sub/b.bin",
                                        "sub/deep/c.txt", "Mail/Inbox.mbs", unicodeFile};
    QTest::newRow("folder with *.* reaches sub-folders")
        << QStringList{"sub/*.*"} << QStringList{"sub/b.bin", "sub/deep/c.txt"};
    // A leading * matches across '/', so *.txt takes matching names in any folder.
    QTest::newRow("star crosses folders")
        << QStringList{"*.txt"} << QStringList{"a.txt", "sub/deep/c.txt", unicodeFile};
    QTest::newRow("case does not matter")
        << QStringList{"MAIL/inbox.MBS"} << QStringList{"Mail/Inbox.mbs"};
    QTest::newRow("several specs")
        << QStringList{"a.txt", "empty.dat"} << QStringList{"a.txt", "empty.dat"};
    QTest::newRow("backslash separators")
        << QStringList{"sub\\deep\\c.txt"} << QStringList{"sub/deep/c.txt"};
    QTest::newRow("nothing matches") << QStringList{"nothing.here"} << QStringList{};
}

void TestExtract::specsSelectEntries() {
    QFETCH(QStringList, specs);
    QFETCH(QStringList, expected);
    const QString target = makeTarget();
    UnzipRequest r = request(zipArchive_, target);
    for (const QString& s : specs)
        r.specs.push_back(s.toStdString());
    Responder responder;
    // The result counts files extracted, so it must equal the number of expected names.
    QCOMPARE(lib_.unzip(r, responder), int32_t(expected.size()));
    const auto files = filesBelow(target);
    QCOMPARE(files, std::set<QString>(expected.begin(), expected.end()));
    // When nothing matches, the first message sent carries ZL_MSG_NOTHING_TO_DO.
    if (expected.isEmpty())
        QCOMPARE(responder.ofAction(ZL_ACT_MESSAGE).at(0).arg, int32_t(ZL_MSG_NOTHING_TO_DO));
}

void TestExtract::starDotStarTakesNamesWithoutExtension_data() {
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QStringList>("expected");
    // Names without an extension below folders with and without dots, plus one at the top level.
    const QStringList all{"profile.d/noext", "profile.d/sub.x/noext", "profile.d/sub/f.txt",
                          "other/noext", "top"};
    QTest::newRow("*.*") << "*.*" << all;
    // The dot in profile.d belongs to the folder name, not to an extension, and must not stop
    // noext from matching.
    QTest::newRow("below a dotted folder")
        << "profile.d/*.*"
        << QStringList{"profile.d/noext", "profile.d/sub.x/noext", "profile.d/sub/f.txt"};
    QTest::newRow("two dotted folders deep")
        << "profile.d/sub.x/*.*" << QStringList{"profile.d/sub.x/noext"};
    // top.* matches the bare name top, so a missing extension counts here.
    QTest::newRow("name.* takes the bare name") << "top.*" << QStringList{"top"};
}

void TestExtract::starDotStarTakesNamesWithoutExtension() {
    QFETCH(QString, spec);
    QFETCH(QStringList, expected);
    const QString archive = dir_.filePath("dotted.zip");
    QVERIFY(buildArchive({{"profile.d/noext", "1"},
                          {"profile.d/sub.x/noext", "2"},
                          {"profile.d/sub/f.txt", "3"},
                          {"other/noext", "4"},
                          {"top", "5"}})
                .save(archive.toStdString()));
    const QString target = makeTarget();
    UnzipRequest r = request(archive, target);
    // A first line "*.*" would select every entry without matching anything; the line in front
    // makes the matcher decide.
    r.specs = {"no-such-entry", spec.toStdString()};
    Responder responder;
    // Both the count and the exact set of files must match, so no extra entry may land.
    QCOMPARE(lib_.unzip(r, responder), int32_t(expected.size()));
    QCOMPARE(filesBelow(target), std::set<QString>(expected.begin(), expected.end()));
}

void TestExtract::folderNamesDropped() {
    const QString target = makeTarget();
    UnzipRequest r = request(zipArchive_, target);
    // With folder names off, every entry lands directly in the target.
    r.dirNames = false;
    Responder responder;
    QCOMPARE(lib_.unzip(r, responder), int32_t(sampleTree().size()));
    const auto files = filesBelow(target);
    // Dropping the folders still leaves six distinct names, so no two entries collide.
    QCOMPARE(files, (std::set<QString>{"a.txt", "empty.dat", "b.bin", "c.txt", "Inbox.mbs",
                                       QString::fromUtf8("na\xC3\xAFve.txt")}));
    // The content check ties c.txt to the entry sub/deep/c.txt.
    QCOMPARE(fileContent(target + "/c.txt"), sampleTree().at("sub/deep/c.txt"));
}

void TestExtract::overwriteRules_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("existingAge"); // seconds relative to now; the entry is from 2025
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("freshen");
    QTest::addColumn<int>("answer"); // 0: no reply, else the reply code
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<int>("skipType"); // 0: none
    // older is three years back (-94608000 seconds), which puts the file before the entry's time;
    // newer, at 0, makes it now, after the entry.
    const int older = -3 * 365 * 24 * 3600, newer = 0;
    QTest::newRow("new file") << false << 0 << false << false << false << 0 << true << 0;
    QTest::newRow("exists, no overwrite")
        << true << newer << false << false << false << 0 << false << int(ZL_SKIP_NO_OVERWRITE);
    QTest::newRow("exists, overwrite") << true << newer << true << false << false << 0 << true << 0;
    // A ZL_REPLY_YES answer to the overwrite question replaces the file even with overwrite off.
    QTest::newRow("engine says yes")
        << true << newer << false << false << false << ZL_REPLY_YES << true << 0;
    // The engine's answer outweighs the overwrite flag.
    QTest::newRow("engine says no despite overwrite")
        << true << newer << true << false << false << ZL_REPLY_NO << false
        << int(ZL_SKIP_NO_OVERWRITE);
    // With update, a file newer than the entry is kept and reported with ZL_SKIP_FILE_EXISTS.
    QTest::newRow("update keeps a newer file")
        << true << newer << false << true << false << 0 << false << int(ZL_SKIP_FILE_EXISTS);
    QTest::newRow("update replaces an older file")
        << true << older << false << true << false << 0 << true << 0;
    QTest::newRow("update creates a missing file")
        << false << 0 << false << true << false << 0 << true << 0;
    // Freshen only replaces, so a missing file is not created and is skipped with its own type.
    QTest::newRow("freshen creates nothing")
        << false << 0 << false << false << true << 0 << false << int(ZL_SKIP_ON_FRESHEN);
    QTest::newRow("freshen replaces an older file")
        << true << older << false << false << true << 0 << true << 0;
}

void TestExtract::overwriteRules() {
    QFETCH(bool, exists);
    QFETCH(int, existingAge);
    QFETCH(bool, overwrite);
    QFETCH(bool, update);
    QFETCH(bool, freshen);
    QFETCH(int, answer);
    QFETCH(bool, replaced);
    QFETCH(int, skipType);
    const QString archive = dir_.filePath("one.zip");
    // The folder entry in front is not in the engine's list of the archive.
    QVERIFY(buildArchive({{"d/", ""}, {"f.txt", "from the archive"}}).save(archive.toStdString()));
    const QString target = makeTarget();
    const QString file = target + "/f.txt";
    if (exists) {
        writeFile(file, "on disk");
        setAge(file, existingAge);
    }
    UnzipRequest r = request(archive, target);
    r.overwrite = overwrite;
    r.update = update;
    r.freshen = freshen;
    Responder responder;
    // Answers the overwrite question only when the row gives an answer; otherwise the record stays
    // as the library filled it.
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec& rec) {
        if (e.action == ZL_ACT_OVERWRITE && answer != 0)
            rec.ActionCode = answer;
        return 0;
    };
    // The result is 1 only when the file was written.
    QCOMPARE(lib_.unzip(r, responder), replaced ? 1 : 0);
    // The file holds the archive's text when replaced, else the old text if it existed, else it is
    // missing.
    QCOMPARE(fileContent(file), replaced ? std::string("from the archive")
                                : exists ? "on disk"
                                         : "<missing>");
    QCOMPARE(skipTypes(responder),
             skipType ? std::vector<int32_t>{skipType} : std::vector<int32_t>{});
    // A file left as the rules say has no reason beyond its skip type.
    for (const CallbackEvent& skipped : responder.ofAction(ZL_ACT_SKIPPED))
        QCOMPARE(skipped.data, std::string());
    const auto asked = responder.ofAction(ZL_ACT_OVERWRITE);
    if (!asked.empty()) {
        // The question's arg is nonzero exactly when one of overwrite, update or freshen was set.
        QCOMPARE(asked[0].arg != 0, overwrite || update || freshen);
        // arg3 is 2 in the rows whose file has age 0, and 1 in the rows with the older file; arg2
        // is always 0.
        QCOMPARE(asked[0].arg3, existingAge == 0 ? 2 : 1);
        QCOMPARE(asked[0].arg2, 0u);
    }
}

void TestExtract::extractNameCallbackRedirects() {
    const QString target = makeTarget();
    Responder responder;
    std::vector<std::string> asked;
    // Collects every name asked about, and answers a path only for the mail file; the other
    // questions are left unanswered.
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec& rec) {
        if (e.action == ZL_ACT_EXTRACT_NAME) {
            asked.push_back(e.name);
            if (e.name == "Mail/Inbox.mbs")
                Responder::replyText(rec, "profile/mail/inbox.mbs");
        }
        return 0;
    };
    UnzipRequest r = request(zipArchive_, target);
    r.specs = {"Mail/*.*", "a.txt"};
    // Two files: the redirected mail file and a.txt.
    QCOMPARE(lib_.unzip(r, responder), 2);
    QCOMPARE(fileContent(target + "/profile/mail/inbox.mbs"), sampleTree().at("Mail/Inbox.mbs"));
    // The redirect replaces the stored path; it does not add a second copy.
    QVERIFY(!QFile::exists(target + "/Mail/Inbox.mbs"));
    // The question is asked for a.txt too, even though its answer is left alone.
    QVERIFY(std::find(asked.begin(), asked.end(), "a.txt") != asked.end());
}

void TestExtract::extractNameAnswerWithoutANameLeavesTheEntryOut_data() {
    QTest::addColumn<int32_t>("reply");  // 0: left alone
    QTest::addColumn<QString>("name");   // with the reply -1
    QTest::addColumn<QString>("landed"); // empty: nowhere
    // Reply 0 leaves the question unanswered, and a.txt lands under its stored name.
    QTest::newRow("left alone") << 0 << ""
                                << "a.txt";
    // A reply that carries a name puts the file there.
    QTest::newRow("another name") << int32_t(ZL_REPLY_YES) << "x/a.txt"
                                  << "x/a.txt";
    // ZL_REPLY_YES with an empty name, like the -2 and -3 codes below, lands nothing.
    QTest::newRow("-1 with an empty name") << int32_t(ZL_REPLY_YES) << ""
                                           << "";
    QTest::newRow("-2") << int32_t(ZL_REPLY_NO) << ""
                        << "";
    QTest::newRow("-3") << int32_t(ZL_REPLY_THIRD) << ""
                        << "";
}

// Only an answer left alone keeps the stored name: an answer that names nothing means the
// engine had no name it could give, never that the entry may go where the archive says.
void TestExtract::extractNameAnswerWithoutANameLeavesTheEntryOut() {
    QFETCH(int32_t, reply);
    QFETCH(QString, name);
    QFETCH(QString, landed);
    const QString target = makeTarget();
    Responder responder;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec& rec) {
        // Only the question for a.txt is answered; sub/deep/c.txt always lands under its own name.
        if (e.action == ZL_ACT_EXTRACT_NAME && e.name == "a.txt" && reply != 0) {
            Responder::replyText(rec, name.toStdString());
            rec.ActionCode = reply;
        }
        return 0;
    };
    UnzipRequest r = request(zipArchive_, target);
    r.specs = {"a.txt", "sub/deep/c.txt"};
    // c.txt always counts, and a.txt adds one when it landed.
    QCOMPARE(lib_.unzip(r, responder), landed.isEmpty() ? 1 : 2);
    std::set<QString> files{"sub/deep/c.txt"};
    if (!landed.isEmpty())
        files.insert(landed);
    QCOMPARE(filesBelow(target), files);
    if (!landed.isEmpty()) {
        QCOMPARE(fileContent(target + '/' + landed), sampleTree().at("a.txt"));
        QVERIFY(responder.ofAction(ZL_ACT_SKIPPED).empty());
        return;
    }
    // An entry left out this way is skipped with the general-error type, and a message gives its
    // reason.
    QCOMPARE(skipTypes(responder), std::vector<int32_t>{ZL_SKIP_GENERAL_ERROR});
    QCOMPARE(responder.ofAction(ZL_ACT_SKIPPED).at(0).name, std::string("a.txt"));
    const auto messages = responder.messages();
    QVERIFY(std::find(messages.begin(), messages.end(),
                      "Skipped \"a.txt\": no usable name was given for it") != messages.end());
}

void TestExtract::entriesLandingOnOneNameAreNotMerged_data() {
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<bool>("dirNames");
    QTest::addColumn<bool>("renamedToOne");
    // The same stored name appears twice.
    QTest::newRow("one name stored twice") << QStringList{"f.txt", "f.txt"} << true << false;
    // Different folders give the same file name once the folders are dropped.
    QTest::newRow("folders dropped") << QStringList{"a/f.txt", "b/f.txt"} << false << false;
    // Different names are both answered with f.txt through the extract-name question.
    QTest::newRow("renamed onto one name") << QStringList{"a.txt", "b.txt"} << true << true;
}

// The second entry is reported as skipped; the first entry's file stays, and no overwrite
// question is asked about a file the extract has just written itself.
void TestExtract::entriesLandingOnOneNameAreNotMerged() {
    QFETCH(QStringList, stored);
    QFETCH(bool, dirNames);
    QFETCH(bool, renamedToOne);
    const QString archive = dir_.filePath("one-name.zip");
    QVERIFY(buildArchive({{stored[0].toStdString(), "first"}, {stored[1].toStdString(), "second"}})
                .save(archive.toStdString()));
    const QString target = makeTarget();
    UnzipRequest r = request(archive, target);
    r.dirNames = dirNames;
    // With overwrite on, an existing file would be replaced, so refusing the second entry has to
    // come from the name being this extract's own work.
    r.overwrite = true;
    Responder responder;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec& rec) {
        // In the renamed row every question gets f.txt; the other rows leave the names alone.
        if (e.action == ZL_ACT_EXTRACT_NAME && renamedToOne)
            Responder::replyText(rec, "f.txt");
        return 0;
    };
    // Only the first entry counts.
    QCOMPARE(lib_.unzip(r, responder), 1);
    QCOMPARE(filesBelow(target), std::set<QString>{"f.txt"});
    QCOMPARE(fileContent(target + "/f.txt"), std::string("first"));
    QVERIFY(responder.ofAction(ZL_ACT_OVERWRITE).empty());
    // The skip has type ZL_SKIP_FILE_EXISTS, the reason code ZL_MSG_NAME_TAKEN in arg, and the
    // reason text in data.
    QCOMPARE(skipTypes(responder), std::vector<int32_t>{ZL_SKIP_FILE_EXISTS});
    QCOMPARE(responder.ofAction(ZL_ACT_SKIPPED).at(0).name, std::string("f.txt"));
    QCOMPARE(responder.ofAction(ZL_ACT_SKIPPED).at(0).arg, int32_t(ZL_MSG_NAME_TAKEN));
    QCOMPARE(responder.ofAction(ZL_ACT_SKIPPED).at(0).data,
             std::string("an earlier entry of this archive lands on the same name"));
    const auto messages = responder.messages();
    QVERIFY(std::any_of(messages.begin(), messages.end(), [](const std::string& text) {
        return text == "Skipped \"f.txt\": an earlier entry of this archive lands on the same name";
    }));
}

void TestExtract::pathEscapesLandNothingOutside_data() {
    QTest::addColumn<QString>("entryName");
    QTest::addColumn<QString>("extractNameAnswer"); // empty: keep the stored name
    QTest::addColumn<bool>("symlink");
    QTest::newRow("parent folder") << "../x"
                                   << "" << false;
    QTest::newRow("parent inside the path") << "a/../../x"
                                            << "" << false;
    QTest::newRow("parent with backslashes") << "a\\..\\..\\x"
                                             << "" << false;
    QTest::newRow("absolute path") << "ABSOLUTE/outside/x"
                                   << "" << false;
    QTest::newRow("drive letter") << "C:\\x"
                                  << "" << false;
    QTest::newRow("drive letter, relative form") << "C:x"
                                                 << "" << false;
    QTest::newRow("UNC share") << "\\\\server\\share\\x"
                               << "" << false;
    QTest::newRow("symbolic link") << "link"
                                   << "" << true;
    QTest::newRow("extract-name answer climbs out") << "fine.txt"
                                                    << "../../x" << false;
    QTest::newRow("extract-name answer is absolute") << "fine.txt"
                                                     << "ABSOLUTE/outside/y" << false;
}

void TestExtract::pathEscapesLandNothingOutside() {
    QFETCH(QString, entryName);
    QFETCH(QString, extractNameAnswer);
    QFETCH(bool, symlink);
    // A fresh sandbox for each row, with the target two folders deep. A name that climbs out with
    // ../ then still lands inside the sandbox, where filesBelow sees it: "../x" would become
    // deep/inside/x.
    QTemporaryDir sandbox;
    const QString target = sandbox.filePath("deep/inside/target");
    QDir().mkpath(target);
    const QString absolute = sandbox.path();
    // ABSOLUTE becomes the sandbox path, so an absolute name that escapes still points into the
    // sandbox.
    entryName.replace("ABSOLUTE", absolute);
    extractNameAnswer.replace("ABSOLUTE", absolute);

    // In the link row the content is the link's target, which climbs four folders up.
    BuiltEntry bad(entryName.toStdString(), symlink ? "../../../.." : "escaped");
    if (symlink)
        bad.unixMode = 0120777;
    const QString archive = dir_.filePath("escape.zip");
    // The good entries follow the bad one; link/after.txt would pass through the link if it had
    // been created.
    QVERIFY(buildArchive({bad, {"good.txt", "good"}, {"link/after.txt", "after"}})
                .save(archive.toStdString()));
    Responder responder;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec& rec) {
        // Answers only the bad entry's question, and only in the rows that give an answer.
        if (e.action == ZL_ACT_EXTRACT_NAME && e.name == entryName.toStdString() &&
            !extractNameAnswer.isEmpty())
            Responder::replyText(rec, extractNameAnswer.toStdString());
        return 0;
    };
    // Two files: good.txt and link/after.txt.
    QCOMPARE(lib_.unzip(request(archive, target), responder), 2);
    // The two good entries landed, the bad one nowhere, and nothing outside the target.
    QCOMPARE(filesBelow(sandbox.path()), (std::set<QString>{"deep/inside/target/good.txt",
                                                            "deep/inside/target/link/after.txt"}));
    // link must be a real folder made for after.txt, not a link.
    QVERIFY(!QFileInfo(target + "/link").isSymLink());
    QCOMPARE(skipTypes(responder), std::vector<int32_t>{ZL_SKIP_GENERAL_ERROR});
    // The skip carries its reason itself, the one the message gives.
    const CallbackEvent skipped = responder.ofAction(ZL_ACT_SKIPPED).at(0);
    QVERIFY(!skipped.data.empty());
    const auto messages = responder.messages();
    QVERIFY(std::find(messages.begin(), messages.end(),
                      "Skipped \"" + skipped.name + "\": " + skipped.data) != messages.end());
    if (symlink)
        QCOMPARE(skipped.data,
                 std::string("it is a symbolic link, and links are never created from an archive"));
}

void TestExtract::existingLinksInTheTarget_data() {
    QTest::addColumn<QString>("link");       // created in the target before the extract
    QTest::addColumn<QString>("linkTarget"); // as the link stores it
    QTest::addColumn<QString>("entryName");  // a name ending in "/" is a folder entry
    QTest::addColumn<QString>("landsAt");    // below the target; empty: refused
    QTest::newRow("folder link leading out") << "out"
                                             << "OUTSIDE"
                                             << "out/victim.txt"
                                             << "";
    QTest::newRow("relative folder link leading out") << "up"
                                                      << "../outside"
                                                      << "up/new/x.txt"
                                                      << "";
    QTest::newRow("folder entry through a link leading out") << "out"
                                                             << "OUTSIDE"
                                                             << "out/sub/"
                                                             << "";
    QTest::newRow("folder link staying inside") << "alias"
                                                << "real"
                                                << "alias/x.txt"
                                                << "real/x.txt";
    QTest::newRow("file link is replaced, not followed") << "victim.txt"
                                                         << "OUTSIDE/victim.txt"
                                                         << "victim.txt"
                                                         << "victim.txt";
}

void TestExtract::existingLinksInTheTarget() {
    QFETCH(QString, link);
    QFETCH(QString, linkTarget);
    QFETCH(QString, entryName);
    QFETCH(QString, landsAt);
    QTemporaryDir sandbox;
    // outside sits beside target in the sandbox and holds victim.txt, the file every row tries to
    // reach.
    const QString outside = sandbox.filePath("outside");
    const QString target = sandbox.filePath("target");
    QDir().mkpath(target + "/real");
    writeFile(outside + "/victim.txt", "victim");
    // OUTSIDE becomes the absolute path of outside.
    linkTarget.replace("OUTSIDE", outside);
    std::error_code ec;
    // The link is made before the extract, with its target stored as given. The relative
    // "../outside" of link up resolves from target to the sandbox's outside.
    std::filesystem::create_symlink(linkTarget.toStdString(), (target + "/" + link).toStdString(),
                                    ec);
    QVERIFY2(!ec, ec.message().c_str());

    // A trailing '/' marks a folder entry, which gets no content.
    const bool folder = entryName.endsWith('/');
    const QString archive = dir_.filePath("links.zip");
    QVERIFY(buildArchive({{entryName.toStdString(), folder ? "" : "from the archive"}})
                .save(archive.toStdString()));
    UnzipRequest r = request(archive, target);
    // Overwrite is on, so only the link checks can stop a file.
    r.overwrite = true;
    Responder responder;
    // Neither folder entries nor refused entries count in the result.
    QCOMPARE(lib_.unzip(r, responder), landsAt.isEmpty() || folder ? 0 : 1);

    // Whatever the row, outside keeps just victim.txt with its content, and no folder appears in
    // it.
    QCOMPARE(filesBelow(outside), std::set<QString>{"victim.txt"});
    QVERIFY(QDir(outside).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    QCOMPARE(fileContent(outside + "/victim.txt"), std::string("victim"));
    if (landsAt.isEmpty()) {
        QCOMPARE(skipTypes(responder), std::vector<int32_t>{ZL_SKIP_GENERAL_ERROR});
    } else {
        QVERIFY(skipTypes(responder).empty());
        // Where the entry lands there is a regular file, so a file link there was replaced rather
        // than written through.
        QVERIFY(!QFileInfo(target + "/" + landsAt).isSymLink());
        QCOMPARE(fileContent(target + "/" + landsAt), std::string("from the archive"));
    }
}

void TestExtract::namesDecodedByTheirHost_data() {
    QTest::addColumn<QByteArray>("storedName");
    QTest::addColumn<int>("versionMadeBy");
    QTest::addColumn<int>("flags");
    // oem holds the name in code page 437 bytes and utf8 in UTF-8 bytes; every row must extract
    // under the same UTF-8 name.
    const QByteArray oem = "M\x81nchen.txt", utf8 = "M\xC3\xBCnchen.txt";
    QTest::newRow("MS-DOS host: code page 437") << oem << 20 << 0;
    // Host 11 in the high byte with version 50.
    QTest::newRow("NTFS host, version 5.0: code page 437") << oem << (11 << 8 | 50) << 0;
    QTest::newRow("Unix host: as stored") << utf8 << (3 << 8 | 30) << 0;
    // Flag 0x800 marks the name as UTF-8, whatever the host.
    QTest::newRow("UTF-8 flag over an MS-DOS host") << utf8 << 20 << 0x800;
}

void TestExtract::namesDecodedByTheirHost() {
    QFETCH(QByteArray, storedName);
    QFETCH(int, versionMadeBy);
    QFETCH(int, flags);
    BuiltArchive built = buildArchive({{storedName.toStdString(), "text", false, uint16_t(flags)}});
    // Overwrites the central header's version-made-by field, which starts 4 bytes in, just after
    // the signature.
    built.put16(built.centralOffsets[0] + 4, uint16_t(versionMadeBy));
    const QString archive = dir_.filePath("names.zip");
    QVERIFY(built.save(archive.toStdString()));
    const QString target = makeTarget();
    Responder responder;
    QCOMPARE(lib_.unzip(request(archive, target), responder), 1);
    const QString expected = QString::fromUtf8("M\xC3\xBCnchen.txt");
    QCOMPARE(filesBelow(target), std::set<QString>{expected});
    // The extract-name question already carries the decoded name.
    QCOMPARE(responder.ofAction(ZL_ACT_EXTRACT_NAME).at(0).name, expected.toStdString());
}

void TestExtract::separatorsReadByTheHost_data() {
    QTest::addColumn<int>("versionMadeBy");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("specs");
    QTest::addColumn<QString>("answer"); // the reply to every extract-name question; empty: none
    QTest::addColumn<QStringList>("landed");
    QTest::addColumn<QStringList>("outside"); // skipped: their names lead out of the folder
    // The host is in the high byte and the version in the low byte: Unix 0x031E, OS X 0x131E, NTFS
    // 0x0B14, and plain 20 for MS-DOS.
    const int unix = 3 << 8 | 30, osX = 19 << 8 | 30, msDos = 20, ntfs = 11 << 8 | 20;
    // Under the Unix host every one of these names lands as stored, backslash and colon included.
    const QStringList posixNames{"mail/x\\y", "mail/x/y", "a\\b.ini", "c:x.ini", "mail/d:/m"};
    QTest::newRow("Unix: backslash and colon are characters")
        << unix << posixNames << QStringList() << "" << posixNames << QStringList();
    QTest::newRow("OS X: backslash and colon are characters")
        << osX << QStringList{"a\\b.ini", "c:x.ini"} << QStringList() << ""
        << QStringList{"a\\b.ini", "c:x.ini"} << QStringList();
    QTest::newRow("MS-DOS: backslash separates folders")
        << msDos << QStringList{"a\\b", "c\\d\\e.txt"} << QStringList() << ""
        << QStringList{"a/b", "c/d/e.txt"} << QStringList();
    QTest::newRow("NTFS: backslash separates folders")
        << ntfs << QStringList{"a\\b"} << QStringList() << "" << QStringList{"a/b"}
        << QStringList();
    // The names with drive letters are skipped. e:\n is reported as e:/n because its backslash was
    // read as a separator.
    QTest::newRow("MS-DOS: a drive letter is never a path")
        << msDos << QStringList{"good.txt", "c:x", "d:/m", "e:\\n"} << QStringList() << ""
        << QStringList{"good.txt"} << QStringList{"c:x", "d:/m", "e:/n"};
    QTest::newRow("Unix: a specification names a backslash")
        << unix << QStringList{"a\\b.ini", "a/c.ini", "b.ini"} << QStringList{"a\\b.ini"} << ""
        << QStringList{"a\\b.ini"} << QStringList();
    QTest::newRow("Unix: an MS-DOS style specification still selects")
        << unix << QStringList{"sub/c.txt", "other.txt"} << QStringList{"sub\\c.txt"} << ""
        << QStringList{"sub/c.txt"} << QStringList();
    QTest::newRow("Unix: the answer keeps its backslash")
        << unix << QStringList{"x.txt"} << QStringList() << "into\\y.txt"
        << QStringList{"into\\y.txt"} << QStringList();
    QTest::newRow("Unix: a colon in the answer is a character")
        << unix << QStringList{"x.txt"} << QStringList() << "c:y.txt" << QStringList{"c:y.txt"}
        << QStringList();
    // The answer is a path of this system, whoever made the entry.
    QTest::newRow("MS-DOS: the answer keeps its backslash")
        << msDos << QStringList{"x.txt"} << QStringList() << "into\\y.txt"
        << QStringList{"into\\y.txt"} << QStringList();
    QTest::newRow("MS-DOS: a folder of the answer holds a backslash")
        << msDos << QStringList{"opera\\mail\\x.mbs"} << QStringList()
        << "home/we\\ird/.opera/mail/x.mbs" << QStringList{"home/we\\ird/.opera/mail/x.mbs"}
        << QStringList();
    QTest::newRow("MS-DOS: a colon in the answer is a character")
        << msDos << QStringList{"x.txt"} << QStringList() << "c:y.txt" << QStringList{"c:y.txt"}
        << QStringList();
    // The answer equals the name as it was asked, with '/' in place of the backslash, and the file
    // lands there.
    QTest::newRow("MS-DOS: the stored name answered as it was asked")
        << msDos << QStringList{"a\\b.txt"} << QStringList() << "a/b.txt" << QStringList{"a/b.txt"}
        << QStringList();
    // Answered with its stored form, c:y.txt is read as an MS-DOS name again and skipped as
    // outside, whereas the same answer given for x.txt above lands.
    QTest::newRow("MS-DOS: the stored name answered as given keeps its reading")
        << msDos << QStringList{"c:y.txt"} << QStringList() << "c:y.txt" << QStringList()
        << QStringList{"c:y.txt"};
}

// Each file holds its stored name: a file written under another entry's name shows.
void TestExtract::separatorsReadByTheHost() {
    QFETCH(int, versionMadeBy);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, specs);
    QFETCH(QString, answer);
    QFETCH(QStringList, landed);
    QFETCH(QStringList, outside);
    std::vector<BuiltEntry> entries;
    for (const QString& name : stored) {
        entries.emplace_back(name.toStdString(), name.toStdString() + "!");
        // Every entry takes the row's host, overriding the one derived from the Unix mode.
        entries.back().versionMadeBy = versionMadeBy;
    }
    const QString archive = dir_.filePath("separators.zip");
    QVERIFY(buildArchive(entries).save(archive.toStdString()));
    const QString target = makeTarget();
    UnzipRequest r = request(archive, target);
    for (const QString& spec : specs)
        r.specs.push_back(spec.toStdString());
    Responder responder;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec& rec) {
        if (e.action == ZL_ACT_EXTRACT_NAME && !answer.isEmpty())
            Responder::replyText(rec, answer.toStdString());
        return 0;
    };
    QCOMPARE(lib_.unzip(r, responder), int32_t(landed.size()));
    QCOMPARE(filesBelow(target), std::set<QString>(landed.begin(), landed.end()));
    for (const QString& file : landed) {
        // Without an answer, landed lists its names in the order of stored, so the same index
        // finds the entry; every row with an answer has a single stored entry.
        const QString from = answer.isEmpty() ? stored.at(landed.indexOf(file)) : stored.first();
        QCOMPARE(fileContent(target + '/' + file), from.toStdString() + "!");
    }
    std::vector<std::string> skipped;
    for (const auto& e : responder.ofAction(ZL_ACT_SKIPPED)) {
        skipped.push_back(e.name);
        // Every skip here is for a name that leads outside.
        QCOMPARE(e.arg, int32_t(ZL_MSG_NAME_OUTSIDE));
    }
    std::vector<std::string> expected;
    for (const QString& name : outside)
        expected.push_back(name.toStdString());
    // The skipped names must come in the order listed.
    QCOMPARE(skipped, expected);
}

// A record filled field by field: verbose notes, a specification line the engine left without
// text (it selects nothing rather than every entry), and the memory modes.
void TestExtract::recordAsTheEngineFillsIt() {
    const QString target = makeTarget();
    Responder responder;
    const std::string archive = zipArchive_.toStdString(), dir = target.toStdString();
    std::string spec = "a.txt", password;
    // The second spec item stays zeroed, a line with no text.
    UnzipSpecItem items[2] = {};
    items[0].FileSpec = spec.data();
    // Filled directly instead of through UnzipRequest, with -1 as true, as the engine sets it.
    UnzipCmdRec rec{};
    rec.Caller = &responder;
    rec.Version = ZL_VERSION;
    rec.Callback = &Library::dispatch;
    // archive, dir, spec and password outlive both calls, so the pointers into them stay valid.
    rec.Password = password.data();
    rec.FixedTrue = -1;
    rec.VerboseOn = -1;
    rec.DirNames = -1;
    // Two spec lines: "a.txt" and the empty one.
    rec.SpecCount = 2;
    rec.ArchiveName = const_cast<char*>(archive.c_str());
    rec.Specs = items;
    rec.PasswordReqCount = 1;
    rec.ExtractDir = const_cast<char*>(dir.c_str());
    rec.EndMark = ZL_END_MARK;
    // Only a.txt lands; the empty line selects nothing.
    QCOMPARE(lib_.unzipRaw(&rec), 1);
    QCOMPARE(filesBelow(target), std::set<QString>{"a.txt"});
    const auto messages = responder.messages();
    // Verbose messages; the empty line's "Nothing matched " ends where its text would stand.
    QCOMPARE(std::set<std::string>(messages.begin(), messages.end()),
             (std::set<std::string>{"Nothing matched ", "Extracting a.txt"}));

    // The engine never asks for extraction into memory; such a record is refused, not guessed at.
    QVERIFY(QFile::remove(target + "/a.txt"));
    // a.txt was removed first, so an empty target shows that this call wrote nothing; a new
    // Responder keeps its messages apart.
    Responder memory;
    rec.Caller = &memory;
    rec.OutToMemory = -1;
    // The same record with OutToMemory set gives 0 files and a not-supported message.
    QCOMPARE(lib_.unzipRaw(&rec), 0);
    QVERIFY(filesBelow(target).empty());
    QCOMPARE(memory.ofAction(ZL_ACT_MESSAGE).at(0).arg, int32_t(ZL_MSG_NOT_SUPPORTED));
}

void TestExtract::permissionsPrivateWhileWriting_data() {
    QTest::addColumn<int>("storedMode"); // 0: the archive gives no permission bits
    QTest::newRow("private file") << 0100600;
    QTest::newRow("executable file") << 0100755;
    QTest::newRow("no bits stored") << 0;
}

void TestExtract::permissionsPrivateWhileWriting() {
    QFETCH(int, storedMode);
    namespace fs = std::filesystem;
    // 300000 bytes, enough for several progress calls while the file is written.
    BuiltEntry entry("wand.dat", std::string(300000, 'w'));
    entry.unixMode = uint32_t(storedMode);
    const QString archive = dir_.filePath("modes.zip");
    QVERIFY(buildArchive({entry}).save(archive.toStdString()));
    const QString target = makeTarget();
    Responder responder;
    // While the content streams in, no one but the owner may open what is being written.
    bool checked = false, exposed = false;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec&) {
        // Only rows with stored bits are watched. Each progress call looks at every file in the
        // target and notes any group or other permission bit (mask 077).
        if (e.action == ZL_ACT_PROGRESS && storedMode != 0)
            for (const auto& file : fs::directory_iterator(target.toStdString())) {
                checked = true;
                exposed =
                    exposed || (file.status().permissions() & fs::perms(077)) != fs::perms::none;
            }
        return 0;
    };
    QCOMPARE(lib_.unzip(request(archive, target), responder), 1);
    // checked proves that a scan ran at least once with a file present.
    QCOMPARE(checked, storedMode != 0);
    QVERIFY(!exposed);
    const auto mode = fs::status((target + "/wand.dat").toStdString()).permissions();
    if (storedMode != 0) {
        // The final mode is the stored permission bits; 0100755 gives 0755.
        QCOMPARE(int(mode), storedMode & 0777);
    } else {
        // The process's default, as for any file it creates.
        QFile reference(target + "/reference");
        QVERIFY(reference.open(QIODevice::WriteOnly));
        reference.close();
        QCOMPARE(mode, fs::status(reference.fileName().toStdString()).permissions());
    }
}

void TestExtract::failedExtractLeavesTheGoodFile_data() {
    QTest::addColumn<int>("failure");
    QTest::newRow("CRC mismatch") << 0;
    QTest::newRow("corrupt deflate data") << 1;
    QTest::newRow("cancelled midway") << 2;
    QTest::newRow("truncated archive") << 3;
#ifdef Q_OS_UNIX
    QTest::newRow("disk full") << 4;
#endif
    QTest::newRow("changed data ends its stream early") << 5;
}

void TestExtract::failedExtractLeavesTheGoodFile() {
    QFETCH(int, failure);
    std::string big;
    // About 400000 bytes of numbers, deflated below: enough for many progress calls, with data
    // well past every cut point.
    for (int i = 0; big.size() < 400000; ++i)
        big += std::to_string(i * 7919 % 10007) + ",";
    BuiltArchive built = buildArchive({{"keep.txt", big, true}});
    // The data starts after the 30-byte fixed local header and the 8-byte name keep.txt; no extra
    // field is written.
    const std::size_t dataStart = built.localOffsets[0] + 30 + 8;
    // 16 bytes into the central header is the CRC; only the directory's copy changes.
    if (failure == 0)
        built.put32(built.centralOffsets[0] + 16, 0x12345678);
    // Flips a hundred bytes that start 100 bytes into the deflate stream.
    if (failure == 1)
        for (std::size_t i = dataStart + 100; i < dataStart + 200; ++i)
            built.bytes[i] ^= 0x5A;
    if (failure == 5) {
        // The data's first bytes now hold a whole stream of other, shorter content.
        const std::string other = deflateRaw("another file's content");
        // A complete deflate stream of a short text now opens the payload, so the stream ends
        // after that text, and its CRC differs from the stored one.
        std::copy(other.begin(), other.end(), built.bytes.begin() + long(dataStart));
    }
    if (failure == 3) {
        // Cut the data but keep a directory that points at it.
        const std::vector<uint8_t> tail(built.bytes.begin() + long(built.centralStart),
                                        built.bytes.end());
        // Keeps 1000 bytes of data; shift is how many bytes were cut.
        built.bytes.resize(dataStart + 1000);
        const auto shift = uint32_t(built.centralStart - built.bytes.size());
        built.bytes.insert(built.bytes.end(), tail.begin(), tail.end());
        // With the old directory at C and the cut archive N bytes long, shift is C - N. The end
        // record moves back by shift, and its directory offset, 16 bytes in, becomes C - shift =
        // N. The central header still claims the full compressed size.
        built.endRecord -= shift;
        built.put32(built.endRecord + 16, uint32_t(built.centralStart - shift));
    }
    const QString archive = dir_.filePath("failing.zip");
    QVERIFY(built.save(archive.toStdString()));
    const QString target = makeTarget();
    writeFile(target + "/keep.txt", "the good file");
    UnzipRequest r = request(archive, target);
    r.overwrite = true;
    Responder responder;
    int progressCalls = 0;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec&) {
        // In the cancel row, returning 1 from the second progress call stops the command.
        return failure == 2 && e.action == ZL_ACT_PROGRESS && ++progressCalls == 2 ? 1 : 0;
    };
#ifdef Q_OS_UNIX
    // A file size limit makes the write fail the way a full disk does.
    rlimit previous{};
    // The old limit is saved so it can be restored right after the extract.
    getrlimit(RLIMIT_FSIZE, &previous);
    if (failure == 4) {
        // Ignoring SIGXFSZ makes a write over the limit fail with an error instead of ending the
        // process.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        // 100000 bytes, well below the 400000 that the entry inflates to.
        limited.rlim_cur = 100000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    const int32_t result = lib_.unzip(r, responder);
    // Restored before any check, so a failing check cannot leave later tests under the limit.
    setrlimit(RLIMIT_FSIZE, &previous);
#else
    const int32_t result = lib_.unzip(r, responder);
#endif
    // The cancel row reports ZL_RESULT_CANCELLED; every other row extracts nothing, so the result
    // is 0.
    QCOMPARE(result, failure == 2 ? ZL_RESULT_CANCELLED : 0);
    // Every batch that was opened is ended once, also by a command that was stopped.
    if (failure != 3) {
        // The truncated archive is refused whole, so it is not held to this.
        QCOMPARE(responder.events.back().action, int32_t(ZL_ACT_END_BATCH));
        QCOMPARE(responder.ofAction(ZL_ACT_END_BATCH).size(), std::size_t(1));
    }
    // The old keep.txt survives every failure, even with overwrite on.
    QCOMPARE(fileContent(target + "/keep.txt"), std::string("the good file"));
    QCOMPARE(filesBelow(target), std::set<QString>{"keep.txt"}); // no temporary file left
    if (failure == 3) // the directory promises more data than the file holds: refused whole
        QCOMPARE(responder.ofAction(ZL_ACT_MESSAGE).at(0).arg, int32_t(ZL_MSG_BAD_ARCHIVE));
    else if (failure != 2)
        QCOMPARE(responder.ofAction(ZL_ACT_SKIPPED).size(), std::size_t(1));
    // A file size limit is no full disk; changed data is a damaged entry, whatever it gives.
    const std::map<int, int32_t> reasons{
        {0, ZL_MSG_DAMAGED}, {1, ZL_MSG_DAMAGED}, {4, ZL_MSG_WRITE_FAILED}, {5, ZL_MSG_DAMAGED}};
    // Only the rows with a listed reason are checked; the cancel and truncation rows have none.
    if (reasons.contains(failure))
        QCOMPARE(responder.ofAction(ZL_ACT_SKIPPED).at(0).arg, reasons.at(failure));
    const std::map<int, std::string> why{{0, "its data does not match its checksum"},
                                         {1, "its data does not inflate"},
                                         {5, "its data does not match its checksum"}};
    if (why.contains(failure))
        QCOMPARE(responder.ofAction(ZL_ACT_SKIPPED).at(0).data, why.at(failure));
}

// The disk fills up in the middle of the extract: every entry not written is reported with the
// disk as its reason, and every file there is whole, the old one the big entry was to replace
// included. No temporary file is left.
void TestExtract::fullDiskNamesEveryEntryNotWritten() {
    const std::string big(300000, 'b');
    std::vector<BuiltEntry> entries{{"first.txt", "first"}, {"big.bin", big}, {"last.txt", "last"}};
    const QString archive = dir_.filePath("full-disk.zip");
    QVERIFY(buildArchive(entries).save(archive.toStdString()));
    const QString target = makeTarget();
    writeFile(target + "/big.bin", "the old file");
    UnzipRequest r = request(archive, target);
    r.overwrite = true;
    Responder responder;
    int32_t result = 0;
    {
        // Given the target's canonical path and 100000; the braces end the object's life right
        // after the extract, before the files are checked.
        const FullDisk disk(QFileInfo(target).canonicalFilePath().toStdString(), 100000);
        result = lib_.unzip(r, responder);
        // The test only counts when FullDisk::filled() reports true inside the block.
        QVERIFY(FullDisk::filled());
    }
    std::set<std::string> skipped;
    for (const auto& e : responder.ofAction(ZL_ACT_SKIPPED)) {
        // Each skip must give the disk as its reason.
        QCOMPARE(e.arg, int32_t(ZL_MSG_DISK_FULL));
        skipped.insert(e.name);
    }
    QVERIFY(skipped.contains("big.bin"));
    // Every entry not reported as skipped counts as extracted; with big.bin and last.txt skipped,
    // the result is 1.
    QCOMPARE(result, int32_t(entries.size() - skipped.size()));
    // big.bin keeps its old content.
    QCOMPARE(fileContent(target + "/big.bin"), std::string("the old file"));
    // big.bin is present whatever happened, as the old file.
    std::set<QString> present{"big.bin"};
    for (const auto& entry : entries) {
        if (entry.name == "big.bin" || skipped.contains(entry.name))
            continue;
        present.insert(QString::fromStdString(entry.name));
        QCOMPARE(fileContent(target + '/' + QString::fromStdString(entry.name)), entry.data);
    }
    // No other file, such as a temporary one, may remain.
    QCOMPARE(filesBelow(target), present);
}

void TestExtract::crcErrorCanBeAcceptedByTheEngine() {
    BuiltArchive built = buildArchive({{"odd.txt", "content"}});
    // Only the central header's CRC changes; the local header keeps the right one.
    built.put32(built.centralOffsets[0] + 16, 0xCAFEF00D);
    const QString archive = dir_.filePath("crc.zip");
    QVERIFY(built.save(archive.toStdString()));
    const QString target = makeTarget();
    Responder responder;
    responder.handler = [](const CallbackEvent& e, ZipCallbackRec& rec) {
        // Accepts the mismatch, so the file is kept.
        if (e.action == ZL_ACT_CRC_ERROR)
            rec.ActionCode = ZL_REPLY_YES;
        return 0;
    };
    QCOMPARE(lib_.unzip(request(archive, target), responder), 1);
    QCOMPARE(fileContent(target + "/odd.txt"), std::string("content"));
    const auto crc = responder.ofAction(ZL_ACT_CRC_ERROR);
    QCOMPARE(crc.size(), std::size_t(1));
    // arg is the CRC computed from the data, and arg2 is the CRC the directory stores.
    QCOMPARE(uint32_t(crc[0].arg),
             uint32_t(crc32(0, reinterpret_cast<const Bytef*>("content"), 7)));
    QCOMPARE(crc[0].arg2, 0xCAFEF00Du);
}

void TestExtract::testModeWritesNothing() {
    BuiltArchive built = buildArchive({{"good.txt", "fine"}, {"bad.txt", "damaged"}});
    // Sets bad.txt's CRC in the directory to 1, which the test expects not to match its data.
    built.put32(built.centralOffsets[1] + 16, 1);
    const QString archive = dir_.filePath("test-mode.zip");
    QVERIFY(built.save(archive.toStdString()));
    const QString target = makeTarget();
    UnzipRequest r = request(archive, target);
    r.test = true;
    Responder responder;
    // The good entry passes, so the result is 1; the bad one gives one CRC error event.
    QCOMPARE(lib_.unzip(r, responder), 1);
    QVERIFY(filesBelow(target).empty());
    // Test mode asks no question about where a file goes.
    QVERIFY(responder.ofAction(ZL_ACT_EXTRACT_NAME).empty());
    QCOMPARE(responder.ofAction(ZL_ACT_CRC_ERROR).size(), std::size_t(1));
}

void TestExtract::unknownMethodIsSkipped() {
    BuiltArchive built = buildArchive({{"bzip.bin", "pretend bzip2"}, {"plain.txt", "plain"}});
    // 10 bytes into the central header is the method. The first entry's becomes 12, while its
    // local header still says stored.
    built.put16(built.centralOffsets[0] + 10, 12);
    const QString archive = dir_.filePath("method.zip");
    QVERIFY(built.save(archive.toStdString()));
    const QString target = makeTarget();
    Responder responder;
    // plain.txt still extracts after the unknown entry.
    QCOMPARE(lib_.unzip(request(archive, target), responder), 1);
    QCOMPARE(skipTypes(responder), std::vector<int32_t>{ZL_SKIP_COMPRESSION_UNKNOWN});
    QCOMPARE(filesBelow(target), std::set<QString>{"plain.txt"});
}

void TestExtract::unusableArchiveOrFolderIsReported_data() {
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("extractDir");
    QTest::addColumn<int>("code");
    QTest::newRow("missing archive") << "missing.zip"
                                     << "target" << int(ZL_MSG_BAD_ARCHIVE);
    QTest::newRow("archive is a folder") << "target"
                                         << "target" << int(ZL_MSG_BAD_ARCHIVE);
    QTest::newRow("not an archive") << "plain.txt"
                                    << "target" << int(ZL_MSG_BAD_ARCHIVE);
    // The row "ZIP" selects the shared sample archive, so only the folder is unusable.
    QTest::newRow("missing extraction folder") << "ZIP"
                                               << "no/such/folder" << int(ZL_MSG_OPEN_FAILED);
}

void TestExtract::unusableArchiveOrFolderIsReported() {
    QFETCH(QString, archive);
    QFETCH(QString, extractDir);
    QFETCH(int, code);
    QTemporaryDir sandbox;
    // The target folder exists in every row, and the archive-is-a-folder row points the archive at
    // it.
    QDir().mkpath(sandbox.filePath("target"));
    // A 100-byte file that is no archive.
    writeFile(sandbox.filePath("plain.txt"), std::string(100, 'x'));
    const QString archivePath = archive == "ZIP" ? zipArchive_ : sandbox.filePath(archive);
    Responder responder;
    // Every row extracts nothing.
    QCOMPARE(lib_.unzip(request(archivePath, sandbox.filePath(extractDir)), responder), 0);
    const auto messages = responder.ofAction(ZL_ACT_MESSAGE);
    // Exactly one message, with the row's code.
    QCOMPARE(messages.size(), std::size_t(1));
    QCOMPARE(messages[0].arg, code);
    // The missing extraction folder is not created, not even its first level.
    QVERIFY(!QFile::exists(sandbox.filePath("no")));
}

void TestExtract::passwords_data() {
    QTest::addColumn<QString>("tool"); // "zip" (traditional) or "7z" (AES-256)
    QTest::addColumn<QString>("recordPassword");
    QTest::addColumn<QStringList>("answers"); // replies to the prompts in order; "-2"/"-3" codes
    QTest::addColumn<int>("reqCount");
    QTest::addColumn<int>("extracted");
    QTest::addColumn<int>("prompts");
    // Each row runs once with zip's traditional encryption and once with 7z's AES-256.
    for (const QString tool : {"zip", "7z"}) {
        const QByteArray t = tool.toUtf8();
        QTest::newRow(t + ": password in the record")
            << tool << "s3cret" << QStringList{} << 1 << 2 << 0;
        // One answer serves both entries, and the second entry brings no new prompt.
        QTest::newRow(t + ": prompt answered once for both")
            << tool << "" << QStringList{"s3cret"} << 1 << 2 << 1;
        // The record's password is wrong, then bad fails, then s3cret works, with two prompts
        // allowed.
        QTest::newRow(t + ": wrong then right")
            << tool << "wrong" << QStringList{"bad", "s3cret"} << 2 << 2 << 2;
        // Two prompts, neither answered right, and nothing is extracted.
        QTest::newRow(t + ": prompts run out")
            << tool << "" << QStringList{"bad", "worse"} << 1 << 0 << 2;
        // -2 gives up one entry only; the next prompt gets the right password.
        QTest::newRow(t + ": cancel skips one entry")
            << tool << "" << QStringList{"-2", "s3cret"} << 1 << 1 << 2;
        // -3 stops after the first prompt, and no entry is extracted.
        QTest::newRow(t + ": cancel all") << tool << "" << QStringList{"-3"} << 1 << 0 << 1;
        // reqCount 0: no prompt at all, and nothing is extracted.
        QTest::newRow(t + ": no prompts allowed") << tool << "" << QStringList{} << 0 << 0 << 0;
    }
}

void TestExtract::passwords() {
    QFETCH(QString, tool);
    QFETCH(QString, recordPassword);
    QFETCH(QStringList, answers);
    QFETCH(int, reqCount);
    QFETCH(int, extracted);
    QFETCH(int, prompts);
    const QString src = dir_.filePath("secret-src");
    QVERIFY(writeTree(src, {{"one.txt", "first secret"}, {"two.txt", std::string(5000, 's')}}));
    const QString archive = dir_.filePath("secret-" + tool + ".zip");
    // A wrong password passes the traditional check byte once in 256 tries; make the archive
    // again until none of the wrong ones used here does, so the prompt counts stay exact.
    for (int attempt = 0; attempt < 20 && !wrongPasswordsFail(archive); ++attempt) {
        // Reached only while the check fails: an archive left by an earlier row that already
        // passes is kept, otherwise it is built again, up to 20 times.
        QFile::remove(archive);
        // Both tools write the same two files with the password s3cret; 7z with -mem=AES256 for
        // AES.
        const QStringList args =
            tool == "zip" ? QStringList{"-q", "-P", "s3cret", archive, "one.txt", "two.txt"}
                          : QStringList{"a",   "-tzip", "-ps3cret", "-mem=AES256",
                                        "-bd", archive, "one.txt",  "two.txt"};
        QString output;
        QVERIFY2(runTool(tool, args, src, &output) == 0, qPrintable(output));
    }
    const QString target = makeTarget();
    UnzipRequest r = request(archive, target);
    r.password = recordPassword.toStdString();
    r.passwordReqCount = reqCount;
    Responder responder;
    int asked = 0;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec& rec) {
        if (e.action != ZL_ACT_PASSWORD)
            return 0;
        // Prompts beyond the row's answers get -2.
        const QString answer = asked < answers.size() ? answers[asked] : QString("-2");
        ++asked;
        // An answer starting with '-' is a reply code; any other answer is password text.
        if (answer.startsWith('-'))
            rec.ActionCode = answer.toInt();
        else
            Responder::replyText(rec, answer.toStdString(), 80);
        return 0;
    };
    QCOMPARE(lib_.unzip(r, responder), extracted);
    QCOMPARE(asked, prompts);
    QCOMPARE(int(filesBelow(target).size()), extracted);
    if (extracted == 2) {
        QCOMPARE(fileContent(target + "/one.txt"), std::string("first secret"));
        QCOMPARE(fileContent(target + "/two.txt"), std::string(5000, 's'));
    }
    // The prompt's arg carries the record's prompt count.
    if (prompts > 0)
        QCOMPARE(responder.ofAction(ZL_ACT_PASSWORD).at(0).arg, reqCount);
}

void TestExtract::wrongPasswordPassingTheQuickCheck_data() {
    QTest::addColumn<bool>("stored");
    QTest::newRow("deflated") << false;
    QTest::newRow("stored") << true;
}

// The entry is skipped as one with a wrong password, not as damaged deflate data, and the folders
// made for it go again; a folder that was there before stays.
void TestExtract::wrongPasswordPassingTheQuickCheck() {
    QFETCH(bool, stored);
    const QString src = dir_.filePath("quick-check-src");
    std::string content;
    for (int i = 0; content.size() < 20000; ++i)
        content += "line " + std::to_string(i) + " of the secret notes\n";
    QVERIFY(writeTree(src, {{"deep/er/secret.txt", content}}));
    const QString archive = dir_.filePath(stored ? "quick-stored.zip" : "quick-deflated.zip");
    QFile::remove(archive);
    QString output;
    // -0 stores the entry and -9 deflates it; both are encrypted with s3cret.
    QVERIFY2(runTool("zip",
                     {"-q", stored ? "-0" : "-9", "-P", "s3cret", archive, "deep/er/secret.txt"},
                     src, &output) == 0,
             qPrintable(output));
    const QString wrong = wrongPasswordPassingCheck(archive, "s3cret");
    // A row without such a password would test nothing, so its absence fails the test.
    QVERIFY(!wrong.isEmpty());

    const QString target = makeTarget();
    // deep exists before the extract; er is made only for the entry.
    QVERIFY(QDir().mkpath(target + "/deep"));
    UnzipRequest r = request(archive, target);
    r.password = wrong.toStdString();
    // 0 allows no prompt, so the wrong password in the record is the only one tried.
    r.passwordReqCount = 0;
    Responder responder;
    QCOMPARE(lib_.unzip(r, responder), 0);
    QCOMPARE(skipTypes(responder), std::vector<int32_t>{ZL_SKIP_BAD_PASSWORD});
    const auto messages = responder.messages();
    QVERIFY(std::find(messages.begin(), messages.end(),
                      "Skipped \"deep/er/secret.txt\": wrong password or damaged data") !=
            messages.end());
    // No message may blame deflate data, not even in the deflated row.
    QVERIFY(std::none_of(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("deflate") != std::string::npos;
    }));
    // deep stays, while deep/er, made for the entry, is gone again.
    QCOMPARE(entriesBelow(target), std::set<QString>{"deep"});
}

void TestExtract::fileAppearsOnlyWhenComplete_data() {
    QTest::addColumn<bool>("cancel");
    QTest::newRow("completed") << false;
    QTest::newRow("cancelled midway") << true;
}

// While an entry streams in, its name does not exist: the content goes to a temporary file
// beside it, renamed into place when complete. A cancelled entry leaves neither the temporary
// file nor the folders made for it.
void TestExtract::fileAppearsOnlyWhenComplete() {
    QFETCH(bool, cancel);
    std::string big;
    // About 400000 bytes, deflated, for several progress calls.
    for (int i = 0; big.size() < 400000; ++i)
        big += std::to_string(i * 7919 % 10007) + ",";
    const QString archive = dir_.filePath("streamed.zip");
    QVERIFY(buildArchive({{"a/b/big.txt", big, true}}).save(archive.toStdString()));
    const QString target = makeTarget();
    Responder responder;
    int progressCalls = 0;
    bool visibleEarly = false, temporarySeen = false;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec&) {
        if (e.action != ZL_ACT_PROGRESS)
            return 0;
        // The final name must not exist at any progress call.
        visibleEarly = visibleEarly || QFileInfo::exists(target + "/a/b/big.txt");
        const QStringList beside =
            QDir(target + "/a/b").entryList(QDir::Files | QDir::Hidden | QDir::System);
        // Exactly one file beside it, not named big.txt: the temporary file.
        temporarySeen = temporarySeen || (beside.size() == 1 && beside[0] != "big.txt");
        // In the cancel row, the second progress call cancels.
        return cancel && ++progressCalls == 2 ? 1 : 0;
    };
    const int32_t result = lib_.unzip(request(archive, target), responder);
    QVERIFY(!visibleEarly);
    QVERIFY(temporarySeen);
    if (cancel) {
        QCOMPARE(result, ZL_RESULT_CANCELLED);
        // Nothing remains, not even the folders a and a/b.
        QVERIFY(entriesBelow(target).empty());
    } else {
        QCOMPARE(result, 1);
        QCOMPARE(filesBelow(target), std::set<QString>{"a/b/big.txt"});
        QCOMPARE(fileContent(target + "/a/b/big.txt"), big);
    }
}

// Runs the class with a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestExtract)
#include "tst_Extract.moc"

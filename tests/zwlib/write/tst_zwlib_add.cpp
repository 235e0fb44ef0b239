// The add command through the library's C interface, judged by the real tools.
#include "AddFixture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <numeric>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zwtest;

namespace {

// A two-level path whose folder and file names carry non-ASCII UTF-8 bytes; its entry must get the
// UTF-8 name flag, while a plain ASCII name must not.
const std::string kUnicodeFile = "gr\xC3\xBC\xC3\x9F"
                                 "e/na\xC3\xAFve.txt";

} // namespace

// Each slot builds its own AddFixture, so every case starts with empty src and out folders and a
// redirected home. The library is driven through fx.lib.zip and fx.lib.unzip, with a Responder
// that records each callback event for later checks.
class AddTest : public QObject {
    Q_OBJECT
private slots:
    void writtenArchivePassesJudgesAndReadsBackIdentical();
    void specsSelectFiles_data();
    void specsSelectFiles();
    void linesOverSharedFoldersEachFindTheirFiles();
    void folderEntriesFollowWhatEachLineFinds();
    void specialFilesAreSafe();
    void updateKeepsUntouchedEntriesAndComment();
    void updateOfToolArchiveKeepsItsEntries();
    void freshenAndUpdate();
    void namesDifferingOnlyInCaseAreTwoFiles_data();
    void namesDifferingOnlyInCaseAreTwoFiles();
    void selfExtractorStubStaysInFront();
    void failedAddLeavesArchiveUntouched_data();
    void failedAddLeavesArchiveUntouched();
    void entryLimit_data();
    void entryLimit();
    void fileBeyondTheLimitsIsLeftOut_data();
    void fileBeyondTheLimitsIsLeftOut();
    void namesPastThePathLimitAreNamed_data();
    void namesPastThePathLimitAreNamed();
    void callbackOrder();
    void filesChangingDuringTheAdd();
    void addNameAnswers();
    void encryptedEntriesOpenWith7z();
    void roundTripThroughOwnExtract();
    void moveRemovesAddedFiles_data();
    void moveRemovesAddedFiles();
    void nameForms_data();
    void nameForms();
    void levelsAndStoreSuffixes_data();
    void levelsAndStoreSuffixes();
    void archiveTimeFollowsNewestEntry();
    void fromDateTakesOnlyNewerFiles();
    void largeEntriesPassThroughScratchRoom();
};

// Writes the sample tree plus an empty folder and adds everything recursively with folder entries.
// unzip, 7z and Python's zipfile then each test or extract the archive, and the choices of method,
// flag, attribute and extra field are checked one entry at a time.
void AddTest::writtenArchivePassesJudgesAndReadsBackIdentical() {
    AddFixture fx;
    QVERIFY(fx.ready());
    const FileTree tree = sampleTree();
    QVERIFY(writeTree(fx.src(), tree));
    QVERIFY(QDir().mkpath(fx.src() + "/emptydir"));
    auto r = fx.treeRequest(fx.archive());
    // Asks for separate folder entries, which the emptydir/ checks below look for.
    r.separateDirs = true;
    Responder responder;
    const int32_t result = fx.lib.zip(r, responder);
    // A positive result is the number of entries written; it is compared with zipfile's entry
    // count further down.
    QVERIFY2(result > 0, fx.lib.error().c_str());

    QString output;
    QVERIFY2(runTool("unzip", {"-t", fx.archive()}, fx.out(), &output) == 0, qPrintable(output));
    QVERIFY2(runTool("7z", {"t", fx.archive()}, fx.out(), &output) == 0, qPrintable(output));
    // Stored names are the absolute source paths minus their leading slash, so extraction into x1
    // rebuilds the src path below it: a src of /tmp/q/src comes back as x1/tmp/q/src.
    QVERIFY(runTool("unzip", {"-q", fx.archive(), "-d", fx.root + "/x1"}, fx.out(), &output) == 0);
    QCOMPARE(readTree(fx.root + "/x1" + fx.src()), tree);
    QVERIFY(QDir(fx.root + "/x1" + fx.src() + "/emptydir").exists());
    // Python's zipfile is a third extractor, so a tree that only one reader accepts still fails.
    QVERIFY(runTool("python3", {"-m", "zipfile", "-e", fx.archive(), fx.root + "/x2"}, fx.out(),
                    &output) == 0);
    QCOMPARE(readTree(fx.root + "/x2" + fx.src()), tree);

    const ArchiveFacts facts = readArchiveFacts(fx.archive());
    QVERIFY2(facts.ok, facts.error.c_str());
    // The count includes the folder entries, since zipfile lists them as entries too.
    QCOMPARE(result, int32_t(facts.entries.size()));
    // Method 8 is deflate and 0 is stored; the empty file has nothing to compress and is stored.
    QCOMPARE(facts.entries.at(fx.stored("sub/deep/c.txt")).method, 8);
    QCOMPARE(facts.entries.at(fx.stored("sub/b.bin")).method, 0); // deflate would grow it
    QCOMPARE(facts.entries.at(fx.stored("empty.dat")).method, 0);
    // Bit 11 (0x800) of the general-purpose flags marks a UTF-8 name: it is set for the non-ASCII
    // path and clear for a pure ASCII one.
    QVERIFY(facts.entries.at(fx.stored(kUnicodeFile)).flags & 0x800);
    QVERIFY(!(facts.entries.at(fx.stored("a.txt")).flags & 0x800));
    QVERIFY(facts.entries.count(fx.stored("emptydir/")));
    const EntryFacts& a = facts.entries.at(fx.stored("a.txt"));
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(fx.src() + "/a.txt").constData(), &st), 0);
    // For Unix-made entries the high 16 bits of the external attributes carry st_mode; mode
    // 0100644, for example, reads back as 0x81A4 there.
    QCOMPARE(a.externalAttr >> 16, uint32_t(st.st_mode));
    // 0x5455 is the extended timestamp extra field, which carries the Unix modification time
    // beside the MS-DOS one.
    QVERIFY(a.extraIds.find("5455") != std::string::npos);
}

// Each row gives spec and exclusion lines, with {src} standing for the source folder, then the
// recurse, hidden-file, folder-name and RootDir switches, then the stored names expected. A name
// starting with "=" is compared as written; any other is placed below fx.stored().
void AddTest::specsSelectFiles_data() {
    QTest::addColumn<QStringList>("specs");
    QTest::addColumn<QStringList>("excludes");
    QTest::addColumn<bool>("recurse");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("dirNames");
    QTest::addColumn<bool>("useRootDir");
    QTest::addColumn<QStringList>("expected"); // below src; "=" marks a literal stored name
    const QStringList none;
    QTest::newRow("wildcard, this folder only") << QStringList{"{src}/*.txt"} << none << false
                                                << false << true << false << QStringList{"top.txt"};
    // With recursion "*.txt" also reaches sub/c.txt, but not .hidden.txt or .hdir/e.txt, since
    // HiddenFiles is off.
    QTest::newRow("recursion from the record")
        << QStringList{"{src}/*.txt"} << none << true << false << true << false
        << QStringList{"top.txt", "sub/c.txt"};
    // A leading ">" turns recursion on for this line alone while the request leaves it off; a
    // leading "|" does the reverse in the next row.
    QTest::newRow("'>' recurses this line") << QStringList{">{src}/*.txt"} << none << false << false
                                            << true << false << QStringList{"top.txt", "sub/c.txt"};
    QTest::newRow("'|' stops recursion for this line")
        << QStringList{"|{src}/*.txt"} << none << true << false << true << false
        << QStringList{"top.txt"};
    QTest::newRow("hidden names with HiddenFiles")
        << QStringList{"{src}/*.txt"} << none << true << true << true << false
        << QStringList{"top.txt", ".hidden.txt", "sub/c.txt", ".hdir/e.txt"};
    // Naming the hidden folder in the line reaches its files even with HiddenFiles off, while
    // .hdir/cache/blob stays out because recursion is off.
    QTest::newRow("hidden folder named by the line")
        << QStringList{"{src}/.hdir/*.*"} << none << false << false << true << false
        << QStringList{".hdir/e.txt"};
    QTest::newRow("folder components ignore case")
        << QStringList{"{src}/MAIL/*.MBS"} << none << false << false << true << false
        << QStringList{"Mail/Inbox.mbs"};
    // A literal name matches a file whose name differs only in ASCII case, and the stored name
    // keeps the case found on disk.
    QTest::newRow("a file named exactly, other case")
        << QStringList{"{src}/sub/C.TXT"} << none << false << false << true << false
        << QStringList{"sub/c.txt"};
    // The folder mask drops all of sub, the bare "*.bin" drops top.bin, and hidden files stay out
    // as HiddenFiles is off; what is left is top.txt and the two Mail files.
    QTest::newRow("exclusions by folder mask and by name")
        << QStringList{"{src}/*.*"} << QStringList{"{src}/sub/*.*", "*.bin"} << true << false
        << true << false << QStringList{"top.txt", "Mail/Inbox.mbs", "Mail/sub/f.mbs"};
    QTest::newRow("exclusion below a dotted folder takes names without dot")
        << QStringList{"{src}/.hdir/*.*"} << QStringList{"{src}/.hdir/cache/*.*"} << true << false
        << true << false << QStringList{".hdir/e.txt"};
    // The exclusion "mail" names the folder Mail in another case; none of its files is stored, and
    // with HiddenFiles off the hidden ones stay out too.
    QTest::newRow("excluded folder is not entered")
        << QStringList{"{src}/*.*"} << QStringList{"{src}/mail"} << true << false << true << false
        << QStringList{"top.txt", "top.bin", "sub/c.txt", "sub/d.bin"};
    // With dirNames off only the bare file names are stored, so Inbox.mbs and sub/f.mbs become
    // "Inbox.mbs" and "f.mbs".
    QTest::newRow("without folder names") << QStringList{"{src}/Mail/*.*"} << none << true << false
                                          << false << false << QStringList{"=Inbox.mbs", "=f.mbs"};
    // A relative line is resolved against rootDir, and its stored names are relative to it,
    // without the src prefix.
    QTest::newRow("relative line below RootDir")
        << QStringList{"sub/*.*"} << none << false << false << true << true
        << QStringList{"=sub/c.txt", "=sub/d.bin"};
    // The first line's ".." and "." steps fold away to src/sub/c.txt, stored with the full prefix;
    // the second, relative to rootDir src, climbs to its parent and back in and is stored as
    // Mail/Inbox.mbs, with no ".." left in either name.
    QTest::newRow("'..' in a line never reaches a stored name")
        << QStringList{"{src}/sub/../sub/./c.txt", "../src/Mail/*.mbs"} << none << false << false
        << true << true << QStringList{"sub/c.txt", "=Mail/Inbox.mbs"};
    // top.txt is matched by both lines but stored once, so the count is one.
    QTest::newRow("two lines, same file once")
        << QStringList{"{src}/top.txt", "{src}/*.txt"} << none << false << false << true << false
        << QStringList{"top.txt"};
    QTest::newRow("second line walks the folders of the first again")
        << QStringList{"{src}/*.txt", "{src}/*.bin"} << none << true << false << true << false
        << QStringList{"top.txt", "sub/c.txt", "top.bin", "sub/d.bin"};
    // The second line names mail/sub, in another case, below the Mail folder the first line
    // already walked, and the third names sub; each still finds its files, and each file is stored
    // once.
    QTest::newRow("a line below a folder an earlier line walked")
        << QStringList{"{src}/*.mbs", "{src}/mail/sub/*.*", "{src}/sub/*.*"} << none << true
        << false << true << false
        << QStringList{"Mail/Inbox.mbs", "Mail/sub/f.mbs", "sub/c.txt", "sub/d.bin"};
}

void AddTest::specsSelectFiles() {
    QFETCH(QStringList, specs);
    QFETCH(QStringList, excludes);
    QFETCH(bool, recurse);
    QFETCH(bool, hidden);
    QFETCH(bool, dirNames);
    QFETCH(bool, useRootDir);
    QFETCH(QStringList, expected);
    AddFixture fx;
    QVERIFY(fx.ready());
    // Nine files: one hidden by its own name, two below the hidden folder .hdir, and each holding
    // its own path as content.
    for (const char* name : {"top.txt", "top.bin", ".hidden.txt", "sub/c.txt", "sub/d.bin",
                             ".hdir/e.txt", ".hdir/cache/blob", "Mail/Inbox.mbs", "Mail/sub/f.mbs"})
        QVERIFY(writeFile(fx.src() + "/" + name, QByteArray("content of ") + name));
    auto r = fx.request(fx.archive());
    for (const auto& s : specs)
        r.specs.push_back(QString(s).replace("{src}", fx.src()).toStdString());
    for (const auto& e : excludes)
        r.excludes.push_back(QString(e).replace("{src}", fx.src()).toStdString());
    r.recurse = recurse;
    r.hiddenFiles = hidden;
    r.dirNames = dirNames;
    if (useRootDir)
        r.rootDir = fx.src().toStdString();
    Responder responder;
    // The result must equal the expected count exactly, so an extra or missing match fails here
    // even before the names are compared.
    QCOMPARE(fx.lib.zip(r, responder), int32_t(expected.size()));
    std::set<std::string> want;
    for (const auto& e : expected)
        want.insert(e.startsWith('=') ? e.mid(1).toStdString() : fx.stored(e.toStdString()));
    QCOMPARE(fx.names(fx.archive()), want);
}

// The backup's own lines over a profile whose local and roaming folders are one folder: every
// line finds its files in folders that other lines walked before it, each file is stored once,
// the exclusions hold for every line, and a folder link back up the tree stops nothing.
void AddTest::linesOverSharedFoldersEachFindTheirFiles() {
    AddFixture fx;
    QVERIFY(fx.ready());
    const QStringList selected{"profile/operaprefs.ini",
                               "profile/.hidden.ini",
                               "profile/toolbar/standard.ini",
                               "profile/bookmarks.adr",
                               "profile/notes.adr",
                               "profile/wand.dat",
                               "profile/mail/index.dat",
                               "profile/mail/store/account1/message",
                               "profile/widgets/widgets.dat",
                               "profile/widgets/clock/config.xml",
                               "program/operadef6.ini",
                               "program/standard.adr",
                               "program/plugins/libnpdemo.so",
                               "program/plugins/extra/notes.dat"};
    // These must stay out: the cache and opcache files through the exclusions, autosave.win
    // because no line matches it, and program/opera because no line for the program folder takes a
    // name without extension there.
    const QStringList leftOut{"profile/cache/c.ini", "profile/cache/d.dat", "profile/opcache/o.dat",
                              "profile/sessions/autosave.win", "program/opera"};
    for (const QString& name : selected + leftOut)
        QVERIFY(writeFile(fx.src() + "/" + name, name.toUtf8()));
    // loop points at profile, its parent's parent, so following it would walk profile again; all
    // the selected files must still be stored, each once.
    QVERIFY(QFile::link("..", fx.src() + "/profile/toolbar/loop"));
    const std::string profile = fx.src().toStdString() + "/profile";
    const std::string program = fx.src().toStdString() + "/program";
    auto r = fx.request(fx.archive());
    r.recurse = true;
    r.hiddenFiles = true;
    r.excludes = {profile + "/cache/*.*", profile + "/opcache/*.*"};
    r.specs = {profile + "/*.ini",    profile + "/*.adr",       profile + "/*.dat",
               profile + "/Mail/*.*", profile + "/Widgets/*.*", program + "/*.ini",
               program + "/*.adr",    program + "/plugins/*.*"};
    Responder responder;
    QCOMPARE(fx.lib.zip(r, responder), int32_t(selected.size()));

    std::set<std::string> want;
    for (const QString& name : selected)
        want.insert(fx.stored(name.toStdString()));
    QCOMPARE(fx.names(fx.archive()), want);
    QString listing;
    QCOMPARE(runTool("unzip", {"-Z1", fx.archive()}, fx.out(), &listing), 0);
    // unzip -Z1 prints one name per line; the set from names() would hide a duplicate entry, and
    // this count would not.
    QCOMPARE(listing.split('\n', Qt::SkipEmptyParts).size(), selected.size()); // each once
    QString output;
    QVERIFY2(runTool("unzip", {"-t", fx.archive()}, fx.out(), &output) == 0, qPrintable(output));
}

// A folder that one line finds nothing in gets no folder entry from that line, and still gets
// one from a later line that finds files there.
void AddTest::folderEntriesFollowWhatEachLineFinds() {
    AddFixture fx;
    QVERIFY(fx.ready());
    // top.ini and sub/book.adr each match one line; other/skipped.txt matches neither, so the
    // folder other must get no entry.
    QVERIFY(writeFile(fx.src() + "/top.ini", "ini"));
    QVERIFY(writeFile(fx.src() + "/sub/book.adr", "adr"));
    QVERIFY(writeFile(fx.src() + "/other/skipped.txt", "txt"));
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/*.ini", fx.src().toStdString() + "/*.adr"};
    r.recurse = true;
    r.separateDirs = true;
    Responder responder;
    // Three entries: two files and the folder entry sub/, with none for other or for src itself.
    QCOMPARE(fx.lib.zip(r, responder), 3);
    QCOMPARE(fx.names(fx.archive()), (std::set<std::string>{fx.stored("top.ini"), fx.stored("sub/"),
                                                            fx.stored("sub/book.adr")}));
}

// Puts a FIFO, a link to a file and a link looping back to src beside two plain files, and adds
// the whole tree recursively.
void AddTest::specialFilesAreSafe() {
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/top.txt", "top"));
    QVERIFY(writeFile(fx.src() + "/sub/c.txt", "c"));
    // A FIFO with no writer, which an open for reading would wait on; it must neither be stored
    // nor stall the add.
    QCOMPARE(::mkfifo(QFile::encodeName(fx.src() + "/pipe.txt").constData(), 0600), 0);
    QVERIFY(QFile::link(fx.src() + "/top.txt", fx.src() + "/link.txt"));
    // sub/loop points at src itself, a cycle for recursion; it must yield no entry.
    QVERIFY(QFile::link(fx.src(), fx.src() + "/sub/loop"));
    auto r = fx.treeRequest(fx.archive());
    Responder responder;
    QCOMPARE(fx.lib.zip(r, responder), 3);
    QCOMPARE(fx.names(fx.archive()),
             (std::set<std::string>{fx.stored("top.txt"), fx.stored("link.txt"),
                                    fx.stored("sub/c.txt")}));
    QString content;
    // unzip -p prints "top", so the link's entry holds the bytes of the file it points at, not the
    // link's target path.
    QCOMPARE(
        runTool("unzip", {"-p", fx.archive(), fx.stored("link.txt").c_str()}, fx.out(), &content),
        0);
    QCOMPARE(content, QString("top"));
}

// Adds the sample tree with an archive comment and an entry comment on a.txt, then adds a changed
// a.txt and a new file to the same archive. Every other entry's local record must stay byte for
// byte the same, the archive comment must survive, and a.txt's comment must follow it.
void AddTest::updateKeepsUntouchedEntriesAndComment() {
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeTree(fx.src(), sampleTree()));
    auto r = fx.treeRequest(fx.archive());
    r.comment = "backup of the profile \xC3\xBC";
    Responder first;
    // Answers the comment question for a.txt only; Arg is set to 9, the byte count of "note on a".
    first.handler = [&](const CallbackEvent& e, ZipCallbackRec& rec) {
        if (e.action == ZL_ACT_COMMENT && e.name == fx.stored("a.txt")) {
            Responder::replyText(rec, "note on a", 511);
            rec.Arg = 9;
        }
        return 0;
    };
    QVERIFY(fx.lib.zip(r, first) > 0);
    // Record hashes from this first archive are the baseline for the untouched entries.
    const ArchiveFacts before = readArchiveFacts(fx.archive());

    QVERIFY(writeFile(fx.src() + "/a.txt", "changed content, longer than before\n"));
    auto again = fx.request(fx.archive());
    // Only a.txt and new.txt are named, so the result of 2 counts one replaced entry and one new
    // one.
    again.specs = {fx.src().toStdString() + "/a.txt", fx.src().toStdString() + "/new.txt"};
    QVERIFY(writeFile(fx.src() + "/new.txt", "new"));
    Responder second;
    QCOMPARE(fx.lib.zip(again, second), 2);
    // The replaced entry's comment is offered to the engine and kept.
    QCOMPARE(second.ofAction(ZL_ACT_COMMENT).front().data, std::string("note on a"));

    QString output;
    QVERIFY2(runTool("unzip", {"-t", fx.archive()}, fx.out(), &output) == 0, qPrintable(output));
    const ArchiveFacts after = readArchiveFacts(fx.archive());
    QCOMPARE(after.comment, before.comment);
    // One entry more, for new.txt; a.txt replaces its old entry instead of adding a second one.
    QCOMPARE(after.entries.size(), before.entries.size() + 1);
    for (const auto& [name, facts] : before.entries) {
        if (name != fx.stored("a.txt"))
            QCOMPARE(after.entries.at(name).recordHash, facts.recordHash);
    }
    QVERIFY(after.entries.at(fx.stored("a.txt")).recordHash !=
            before.entries.at(fx.stored("a.txt")).recordHash);
    QCOMPARE(runTool("unzip", {"-p", fx.archive(), fx.stored("a.txt").c_str()}, fx.out(), &output),
             0);
    QCOMPARE(output, QString("changed content, longer than before\n"));
    // unzip -Z -v prints each entry's details including its comment, which must still be "note on
    // a".
    QVERIFY(runTool("unzip", {"-Z", "-v", fx.archive(), fx.stored("a.txt").c_str()}, fx.out(),
                    &output) == 0);
    QVERIFY2(output.contains("note on a"), qPrintable(output));
}

// Archives made by other tools are updated with one more file each; every entry the tool wrote
// must keep its raw record, and both unzip and 7z must still accept the result.
void AddTest::updateOfToolArchiveKeepsItsEntries() {
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeTree(fx.src(), sampleTree()));
    for (const QString kind : {"zip-descriptors", "zip-streamed", "python-zip64", "7z"}) {
        QString error;
        // makeToolArchive builds each kind from the sample tree into out and returns an empty
        // path, with error set, when it cannot.
        const QString made = makeToolArchive(kind, fx.src(), fx.out(), error);
        QVERIFY2(!made.isEmpty(), qPrintable(error));
        const ArchiveFacts before = readArchiveFacts(made);
        QVERIFY(writeFile(fx.root + "/extra/added.txt", "added later"));
        auto r = fx.request(made);
        r.specs = {(fx.root + "/extra/added.txt").toStdString()};
        // dirNames off stores the file as plain "added.txt", the name checked below.
        r.dirNames = false;
        Responder responder;
        QCOMPARE(fx.lib.zip(r, responder), 1);
        QString output;
        QVERIFY2(runTool("unzip", {"-t", made}, fx.out(), &output) == 0, qPrintable(output));
        QVERIFY2(runTool("7z", {"t", made}, fx.out(), &output) == 0, qPrintable(output));
        const ArchiveFacts after = readArchiveFacts(made);
        for (const auto& [name, facts] : before.entries)
            QCOMPARE(after.entries.at(name).recordHash, facts.recordHash);
        QVERIFY(after.entries.count("added.txt"));
    }
}

// Two files get a fixed old time and are added; then c.txt changes with a time one hour later and
// new.txt appears, so freshen, update and a repeated freshen each have a known answer.
void AddTest::freshenAndUpdate() {
    AddFixture fx;
    QVERIFY(fx.ready());
    // Seconds since 1970; one hour later is far beyond the two-second steps of MS-DOS times, so
    // newer and older cannot be confused.
    const qint64 old = 1600000000;
    for (const char* name : {"a.txt", "c.txt"}) {
        QVERIFY(writeFile(fx.src() + "/" + name, QByteArray("first ") + name));
        fx.setModified(fx.src() + "/" + name, old);
    }
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/*.txt"};
    Responder first;
    QCOMPARE(fx.lib.zip(r, first), 2);

    QVERIFY(writeFile(fx.src() + "/c.txt", "second c"));
    fx.setModified(fx.src() + "/c.txt", old + 3600);
    QVERIFY(writeFile(fx.src() + "/new.txt", "new file"));

    // Freshen of every entry: only what the archive holds, only when newer.
    auto freshen = fx.request(fx.archive());
    // The bare "*.*" line stands for every entry; only c.txt is newer, so the result is 1, and
    // new.txt, though on disk, is not added.
    freshen.specs = {"*.*"};
    freshen.freshen = true;
    Responder second;
    QCOMPARE(fx.lib.zip(freshen, second), 1);
    QCOMPARE(fx.names(fx.archive()),
             (std::set<std::string>{fx.stored("a.txt"), fx.stored("c.txt")}));

    // Update: new files too, but nothing that is not newer.
    auto update = fx.request(fx.archive());
    update.specs = {fx.src().toStdString() + "/*.txt"};
    update.update = true;
    Responder third;
    // a.txt and c.txt are now no newer than their entries, so only new.txt is added, with one
    // new-item event.
    QCOMPARE(fx.lib.zip(update, third), 1);
    QCOMPARE(third.ofAction(ZL_ACT_NEW_ITEM).size(), size_t(1));
    QCOMPARE(third.ofAction(ZL_ACT_NEW_ITEM).front().name, fx.stored("new.txt"));

    // Nothing newer: a plain note, the archive stays as it is.
    const QByteArray bytes = fileBytes(fx.archive());
    Responder fourth;
    // Repeating the freshen finds nothing newer: the result is 0 and the archive stays identical
    // to the byte.
    QCOMPARE(fx.lib.zip(freshen, fourth), 0);
    QCOMPARE(fileBytes(fx.archive()), bytes);
}

// Each row gives the lines of an optional first add, the lines of the judged add, whether that add
// is an update, and whether the two names are hard links to one file.
void AddTest::namesDifferingOnlyInCaseAreTwoFiles_data() {
    QTest::addColumn<QStringList>("firstSpecs");  // "" for no first add
    QTest::addColumn<QStringList>("secondSpecs"); // the add whose outcome is judged
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("hardLinked"); // the two names are links to one file
    const QStringList none;
    QTest::newRow("one add finds both") << none << QStringList{"{src}/*.txt"} << false << false;
    QTest::newRow("two lines, each name once")
        << none << QStringList{"{src}/Notes.txt", "{src}/*.txt", "{src}/notes.txt"} << false
        << false;
    QTest::newRow("add beside an entry of the other case")
        << QStringList{"{src}/Notes.txt"} << QStringList{"{src}/notes.txt"} << false << false;
    QTest::newRow("update beside an entry of the other case")
        << QStringList{"{src}/Notes.txt"} << QStringList{"{src}/notes.txt"} << true << false;
    // "*.TXT" matches both names in any ASCII case while notes.txt is already stored; Notes.txt
    // must be added beside it, not over it.
    QTest::newRow("wildcard add over an archive holding one of them")
        << QStringList{"{src}/notes.txt"} << QStringList{"{src}/*.TXT"} << false << false;
    QTest::newRow("links to one file, one line finds both")
        << none << QStringList{"{src}/*.txt"} << false << true;
    QTest::newRow("links to one file, one named, a wildcard finds both")
        << none << QStringList{"{src}/Notes.txt", "{src}/*.txt"} << false << true;
    QTest::newRow("links to one file, each named by a line")
        << none << QStringList{"{src}/Notes.txt", "{src}/notes.txt"} << false << true;
    // Three overlapping lines find the same two names several times; each name must still be
    // stored once.
    QTest::newRow("links to one file, overlapping lines")
        << none << QStringList{"{src}/*.txt", "{src}/*.TXT", "{src}/NOTES.txt"} << false << true;
}

// Notes.txt and notes.txt are two files here: both are stored, each with its own content, and an
// update never lets one replace the other's entry. Two names that the folder lists apart are two
// entries also when they are hard links to one file. Judged by what unzip extracts.
void AddTest::namesDifferingOnlyInCaseAreTwoFiles() {
    QFETCH(QStringList, firstSpecs);
    QFETCH(QStringList, secondSpecs);
    QFETCH(bool, update);
    QFETCH(bool, hardLinked);
    AddFixture fx;
    QVERIFY(fx.ready());
    // With hard links both names hold the same bytes; otherwise each has its own, so an entry
    // carrying the other file's content shows up in the extracted tree.
    const FileTree tree = hardLinked
                              ? FileTree{{"Notes.txt", "one file"}, {"notes.txt", "one file"}}
                              : FileTree{{"Notes.txt", "capital N"}, {"notes.txt", "small n"}};
    if (hardLinked) {
        QVERIFY(writeFile(fx.src() + "/Notes.txt", "one file"));
        // link() gives the one file a second name that differs only in case, so both names share
        // one inode.
        QCOMPARE(::link(QFile::encodeName(fx.src() + "/Notes.txt").constData(),
                        QFile::encodeName(fx.src() + "/notes.txt").constData()),
                 0);
    } else {
        QVERIFY(writeTree(fx.src(), tree));
    }
    auto specsOf = [&](const QStringList& lines) {
        std::vector<std::string> specs;
        for (const auto& line : lines)
            specs.push_back(QString(line).replace("{src}", fx.src()).toStdString());
        return specs;
    };
    if (!firstSpecs.isEmpty()) {
        auto first = fx.request(fx.archive());
        first.specs = specsOf(firstSpecs);
        Responder responder;
        // The first add names one file and must store exactly that one.
        QCOMPARE(fx.lib.zip(first, responder), 1);
    }
    auto second = fx.request(fx.archive());
    second.specs = specsOf(secondSpecs);
    second.update = update;
    Responder responder;
    // The judged add only has to write something; what counts is the archive afterwards.
    QVERIFY(fx.lib.zip(second, responder) > 0);

    QCOMPARE(fx.names(fx.archive()),
             (std::set<std::string>{fx.stored("Notes.txt"), fx.stored("notes.txt")}));
    QString output;
    QVERIFY2(runTool("unzip", {"-q", fx.archive(), "-d", fx.root + "/x"}, fx.out(), &output) == 0,
             qPrintable(output));
    // unzip extracts both names, and the comparison with tree catches one entry overwritten by the
    // other's content.
    QCOMPARE(readTree(fx.root + "/x" + fx.src()), tree);
}

// Puts a self-extractor stub in front of an empty archive, adds one file, and checks that the stub
// stays at the start and that unzip finds no unexpected bytes before the entries.
void AddTest::selfExtractorStubStaysInFront() {
    AddFixture fx;
    QVERIFY(fx.ready());
    // A new self-extracting archive as the engine leaves it: stub, then an empty end record
    // whose directory offset counts the stub.
    QByteArray stub = "MZ" + QByteArray(998, 's');
    // The end record: its signature, 12 zero bytes for the disk numbers, entry counts and
    // directory size, then the directory offset and a zero comment length.
    QByteArray end("PK\x05\x06", 4);
    end += QByteArray(12, '\0');
    end += QByteArray("\xE8\x03\0\0\0\0", 6);
    QVERIFY(writeFile(fx.archive("setup.exe"), stub + end));
    QVERIFY(writeFile(fx.src() + "/a.txt", "payload"));
    auto r = fx.request(fx.archive("setup.exe"));
    r.specs = {fx.src().toStdString() + "/a.txt"};
    Responder responder;
    QCOMPARE(fx.lib.zip(r, responder), 1);
    QVERIFY(fileBytes(fx.archive("setup.exe")).startsWith(stub));
    QString output;
    QVERIFY2(runTool("unzip", {"-t", fx.archive("setup.exe")}, fx.out(), &output) == 0,
             qPrintable(output));
    // unzip warns of extra bytes when the offsets in the file do not account for data in front of
    // the entries; the stub must be counted in them.
    QVERIFY(!output.contains("extra bytes"));
}

// Each row names a way for the second add to fail, the result the add must return, and the code of
// the last message expected, -1 for none.
void AddTest::failedAddLeavesArchiveUntouched_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("messageCode");
    QTest::newRow("cancel during progress") << "cancel" << ZL_RESULT_CANCELLED << -1;
    QTest::newRow("ZL_Abort at a new item") << "abort" << ZL_RESULT_ABORTED << -1;
    QTest::newRow("event handler raised") << "handler" << ZL_RESULT_HANDLER << -1;
    QTest::newRow("encryption without password")
        << "nopassword" << ZL_RESULT_ABORTED << int(ZL_MSG_NO_PASSWORD);
    QTest::newRow("disk full") << "diskfull" << ZL_RESULT_ABORTED << int(ZL_MSG_WRITE_FAILED);
    QTest::newRow("memory modes") << "memory" << ZL_RESULT_ABORTED << int(ZL_MSG_NOT_SUPPORTED);
}

// Adds the sample tree, then repeats the add with a changed file and one failure forced per row.
// The archive must keep its exact bytes, no other file may appear in out, and the batch must still
// be closed.
void AddTest::failedAddLeavesArchiveUntouched() {
    QFETCH(QString, how);
    QFETCH(int, result);
    QFETCH(int, messageCode);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeTree(fx.src(), sampleTree()));
    auto r = fx.treeRequest(fx.archive());
    Responder first;
    QVERIFY(fx.lib.zip(r, first) > 0);
    const QByteArray before = fileBytes(fx.archive());
    // The out listing catches temporary files that a failed add might leave beside the archive.
    const QStringList listing = fx.outFolderListing();

    // A larger c.txt gives the second add real work and a change to write.
    QVERIFY(writeFile(fx.src() + "/sub/deep/c.txt", QByteArray(300000, 'x')));
    if (how == "nopassword")
        r.encrypt = true;
    r.fromMemory = how == "memory";
    if (how == "diskfull") {
        // 1 MiB of random bytes hardly compresses, so the new archive must pass the size limit set
        // below.
        std::mt19937 rng(3);
        QByteArray noise(1 << 20, '\0');
        for (auto& c : noise)
            c = char(rng());
        QVERIFY(writeFile(fx.src() + "/sub/b.bin", noise));
    }
    // A file size limit makes the writes of this process fail as on a full disk.
    struct rlimit oldLimit {};
    ::getrlimit(RLIMIT_FSIZE, &oldLimit);
    if (how == "diskfull") {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = oldLimit;
        // The new archive may grow 64 KiB past the old one's size, less than the 1 MiB of noise it
        // would have to hold.
        limit.rlim_cur = rlim_t(before.size() + 65536);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    Responder responder;
    // The handler forces the other failures: a non-zero reply to progress cancels, ZL_Abort
    // through the context handed out at the start aborts at the first new item, and a handler
    // error at the total size stops the add.
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec&) -> int32_t {
        if (how == "cancel" && e.action == ZL_ACT_PROGRESS)
            return 1;
        if (how == "abort" && e.action == ZL_ACT_NEW_ITEM)
            fx.lib.abort(responder.abortContext);
        if (how == "handler" && e.action == ZL_ACT_TOTAL_SIZE)
            return ZL_CALLBACK_HANDLER_ERROR;
        return 0;
    };
    const int32_t actual = fx.lib.zip(r, responder);
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    QCOMPARE(actual, result);
    QCOMPARE(fileBytes(fx.archive()), before);
    // The same listing as before means no temporary file was left behind.
    QCOMPARE(fx.outFolderListing(), listing);
    // The batch is closed, so that the engine's progress display ends with the command.
    QCOMPARE(responder.events.back().action, int(ZL_ACT_END_BATCH));
    if (messageCode >= 0) {
        const auto messages = responder.ofAction(ZL_ACT_MESSAGE);
        QVERIFY(!messages.empty());
        // The last message carries the expected code and a non-empty text.
        QCOMPARE(messages.back().arg, messageCode);
        QVERIFY(!messages.back().name.empty());
        // A write failure ends the add; it is never taken for a source file that could not be read.
        for (const auto& m : messages)
            QVERIFY2(m.arg != ZL_MSG_OPEN_FAILED, m.name.c_str());
    }
}

// The fixture written once per build holds this many empty entries.
constexpr int kEntriesBefore = 65533;

// added is how many files the add tries to put beside the fixture's 65533 entries.
void AddTest::entryLimit_data() {
    QTest::addColumn<int>("added");
    // 0xFFFF in the end record means "the count is in a ZIP64 record" to every reader.
    QTest::newRow("65534 entries") << 1;
    QTest::newRow("65535 entries") << 2;
    QTest::newRow("65536 entries") << 3;
}

void AddTest::entryLimit() {
    QFETCH(int, added);
    // Fits only below 0xFFFF: 65533 + 1 = 65534 fits, while 65533 + 2 = 65535 does not.
    const bool fits = kEntriesBefore + added < 0xFFFF;
    AddFixture fx;
    QVERIFY(fx.ready());
    // ENTRY_LIMIT_ARCHIVE is a macro naming the prebuilt fixture's path; working on a copy leaves
    // the fixture as it is.
    QVERIFY(QFile::copy(QStringLiteral(ENTRY_LIMIT_ARCHIVE), fx.archive()));
    const QByteArray before = fileBytes(fx.archive());
    for (int i = 0; i < added; ++i)
        QVERIFY(writeFile(fx.src() + QString("/new%1.txt").arg(i), "one more"));
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/*.txt"};
    Responder responder;
    QString output;
    if (fits) {
        QCOMPARE(fx.lib.zip(r, responder), added);
        QVERIFY2(runTool("unzip", {"-tqq", fx.archive()}, fx.out(), &output) == 0,
                 qPrintable(output));
        // Python's zipfile counts the entries on its own, apart from unzip's test.
        QCOMPARE(runTool("python3",
                         {"-c",
                          "import sys, zipfile\n"
                          "print(len(zipfile.ZipFile(sys.argv[1]).infolist()))\n",
                          fx.archive()},
                         fx.out(), &output),
                 0);
        QCOMPARE(output.trimmed().toInt(), kEntriesBefore + added);
        return;
    }
    // Past the limit the add is refused before any item starts: no new-item events, identical
    // bytes, and nothing but backup.zip in out.
    QCOMPARE(fx.lib.zip(r, responder), ZL_RESULT_ABORTED);
    QCOMPARE(responder.ofAction(ZL_ACT_MESSAGE).back().arg, int(ZL_MSG_LIMIT));
    QCOMPARE(responder.ofAction(ZL_ACT_MESSAGE).back().name,
             std::string("The archive would hold 65535 entries or more, and this program writes "
                         "archives in the classic ZIP form only, which holds fewer than 65,535 "
                         "entries. Nothing was changed."));
    QVERIFY(responder.ofAction(ZL_ACT_NEW_ITEM).empty());
    QCOMPARE(fileBytes(fx.archive()), before);
    QCOMPARE(fx.outFolderListing(), QStringList{"backup.zip"});
}

// Each row gives the size of one more file, the stored name length to give it (0 for the plain
// name huge.bin), whether it is stored, and how the warning must end.
void AddTest::fileBeyondTheLimitsIsLeftOut_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("storedNameBytes");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("why"); // the end of the warning, after the reason
    // 0xFFFFFFFF in a size field means "the size is in a ZIP64 field" to every reader.
    const QString classicForm = "it is 4,294,967,295 bytes or larger, and this program writes "
                                "archives in the classic ZIP form only, which holds less than "
                                "4 GB. It was left out.";
    // 0xFFFFFFFF bytes, one byte short of 4 GiB, is already refused.
    QTest::newRow("4,294,967,295 bytes") << qint64(0xFFFFFFFF) << 0 << false << classicForm;
    QTest::newRow("4 GiB") << (qint64(1) << 32) << 0 << false << classicForm;
    // 260 bytes is one past the longest stored name accepted; the 259-byte row shows that 259
    // itself is still taken.
    QTest::newRow("stored name of 260 bytes")
        << qint64(5) << 260 << false
        << "\" is longer than 259 bytes, which this program cannot read back. It was left out.";
    QTest::newRow("stored name of 259 bytes") << qint64(5) << 259 << true << QString();
}

// After a first add of the sample tree, an update adds later.txt and one file beyond a limit;
// later.txt must be stored regardless, and the odd file must be left out with exactly one limit
// warning naming it.
void AddTest::fileBeyondTheLimitsIsLeftOut() {
    QFETCH(qint64, size);
    QFETCH(int, storedNameBytes);
    QFETCH(bool, stored);
    QFETCH(QString, why);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeTree(fx.src(), sampleTree()));
    auto r = fx.treeRequest(fx.archive());
    Responder first;
    QVERIFY(fx.lib.zip(r, first) > 0);
    const std::set<std::string> before = fx.names(fx.archive());

    // prefix is the length of the stored prefix alone, src without its leading slash plus "/"; a
    // name of storedNameBytes - prefix letters makes the stored name exactly storedNameBytes long,
    // for example 259.
    const int prefix = int(fx.stored("").size());
    const QString odd = fx.src() + "/" +
                        (storedNameBytes > 0 ? QString(storedNameBytes - prefix, 'n') : "huge.bin");
    // Sparse: a file of 4 GiB costs no disk, and is refused on its size before a byte is read.
    QFile file(odd);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
    file.close();
    QVERIFY(writeFile(fx.src() + "/sub/later.txt", "added all the same"));
    r.update = true; // the files of the first add stay as they are
    Responder responder;
    // Two entries when the odd file fits, it and later.txt, else later.txt alone; the sample files
    // are not newer and are skipped.
    QCOMPARE(fx.lib.zip(r, responder), stored ? 2 : 1);

    std::set<std::string> expected = before;
    expected.insert(fx.stored("sub/later.txt"));
    // The odd file's stored name is its absolute path minus the leading slash.
    if (stored)
        expected.insert(odd.mid(1).toStdString());
    QCOMPARE(fx.names(fx.archive()), expected);
    QString output;
    QVERIFY2(runTool("unzip", {"-tqq", fx.archive()}, fx.out(), &output) == 0, qPrintable(output));
    std::vector<CallbackEvent> warnings;
    // Informational messages are ignored; every other message counts as a warning.
    for (const auto& m : responder.ofAction(ZL_ACT_MESSAGE)) {
        if (m.arg != ZL_MSG_INFO)
            warnings.push_back(m);
    }
    if (stored) {
        QVERIFY(warnings.empty());
        return;
    }
    QCOMPARE(warnings.size(), size_t(1));
    QCOMPARE(warnings[0].arg, int(ZL_MSG_LIMIT));
    const QString text = QString::fromStdString(warnings[0].name);
    // The text must hold the file's full path and end with the row's reason.
    QVERIFY2(text.contains(odd) && text.endsWith(why), qPrintable(text));
}

// Each row places the out-of-reach name below the 4,090-byte folder, either a file or a folder
// holding one.
void AddTest::namesPastThePathLimitAreNamed_data() {
    QTest::addColumn<QString>("beyond");   // made in a folder whose path is 4,090 bytes long
    QTest::addColumn<bool>("alone");       // no file within reach beside it
    QTest::addColumn<QString>("reported"); // the message, "{folder}" standing for that folder
    const QString fileText = "Could not read \"{folder}/far.txt\": File name too long. "
                             "It was left out.";
    QTest::newRow("a file") << "far.txt" << false << fileText;
    QTest::newRow("a folder") << "beyond/far.txt" << false
                              << "Could not read the folder {folder}/beyond: File name too long";
    QTest::newRow("a file and nothing else") << "far.txt" << true << fileText;
}

// A path longer than the system takes (4,096 bytes) cannot be asked about: the add stores what it
// can reach and names what it had to leave out, so that it is no plain success. The tree is made
// through folder handles, one component at a time, and removed by rm, as plain paths fail there.
void AddTest::namesPastThePathLimitAreNamed() {
    QFETCH(QString, beyond);
    QFETCH(bool, alone);
    QFETCH(QString, reported);
    AddFixture fx;
    QVERIFY(fx.ready());
    if (!alone)
        QVERIFY(writeFile(fx.src() + "/near.txt", "within reach"));
    // 4,090 bytes of folder path leave "/far.txt" past the system's 4,096: 4,090 + 8 = 4,098,
    // while "/beyond" alone gives 4,097.
    constexpr int kFolderBytes = 4090;
    QByteArray folder = QFile::encodeName(fx.src());
    // O_PATH handles let mkdirat and openat work one component at a time, so no call ever has to
    // take the full long path.
    int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // The guard closes the handle first and then removes the deep tree with rm, also when a check
    // below returns early.
    const auto removeTree = qScopeGuard([&] {
        if (fd >= 0)
            ::close(fd);
        QProcess::execute("rm", {"-rf", fx.src() + "/deep"});
    });
    QStringList steps = beyond.split('/');
    const QString file = steps.takeLast();
    // Each round makes and enters one folder, then picks the next name: 200 bytes while more than
    // 250 remain, else exactly what is left, so each component stays below 255 bytes and the path
    // ends at 4,090. With 300 left, say, the next name takes 200 bytes, leaving 99, and a 99-byte
    // name with its slash fills the rest.
    for (QByteArray name = "deep"; fd >= 0 && folder.size() < kFolderBytes;) {
        QCOMPARE(::mkdirat(fd, name.constData(), 0700), 0);
        const int next = ::openat(fd, name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        folder += "/" + name;
        const int left = kFolderBytes - int(folder.size()) - 1;
        name = QByteArray(left > 250 ? 200 : left, 'd');
    }
    QCOMPARE(folder.size(), kFolderBytes);
    // For the folder row, beyond is made inside the deep folder before the file.
    for (const QString& step : steps) {
        QCOMPARE(::mkdirat(fd, QFile::encodeName(step).constData(), 0700), 0);
        const int next =
            ::openat(fd, QFile::encodeName(step).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    // O_EXCL makes the create fail if the name already exists.
    const int out = ::openat(fd, QFile::encodeName(file).constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    QVERIFY(out >= 0);
    QCOMPARE(::write(out, "out of reach", 12), ssize_t(12));
    ::close(out);

    auto r = fx.treeRequest(fx.archive());
    Responder responder;
    const int32_t result = fx.lib.zip(r, responder);
    QStringList warnings;
    for (const auto& m : responder.ofAction(ZL_ACT_MESSAGE)) {
        if (m.arg != ZL_MSG_INFO) {
            QCOMPARE(m.arg, int(ZL_MSG_OPEN_FAILED));
            warnings << QString::fromStdString(m.name);
        }
    }
    // Besides the summary below, exactly one warning is expected, naming the unreachable file or
    // folder in full.
    QStringList expected{QString(reported).replace("{folder}", QFile::decodeName(folder))};
    if (alone) {
        // With nothing within reach the add fails with a negative result and writes no archive at
        // all.
        QVERIFY(result < 0);
        QCOMPARE(fx.outFolderListing(), QStringList());
        expected << "None of the files could be read. Nothing was changed.";
    } else {
        // With near.txt beside it the add stores that file alone, and still reports the far name.
        QCOMPARE(result, 1);
        QCOMPARE(fx.names(fx.archive()), std::set<std::string>{fx.stored("near.txt")});
    }
    QCOMPARE(warnings, expected);
}

// Checks the event stream of a plain recursive add: the events that open and close it, the order
// of the totals, and that sizes and written byte counts add up.
void AddTest::callbackOrder() {
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeTree(fx.src(), sampleTree()));
    auto r = fx.treeRequest(fx.archive());
    Responder responder;
    const int32_t result = fx.lib.zip(r, responder);
    QCOMPARE(result, int32_t(sampleTree().size()));
    const auto& ev = responder.events;
    // The abort context comes first, before any file work, and the end of batch comes last.
    QCOMPARE(ev.front().action, int(ZL_ACT_ABORT_CONTEXT));
    QCOMPARE(ev.back().action, int(ZL_ACT_END_BATCH));
    // firstOf gives the index of the first event of a kind, or the event count if none came, so a
    // missing event sorts after every present one.
    auto firstOf = [&](int action) {
        return std::find_if(ev.begin(), ev.end(), [&](auto& e) { return e.action == action; }) -
               ev.begin();
    };
    QVERIFY(firstOf(ZL_ACT_TOTAL_FILES) < firstOf(ZL_ACT_TOTAL_SIZE));
    QVERIFY(firstOf(ZL_ACT_TOTAL_SIZE) < firstOf(ZL_ACT_NEW_ITEM));
    // TOTAL_FILES announces exactly the number of entries the add returns, and each entry gets one
    // new-item event.
    QCOMPARE(responder.ofAction(ZL_ACT_TOTAL_FILES).front().arg, result);
    QCOMPARE(responder.ofAction(ZL_ACT_NEW_ITEM).size(), size_t(result));
    int64_t progress = 0, items = 0;
    for (const auto& e : responder.ofAction(ZL_ACT_PROGRESS))
        progress += e.size;
    for (const auto& e : responder.ofAction(ZL_ACT_NEW_ITEM))
        items += e.size;
    // The progress sizes sum both to the announced total and to the new-item sizes, so no byte is
    // counted twice or lost.
    QCOMPARE(progress, responder.ofAction(ZL_ACT_TOTAL_SIZE).front().size);
    QCOMPARE(items, progress);
    QVERIFY(responder.ofAction(ZL_ACT_PROGRESS).back().written > 0);
    int64_t written = 0;
    // written, the archive byte count so far, never goes down from one new item to the next.
    for (const auto& e : responder.ofAction(ZL_ACT_NEW_ITEM)) {
        QVERIFY(e.written >= written);
        written = e.written;
    }
    // The last event's written count equals the final archive size.
    QCOMPARE(ev.back().written, QFileInfo(fx.archive()).size());
    // The add-name question carries the full source path, which starts with the src folder.
    for (const auto& e : responder.ofAction(ZL_ACT_ADD_NAME))
        QVERIFY(QString::fromStdString(e.data).startsWith(fx.src()));
    for (const auto& e : ev)
        QVERIFY(e.isZip);
}

// Changes three files between being found and being read: one grows, one shrinks and one
// disappears. The grown file must be stored in full, the shrunk one stored, and the missing one
// reported once as an open failure.
void AddTest::filesChangingDuringTheAdd() {
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/grows.txt", "short"));
    QVERIFY(writeFile(fx.src() + "/shrinks.txt", QByteArray(5000, 's')));
    QVERIFY(writeFile(fx.src() + "/vanishes.txt", QByteArray(3000, 'v')));
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/*.txt"};
    Responder responder;
    // The add-name question comes after the files were found and before they are read.
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec&) {
        if (e.action == ZL_ACT_ADD_NAME && e.name.ends_with("grows.txt"))
            writeFile(fx.src() + "/grows.txt", QByteArray(20000, 'g'));
        if (e.action == ZL_ACT_ADD_NAME && e.name.ends_with("shrinks.txt"))
            writeFile(fx.src() + "/shrinks.txt", "s");
        if (e.action == ZL_ACT_ADD_NAME && e.name.ends_with("vanishes.txt"))
            QFile::remove(fx.src() + "/vanishes.txt");
        return 0;
    };
    // Two entries, as vanishes.txt is left out.
    QCOMPARE(fx.lib.zip(r, responder), 2);
    QCOMPARE(fx.names(fx.archive()),
             (std::set<std::string>{fx.stored("grows.txt"), fx.stored("shrinks.txt")}));
    QString content;
    QCOMPARE(
        runTool("unzip", {"-p", fx.archive(), fx.stored("grows.txt").c_str()}, fx.out(), &content),
        0);
    // All 20000 bytes are stored, although the file held 5 bytes when it was found.
    QCOMPARE(content, QString(20000, 'g'));
    const auto messages = responder.ofAction(ZL_ACT_MESSAGE);
    QCOMPARE(messages.size(), size_t(1));
    QCOMPARE(messages.front().arg, int(ZL_MSG_OPEN_FAILED));
    QVERIFY(messages.front().name.find("vanishes.txt") != std::string::npos);

    // Each item's progress adds up to the size it was announced with, and so the batch's total.
    int64_t itemSize = 0, itemDone = 0, total = 0;
    // The check runs when the next item starts, so the first new item compares 0 with 0 and the
    // end of batch closes the last item.
    for (const auto& e : responder.events) {
        if (e.action == ZL_ACT_NEW_ITEM || e.action == ZL_ACT_END_BATCH) {
            QCOMPARE(itemDone, itemSize);
            itemSize = e.size;
            itemDone = 0;
        } else if (e.action == ZL_ACT_PROGRESS) {
            itemDone += e.size;
            total += e.size;
        }
    }
    QCOMPARE(total, responder.ofAction(ZL_ACT_TOTAL_SIZE).front().size);
}

// Answers the add-name question with another stored name for each file: the name with a backslash
// is stored with a forward slash, while the name climbing out with ".." is refused, so c.txt keeps
// its usual name and one message reports the refusal.
void AddTest::addNameAnswers() {
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/a.txt", "a"));
    QVERIFY(writeFile(fx.src() + "/c.txt", "c"));
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/*.txt"};
    Responder responder;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec& rec) {
        // The C++ literal holds one backslash, between "renamed" and "x.txt".
        if (e.action == ZL_ACT_ADD_NAME && e.name.ends_with("a.txt"))
            Responder::replyText(rec, "renamed\\x.txt");
        if (e.action == ZL_ACT_ADD_NAME && e.name.ends_with("c.txt"))
            Responder::replyText(rec, "../../escape.txt");
        return 0;
    };
    QCOMPARE(fx.lib.zip(r, responder), 2);
    // The renamed entry has no src prefix, as the answer replaces the whole stored name.
    QCOMPARE(fx.names(fx.archive()), (std::set<std::string>{"renamed/x.txt", fx.stored("c.txt")}));
    QCOMPARE(responder.ofAction(ZL_ACT_MESSAGE).size(), size_t(1));
}

// Adds the sample tree encrypted with one password, one file with its own password given after "<"
// on its line, and one with an empty "<" suffix that leaves it unencrypted; 7z must open each with
// the right password and fail with a wrong one.
void AddTest::encryptedEntriesOpenWith7z() {
    AddFixture fx;
    QVERIFY(fx.ready());
    const FileTree tree = sampleTree();
    QVERIFY(writeTree(fx.src(), tree));
    QVERIFY(writeFile(fx.root + "/own/line.txt", "own password"));
    QVERIFY(writeFile(fx.root + "/plain/open.txt", "not encrypted"));
    const std::string password = "s3cret pw";
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/*.*", (fx.root + "/own/line.txt<linepw").toStdString(),
               (fx.root + "/plain/open.txt<").toStdString()};
    r.recurse = true;
    r.encrypt = true;
    r.password = password;
    // Verbose output gives many events, each of which is then searched for both passwords.
    r.verbose = true;
    Responder responder;
    QVERIFY(fx.lib.zip(r, responder) > 0);
    QVERIFY(!responder.messages().empty());
    for (const auto& e : responder.events) {
        for (const std::string& secret : {password, std::string("linepw")}) {
            QVERIFY(e.name.find(secret) == std::string::npos);
            QVERIFY(e.data.find(secret) == std::string::npos);
        }
    }
    // The archive bytes must not hold the password in plain form either.
    QVERIFY(fileBytes(fx.archive()).indexOf(QByteArray::fromStdString(password)) < 0);

    const ArchiveFacts facts = readArchiveFacts(fx.archive());
    // Method 99 with extra block 9901 is the ZIP format's AES encryption, which 7z reads.
    QCOMPARE(facts.entries.at(fx.stored("sub/deep/c.txt")).method, 99);
    QVERIFY(facts.entries.at(fx.stored("sub/deep/c.txt")).extraIds.find("9901") !=
            std::string::npos);
    // The empty "<" suffix leaves open.txt unencrypted; method 0 shows it stored plain rather than
    // as method 99.
    QCOMPARE(facts.entries.at((fx.root + "/plain/open.txt").mid(1).toStdString()).method, 0);

    QString output;
    // 7z tests and extracts only the src entries, so line.txt with its own password stays out of
    // these runs.
    QVERIFY2(runTool("7z",
                     {"t", "-p" + QString::fromStdString(password), fx.archive(),
                      fx.src().mid(1) + "/*", "-r"},
                     fx.out(), &output) == 0,
             qPrintable(output));
    QVERIFY(runTool("7z",
                    {"x", "-y", "-p" + QString::fromStdString(password), "-o" + fx.root + "/x",
                     fx.archive(), fx.src().mid(1) + "/*", "-r"},
                    fx.out(), &output) == 0);
    QCOMPARE(readTree(fx.root + "/x" + fx.src()), tree);
    QVERIFY(runTool("7z",
                    {"x", "-y", "-plinepw", "-o" + fx.root + "/y", fx.archive(),
                     (fx.root + "/own/line.txt").mid(1)},
                    fx.out(), &output) == 0);
    QCOMPARE(fileBytes(fx.root + "/y" + fx.root + "/own/line.txt"), QByteArray("own password"));
    // A wrong password must make the 7z test fail.
    QVERIFY(runTool("7z", {"t", "-pwrong", fx.archive(), fx.src().mid(1) + "/a.txt"}, fx.out(),
                    &output) != 0);

    // No password anywhere: the engine is asked once; its answer is used for every entry.
    auto asked = fx.request(fx.archive("asked.zip"));
    asked.specs = {fx.src().toStdString() + "/*.*"};
    asked.encrypt = true;
    Responder answering;
    answering.handler = [](const CallbackEvent& e, ZipCallbackRec& rec) {
        if (e.action == ZL_ACT_PASSWORD)
            Responder::replyText(rec, "answered", 80);
        return 0;
    };
    QCOMPARE(fx.lib.zip(asked, answering), 2);
    // The password question comes once for the whole add, and 7z then tests every entry with the
    // answered password.
    QCOMPARE(answering.ofAction(ZL_ACT_PASSWORD).size(), size_t(1));
    QVERIFY(runTool("7z", {"t", "-panswered", fx.archive("asked.zip")}, fx.out(), &output) == 0);
}

// Encrypts the tree with the library and extracts it with the library's own unzip, which must
// restore every file.
void AddTest::roundTripThroughOwnExtract() {
    AddFixture fx;
    QVERIFY(fx.ready());
    const FileTree tree = sampleTree();
    QVERIFY(writeTree(fx.src(), tree));
    auto r = fx.treeRequest(fx.archive());
    r.encrypt = true;
    r.password = "round trip";
    Responder adding;
    QCOMPARE(fx.lib.zip(r, adding), int32_t(tree.size()));
    UnzipRequest u;
    u.archive = fx.archive().toStdString();
    // extractDir ends with a slash; stored names with the src prefix land below x.
    u.extractDir = (fx.root + "/x/").toStdString();
    QVERIFY(QDir().mkpath(fx.root + "/x"));
    u.password = "round trip";
    Responder extracting;
    QCOMPARE(fx.lib.unzip(u, extracting), int32_t(tree.size()));
    QCOMPARE(readTree(fx.root + "/x" + fx.src()), tree);
}

void AddTest::moveRemovesAddedFiles_data() {
    QTest::addColumn<bool>("toTrash");
    QTest::newRow("delete") << false;
    QTest::newRow("to the trash") << true;
}

// move deletes each added file from the source while leaving files that no line matched; with
// allowUndo the file goes to the trash instead.
void AddTest::moveRemovesAddedFiles() {
    QFETCH(bool, toTrash);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/a.txt", "a"));
    QVERIFY(writeFile(fx.src() + "/keep.bin", "b"));
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/*.txt"};
    r.move = true;
    r.allowUndo = toTrash;
    Responder responder;
    QCOMPARE(fx.lib.zip(r, responder), 1);
    QVERIFY(!QFile::exists(fx.src() + "/a.txt"));
    QVERIFY(QFile::exists(fx.src() + "/keep.bin"));
    QCOMPARE(fx.names(fx.archive()), (std::set<std::string>{fx.stored("a.txt")}));
    // The fixture's XDG_DATA_HOME puts the trash below root/home/.local/share, so the check never
    // touches the real user's trash.
    QCOMPARE(QFile::exists(fx.root + "/home/.local/share/Trash/files/a.txt"), toTrash);
}

// Each row gives the OEM and MS-DOS switches, the file name on disk, the stored name expected,
// whether the UTF-8 flag is set, and the host system: 3 for Unix, 0 for MS-DOS.
void AddTest::nameForms_data() {
    QTest::addColumn<bool>("oem");
    QTest::addColumn<bool>("forceDos");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("utf8Flag");
    QTest::addColumn<int>("host");
    const QString umlauts = QString::fromUtf8("gr\xC3\xBC\xC3\x9F"
                                              "e.txt");
    QTest::newRow("UTF-8 with its flag") << false << false << umlauts << umlauts << true << 3;
    QTest::newRow("plain ASCII, no flag") << false << false << "plain.txt"
                                          << "plain.txt" << false << 3;
    // Code page 437 holds these letters, so the name is stored in it, with no UTF-8 flag and an
    // MS-DOS host.
    QTest::newRow("code page 437 when asked") << true << false << umlauts << umlauts << false << 0;
    // A character outside code page 437 makes the entry fall back to UTF-8, with its flag and a
    // Unix host.
    QTest::newRow("code page 437 cannot hold it")
        << true << false << QString::fromUtf8("\xE2\x82\xAC.txt")
        << QString::fromUtf8("\xE2\x82\xAC.txt") << true << 3;
    // 8.3 form: upper case, the space turned into "_", the base cut to eight characters and the
    // extension to three.
    QTest::newRow("MS-DOS 8.3 names") << false << true << "long name.text"
                                      << "LONG_NAM.TEX" << false << 3;
}

void AddTest::nameForms() {
    QFETCH(bool, oem);
    QFETCH(bool, forceDos);
    QFETCH(QString, file);
    QFETCH(QString, stored);
    QFETCH(bool, utf8Flag);
    QFETCH(int, host);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/" + file, "x"));
    auto r = fx.request(fx.archive());
    r.specs = {(fx.src() + "/" + file).toStdString()};
    r.dirNames = false;
    r.oemNames = oem;
    r.forceDos = forceDos;
    Responder responder;
    QCOMPARE(fx.lib.zip(r, responder), 1);
    const ArchiveFacts facts = readArchiveFacts(fx.archive());
    // zipfile decodes the stored name by the flag, as code page 437 or UTF-8, so it compares with
    // the name on disk in either form.
    QVERIFY2(facts.entries.count(stored.toStdString()), facts.error.c_str());
    const EntryFacts& entry = facts.entries.at(stored.toStdString());
    QCOMPARE(bool(entry.flags & 0x800), utf8Flag);
    QCOMPARE(entry.hostSystem, host);
    QString output;
    QVERIFY2(runTool("unzip", {"-t", fx.archive()}, fx.out(), &output) == 0, qPrintable(output));
}

// Each row gives the level, the store-suffix list, the method expected for c.TXT and the expected
// value of flag bits 1 and 2.
void AddTest::levelsAndStoreSuffixes_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("suffixes");
    QTest::addColumn<int>("textMethod");
    QTest::addColumn<int>("levelBits"); // general-purpose bits 1 and 2, as other writers set them
    // Bits 1 and 2 of a deflated entry tell its level: 2 for maximum (levels 8 and 9), 0 for
    // normal (6), 4 for fast (2) and 6 for super fast (1).
    QTest::newRow("level 9") << 9 << "" << 8 << 2;
    QTest::newRow("level 8") << 8 << "" << 8 << 2;
    QTest::newRow("level 6") << 6 << "" << 8 << 0;
    QTest::newRow("level 2") << 2 << "" << 8 << 4;
    QTest::newRow("level 1") << 1 << "" << 8 << 6;
    // Level 0 stores, and stored entries leave both bits clear.
    QTest::newRow("level 0 stores") << 0 << "" << 0 << 0;
    // The colon-separated list names .TXT, so c.TXT is stored even at level 9.
    QTest::newRow("store suffix, any case") << 9 << ".gif:.TXT" << 0 << 0;
    // Neither suffix matches, so c.TXT is deflated at level 9.
    QTest::newRow("other suffixes") << 9 << ".gif:.zip" << 8 << 2;
}

void AddTest::levelsAndStoreSuffixes() {
    QFETCH(int, level);
    QFETCH(QString, suffixes);
    QFETCH(int, textMethod);
    QFETCH(int, levelBits);
    AddFixture fx;
    QVERIFY(fx.ready());
    // 100000 equal bytes deflate well, so method 8 appears wherever deflate is allowed.
    QVERIFY(writeFile(fx.src() + "/c.TXT", QByteArray(100000, 'z')));
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/*.*"};
    r.level = level;
    r.storeSuffixes = suffixes.toStdString();
    Responder responder;
    QCOMPARE(fx.lib.zip(r, responder), 1);
    const EntryFacts entry = readArchiveFacts(fx.archive()).entries.at(fx.stored("c.TXT"));
    QCOMPARE(entry.method, textMethod);
    QCOMPARE(entry.flags & 6, levelBits);
    QString output;
    QVERIFY2(runTool("unzip", {"-t", fx.archive()}, fx.out(), &output) == 0, qPrintable(output));
}

void AddTest::archiveTimeFollowsNewestEntry() {
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/a.txt", "a"));
    QVERIFY(writeFile(fx.src() + "/b.txt", "b"));
    fx.setModified(fx.src() + "/a.txt", 1500000000);
    fx.setModified(fx.src() + "/b.txt", 1500000100);
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/*.txt"};
    // zipTime sets the archive's own modification time to that of its newest entry, here b.txt at
    // 1500000100.
    r.zipTime = true;
    Responder responder;
    QCOMPARE(fx.lib.zip(r, responder), 2);
    QCOMPARE(QFileInfo(fx.archive()).lastModified().toSecsSinceEpoch(), qint64(1500000100));
    // Each entry's MS-DOS date and time is its file's local time (to the even second).
    const ArchiveFacts facts = readArchiveFacts(fx.archive());
    // Both times are even seconds, so the two-second MS-DOS steps keep them exact and the strings
    // can match.
    QCOMPARE(facts.entries.at(fx.stored("b.txt")).dosTime,
             QDateTime::fromSecsSinceEpoch(1500000100).toString("yyyy-MM-ddTHH:mm:ss"));
    QCOMPARE(facts.entries.at(fx.stored("a.txt")).dosTime,
             QDateTime::fromSecsSinceEpoch(1500000000).toString("yyyy-MM-ddTHH:mm:ss"));
}

void AddTest::fromDateTakesOnlyNewerFiles() {
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/old.txt", "2019"));
    QVERIFY(writeFile(fx.src() + "/new.txt", "2021"));
    fx.setModified(fx.src() + "/old.txt", 1560000000); // June 2019
    fx.setModified(fx.src() + "/new.txt", 1623000000); // June 2021
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/*.txt"};
    r.fromDate = true;
    // The MS-DOS date sits in the high 16 bits, with years since 1980 from bit 9, month in bits 5
    // to 8 and day in bits 0 to 4: (40 << 9) | (1 << 5) | 1 = 20513, shifted left by 16, with a
    // zero time half.
    r.fromDateDos = uint32_t((2020 - 1980) << 9 | 1 << 5 | 1) << 16; // 1 January 2020
    Responder responder;
    // Only new.txt is after the date; old.txt is left out.
    QCOMPARE(fx.lib.zip(r, responder), 1);
    QCOMPARE(fx.names(fx.archive()), (std::set<std::string>{fx.stored("new.txt")}));
}

// Adds 9 MiB of random bytes and about 12 MiB of text, encrypted, with tempDir pointing at a
// scratch folder; the scratch folder must end empty, out must hold only the archive, and 7z must
// extract both files byte for byte.
void AddTest::largeEntriesPassThroughScratchRoom() {
    AddFixture fx;
    QVERIFY(fx.ready());
    std::mt19937 rng(11);
    QByteArray noise(9 << 20, '\0');
    for (auto& c : noise)
        c = char(rng());
    QByteArray text;
    // Each line ends with the size so far, so lines differ yet still deflate well; the loop stops
    // at the first size of 12 MiB or more.
    while (text.size() < (12 << 20))
        text += "a line of text that deflate likes to shrink, " + QByteArray::number(text.size());
    QVERIFY(writeFile(fx.src() + "/noise.bin", noise));
    QVERIFY(writeFile(fx.src() + "/text.txt", text));
    QVERIFY(QDir().mkpath(fx.root + "/scratch"));
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/*.*"};
    r.tempDir = (fx.root + "/scratch").toStdString();
    r.encrypt = true;
    r.password = "large";
    Responder responder;
    QCOMPARE(fx.lib.zip(r, responder), 2);
    QVERIFY(
        QDir(fx.root + "/scratch").isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QCOMPARE(fx.outFolderListing(), QStringList{"backup.zip"});
    QString output;
    QVERIFY(runTool("7z", {"x", "-y", "-plarge", "-o" + fx.root + "/x", fx.archive()}, fx.out(),
                    &output) == 0);
    QCOMPARE(fileBytes(fx.root + "/x" + fx.src() + "/noise.bin"), noise);
    QCOMPARE(fileBytes(fx.root + "/x" + fx.src() + "/text.txt"), text);
}

QTEST_GUILESS_MAIN(AddTest)
#include "tst_zwlib_add.moc"

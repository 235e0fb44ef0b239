// The extract on one thread and on eight: the same tree, the same callbacks for every entry in
// the same order, all of them on the calling thread, and a stop half way that leaves no partial
// file and no folder made for nothing.
#include "ArchiveBuilder.h"
#include "FileEvents.h"
#include "FileLimit.h"
#include "ZWLibHarness.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>
#include <set>
#include <thread>
#include <tuple>

using namespace zwtest;

namespace {

// Text that deflates to many chunks of output, different for every seed.
std::string mailText(int seed, std::size_t size) {
    std::string text;
    for (uint32_t x = uint32_t(seed) * 2654435761u + 1; text.size() < size;) {
        x = x * 1103515245u + 12345u;
        text += "Line " + std::to_string(x % 100000) + " of message " + std::to_string(seed) +
                ((x >> 8) % 7 == 0 ? "\n" : " ");
    }
    return text;
}

std::map<QString, std::string> mailEntries() {
    std::map<QString, std::string> entries;
    for (int i = 0; i < 12; ++i)
        entries["mail/box" + QString::number(i) + "/inbox.mbx"] =
            mailText(i, 150000 + std::size_t(i) * 25000);
    return entries;
}

// Every file below root with its content, and every folder (content "/").
std::map<QString, std::string> treeBelow(const QString& root) {
    std::map<QString, std::string> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        const QString relative = QDir(root).relativeFilePath(path);
        if (QFileInfo(path).isDir())
            tree[relative] = "/";
        else if (file.open(QIODevice::ReadOnly))
            tree[relative] = file.readAll().toStdString();
    }
    return tree;
}

void writeFile(const QString& path, const std::string& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content.data(), qint64(content.size()));
}

using EventKey = std::tuple<int32_t, std::string, int64_t, int32_t, uint32_t, int32_t>;

// The abort context differs from command to command.
EventKey keyOf(const CallbackEvent& e) {
    const int32_t arg = e.action == ZL_ACT_ABORT_CONTEXT ? 0 : e.arg;
    return {e.action, e.name, e.size, arg, e.arg2, e.arg3};
}

// Not the announcement: an entry is announced just before its first report, and on eight threads
// the questions about a later entry of the same name may come before that. The announcements are
// compared with all the other callbacks, and checked against the reports that follow them.
bool namesEntry(int32_t action) {
    return action == ZL_ACT_EXTRACT_NAME || action == ZL_ACT_OVERWRITE ||
           action == ZL_ACT_PASSWORD || action == ZL_ACT_CRC_ERROR || action == ZL_ACT_SKIPPED;
}

// The callbacks about each entry, in the order they came.
std::map<std::string, std::vector<EventKey>> perEntry(const std::vector<CallbackEvent>& events) {
    std::map<std::string, std::vector<EventKey>> entries;
    for (const auto& e : events)
        if (namesEntry(e.action))
            entries[e.name].push_back(keyOf(e));
    return entries;
}

// Every progress report belongs to the item announced last: the bytes reported after an
// announcement add up to that item's size before the next item is announced or the batch ends.
bool progressFollowsItsItem(const std::vector<CallbackEvent>& events) {
    int64_t left = 0;
    for (const auto& e : events) {
        if (e.action == ZL_ACT_NEW_ITEM || e.action == ZL_ACT_END_BATCH) {
            if (left != 0)
                return false;
            left = e.action == ZL_ACT_NEW_ITEM ? e.size : 0;
        } else if (e.action == ZL_ACT_PROGRESS && (left -= e.size) < 0) {
            return false;
        }
    }
    return left == 0;
}

std::multiset<EventKey> allOf(const std::vector<CallbackEvent>& events) {
    std::multiset<EventKey> keys;
    for (const auto& e : events)
        keys.insert(keyOf(e));
    return keys;
}

// Restores the thread count the test was started with.
class ThreadCount {
public:
    explicit ThreadCount(int threads) : previous_(qgetenv("ZWLIB_THREADS")) {
        qputenv("ZWLIB_THREADS", QByteArray::number(threads));
    }
    ~ThreadCount() {
        if (previous_.isEmpty())
            qunsetenv("ZWLIB_THREADS");
        else
            qputenv("ZWLIB_THREADS", previous_);
    }

private:
    QByteArray previous_;
};

} // namespace

class TestExtractParallel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameTreeAndCallbacksOnOneAndEightThreads();
    void stopMidwayLeavesNoPartialFile_data();
    void stopMidwayLeavesNoPartialFile();
    void stopSyncsEveryFolderRenamedInto_data();
    void stopSyncsEveryFolderRenamedInto();
    void moreFoldersThanTheProcessMayOpen_data();
    void moreFoldersThanTheProcessMayOpen();
    void fewDescriptorsCostNoFile_data();
    void fewDescriptorsCostNoFile();
    void deepNewFoldersUnderFewDescriptors_data();
    void deepNewFoldersUnderFewDescriptors();

private:
    struct Run {
        int32_t result = 0;
        std::vector<CallbackEvent> events;
        std::map<QString, std::string> tree;
        bool offThread = false; // a callback came on another thread than the caller's
    };
    Run extract(const QString& archive, int threads);
    // Extracts the entries in a child process that may open `limit` files at the most, where a
    // host takes descriptors as DescriptorTaker says from the report `midway` picks out, and
    // checks that the tree holds every expected file whole and nothing else.
    void extractUnderFewDescriptors(const std::vector<BuiltEntry>& entries,
                                    const std::map<QString, std::string>& expected, unsigned limit,
                                    int threads, int leftMidway, bool everyReport,
                                    const std::function<bool(const CallbackEvent&)>& midway);

    Library lib_;
    QTemporaryDir dir_;
    int targets_ = 0;
};

void TestExtractParallel::initTestCase() {
    QVERIFY2(lib_.loaded(), lib_.error().c_str());
}

// Extracts into a fresh target that already holds "existing.txt"; the engine keeps that one and
// refuses files with a bad CRC. The archive's second "dup.txt" is skipped without a question,
// though the engine would answer yes: the first took the name.
TestExtractParallel::Run TestExtractParallel::extract(const QString& archive, int threads) {
    const ThreadCount count(threads);
    const QString target = dir_.filePath("target" + QString::number(++targets_));
    writeFile(target + "/existing.txt", "already here");
    UnzipRequest r;
    r.archive = archive.toStdString();
    r.extractDir = target.toStdString();
    Responder responder;
    Run run;
    const auto caller = std::this_thread::get_id();
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec& rec) {
        run.offThread = run.offThread || std::this_thread::get_id() != caller;
        if (e.action == ZL_ACT_OVERWRITE)
            rec.ActionCode = e.name == "dup.txt" ? ZL_REPLY_YES : ZL_REPLY_NO;
        if (e.action == ZL_ACT_CRC_ERROR)
            rec.ActionCode = ZL_REPLY_NO;
        return 0;
    };
    run.result = lib_.unzip(r, responder);
    run.events = responder.events;
    // Messages name the target folder, which differs from run to run.
    const std::string where = target.toStdString();
    for (auto& e : run.events)
        for (auto at = e.name.find(where); at != std::string::npos; at = e.name.find(where))
            e.name.replace(at, where.size(), "<target>");
    run.tree = treeBelow(target);
    return run;
}

void TestExtractParallel::sameTreeAndCallbacksOnOneAndEightThreads() {
    std::vector<BuiltEntry> entries;
    for (const auto& [name, content] : mailEntries())
        entries.push_back({name.toStdString(), content, true});
    for (int i = 0; i < 20; ++i)
        entries.push_back({"prefs/p" + std::to_string(i) + ".ini",
                           "key=" + std::to_string(i * 37) + "\n", i % 2 == 0});
    entries.push_back({"docs/", ""});
    entries.push_back({"bad/crc.txt", mailText(99, 200000), true});
    entries.push_back({"odd.bin", "pretend bzip2"});
    entries.push_back({"../escape.txt", "outside"});
    entries.push_back({"dup.txt", mailText(7, 100000), true});
    entries.push_back({"existing.txt", "from the archive"});
    entries.push_back({"dup.txt", "the second dup"});
    // A file where a later entry wants a folder.
    entries.push_back({"clash", mailText(8, 150000), true});
    entries.push_back({"clash/inner.txt", "inside"});
    entries.push_back({"clash2", mailText(9, 150000), true});
    entries.push_back({"clash2/", ""});
    BuiltArchive built = buildArchive(entries);
    const std::size_t crcEntry = 33, oddEntry = 34;
    built.put32(built.centralOffsets[crcEntry] + 16, 0x12345678);
    built.put16(built.centralOffsets[oddEntry] + 10, 12);
    const QString archive = dir_.filePath("mixed.zip");
    QVERIFY(built.save(archive.toStdString()));

    const Run one = extract(archive, 1);
    const Run eight = extract(archive, 8);
    QVERIFY(!one.offThread);
    QVERIFY(!eight.offThread);
    QCOMPARE(one.result, 35); // 12 mail files, 20 settings, dup.txt, clash, clash2
    QCOMPARE(eight.result, one.result);

    QCOMPARE(eight.tree, one.tree);
    QCOMPARE(one.tree.at("dup.txt"), mailText(7, 100000));
    QVERIFY(std::none_of(one.events.begin(), one.events.end(), [](const CallbackEvent& e) {
        return e.action == ZL_ACT_OVERWRITE && e.name == "dup.txt";
    }));
    QCOMPARE(one.tree.at("existing.txt"), std::string("already here"));
    QCOMPARE(one.tree.at("docs"), std::string("/"));
    QVERIFY(!one.tree.contains("bad")); // its folder went with the refused file
    QCOMPARE(one.tree.at("clash"), mailText(8, 150000));
    QCOMPARE(one.tree.at("clash2"), mailText(9, 150000));
    QCOMPARE(one.tree.size(), std::size_t(12 + 12 + 1 + 20 + 1 + 1 + 1 + 1 + 2)); // mail/, prefs/

    QCOMPARE(allOf(eight.events), allOf(one.events));
    QCOMPARE(perEntry(eight.events), perEntry(one.events));
    // While later entries are settled, the bytes reported are still the announced entry's.
    QVERIFY(progressFollowsItsItem(one.events));
    QVERIFY(progressFollowsItsItem(eight.events));
    QCOMPARE(eight.events.back().action, int32_t(ZL_ACT_END_BATCH));
}

void TestExtractParallel::stopMidwayLeavesNoPartialFile_data() {
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("abort"); // ZL_Abort, else a callback answering "cancel"
    QTest::addColumn<int>("atProgress");
    for (int threads : {1, 8})
        for (bool abort : {false, true})
            for (int at : {1, 20}) {
                const QString row = QString("%1 thread(s), %2 at progress %3")
                                        .arg(threads)
                                        .arg(abort ? "ZL_Abort" : "cancel")
                                        .arg(at);
                QTest::newRow(qPrintable(row)) << threads << abort << at;
            }
}

void TestExtractParallel::stopMidwayLeavesNoPartialFile() {
    QFETCH(int, threads);
    QFETCH(bool, abort);
    QFETCH(int, atProgress);
    const auto contents = mailEntries();
    std::vector<BuiltEntry> entries;
    for (const auto& [name, content] : contents)
        entries.push_back({name.toStdString(), content, true});
    const QString archive = dir_.filePath("mail.zip");
    QVERIFY(buildArchive(entries).save(archive.toStdString()));

    const ThreadCount count(threads);
    const QString target = dir_.filePath("stopped" + QString::number(++targets_));
    const QString good = "mail/box3/inbox.mbx";
    writeFile(target + "/" + good, "the good file");
    UnzipRequest r;
    r.archive = archive.toStdString();
    r.extractDir = target.toStdString();
    r.overwrite = true;
    Responder responder;
    int progressCalls = 0;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec&) {
        if (e.action != ZL_ACT_PROGRESS || ++progressCalls != atProgress)
            return 0;
        if (!abort)
            return 1;
        lib_.abort(responder.abortContext);
        return 0;
    };
    QCOMPARE(lib_.unzip(r, responder), abort ? ZL_RESULT_ABORTED : ZL_RESULT_CANCELLED);
    QCOMPARE(responder.ofAction(ZL_ACT_END_BATCH).size(), std::size_t(1));

    // Each file is either complete or not there; the good file is whole, old or new; no
    // temporary file is left, and every folder left holds a file.
    const auto tree = treeBelow(target);
    int files = 0;
    for (const auto& [path, content] : tree) {
        if (content == "/") {
            QVERIFY2(!QDir(target + "/" + path).isEmpty(), qPrintable(path));
            continue;
        }
        ++files;
        QVERIFY2(contents.contains(path), qPrintable(path));
        if (path == good && content == "the good file")
            continue;
        QVERIFY2(content == contents.at(path), qPrintable(path));
    }
    QVERIFY(files >= 1);
    QVERIFY(files < int(contents.size()));
}

void TestExtractParallel::stopSyncsEveryFolderRenamedInto_data() {
    QTest::addColumn<int>("threads");
    QTest::addColumn<int>("stop"); // 0: none, 1: a callback answering "cancel", 2: ZL_Abort
    for (int threads : {1, 8}) {
        QTest::addRow("%d thread(s), completed", threads) << threads << 0;
        QTest::addRow("%d thread(s), cancel", threads) << threads << 1;
        QTest::addRow("%d thread(s), ZL_Abort", threads) << threads << 2;
    }
}

// Every file that took its name is kept, and its folder's new entry is written out to the disk
// however the extract ends. On eight threads the stop comes once a worker has renamed the first
// file, before the calling thread has reported it in place.
void TestExtractParallel::stopSyncsEveryFolderRenamedInto() {
    QFETCH(int, threads);
    QFETCH(int, stop);
    constexpr int days = 6;
    std::vector<BuiltEntry> entries;
    for (int i = 0; i < days; ++i)
        entries.push_back({"day" + std::to_string(i) + "/m.mbs", mailText(i, 40000), true});
    const QString archive = dir_.filePath("synced.zip");
    QVERIFY(buildArchive(entries).save(archive.toStdString()));

    const ThreadCount count(threads);
    const QString target = dir_.filePath("synced" + QString::number(++targets_));
    QVERIFY(QDir().mkpath(target));
    const QString first = target + "/day0/m.mbs";
    UnzipRequest r;
    r.archive = archive.toStdString();
    r.extractDir = target.toStdString();
    Responder responder;
    bool firstInPlace = false;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec&) {
        if (stop == 0 || e.action != ZL_ACT_NEW_ITEM || e.name != "day1/m.mbs")
            return 0;
        // The worker renaming it does not wait for this thread; the bound only keeps a broken
        // library from hanging the test.
        const QDeadlineTimer bound(60000);
        while (!QFileInfo::exists(first) && !bound.hasExpired())
            std::this_thread::yield();
        firstInPlace = QFileInfo::exists(first);
        if (stop == 1)
            return 1;
        lib_.abort(responder.abortContext);
        return 0;
    };
    clearFileEvents();
    const int32_t expected = stop == 0 ? days : stop == 1 ? ZL_RESULT_CANCELLED : ZL_RESULT_ABORTED;
    QCOMPARE(lib_.unzip(r, responder), expected);
    QVERIFY(firstInPlace || stop == 0);

    const QString resolved = QFileInfo(target).canonicalFilePath();
    int placed = 0;
    for (const auto& [path, content] : treeBelow(target)) {
        if (content == "/")
            continue;
        ++placed;
        QVERIFY2(folderSyncedAfterRename((resolved + "/" + path).toStdString()), qPrintable(path));
    }
    QVERIFY(placed >= 1);
}

void TestExtractParallel::moreFoldersThanTheProcessMayOpen_data() {
    QTest::addColumn<int>("threads");
    QTest::newRow("1 thread") << 1;
    QTest::newRow("8 threads") << 8;
}

// A mail store has a folder for every day, far more than the open files a desktop session
// allows a process (often 1024); here 400 folders under a limit of 256.
void TestExtractParallel::moreFoldersThanTheProcessMayOpen() {
    QFETCH(int, threads);
    constexpr int folders = 400;
    std::vector<BuiltEntry> entries;
    for (int i = 0; i < folders; ++i)
        entries.push_back({"store/" + std::to_string(i / 20) + "/" + std::to_string(i) + "/m.mbs",
                           mailText(i, 3000), true});
    const QString archive = dir_.filePath("days.zip");
    QVERIFY(buildArchive(entries).save(archive.toStdString()));

    const ThreadCount count(threads);
    const QString target = dir_.filePath("days" + QString::number(++targets_));
    QVERIFY(QDir().mkpath(target));
    UnzipRequest r;
    r.archive = archive.toStdString();
    r.extractDir = target.toStdString();
    // Soft and hard limit alike: the library raises a soft limit as far as the hard one goes.
    const int code = inChildWithOpenFileLimit(256, [&] {
        Responder responder;
        const int32_t result = lib_.unzip(r, responder);
        return result == folders && responder.messages().empty() ? 0 : 1;
    });
    QCOMPARE(code, 0);
    const auto tree = treeBelow(target);
    for (int i = 0; i < folders; ++i)
        QCOMPARE(tree.at(QString("store/%1/%2/m.mbs").arg(i / 20).arg(i)), mailText(i, 3000));
}

void TestExtractParallel::fewDescriptorsCostNoFile_data() {
    QTest::addColumn<unsigned>("limit");
    QTest::addColumn<int>("threads"); // 0: as many as the library chooses
    // Midway the host takes all descriptors but these (-1: none), once or at every report on.
    QTest::addColumn<int>("leftMidway");
    QTest::addColumn<bool>("everyReport");
    for (unsigned limit : {64u, 32u})
        for (int threads : {0, 8})
            QTest::newRow(qPrintable(QString("limit %1, %2 thread(s)")
                                         .arg(limit)
                                         .arg(threads ? QString::number(threads) : "default")))
                << limit << threads << -1 << false;
    QTest::newRow("limit 64, 1 thread(s), the host leaves 2 midway") << 64u << 1 << 2 << false;
    for (int threads : {0, 1, 8})
        QTest::newRow(qPrintable(QString("limit 64, %1 thread(s), the host leaves 4 from midway on")
                                     .arg(threads ? QString::number(threads) : "default")))
            << 64u << threads << 4 << true;
}

// A process that may open only a few files (a small limit of its own, or a host that holds most
// of them) still gets every file: the extract keeps no more open than the limit allows, and an
// open that fails for want of descriptors waits for the files in flight instead of skipping.
void TestExtractParallel::fewDescriptorsCostNoFile() {
    QFETCH(unsigned, limit);
    QFETCH(int, threads);
    QFETCH(int, leftMidway);
    QFETCH(bool, everyReport);
    constexpr int files = 600;
    std::map<QString, std::string> expected;
    std::vector<BuiltEntry> entries;
    for (int i = 0; i < files; ++i) {
        const QString folder = QString("mail/%1/%2").arg(i / 6).arg(i % 3);
        const QString name = folder + QString("/m%1.mbs").arg(i);
        expected[name] = mailText(i, 1500 + std::size_t(i % 7) * 400);
        expected[folder] = expected[QString("mail/%1").arg(i / 6)] = expected["mail"] = "/";
        entries.push_back({name.toStdString(), expected[name], i % 5 != 0});
    }
    extractUnderFewDescriptors(
        entries, expected, limit, threads, leftMidway, everyReport, [](const CallbackEvent& e) {
            return e.action == ZL_ACT_EXTRACT_NAME && e.name == "mail/16/1/m97.mbs";
        });
}

void TestExtractParallel::deepNewFoldersUnderFewDescriptors_data() {
    QTest::addColumn<unsigned>("limit");
    QTest::addColumn<int>("threads");
    // From the tenth file on the host takes all descriptors but these at every report (-1: none);
    // a file in a new folder needs three at least: its folder, the file and the file's lock.
    QTest::addColumn<int>("leftMidway");
    for (unsigned limit : {28u, 16u})
        for (int threads : {1, 8})
            QTest::addRow("limit %u, %d thread(s)", limit, threads) << limit << threads << -1;
    for (int threads : {1, 8})
        for (int left : {3, 4})
            QTest::addRow("limit 64, %d thread(s), the host leaves %d from midway on", threads,
                          left)
                << 64u << threads << left;
}

// A path of new folders deeper than the descriptors the process may open: a file lands at the
// end of each however deep it goes, the folders made one after the other, and some of them
// shared with the files before it.
void TestExtractParallel::deepNewFoldersUnderFewDescriptors() {
    QFETCH(unsigned, limit);
    QFETCH(int, threads);
    QFETCH(int, leftMidway);
    constexpr int files = 30;
    std::map<QString, std::string> expected;
    std::vector<BuiltEntry> entries;
    for (int i = 0; i < files; ++i) {
        QString folder = QString("deep/%1/n%2").arg(i % 4).arg(i);
        for (int level = 3; level < 19 + i % 3; ++level)
            folder += QString("/l%1").arg(level);
        const QString name = folder + QString("/m%1.mbs").arg(i);
        expected[name] = mailText(i, 2000 + std::size_t(i % 5) * 700);
        for (QString at = folder; !at.isEmpty(); at = at.section('/', 0, -2))
            expected[at] = "/";
        entries.push_back({name.toStdString(), expected[name], i % 2 == 0});
    }
    extractUnderFewDescriptors(
        entries, expected, limit, threads, leftMidway, true, [](const CallbackEvent& e) {
            return e.action == ZL_ACT_EXTRACT_NAME && e.name.ends_with("/m9.mbs");
        });
}

void TestExtractParallel::extractUnderFewDescriptors(
    const std::vector<BuiltEntry>& entries, const std::map<QString, std::string>& expected,
    unsigned limit, int threads, int leftMidway, bool everyReport,
    const std::function<bool(const CallbackEvent&)>& midway) {
    const QString archive = dir_.filePath("few.zip");
    QVERIFY(buildArchive(entries).save(archive.toStdString()));
    const QString target = dir_.filePath("few" + QString::number(++targets_));
    QVERIFY(QDir().mkpath(target));
    UnzipRequest r;
    r.archive = archive.toStdString();
    r.extractDir = target.toStdString();

    const int code = inChildWithOpenFileLimit(limit, [&] {
        useLibraryThreads(threads);
        Responder responder;
        // From then on, each descriptor the extract gives back is taken at its next report.
        DescriptorTaker host(leftMidway, everyReport);
        responder.handler = [&](const CallbackEvent& e, ZipCallbackRec&) {
            host.atReport(midway(e));
            return 0;
        };
        // The messages are read once the run is over, not while its arguments are.
        const int32_t result = lib_.unzip(r, responder);
        return host.verdict(result, int32_t(entries.size()), responder.messages());
    });
    QCOMPARE(code, 0);
    // Every file whole, and nothing else: no temporary file is left.
    QCOMPARE(treeBelow(target), expected);
}

QTEST_GUILESS_MAIN(TestExtractParallel)
#include "tst_ExtractParallel.moc"

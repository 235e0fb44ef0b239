// The add command on worker threads, through the library's C interface: the archive and the
// callbacks the engine sees do not depend on the number of threads, a stop ends the add at once
// without leaving anything behind, and encrypted data never reaches the disk in clear.
#include "AddFixture.h"
#include "FileLimit.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <random>

using namespace zwtest;

namespace {

const QByteArray kMarker = "PLAINTEXT-MARKER-7f3a9c";

// Mailbox-like text of about `size` bytes that deflate shrinks well but not to nothing.
QByteArray mailText(int size, unsigned seed) {
    std::mt19937 rng(seed);
    static const char* words[] = {"the",     "message", "inbox",  "server", "reply", "sent",
                                  "subject", "from",    "opera",  "mail",   "today", "folder",
                                  "profile", "backup",  "thanks", "regards"};
    QByteArray text;
    text.reserve(size + 64);
    while (text.size() < size) {
        text += words[rng() % 16];
        text += (rng() % 9 == 0) ? "\n" : " ";
        if (rng() % 50 == 0)
            text += QByteArray::number(qulonglong(rng()));
    }
    text.resize(size);
    return text;
}

QByteArray noise(int size, unsigned seed) {
    std::mt19937 rng(seed);
    QByteArray bytes(size, '\0');
    for (auto& c : bytes)
        c = char(rng());
    return bytes;
}

// Files of one, several and many blocks, small files, an empty file and noise that deflate
// cannot shrink.
bool writeMixedTree(const QString& root) {
    bool ok = writeFile(root + "/mail/inbox.mbs", mailText(3 << 20, 1)) &&
              writeFile(root + "/mail/sent.mbs", mailText((1 << 20) + 123, 2)) &&
              writeFile(root + "/cache/blob.bin", noise(700000, 3)) &&
              writeFile(root + "/empty.ini", QByteArray());
    for (int i = 0; i < 40 && ok; ++i)
        ok = writeFile(root + QString("/settings/s%1.ini").arg(i), mailText(200 + 97 * i, 10 + i));
    return ok;
}

struct AddRun {
    int32_t result = 0;
    QByteArray archive;
    std::vector<CallbackEvent> events;
};

AddRun addWithThreads(AddFixture& fx, ZipRequest r, int threads, const QString& name) {
    qputenv("ZWLIB_THREADS", QByteArray::number(threads));
    r.archive = fx.archive(name).toStdString();
    Responder responder;
    AddRun run;
    run.result = fx.lib.zip(r, responder);
    qunsetenv("ZWLIB_THREADS");
    run.archive = fileBytes(fx.archive(name));
    run.events = responder.events;
    return run;
}

// The same callbacks with the same values, in the same order; only the abort context, which
// every command gets afresh, may differ.
bool sameEvents(const std::vector<CallbackEvent>& a, const std::vector<CallbackEvent>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto& x = a[i];
        const auto& y = b[i];
        const bool sameArg = x.arg == y.arg || x.action == ZL_ACT_ABORT_CONTEXT;
        if (x.action != y.action || !sameArg || x.name != y.name || x.size != y.size ||
            x.written != y.written || x.data != y.data || x.arg2 != y.arg2)
            return false;
    }
    return true;
}

// Every file below `folder` that holds `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (fileBytes(path).contains(needle))
            found << path;
    }
    return found;
}

} // namespace

class ParallelAddTest : public QObject {
    Q_OBJECT
private slots:
    void sameArchiveAndCallbacksOnOneThreadAndOnMany_data();
    void sameArchiveAndCallbacksOnOneThreadAndOnMany();
    void stopDuringALargeFileLeavesNothing_data();
    void stopDuringALargeFileLeavesNothing();
    void encryptedDataNeverReachesTheDiskInClear_data();
    void encryptedDataNeverReachesTheDiskInClear();
    void fewDescriptorsCostNoFile_data();
    void fewDescriptorsCostNoFile();
};

void ParallelAddTest::sameArchiveAndCallbacksOnOneThreadAndOnMany_data() {
    QTest::addColumn<int>("level");
    QTest::newRow("level 9") << 9;
    QTest::newRow("level 6") << 6;
    QTest::newRow("level 1") << 1;
    QTest::newRow("level 0") << 0;
}

void ParallelAddTest::sameArchiveAndCallbacksOnOneThreadAndOnMany() {
    QFETCH(int, level);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeMixedTree(fx.src()));
    auto r = fx.treeRequest(fx.archive());
    r.level = level;
    const AddRun one = addWithThreads(fx, r, 1, "one.zip");
    const AddRun many = addWithThreads(fx, r, 8, "many.zip");
    const AddRun again = addWithThreads(fx, r, 3, "again.zip");
    QCOMPARE(one.result, 44);
    QCOMPARE(many.result, one.result);
    QVERIFY(one.archive == many.archive);
    QVERIFY(one.archive == again.archive);
    QVERIFY(sameEvents(one.events, many.events));
    QVERIFY(sameEvents(one.events, again.events));

    // Every item's progress comes between its own new-item callback and the next one.
    int64_t itemSize = 0, itemDone = 0;
    for (const auto& e : many.events) {
        if (e.action == ZL_ACT_NEW_ITEM || e.action == ZL_ACT_END_BATCH) {
            QCOMPARE(itemDone, itemSize);
            itemSize = e.size;
            itemDone = 0;
        } else if (e.action == ZL_ACT_PROGRESS) {
            itemDone += e.size;
        }
    }

    QString output;
    QVERIFY2(runTool("unzip", {"-t", fx.archive("many.zip")}, fx.out(), &output) == 0,
             qPrintable(output));
    QVERIFY(runTool("unzip", {"-q", "-o", fx.archive("many.zip"), "-d", fx.root + "/x"}, fx.out(),
                    &output) == 0);
    for (const char* file : {"/mail/inbox.mbs", "/mail/sent.mbs", "/cache/blob.bin", "/empty.ini",
                             "/settings/s39.ini"})
        QCOMPARE(fileBytes(fx.root + "/x" + fx.src() + file), fileBytes(fx.src() + file));
    const ArchiveFacts facts = readArchiveFacts(fx.archive("many.zip"));
    QCOMPARE(facts.entries.at(fx.stored("cache/blob.bin")).method, 0);
    QCOMPARE(facts.entries.at(fx.stored("mail/inbox.mbs")).method, level == 0 ? 0 : 8);
}

void ParallelAddTest::stopDuringALargeFileLeavesNothing_data() {
    QTest::addColumn<bool>("viaAbort");
    QTest::newRow("callback answers stop") << false;
    QTest::newRow("ZL_Abort") << true;
}

void ParallelAddTest::stopDuringALargeFileLeavesNothing() {
    QFETCH(bool, viaAbort);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeMixedTree(fx.src()));
    qputenv("ZWLIB_THREADS", "8");
    auto r = fx.treeRequest(fx.archive());
    Responder responder;
    int progress = 0;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec&) {
        if (e.action != ZL_ACT_PROGRESS || ++progress != 3)
            return 0;
        if (!viaAbort)
            return 1;
        fx.lib.abort(responder.abortContext);
        return 0;
    };
    const int32_t result = fx.lib.zip(r, responder);
    qunsetenv("ZWLIB_THREADS");
    QCOMPARE(result, viaAbort ? int32_t(ZL_RESULT_ABORTED) : int32_t(ZL_RESULT_CANCELLED));
    // Nothing more is read out once stopped; the closing end of batch is all that follows.
    QCOMPARE(progress, 3);
    QCOMPARE(responder.events.back().action, int(ZL_ACT_END_BATCH));
    QCOMPARE(fx.outFolderListing(), QStringList());
}

void ParallelAddTest::encryptedDataNeverReachesTheDiskInClear_data() {
    QTest::addColumn<int>("level");
    QTest::newRow("stored") << 0;
    QTest::newRow("deflated") << 9;
}

void ParallelAddTest::encryptedDataNeverReachesTheDiskInClear() {
    QFETCH(int, level);
    AddFixture fx;
    QVERIFY(fx.ready());
    // Large enough for many blocks and for what once went to a scratch file; noise, so that
    // deflate keeps the marker's bytes as they are only when storing.
    QByteArray secret;
    for (int i = 0; secret.size() < (10 << 20); ++i)
        secret += noise(4096, unsigned(i)) + kMarker;
    QVERIFY(writeFile(fx.root + "/secret/data.bin", secret));
    QVERIFY(QDir().mkpath(fx.root + "/scratch"));
    auto r = fx.request(fx.archive());
    r.specs = {(fx.root + "/secret/data.bin").toStdString()};
    r.tempDir = (fx.root + "/scratch").toStdString();
    r.encrypt = true;
    r.password = "hidden";
    r.level = level;
    Responder responder;
    QStringList seen;
    int progress = 0;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec&) {
        // Half-way through the file, look at everything the add has written so far.
        if (e.action == ZL_ACT_PROGRESS && ++progress == 20)
            seen << filesHolding(fx.root + "/scratch", kMarker) << filesHolding(fx.out(), kMarker);
        return 0;
    };
    QCOMPARE(fx.lib.zip(r, responder), 1);
    QVERIFY(progress > 20);
    QCOMPARE(seen, QStringList());
    QCOMPARE(filesHolding(fx.root + "/scratch", kMarker), QStringList());
    QCOMPARE(filesHolding(fx.out(), kMarker), QStringList());
    QString output;
    QVERIFY(runTool("7z", {"x", "-y", "-phidden", "-o" + fx.root + "/x", fx.archive()}, fx.out(),
                    &output) == 0);
    QCOMPARE(fileBytes(fx.root + "/x" + fx.root + "/secret/data.bin"), secret);
}

void ParallelAddTest::fewDescriptorsCostNoFile_data() {
    QTest::addColumn<unsigned>("limit");
    QTest::addColumn<int>("threads"); // 0: as many as the library chooses
    QTest::addColumn<int>(
        "leftMidway"); // the host takes all descriptors but these midway; -1: none
    for (unsigned limit : {64u, 32u})
        for (int threads : {0, 8})
            QTest::newRow(qPrintable(QString("limit %1, %2 thread(s)")
                                         .arg(limit)
                                         .arg(threads ? QString::number(threads) : "default")))
                << limit << threads << -1;
    for (int threads : {0, 1, 8})
        QTest::newRow(qPrintable(QString("limit 64, %1 thread(s), the host leaves 2 from midway on")
                                     .arg(threads ? QString::number(threads) : "default")))
            << 64u << threads << 2;
}

// A process that may open only a few files (a small limit of its own, or a host that holds most
// of them) still stores every file: the add keeps no more files open than the limit allows, and
// an open that fails for want of descriptors waits for the files in flight instead of leaving
// the file out.
void ParallelAddTest::fewDescriptorsCostNoFile() {
    QFETCH(unsigned, limit);
    QFETCH(int, threads);
    QFETCH(int, leftMidway);
    AddFixture fx;
    QVERIFY(fx.ready());
    constexpr int files = 600;
    QStringList written;
    for (int i = 0; i < files; ++i) {
        const QString name = QString("mail/%1/%2/m%3.mbs").arg(i / 6).arg(i % 3).arg(i);
        // A few of several blocks among the small ones.
        QVERIFY(writeFile(fx.src() + "/" + name, mailText(i % 100 == 0 ? 700000 : 900 + i, i)));
        written << name;
    }
    const auto r = fx.treeRequest(fx.archive());

    const int code = inChildWithOpenFileLimit(limit, [&] {
        useLibraryThreads(threads);
        Responder responder;
        // Each descriptor the add gives back is taken at its next report.
        DescriptorTaker host(leftMidway, true);
        responder.handler = [&](const CallbackEvent& e, ZipCallbackRec&) {
            host.atReport(e.action == ZL_ACT_NEW_ITEM && e.name.ends_with("/m97.mbs"));
            return 0;
        };
        // The messages are read once the run is over, not while its arguments are.
        const int32_t result = fx.lib.zip(r, responder);
        return host.verdict(result, files, responder.messages());
    });
    QCOMPARE(code, 0);
    // Only the archive is left beside it, and it holds every file whole.
    QCOMPARE(fx.outFolderListing(), QStringList{"backup.zip"});
    QString output;
    QVERIFY2(runTool("unzip", {"-t", fx.archive()}, fx.out(), &output) == 0, qPrintable(output));
    QVERIFY(runTool("unzip", {"-q", fx.archive(), "-d", fx.root + "/x"}, fx.out(), &output) == 0);
    for (const QString& name : written)
        QVERIFY2(fileBytes(fx.root + "/x" + fx.src() + "/" + name) ==
                     fileBytes(fx.src() + "/" + name),
                 qPrintable(name));
}

QTEST_GUILESS_MAIN(ParallelAddTest)
#include "tst_zwlib_parallel.moc"

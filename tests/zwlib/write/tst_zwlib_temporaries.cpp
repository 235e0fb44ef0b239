// The files an add or an extract makes for itself: a new archive is private to its owner and an
// update keeps the archive's mode (judged by stat); a run killed half way leaves only a
// temporary file, which the next add never stores and the next run on the same archive or entry
// removes, unless a running command still holds it; only names of our exact form count as ours.
// The kills are children stopped at a fixed callback.
#include "AddFixture.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zwtest;

namespace {

// Permission bits as stat(1) prints them.
QString statMode(const QString& path) {
    QProcess stat;
    stat.start("stat", {"-c", "%a", path});
    stat.waitForFinished();
    return QString::fromLatin1(stat.readAllStandardOutput()).trimmed();
}

bool unzipTestsClean(const QString& archive) {
    QProcess unzip;
    unzip.start("unzip", {"-tqq", archive});
    return unzip.waitForFinished() && unzip.exitStatus() == QProcess::NormalExit &&
           unzip.exitCode() == 0;
}

QByteArray noise(int size) {
    std::mt19937 random(7);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `command` in a child that ends the moment the library reports the first progress, as a
// kill would end it; true when the child got that far.
bool killedAtFirstProgress(const std::function<void(Responder&)>& command) {
    const pid_t child = ::fork();
    if (child == 0) {
        Responder responder;
        responder.handler = [](const CallbackEvent& event, ZipCallbackRec&) -> int32_t {
            if (event.action == ZL_ACT_PROGRESS)
                ::_exit(0);
            return 0;
        };
        command(responder);
        ::_exit(3);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The names in `folder` that match `pattern`.
QStringList matching(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden);
}

// Holds the lock a running add or extract keeps on its temporary file.
class HeldFile {
public:
    explicit HeldFile(const QString& path) {
        writeFile(path, "in use");
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~HeldFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace

class TemporariesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void archiveModes_data();
    void archiveModes();
    void temporaryNames_data();
    void temporaryNames();
    void runningCommandsKeepTheirTemporaries();
    void archiveNamesNearTheLimit_data();
    void archiveNamesNearTheLimit();
    void killedAddLeavesTheArchiveAndOneTemporary();
    void killedExtractLeavesTheOldFileAndOneTemporary_data();
    void killedExtractLeavesTheOldFileAndOneTemporary();

private:
    mode_t oldMask_ = 0;
};

void TemporariesTest::initTestCase() {
    // The usual mask, under which a file made without a mode of its own is readable by all.
    oldMask_ = ::umask(022);
}

void TemporariesTest::cleanupTestCase() {
    ::umask(oldMask_);
}

void TemporariesTest::archiveModes_data() {
    QTest::addColumn<QString>("existingMode"); // "" for a new archive
    QTest::addColumn<QString>("expected");
    QTest::newRow("new archive") << ""
                                 << "600";
    QTest::newRow("update of a 644 archive") << "644"
                                             << "644";
    QTest::newRow("update of a 640 archive") << "640"
                                             << "640";
}

void TemporariesTest::archiveModes() {
    QFETCH(QString, existingMode);
    QFETCH(QString, expected);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/a.txt", "a"));
    QVERIFY(writeFile(fx.src() + "/b.txt", "b"));
    Responder responder;
    auto r = fx.request(fx.archive());
    if (!existingMode.isEmpty()) {
        r.specs = {fx.src().toStdString() + "/a.txt"};
        QCOMPARE(fx.lib.zip(r, responder), 1);
        QCOMPARE(::chmod(QFile::encodeName(fx.archive()).constData(),
                         mode_t(existingMode.toUInt(nullptr, 8))),
                 0);
        QCOMPARE(statMode(fx.archive()), existingMode);
    }
    r.specs = {fx.src().toStdString() + "/b.txt"};
    QCOMPARE(fx.lib.zip(r, responder), 1);
    QCOMPARE(statMode(fx.archive()), expected);
    QVERIFY(unzipTestsClean(fx.archive()));
}

void TemporariesTest::temporaryNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ours"); // made by an add to backup.zip, or by an extract of a.txt
    QTest::newRow("ours, archive") << ".backup.zip.zw-0123456789abcdef.tmp" << true;
    QTest::newRow("ours, extracted file") << ".a.txt.zw-fedcba9876543210.tmp" << true;
    QTest::newRow("user's session backup") << ".session.1.tmp" << false;
    QTest::newRow("user's file beside the archive") << ".backup.zip.2024.tmp" << false;
    QTest::newRow("form of an older version") << ".backup.zip.1234567.tmp" << false;
    QTest::newRow("token too short") << ".backup.zip.zw-0123456789abcde.tmp" << false;
    QTest::newRow("token too long") << ".backup.zip.zw-0123456789abcdef0.tmp" << false;
    QTest::newRow("capital hex digits") << ".backup.zip.zw-0123456789ABCDEF.tmp" << false;
    QTest::newRow("no token") << ".x.zw-.tmp" << false;
    QTest::newRow("not hidden") << "backup.zip.zw-0123456789abcdef.tmp" << false;
    QTest::newRow("no name before the marker") << ".zw-0123456789abcdef.tmp" << false;
}

// The next add to backup.zip removes only its own stale temporaries, and a backup of a folder
// leaves out only names of our exact form.
void TemporariesTest::temporaryNames() {
    QFETCH(QString, name);
    QFETCH(bool, ours);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/a.txt", "a"));
    QVERIFY(writeFile(fx.out() + "/" + name, "beside the archive"));
    Responder responder;
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/a.txt"};
    QCOMPARE(fx.lib.zip(r, responder), 1);
    const bool removed = ours && name.startsWith(".backup.zip.");
    QCOMPARE(fx.outFolderListing().contains(name), !removed);

    QVERIFY(writeFile(fx.src() + "/mail/" + name, "in the profile"));
    auto tree = fx.treeRequest(fx.out() + "/tree.zip");
    tree.hiddenFiles = true;
    QCOMPARE(fx.lib.zip(tree, responder), ours ? 1 : 2);
    QCOMPARE(fx.names(fx.out() + "/tree.zip").contains(fx.stored(("mail/" + name).toStdString())),
             !ours);
}

void TemporariesTest::runningCommandsKeepTheirTemporaries() {
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/a.txt", "a"));
    QVERIFY(writeFile(fx.out() + "/.other.zip.zw-0123456789abcdef.tmp", "another archive's"));
    const HeldFile running(fx.out() + "/.backup.zip.zw-00000000000000ff.tmp");
    QVERIFY(running.held());
    Responder responder;
    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/a.txt"};
    QCOMPARE(fx.lib.zip(r, responder), 1);
    QCOMPARE(fx.outFolderListing(),
             (QStringList{".backup.zip.zw-00000000000000ff.tmp",
                          ".other.zip.zw-0123456789abcdef.tmp", "backup.zip"}));
}

void TemporariesTest::archiveNamesNearTheLimit_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("250 ASCII bytes") << QString(246, 'b') + ".zip";
    QTest::newRow("254 bytes, two-byte characters") << QString(125, QChar(0x00E9)) + ".zip";
}

// A new archive and an update of it are written under a temporary name that fits the limit; the
// update's clean-up knows the name of an earlier, killed add.
void TemporariesTest::archiveNamesNearTheLimit() {
    QFETCH(QString, name);
    QVERIFY(QFile::encodeName(name).size() >= 250);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/a.txt", "a"));
    QVERIFY(writeFile(fx.src() + "/big.bin", noise(1 << 20)));
    Responder responder;
    auto r = fx.request(fx.archive(name));
    r.specs = {fx.src().toStdString() + "/a.txt"};
    QCOMPARE(fx.lib.zip(r, responder), 1);
    QVERIFY(unzipTestsClean(fx.archive(name)));

    r.specs = {fx.src().toStdString() + "/big.bin"};
    QVERIFY(killedAtFirstProgress([&](Responder& killed) { fx.lib.zip(r, killed); }));
    const QStringList left = matching(fx.out(), "*.zw-????????????????.tmp");
    QCOMPARE(left.size(), 1);
    QVERIFY(QFile::encodeName(left.first()).size() <= 255);
    QCOMPARE(fx.lib.zip(r, responder), 1);
    QCOMPARE(fx.outFolderListing(), QStringList{name});
    QCOMPARE(fx.names(fx.archive(name)),
             (std::set<std::string>{fx.stored("a.txt"), fx.stored("big.bin")}));
    QVERIFY(unzipTestsClean(fx.archive(name)));
}

void TemporariesTest::killedAddLeavesTheArchiveAndOneTemporary() {
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/a.txt", "first"));
    Responder responder;
    QCOMPARE(fx.lib.zip(fx.treeRequest(fx.archive()), responder), 1);
    const QByteArray before = contentOf(fx.archive());
    QVERIFY(writeFile(fx.src() + "/big.bin", noise(1 << 20)));

    QVERIFY(killedAtFirstProgress(
        [&](Responder& killed) { fx.lib.zip(fx.treeRequest(fx.archive()), killed); }));
    QCOMPARE(contentOf(fx.archive()), before);
    QCOMPARE(matching(fx.out(), ".backup.zip.zw-????????????????.tmp").size(), 1);

    QCOMPARE(fx.lib.zip(fx.treeRequest(fx.archive()), responder), 2);
    QCOMPARE(fx.outFolderListing(), QStringList{"backup.zip"});
    QVERIFY(unzipTestsClean(fx.archive()));
}

void TemporariesTest::killedExtractLeavesTheOldFileAndOneTemporary_data() {
    QTest::addColumn<QByteArray>("threads");
    QTest::newRow("1 thread") << QByteArray("1");
    QTest::newRow("8 threads") << QByteArray("8");
}

void TemporariesTest::killedExtractLeavesTheOldFileAndOneTemporary() {
    QFETCH(QByteArray, threads);
    const QByteArray oldThreads = qgetenv("ZWLIB_THREADS");
    qputenv("ZWLIB_THREADS", threads);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/big.bin", noise(1 << 20)));
    Responder responder;
    QCOMPARE(fx.lib.zip(fx.treeRequest(fx.archive()), responder), 1);
    const QString restored = fx.root + "/x" + fx.src();
    QVERIFY(writeFile(restored + "/big.bin", "the old file"));
    UnzipRequest u;
    u.archive = fx.archive().toStdString();
    u.extractDir = (fx.root + "/x/").toStdString();
    u.overwrite = true;

    QVERIFY(killedAtFirstProgress([&](Responder& killed) { fx.lib.unzip(u, killed); }));
    QCOMPARE(contentOf(restored + "/big.bin"), QByteArray("the old file"));
    QCOMPARE(matching(restored, ".big.bin.zw-????????????????.tmp").size(), 1);

    // The next backup of the restored folder leaves the temporary file out...
    auto again = fx.request(fx.out() + "/again.zip");
    again.specs = {restored.toStdString() + "/*.*"};
    again.hiddenFiles = true;
    QCOMPARE(fx.lib.zip(again, responder), 1);
    QCOMPARE(fx.names(fx.out() + "/again.zip"),
             (std::set<std::string>{restored.mid(1).toStdString() + "/big.bin"}));
    // ...and the next extract of that entry removes it.
    QCOMPARE(fx.lib.unzip(u, responder), 1);
    QCOMPARE(QDir(restored).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
    QCOMPARE(contentOf(restored + "/big.bin"), contentOf(fx.src() + "/big.bin"));
    if (oldThreads.isNull())
        qunsetenv("ZWLIB_THREADS");
    else
        qputenv("ZWLIB_THREADS", oldThreads);
}

QTEST_GUILESS_MAIN(TemporariesTest)
#include "tst_zwlib_temporaries.moc"

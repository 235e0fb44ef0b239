// What an extract writes, and where, when another user can write into the target: swaps made
// from inside the library's own callbacks (so that they happen exactly between its steps), links
// that already exist in the target, the modes restored under the process's mask, and names near
// the file system's limit.
#include "ArchiveBuilder.h"
#include "ToolArchives.h"
#include "ZWLib179.h"
#include "ZWLibHarness.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <set>
#include <sys/stat.h>

using namespace zwtest;
namespace fs = std::filesystem;

namespace {

const std::string kSecret = "the user's private key";

std::string contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
}

bool writeFile(const QString& path, const std::string& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(content.data(), qint64(content.size())) == qint64(content.size());
}

// Permission bits as lstat gives them; -1 when there is nothing.
int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QString temporaryIn(const QString& folder, const QString& standsFor) {
    const QStringList found = QDir(folder).entryList({"." + standsFor + ".zw-*.tmp"},
                                                     QDir::Files | QDir::Hidden | QDir::System);
    return found.size() == 1 ? folder + "/" + found.first() : QString();
}

void link(const QString& text, const QString& at) {
    std::error_code error;
    fs::create_symlink(text.toStdString(), at.toStdString(), error);
    QVERIFY2(!error, error.message().c_str());
}

void replaceWithLink(const QString& text, const QString& at) {
    QVERIFY(fs::remove(at.toStdString()));
    link(text, at);
}

std::vector<std::string> skippedNames(const Responder& responder) {
    std::vector<std::string> names;
    for (const auto& event : responder.ofAction(ZL_ACT_SKIPPED))
        names.push_back(event.name);
    return names;
}

// A target folder and, beside it, what another user would like to reach: a private file and a
// folder.
// Named as a temporary of the extract's own for "x.txt" would be: the clean-up of earlier
// extracts' leftovers must not reach it through a link either.
const QString kLookalike = "folder/.x.txt.zw-0123456789abcdef.tmp";

struct Sandbox {
    Sandbox() {
        QDir().mkpath(target);
        QDir().mkpath(outside + "/folder");
        writeFile(outside + "/key", kSecret);
        ::chmod(QFile::encodeName(outside + "/key").constData(), 0600);
        writeFile(outside + "/" + kLookalike, "not a leftover of this extract");
    }
    // Nothing outside the target was made, removed, written or given another mode.
    void checkOutsideUntouched() const {
        QCOMPARE(entriesBelow(outside), (std::set<QString>{"folder", "key", kLookalike}));
        QCOMPARE(contentOf(outside + "/key"), kSecret);
        QCOMPARE(modeOf(outside + "/key"), 0600);
    }

    QTemporaryDir dir;
    QString target = dir.filePath("target");
    QString outside = dir.filePath("outside");
};

enum class Swap { TemporaryAtProgress, FolderAtPassword, DanglingRepointed, DanglingLeft };

// What another user keeps beside the extraction folder under the name of a folder the extract
// makes.
enum class Namesake { File, EmptyFolder };

} // namespace

Q_DECLARE_METATYPE(Swap)
Q_DECLARE_METATYPE(Namesake)

class TestExtractSafety : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void swapsRedirectNothing_data();
    void swapsRedirectNothing();
    void cleanUpFollowsNoLink_data();
    void cleanUpFollowsNoLink();
    void existingLinks_data();
    void existingLinks();
    void modesUnderTheMask_data();
    void modesUnderTheMask();
    void namesNearTheLimit_data();
    void namesNearTheLimit();

private:
    int32_t extract(const QString& archive, const QString& target, Responder& responder);

    Library lib_;
    QTemporaryDir dir_;
};

void TestExtractSafety::initTestCase() {
    QVERIFY2(lib_.loaded(), lib_.error().c_str());
}

int32_t TestExtractSafety::extract(const QString& archive, const QString& target,
                                   Responder& responder) {
    UnzipRequest r;
    r.archive = archive.toStdString();
    r.extractDir = target.toStdString();
    r.overwrite = true;
    return lib_.unzip(r, responder);
}

void TestExtractSafety::swapsRedirectNothing_data() {
    QTest::addColumn<Swap>("swap");
    QTest::newRow("temporary swapped for a link at a progress report") << Swap::TemporaryAtProgress;
    QTest::newRow("folder swapped for a link at the password question") << Swap::FolderAtPassword;
    QTest::newRow("dangling link re-pointed outside at the password question")
        << Swap::DanglingRepointed;
    QTest::newRow("dangling link left as it is") << Swap::DanglingLeft;
}

void TestExtractSafety::swapsRedirectNothing() {
    QFETCH(Swap, swap);
    const Sandbox box;
    const QString archive = dir_.filePath("swap.zip");
    std::string victim = "mail/note.txt";
    if (swap == Swap::TemporaryAtProgress) {
        victim = "key.txt";
        BuiltEntry entry(victim, std::string(300000, 'k'));
        entry.unixMode = 0100644;
        QVERIFY(buildArchive({entry}).save(archive.toStdString()));
    } else if (swap == Swap::DanglingLeft) {
        QVERIFY(buildArchive({{victim, "a note"}}).save(archive.toStdString()));
        link(box.outside + "/later", box.target + "/mail");
    } else {
        // Encrypted, so that the password question comes between the name's checks and the
        // writing.
        const QString source = dir_.filePath("encrypted");
        QVERIFY(writeFile(source + "/" + QString::fromStdString(victim), "encrypted note"));
        QFile::remove(archive);
        QString output;
        QVERIFY2(runTool("zip", {"-q", "-P", "s3cret", archive, QString::fromStdString(victim)},
                         source, &output) == 0,
                 qPrintable(output));
        if (swap == Swap::FolderAtPassword)
            QVERIFY(QDir().mkpath(box.target + "/mail"));
        else
            link(box.outside + "/later", box.target + "/mail");
    }

    Responder responder;
    bool swapped = false;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec& rec) -> int32_t {
        if (swap == Swap::TemporaryAtProgress && e.action == ZL_ACT_PROGRESS && !swapped) {
            const QString temporary = temporaryIn(box.target, "key.txt");
            replaceWithLink(box.outside + "/key", temporary);
            swapped = !temporary.isEmpty();
        }
        if (e.action == ZL_ACT_PASSWORD) {
            if (swap == Swap::FolderAtPassword) {
                swapped = QDir(box.target).rename("mail", "mail.moved");
                link(box.outside + "/folder", box.target + "/mail");
            } else {
                replaceWithLink(box.outside + "/folder", box.target + "/mail");
                swapped = true;
            }
            Responder::replyText(rec, "s3cret", 80);
        }
        return 0;
    };
    QCOMPARE(extract(archive, box.target, responder), 0);
    QVERIFY(swapped || swap == Swap::DanglingLeft);
    box.checkOutsideUntouched();
    QCOMPARE(skippedNames(responder), std::vector<std::string>{victim});
    QVERIFY(!QFileInfo(box.target + "/" + QString::fromStdString(victim)).isFile());
}

void TestExtractSafety::cleanUpFollowsNoLink_data() {
    QTest::addColumn<Namesake>("namesake");
    QTest::addColumn<bool>("cancel"); // the skip report answers "cancel", else the extract goes on
    QTest::newRow("skipped, a file outside") << Namesake::File << false;
    QTest::newRow("skipped, an empty folder outside") << Namesake::EmptyFolder << false;
    QTest::newRow("cancelled, a file outside") << Namesake::File << true;
    QTest::newRow("cancelled, an empty folder outside") << Namesake::EmptyFolder << true;
}

// The folders made for a skipped entry go again, but another user who swaps one of them for a
// link at the skip report reaches nothing outside through it: not on a skip, and not on the
// clean-up after a cancel.
void TestExtractSafety::cleanUpFollowsNoLink() {
    QFETCH(Namesake, namesake);
    QFETCH(bool, cancel);
    const Sandbox box;
    const QString namesakePath = box.outside + "/folder/box";
    if (namesake == Namesake::File)
        QVERIFY(writeFile(namesakePath, kSecret));
    else
        QVERIFY(QDir().mkpath(namesakePath));
    BuiltArchive built =
        buildArchive({{"mail/box/note.txt", "a damaged note", true}, {"after.txt", "after"}});
    built.put32(built.centralOffsets[0] + 16, 0x12345678);
    const QString archive = dir_.filePath("cleanup.zip");
    QVERIFY(built.save(archive.toStdString()));

    Responder responder;
    bool swapped = false;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec& rec) -> int32_t {
        if (e.action == ZL_ACT_CRC_ERROR)
            rec.ActionCode = ZL_REPLY_NO;
        if (e.action != ZL_ACT_SKIPPED)
            return 0;
        // "mail" and "mail/box" were made for the entry and are still there, empty.
        swapped = QDir(box.target + "/mail/box").isEmpty() &&
                  QDir(box.target).rename("mail", "mail.moved");
        link(box.outside + "/folder", box.target + "/mail");
        return cancel ? 1 : 0;
    };
    QCOMPARE(extract(archive, box.target, responder), cancel ? ZL_RESULT_CANCELLED : 1);
    QVERIFY(swapped);
    QCOMPARE(skippedNames(responder), std::vector<std::string>{"mail/box/note.txt"});
    if (namesake == Namesake::File)
        QCOMPARE(contentOf(namesakePath), kSecret);
    else
        QVERIFY(QFileInfo(namesakePath).isDir());
    QVERIFY(QFileInfo(box.target + "/mail").isSymLink());
    QCOMPARE(entriesBelow(box.outside),
             (std::set<QString>{"folder", "folder/box", "key", kLookalike}));
}

void TestExtractSafety::existingLinks_data() {
    // Links made in the target before the extract, "name=text" (TARGET and OUTSIDE stand for
    // those folders' paths); the folders store/mail, disk2, a/b/c and a/b2 exist in the target.
    QTest::addColumn<QStringList>("links");
    // Where mail/x.txt lands below the target ("": refused); mail/new/y.txt, whose folder the
    // extract makes, lands beside it in new/.
    QTest::addColumn<QString>("landsAt");
    QTest::newRow("relative link to a folder inside")
        << QStringList{"mail=store/mail"} << "store/mail/x.txt";
    QTest::newRow("absolute link to a folder inside")
        << QStringList{"mail=TARGET/store/mail"} << "store/mail/x.txt";
    QTest::newRow("chain of links, the last one absolute")
        << QStringList{"mail=disk", "disk=TARGET/disk2"} << "disk2/x.txt";
    QTest::newRow("link that climbs out and comes back in")
        << QStringList{"mail=../target/store"} << "store/x.txt";
    QTest::newRow("link through a folder's parent")
        << QStringList{"mail=a/../disk2"} << "disk2/x.txt";
    QTest::newRow("link deep in the target back to a folder it passed")
        << QStringList{"mail=a/b/c/up", "a/b/c/up=../../b2"} << "a/b2/x.txt";
    QTest::newRow("link leading out") << QStringList{"mail=OUTSIDE/folder"} << "";
    QTest::newRow("relative link leading out") << QStringList{"mail=../outside/folder"} << "";
    QTest::newRow("link inside that links out")
        << QStringList{"mail=disk", "disk=../outside/folder"} << "";
    QTest::newRow("link deep in the target that climbs out")
        << QStringList{"mail=a/b/c/up", "a/b/c/up=../../../../outside/folder"} << "";
    QTest::newRow("link to a file") << QStringList{"mail=file.txt"} << "";
    QTest::newRow("link to itself") << QStringList{"mail=mail"} << "";
}

void TestExtractSafety::existingLinks() {
    QFETCH(QStringList, links);
    QFETCH(QString, landsAt);
    const Sandbox box;
    for (const QString folder : {"store/mail", "disk2", "a/b/c", "a/b2"})
        QVERIFY(QDir().mkpath(box.target + "/" + folder));
    QVERIFY(writeFile(box.target + "/file.txt", "a file"));
    for (QString made : links) {
        made.replace("TARGET", box.target).replace("OUTSIDE", box.outside);
        link(made.section('=', 1), box.target + "/" + made.section('=', 0, 0));
    }
    const QString archive = dir_.filePath("links.zip");
    QVERIFY(buildArchive({{"first.txt", "first"},
                          {"mail/x.txt", "from the archive"},
                          {"mail/new/y.txt", "in a new folder"}})
                .save(archive.toStdString()));
    Responder responder;
    QCOMPARE(extract(archive, box.target, responder), landsAt.isEmpty() ? 1 : 3);
    box.checkOutsideUntouched();
    QCOMPARE(contentOf(box.target + "/first.txt"), std::string("first"));
    if (landsAt.isEmpty()) {
        QCOMPARE(skippedNames(responder),
                 (std::vector<std::string>{"mail/x.txt", "mail/new/y.txt"}));
    } else {
        QVERIFY(skippedNames(responder).empty());
        QCOMPARE(contentOf(box.target + "/" + landsAt), std::string("from the archive"));
        QCOMPARE(contentOf(box.target + "/" + QFileInfo(landsAt).path() + "/new/y.txt"),
                 std::string("in a new folder"));
    }
    QCOMPARE(contentOf(box.target + "/file.txt"), std::string("a file"));
}

void TestExtractSafety::modesUnderTheMask_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("restored");
    const std::vector<std::tuple<int, int, int>> rows = {
        {0777, 022, 0755}, {0755, 022, 0755}, {0644, 022, 0644}, {04755, 022, 0755},
        {0777, 077, 0700}, {0755, 077, 0700}, {0644, 077, 0600}, {04755, 077, 0700}};
    for (const auto& [stored, mask, restored] : rows)
        QTest::addRow("%o under umask %03o", stored, mask) << stored << mask << restored;
}

void TestExtractSafety::modesUnderTheMask() {
    QFETCH(int, stored);
    QFETCH(int, mask);
    QFETCH(int, restored);
    BuiltEntry entry("run.sh", "#!/bin/sh\n");
    entry.unixMode = 0100000 | uint32_t(stored);
    const QString archive = dir_.filePath("modes.zip");
    QVERIFY(buildArchive({entry}).save(archive.toStdString()));
    const Sandbox box;
    const mode_t before = ::umask(mode_t(mask));
    Responder responder;
    const int32_t extracted = extract(archive, box.target, responder);
    ::umask(before);
    QCOMPARE(extracted, 1);
    QCOMPARE(modeOf(box.target + "/run.sh"), restored);
}

void TestExtractSafety::namesNearTheLimit_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("250 ASCII bytes") << QString(246, 'n') + ".txt";
    QTest::newRow("255 bytes, two-byte characters")
        << QString(125, QChar(0x00FC)) + "12345"; // 125 x "ü" is 250 bytes
    QTest::newRow("254 bytes, three-byte characters")
        << QString(84, QChar(0x20AC)) + "xy"; // 84 x "€" is 252 bytes
}

// Each file's temporary name fits the limit too, and is one the clean-up knows: the same name
// with another token, left as a killed extract leaves it, goes at the next extract of the entry.
void TestExtractSafety::namesNearTheLimit() {
    QFETCH(QString, name);
    const std::string stored = name.toStdString();
    QVERIFY(stored.size() >= 250 && stored.size() <= 255);
    const QString archive = dir_.filePath("long.zip");
    // Flagged as UTF-8, so that the name is taken byte for byte.
    QVERIFY(buildArchive({{"folder/" + stored, std::string(200000, 'l'), false, 0x800}})
                .save(archive.toStdString()));
    const Sandbox box;
    const QString folder = box.target + "/folder";
    Responder responder;
    QString temporary;
    responder.handler = [&](const CallbackEvent& e, ZipCallbackRec&) {
        const QStringList found =
            QDir(folder).entryList({"*.zw-????????????????.tmp"}, QDir::Files | QDir::Hidden);
        if (e.action == ZL_ACT_PROGRESS && temporary.isEmpty() && found.size() == 1) {
            temporary = found.first();
            writeFile(folder + "/" + temporary.chopped(20) + "0123456789abcdef.tmp", "stale");
        }
        return 0;
    };
    QCOMPARE(extract(archive, box.target, responder), 1);
    QVERIFY(!temporary.isEmpty());
    QVERIFY(QFile::encodeName(temporary).size() <= 255);
    QVERIFY(temporary.startsWith("." + name.left(10)));
    QCOMPARE(entriesBelow(folder).size(), size_t(2));

    Responder again;
    QCOMPARE(extract(archive, box.target, again), 1);
    QCOMPARE(entriesBelow(box.target), (std::set<QString>{"folder", "folder/" + name}));
    QCOMPARE(contentOf(folder + "/" + name), std::string(200000, 'l'));
}

QTEST_GUILESS_MAIN(TestExtractSafety)
#include "tst_ExtractSafety.moc"

// Where an add leaves its archive when something else shares it: a second add that starts while
// the first one runs (another process, started from inside the first add's callback), and an
// archive reached through a symbolic link. Judged by unzip, stat and readlink.
#include "AddFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <tuple>

using namespace zwtest;

namespace {

// What the second add printed: its result and its messages.
struct SecondAdd {
    bool ran = false;
    int32_t result = 0;
    QString messages;
};

SecondAdd runSecondAdd(const QString& archive, const QString& spec, bool move) {
    QStringList args;
    if (move)
        args << "--move";
    args << archive << spec;
    QProcess process;
    process.start(ADD_ONCE_PROGRAM, args);
    SecondAdd out;
    if (!process.waitForFinished() || process.exitCode() != 0)
        return out;
    QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    const QString first = lines.takeFirst();
    out.ran = first.startsWith("result ");
    out.result = first.mid(7).toInt();
    out.messages = lines.join('\n');
    return out;
}

QString toolOutput(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished();
    if (code)
        *code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QByteArray storedContent(const QString& archive, const std::string& name) {
    QProcess unzip;
    unzip.start("unzip", {"-p", archive, QString::fromStdString(name)});
    unzip.waitForFinished();
    return unzip.readAllStandardOutput();
}

} // namespace

class ArchivePlaceTest : public QObject {
    Q_OBJECT
private slots:
    void secondAddMeetingTheFirst_data();
    void secondAddMeetingTheFirst();
    void updateThroughLinkKeepsTheLink_data();
    void updateThroughLinkKeepsTheLink();
    void archiveNameLeadingNowhereIsRefused_data();
    void archiveNameLeadingNowhereIsRefused();
};

void ArchivePlaceTest::secondAddMeetingTheFirst_data() {
    QTest::addColumn<bool>("archiveExists");
    QTest::addColumn<bool>("move");
    QTest::newRow("update, second add refused") << true << false;
    QTest::newRow("update with move, second add's files stay") << true << true;
    QTest::newRow("new archive, the first to finish keeps it") << false << false;
    QTest::newRow("new archive with move, the later one changes nothing") << false << true;
}

// The second add starts the moment the first one announces its first file, and runs to its end
// before the first one goes on. An archive that exists is held by the first add: the second one
// is refused and changes nothing. A new archive has nothing to hold yet: the second one makes it,
// and the first one then refuses to replace it. Either way no moved file is lost: each source
// file is either in the archive that stays or still on disk.
void ArchivePlaceTest::secondAddMeetingTheFirst() {
    QFETCH(bool, archiveExists);
    QFETCH(bool, move);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/old.txt", "old"));
    QVERIFY(writeFile(fx.src() + "/first/a.txt", "first add"));
    QVERIFY(writeFile(fx.src() + "/second/b.txt", "second add"));
    if (archiveExists) {
        auto r = fx.request(fx.archive());
        r.specs = {fx.src().toStdString() + "/old.txt"};
        Responder responder;
        QCOMPARE(fx.lib.zip(r, responder), 1);
    }

    auto first = fx.request(fx.archive());
    first.specs = {fx.src().toStdString() + "/first/a.txt"};
    first.move = move;
    SecondAdd second;
    Responder responder;
    responder.handler = [&](const CallbackEvent& event, ZipCallbackRec&) -> int32_t {
        if (event.action == ZL_ACT_NEW_ITEM && !second.ran)
            second = runSecondAdd(fx.archive(), fx.src() + "/second/b.txt", move);
        return 0;
    };
    const int32_t firstResult = fx.lib.zip(first, responder);
    QVERIFY(second.ran);
    QString firstMessages;
    for (const auto& text : responder.messages())
        firstMessages += QString::fromStdString(text) + "\n";

    const std::string a = fx.stored("first/a.txt");
    const std::string b = fx.stored("second/b.txt");
    std::set<std::string> expected;
    if (archiveExists) {
        QCOMPARE(firstResult, 1);
        QVERIFY(second.result < 0);
        QVERIFY2(second.messages.contains("is being changed by another add. Nothing was changed."),
                 qPrintable(second.messages));
        expected = {fx.stored("old.txt"), a};
    } else {
        QCOMPARE(second.result, 1);
        QVERIFY(firstResult < 0);
        QVERIFY2(firstMessages.contains("was made by another program while this add ran. "
                                        "Nothing was changed."),
                 qPrintable(firstMessages));
        expected = {b};
    }
    QCOMPARE(fx.names(fx.archive()), expected);
    int code = -1;
    const QString test = toolOutput("unzip", {"-t", fx.archive()}, &code);
    QVERIFY2(code == 0, qPrintable(test));
    for (const auto& [name, path, content] :
         {std::tuple{a, fx.src() + "/first/a.txt", QByteArray("first add")},
          std::tuple{b, fx.src() + "/second/b.txt", QByteArray("second add")}}) {
        const bool stored = expected.count(name) != 0;
        if (stored)
            QCOMPARE(storedContent(fx.archive(), name), content);
        QCOMPARE(QFile::exists(path), !(move && stored));
    }
    QCOMPARE(fx.outFolderListing(), QStringList{"backup.zip"});
}

void ArchivePlaceTest::updateThroughLinkKeepsTheLink_data() {
    QTest::addColumn<QString>("realArchive"); // relative to the fixture's root
    QTest::addColumn<QStringList>("links");   // each link names the next, the last the archive
    QTest::addColumn<bool>("relativeLinks");
    QTest::newRow("link beside the archive")
        << "out/real.zip" << QStringList{"out/backup.zip"} << true;
    QTest::newRow("link into another folder")
        << "elsewhere/real.zip" << QStringList{"out/backup.zip"} << false;
    QTest::newRow("chain of links")
        << "elsewhere/real.zip" << QStringList{"out/backup.zip", "out/middle.zip"} << true;
}

// The new archive is written beside the link's final target and renamed there: every link stays
// the link it was, and the real archive holds the old and the new entries.
void ArchivePlaceTest::updateThroughLinkKeepsTheLink() {
    QFETCH(QString, realArchive);
    QFETCH(QStringList, links);
    QFETCH(bool, relativeLinks);
    AddFixture fx;
    QVERIFY(fx.ready());
    const QString real = fx.root + "/" + realArchive;
    QVERIFY(QDir().mkpath(QFileInfo(real).path()));
    QVERIFY(QDir().mkpath(fx.out()));
    QVERIFY(writeFile(fx.src() + "/a.txt", "first"));
    QVERIFY(writeFile(fx.src() + "/b.txt", "second"));
    auto r = fx.request(real);
    r.specs = {fx.src().toStdString() + "/a.txt"};
    Responder made;
    QCOMPARE(fx.lib.zip(r, made), 1);
    const QString mode = toolOutput("stat", {"-c", "%a", real});

    QStringList targets;
    for (int i = 0; i < links.size(); ++i) {
        const QString link = fx.root + "/" + links[i];
        const QString next = i + 1 < links.size() ? fx.root + "/" + links[i + 1] : real;
        const QString target = relativeLinks ? QFileInfo(link).dir().relativeFilePath(next) : next;
        QVERIFY(QFile::link(target, link));
        targets << target;
    }

    auto update = fx.request(fx.archive());
    update.specs = {fx.src().toStdString() + "/b.txt"};
    Responder responder;
    QCOMPARE(fx.lib.zip(update, responder), 1);

    for (int i = 0; i < links.size(); ++i) {
        const QString link = fx.root + "/" + links[i];
        QCOMPARE(toolOutput("stat", {"-c", "%F", link}), QString("symbolic link"));
        QCOMPARE(toolOutput("readlink", {link}), targets[i]);
    }
    QCOMPARE(toolOutput("stat", {"-c", "%F", real}), QString("regular file"));
    QCOMPARE(toolOutput("stat", {"-c", "%a", real}), mode);
    QCOMPARE(fx.names(real), (std::set<std::string>{fx.stored("a.txt"), fx.stored("b.txt")}));
    int code = -1;
    const QString test = toolOutput("unzip", {"-t", fx.archive()}, &code);
    QVERIFY2(code == 0, qPrintable(test));
    QCOMPARE(toolOutput("find", {QFileInfo(real).path(), "-name", "*.tmp"}), QString());
}

void ArchivePlaceTest::archiveNameLeadingNowhereIsRefused_data() {
    QTest::addColumn<QStringList>("links"); // "name=target" in the archive's folder
    QTest::newRow("link to a missing file") << QStringList{"backup.zip=missing.zip"};
    QTest::newRow("link into a missing folder") << QStringList{"backup.zip=../nowhere/x.zip"};
    QTest::newRow("loop of links") << QStringList{"backup.zip=other.zip", "other.zip=backup.zip"};
}

// An archive name whose link leads to no file is refused, with a message that says so; the links
// stay as they were and nothing is made where they point.
void ArchivePlaceTest::archiveNameLeadingNowhereIsRefused() {
    QFETCH(QStringList, links);
    AddFixture fx;
    QVERIFY(fx.ready());
    QVERIFY(writeFile(fx.src() + "/a.txt", "a"));
    for (const QString& link : links)
        QVERIFY(QFile::link(link.section('=', 1), fx.out() + "/" + link.section('=', 0, 0)));
    const QStringList before = fx.outFolderListing();
    const QStringList rootBefore = QDir(fx.root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    auto r = fx.request(fx.archive());
    r.specs = {fx.src().toStdString() + "/a.txt"};
    Responder responder;
    QVERIFY(fx.lib.zip(r, responder) < 0);
    const auto messages = responder.messages();
    QCOMPARE(messages.size(), size_t(1));
    QCOMPARE(QString::fromStdString(messages[0]),
             "The archive name \"" + fx.archive() +
                 "\" is a symbolic link that leads to no file. Nothing was changed.");
    QCOMPARE(fx.outFolderListing(), before);
    QCOMPARE(QDir(fx.root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), rootBefore);
    for (const QString& link : links)
        QCOMPARE(toolOutput("readlink", {fx.out() + "/" + link.section('=', 0, 0)}),
                 link.section('=', 1));
}

QTEST_GUILESS_MAIN(ArchivePlaceTest)
#include "tst_zwlib_archive_place.moc"

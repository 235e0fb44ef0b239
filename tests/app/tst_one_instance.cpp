// The single-instance socket: where it lives (the user's private runtime folder, or a private
// fallback), that a folder others can reach is never used, and that only the user's own
// processes can bring the running instance forward.
#include "OneInstance.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Serves both as a user id and a group id: it owns the folder in the "foreign" case and is the
// identity the forked child takes on.
constexpr uid_t OtherUser = 65534;
// Owner read, write and search only; the checks below mask group and other bits and expect none to
// be set.
constexpr auto PrivateMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Where the socket is expected whenever XDG_RUNTIME_DIR is rejected; it follows XDG_CACHE_HOME as
// this process sees it.
QString fallbackFolder() {
    return qEnvironmentVariable("XDG_CACHE_HOME") + "/kestrune-runtime";
}

} // namespace

class OneInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void listensInTheUsersRuntimeFolder();
    void runtimeFolderThatIsNotPrivateFallsBack_data();
    void runtimeFolderThatIsNotPrivateFallsBack();
    void fallbackThatIsNotPrivateRunsUnguarded();
    void peerOfAnotherUserIsIgnored();

private:
    QByteArray m_runtime;
};

// Tests overwrite XDG_RUNTIME_DIR, so the starting value is kept here for init to put back.
void OneInstanceTest::initTestCase() {
    m_runtime = qgetenv("XDG_RUNTIME_DIR");
}

// Runs before each test: restores the runtime folder and deletes any fallback folder, so a
// loosened folder from one test cannot change where the next one listens.
void OneInstanceTest::init() {
    qputenv("XDG_RUNTIME_DIR", m_runtime);
    QDir(fallbackFolder()).removeRecursively();
}

void OneInstanceTest::listensInTheUsersRuntimeFolder() {
    TOneInstance first;
    QCOMPARE(QFileInfo(first.serverPath()).absolutePath(), QFile::decodeName(m_runtime));
    QVERIFY(!first.serverPath().startsWith(QDir::tempPath() + "/kestrune"));
    QVERIFY(first.claim());
    QVERIFY(QFileInfo::exists(first.serverPath()));

    // The spy must exist before the second instance connects, or the signal could be missed;
    // wait() runs the event loop that serves the connection.
    QSignalSpy activation(&first, &TOneInstance::activationRequested);
    TOneInstance second;
    QCOMPARE(second.serverPath(), first.serverPath());
    QVERIFY(!second.claim());
    QVERIFY(activation.wait(5000));
}

void OneInstanceTest::runtimeFolderThatIsNotPrivateFallsBack_data() {
    QTest::addColumn<QString>("runtime");
    QTest::newRow("not set") << "";
    QTest::newRow("relative") << "relative/runtime";
    QTest::newRow("open to others") << "open";
    QTest::newRow("another user's") << "foreign";
    QTest::newRow("a link to a private folder") << "link";
}

void OneInstanceTest::runtimeFolderThatIsNotPrivateFallsBack() {
    QFETCH(QString, runtime);
    QTemporaryDir root;
    const QString folder = root.filePath("runtime");
    QDir().mkdir(folder);
    QFile::setPermissions(folder, PrivateMode);
    // Adds read and search for others, which is enough for the folder to count as not private.
    if (runtime == "open") {
        QFile::setPermissions(folder, PrivateMode | QFile::ReadOther | QFile::ExeOther);
    } else if (runtime == "foreign") {
        if (geteuid() != 0)
            QSKIP("Only root can give a folder to another user.");
        QCOMPARE(chown(QFile::encodeName(folder).constData(), OtherUser, OtherUser), 0);
    } else if (runtime == "link") {
        // The link points at a private folder, yet the link path itself is what gets rejected.
        QVERIFY(QFile::link(folder, root.filePath("link")));
    }
    // Empty and relative values go in as they are, the link case passes the link's path, and the
    // other cases pass the real folder.
    const QString value = runtime == "" || runtime.startsWith("relative") ? runtime
                          : runtime == "link"                             ? root.filePath("link")
                                                                          : folder;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(value));

    TOneInstance instance;
    QCOMPARE(QFileInfo(instance.serverPath()).absolutePath(), fallbackFolder());
    // 0x0077 covers the group bits 0x0070 and the other bits 0x0007, so the fallback folder must
    // have been made owner-only.
    QCOMPARE(QFileInfo(fallbackFolder()).permissions() & 0x0077, QFile::Permissions());
    QVERIFY(instance.claim());
    QVERIFY(QFileInfo::exists(instance.serverPath()));
}

void OneInstanceTest::fallbackThatIsNotPrivateRunsUnguarded() {
    qputenv("XDG_RUNTIME_DIR", "");
    // A fallback folder others may enter is never used: both starts run rather than let
    // another user's socket stop the program.
    QDir().mkpath(fallbackFolder());
    QFile::setPermissions(fallbackFolder(), PrivateMode | QFile::WriteOther | QFile::ExeOther);
    TOneInstance first;
    // An empty path means no socket at all, so both claims succeed and nothing is created in the
    // folder.
    QCOMPARE(first.serverPath(), QString());
    QVERIFY(first.claim());
    TOneInstance second;
    QVERIFY(second.claim());
    QVERIFY(QDir(fallbackFolder()).isEmpty());
}

void OneInstanceTest::peerOfAnotherUserIsIgnored() {
    if (geteuid() != 0)
        QSKIP("Only root can connect as another user.");
    // A socket file that everybody may reach, so that only the peer check keeps others out.
    QTemporaryDir open(QDir::tempPath() + "/kestrune-peer-XXXXXX");
    // Group and others get search rights only, which lets them reach the socket by its full path
    // without listing the folder.
    QFile::setPermissions(open.path(), PrivateMode | QFile::ExeGroup | QFile::ExeOther);
    const QString path = open.filePath("instance");
    TOneInstance running(path);
    QVERIFY(running.claim());
    QCOMPARE(chmod(QFile::encodeName(path).constData(), 0777), 0);
    QSignalSpy activation(&running, &TOneInstance::activationRequested);

    const QByteArray socketPath = QFile::encodeName(path);
    const pid_t child = fork();
    if (child == 0) {
        // The group is dropped first, because after setuid the child could no longer change it;
        // each distinct exit code marks a different failing step.
        if (setgid(OtherUser) != 0 || setuid(OtherUser) != 0)
            _exit(3);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copies at most one byte less than the field; the zeroed struct keeps the last byte as
        // the terminator.
        std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            _exit(2);
        const char request[] = "activate\n";
        // The trailing NUL of the literal is not sent.
        _exit(write(fd, request, sizeof request - 1) == sizeof request - 1 ? 0 : 4);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0); // the other user got through to the socket

    // The user's own second start is answered; the other user's request is not.
    TOneInstance second(path);
    QVERIFY(!second.claim());
    QVERIFY(activation.wait(5000));
    // The extra wait gives the other user's queued request time to arrive; a count of one shows
    // only the user's own start was answered.
    QTest::qWait(100);
    QCOMPARE(activation.size(), 1);
}

KESTRUNE_TEST_MAIN(QCoreApplication, OneInstanceTest)
#include "tst_one_instance.moc"

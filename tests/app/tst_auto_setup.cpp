// Auto Setup driven through the main window's button, on a fake volume in a temporary folder
// with the home folder in another: the records it builds, the question before it deletes, the
// programs it does not take, and the operation guard.
#include "AutoSetup.h"
#include "DataModule.h"
#include "DriveComboBox.h"
#include "MainForm.h"
#include "OperationGuard.h"
#include "StatusBar.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <memory>
#if defined(__linux__)
#include "platform/MountTable.h"
#include <sched.h>
#include <sys/mount.h>
#endif

namespace {

bool writeFile(const QString& path, bool executable) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("\x7f"
                                                       "ELF") != 4)
        return false;
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    if (executable)
        permissions |= QFile::ExeOwner | QFile::ExeGroup;
    return QFile::setPermissions(path, permissions);
}

QString home() {
    return QDir::homePath();
}

// Shows Source at Target in a mount namespace of this test's own, where nothing it mounts is
// seen outside; false when the system does not let it.
bool bindMount(const QString& source, const QString& target) {
#if defined(__linux__)
    static const bool ownNamespace =
        unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return ownNamespace &&
           mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(),
                 nullptr, MS_BIND, nullptr) == 0;
#else
    Q_UNUSED(source);
    Q_UNUSED(target);
    return false;
#endif
}

void unmount(const QString& target) {
#if defined(__linux__)
    umount2(QFile::encodeName(target).constData(), MNT_DETACH);
#else
    Q_UNUSED(target);
#endif
}

} // namespace

class AutoSetupTest : public QObject, private MainWindowFixture {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void recordsEveryInstallationInSearchOrder();
    void programsInFoldersOfOneNameGetDistinctNames();
    void existingRecordsAnsweredNoChangeNothing();
    void existingRecordsAnsweredYesAndNothingFound();
    void programsThatAreNotTaken_data();
    void programsThatAreNotTaken();
    void refusedWhileAnotherOperationRuns();
    void secondStartDuringTheSearchIsRefused();
    void bindMountInsideTheVolumeIsNotEntered();

private:
    // Lays out the fake volume: "x:path" is an executable file, "f:path" a plain file, and
    // "l:path>target" a symbolic link.
    void layOut(const QStringList& entries);
    void addRecord(const QString& name);
    // Every record as "name | program folder | num | roaming folder | local folder".
    QStringList records() const;
    QString volume() const { return m_volume->path(); }

    std::unique_ptr<QTemporaryDir> m_volume;
};

void AutoSetupTest::init() {
    beginTest();
    const QDir homeFolder(home());
    for (const QString& profile :
         homeFolder.entryList({".opera*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QVERIFY(QDir(homeFolder.filePath(profile)).removeRecursively());
    m_volume = std::make_unique<QTemporaryDir>();
    QVERIFY(m_volume->isValid());
    openOnStoredSettings();
    m_form->DriveComboBox2->addItem(volume() + "/");
    m_form->DriveComboBox2->setCurrentIndex(m_form->DriveComboBox2->count() - 1);
}

void AutoSetupTest::cleanup() {
    endTest();
}

void AutoSetupTest::layOut(const QStringList& entries) {
    for (const QString& entry : entries) {
        const QString path = volume() + "/" + entry.mid(2).section('>', 0, 0);
        if (entry.startsWith("l:")) {
            QDir().mkpath(QFileInfo(path).path());
            QVERIFY(QFile::link(entry.section('>', 1), path));
        } else {
            QVERIFY(writeFile(path, entry.startsWith("x:")));
        }
    }
}

void AutoSetupTest::addRecord(const QString& name) {
    TTableCursor& table = *m_data->tblMain;
    table.insert();
    table.setField("Opera_Version", name);
    table.setField("OperaProgramFolder", "/usr/lib/" + name);
    table.post();
}

QStringList AutoSetupTest::records() const {
    TTableCursor& table = *m_data->tblRestore;
    QStringList rows;
    for (table.first(); !table.eof(); table.next()) {
        QStringList fields;
        for (const char* field : {"Opera_Version", "OperaProgramFolder", "num",
                                  "OperaRoamingFolder", "OperaLocalFolder"})
            fields << table.asString(field);
        rows << fields.join(" | ");
    }
    return rows;
}

// The three program folders in their order, not the alphabet's; a profile folder only where its
// marker file is, the mail folder's name in any case. A profile folder is the local folder too,
// with mail or without.
void AutoSetupTest::recordsEveryInstallationInSearchOrder() {
    layOut({"x:opt/opera-next/opera", "x:usr/local/lib/opera-beta/opera", "x:usr/lib/opera/opera",
            "f:usr/lib/opera/operaprefs.ini"});
    for (const char* marker :
         {".opera/operaprefs.ini", ".opera/Mail/MailBase.dat", ".opera-beta/OperaPrefs.ini",
          ".opera-next/mail/mailbase.dat", ".opera-next/toolbar/operaprefs.ini"})
        QVERIFY(writeFile(home() + "/" + marker, false));

    m_form->BitBtn1->click();

    QVERIFY(m_dialogs->questions.isEmpty());
    const QString h = home(), v = volume();
    QCOMPARE(records(),
             (QStringList{
                 "opera | " + v + "/usr/lib/opera | 0 | " + h + "/.opera | " + h + "/.opera",
                 "opera-beta | " + v + "/usr/local/lib/opera-beta | 1 | " + h + "/.opera-beta | " +
                     h + "/.opera-beta",
                 "opera-next | " + v + "/opt/opera-next | 2 |  | " + h + "/.opera-next",
             }));
    QCOMPARE(m_form->AutoSetup->Hits(),
             (QStringList{v + "/usr/lib/opera/opera", v + "/usr/local/lib/opera-beta/opera",
                          v + "/opt/opera-next/opera"}));
    QCOMPARE(m_data->tblMain->asString("Opera_Version"), "opera-next");
    QCOMPARE(m_form->RoamingFolder, h + "/.opera-next");
    QCOMPARE(m_form->LocalFolder, h + "/.opera-next");
    QCOMPARE(m_form->StatusBar1->panelText(3), TAutoSetup::DoneText);
}

// A second program in a folder of the same name is another installation: numbered, so that
// it never shares the first one's archives, and given the profile of its folder's name.
void AutoSetupTest::programsInFoldersOfOneNameGetDistinctNames() {
    layOut({"x:usr/lib/opera/opera", "x:usr/local/lib/opera-next/opera", "x:opt/opera/opera"});
    QVERIFY(writeFile(home() + "/.opera/operaprefs.ini", false));

    m_form->BitBtn1->click();

    const QString h = home(), v = volume();
    QCOMPARE(records(),
             (QStringList{
                 "opera | " + v + "/usr/lib/opera | 0 | " + h + "/.opera | " + h + "/.opera",
                 "opera-next | " + v + "/usr/local/lib/opera-next | 1 |  | ",
                 "opera (2) | " + v + "/opt/opera | 2 | " + h + "/.opera | " + h + "/.opera",
             }));
    QStringList listed;
    for (int i = 0; i < m_form->edtRestoreVersion->count(); ++i)
        listed << m_form->edtRestoreVersion->itemText(i);
    QCOMPARE(listed, (QStringList{"opera", "opera-next", "opera (2)"}));
}

void AutoSetupTest::existingRecordsAnsweredNoChangeNothing() {
    layOut({"x:usr/lib/opera/opera"});
    addRecord("Opera 9");
    addRecord("Opera 10");
    const QStringList before = records();
    m_form->StatusBar1->setPanelText(3, "as it was");
    m_dialogs->answers << false;

    m_form->BitBtn1->click();

    QCOMPARE(m_dialogs->questions,
             QStringList{"Warning: All your records will be deleted. Do you wish to continue?"});
    QCOMPARE(records(), before);
    QVERIFY(m_form->AutoSetup->Hits().isEmpty());
    QCOMPARE(m_form->StatusBar1->panelText(3), "as it was");
}

void AutoSetupTest::existingRecordsAnsweredYesAndNothingFound() {
    layOut({"x:usr/bin/opera", "x:home/opera/opera"});
    for (const char* name : {"Opera 8", "Opera 9", "Opera 10"})
        addRecord(name);
    m_dialogs->answers << true;

    m_form->BitBtn1->click();

    QCOMPARE(m_dialogs->questions.size(), 1);
    QVERIFY(records().isEmpty());
    QVERIFY(m_data->tblMain->isEmpty());
    // Nothing found leaves no installation: the user is told so, and what to do next.
    const QString v = volume();
    QCOMPARE(m_form->StatusBar1->panelText(3),
             QString("No Opera was found in %1/usr/lib, %1/usr/local/lib or %1/opt. Set the "
                     "folders of your installation and your \"Default Backup Directory\" on the "
                     "Setup page.")
                 .arg(v));
}

void AutoSetupTest::programsThatAreNotTaken_data() {
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QStringList>("hits");
    QTest::newRow("a link to the program")
        << QStringList{"x:usr/lib/opera/opera", "l:usr/lib/opera-link/opera>../opera/opera"}
        << QStringList{"usr/lib/opera/opera"};
    QTest::newRow("a folder loop")
        << QStringList{"x:usr/lib/opera/opera", "l:usr/lib/opera/loop>..", "l:opt/up>/"}
        << QStringList{"usr/lib/opera/opera"};
    QTest::newRow("not executable") << QStringList{"f:usr/lib/opera/opera"} << QStringList{};
    QTest::newRow("a folder of that name")
        << QStringList{"f:usr/lib/opera/libopera.so"} << QStringList{};
    QTest::newRow("a copy kept deeper in")
        << QStringList{"x:opt/opera/opera", "x:opt/opera/backup/opera"}
        << QStringList{"opt/opera/opera", "opt/opera/backup/opera"};
}

void AutoSetupTest::programsThatAreNotTaken() {
    QFETCH(QStringList, layout);
    QFETCH(QStringList, hits);
    layOut(layout);

    m_form->BitBtn1->click();

    QStringList expected;
    for (const QString& hit : hits)
        expected << volume() + "/" + hit;
    QCOMPARE(m_form->AutoSetup->Hits(), expected);
    QCOMPARE(records().size(), hits.size());
}

void AutoSetupTest::refusedWhileAnotherOperationRuns() {
    layOut({"x:usr/lib/opera/opera"});
    addRecord("Opera 9");
    const QStringList before = records();
    {
        const TOperationGuard::THolder operation = m_form->OperationGuard->tryStart();
        QVERIFY(operation);
        m_dialogs->answers << true;
        m_form->BitBtn1->click();
    }
    QVERIFY(m_dialogs->questions.isEmpty());
    QCOMPARE(records(), before);
    QCOMPARE(m_form->StatusBar1->panelText(3), TOperationGuard::RefusedText);
}

// The search lets window messages through; a second click meanwhile is refused, and the first
// run ends with its own result.
void AutoSetupTest::secondStartDuringTheSearchIsRefused() {
    layOut({"x:usr/lib/opera/opera", "x:opt/opera-next/opera"});
    QSignalSpy refusals(m_form->OperationGuard, &TOperationGuard::refused);
    QString statusDuringSearch;
    QTimer::singleShot(0, this, [&] {
        statusDuringSearch = m_form->StatusBar1->panelText(3);
        m_form->BitBtn1->click();
    });

    m_form->BitBtn1->click();

    QCOMPARE(refusals.size(), 1);
    QCOMPARE(statusDuringSearch, TAutoSetup::SearchingText);
    QCOMPARE(records().size(), 2);
    QCOMPARE(m_form->StatusBar1->panelText(3), TAutoSetup::DoneText);
}

// A folder of the same file system shown inside the volume by a bind mount has the volume's
// device number, but it is another mount: the search leaves it out as it leaves out any other.
void AutoSetupTest::bindMountInsideTheVolumeIsNotEntered() {
    QTemporaryDir elsewhere;
    QVERIFY(writeFile(elsewhere.filePath("opera-bound/opera"), true));
    layOut({"x:usr/lib/opera/opera"});
    const QString mountPoint = volume() + "/opt/bound";
    QVERIFY(QDir().mkpath(mountPoint));
    if (!bindMount(elsewhere.path(), mountPoint))
        QSKIP("this system does not let the test bind-mount a folder");
    const auto unmountLater = qScopeGuard([&] { unmount(mountPoint); });
    QVERIFY(QFileInfo::exists(mountPoint + "/opera-bound/opera"));

    m_form->BitBtn1->click();

    QCOMPARE(m_form->AutoSetup->Hits(), QStringList{volume() + "/usr/lib/opera/opera"});
    QCOMPARE(records().size(), 1);
#if defined(__linux__)
    // The mount table, the way for systems that do not tell a path's mount, tells them apart too.
    const QByteArray table = MountTable::OwnTable();
    const auto mountOf = [&table](const QString& folder) {
        return MountTable::MountIdOf(QFile::encodeName(QFileInfo(folder).canonicalFilePath()),
                                     table);
    };
    QVERIFY(mountOf(mountPoint).has_value());
    QVERIFY(mountOf(mountPoint) != mountOf(volume()));
#endif
}

KESTRUNE_TEST_MAIN(QApplication, AutoSetupTest)
#include "tst_auto_setup.moc"

// Which mount holds a folder by the process's mount table, the rule Auto Setup's search falls
// back on to tell a bind mount from the volume it lies in.
#include "platform/MountTable.h"

#include <QTest>

namespace {

// Trimmed from a real table: the root, a bind mount of one of its folders, a volume below it
// whose name holds a blank, and two mounts on one point, of which the later one is seen.
const QByteArray Table = "21 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                         "40 21 254:0 /srv/data /home/anna/data rw,relatime - ext4 /dev/vda rw\n"
                         "41 21 8:17 / /media/USB\\040STICK rw,nosuid - vfat /dev/sdb1 rw\n"
                         "42 21 0:50 / /mnt tmpfs rw - tmpfs tmpfs rw\n"
                         "43 21 0:51 / /mnt rw - tmpfs tmpfs rw\n"
                         "broken line\n";

} // namespace

class MountTableTest : public QObject {
    Q_OBJECT
private slots:
    void mountOfAPath_data();
    void mountOfAPath();
    void ownTableKnowsTheRoot();
};

void MountTableTest::mountOfAPath_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("id"); // -1: none
    QTest::newRow("the root") << QByteArray("/") << 21;
    QTest::newRow("a folder on the root") << QByteArray("/home/anna") << 21;
    QTest::newRow("the bind mount") << QByteArray("/home/anna/data") << 40;
    QTest::newRow("below the bind mount") << QByteArray("/home/anna/data/opera") << 40;
    QTest::newRow("a name that only begins alike") << QByteArray("/home/anna/database") << 21;
    QTest::newRow("escaped blank") << QByteArray("/media/USB STICK/opera") << 41;
    QTest::newRow("the later of two on one point") << QByteArray("/mnt/x") << 43;
    QTest::newRow("not a path") << QByteArray("relative/name") << -1;
}

void MountTableTest::mountOfAPath() {
    QFETCH(QByteArray, path);
    QFETCH(int, id);
    const std::optional<quint64> found = MountTable::MountIdOf(path, Table);
    QCOMPARE(found.has_value(), id >= 0);
    if (found)
        QCOMPARE(*found, quint64(id));
}

void MountTableTest::ownTableKnowsTheRoot() {
    const QByteArray table = MountTable::OwnTable();
    if (table.isEmpty())
        QSKIP("this system has no mount table");
    QVERIFY(MountTable::MountIdOf("/", table).has_value());
}

QTEST_GUILESS_MAIN(MountTableTest)
#include "tst_mount_table.moc"

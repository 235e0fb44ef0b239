// File and path helpers: delimiters, names between bytes and text, folder tests and creation,
// seeking and closing, and the volume classification behind the temporary-folder check.
#include "ZWDrive.h"
#include "ZWUtils.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestZWUtils : public QObject {
    Q_OBJECT
private slots:
    void setTrailingDelimiter_data();
    void setTrailingDelimiter();
    void convertSlashes();
    void namesKeepTheirBytesThroughText_data();
    void namesKeepTheirBytesThroughText();
    void folderExists();
    void createFolderPathCreatesMissingLevels();
    void createFolderPathFailsBelowAFile();
    void seek64_data();
    void seek64();
    void seek64OnClosedFile();
    void closeAndInvalidate();
    void classifyVolume_data();
    void classifyVolume();
    void driveTypeOfTemporaryFolder();
};

// Only "/" counts as a delimiter here. Adding appends one unless the path already ends in "/".
// Removing drops exactly one final "/", so "/home//" keeps one and the root "/" becomes the empty
// string. A backslash, final or not, stays as part of the name.
void TestZWUtils::setTrailingDelimiter_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("add");
    QTest::addColumn<QString>("expected");
    // An empty path gains a lone "/" when one is added.
    QTest::newRow("empty, add") << "" << true << "/";
    QTest::newRow("empty, remove") << "" << false << "";
    QTest::newRow("no delimiter, add") << "name" << true << "name/";
    QTest::newRow("forward, add") << "/home/anna" << true << "/home/anna/";
    QTest::newRow("a backslash is part of a name") << "/home/we\\ird" << true << "/home/we\\ird/";
    QTest::newRow("a final backslash is part of a name") << "/home/we\\" << true << "/home/we\\/";
    QTest::newRow("already there") << "/home/" << true << "/home/";
    QTest::newRow("remove one") << "/home/" << false << "/home";
    QTest::newRow("remove only one of two") << "/home//" << false << "/home/";
    QTest::newRow("a final backslash stays") << "dir\\" << false << "dir\\";
    QTest::newRow("nothing to remove") << "/home" << false << "/home";
    QTest::newRow("root, remove") << "/" << false << "";
}

// Runs once per row of the table above; SetTrailingDelimiter hands back the changed path, which is
// compared as text.
void TestZWUtils::setTrailingDelimiter() {
    QFETCH(QString, path);
    QFETCH(bool, add);
    QFETCH(QString, expected);
    QCOMPARE(SetTrailingDelimiter(path, add), expected);
}

// ToForward turns every backslash into "/", a trailing one included, so "a\\b/c\\" becomes
// "a/b/c/".
void TestZWUtils::convertSlashes() {
    QCOMPARE(ConvertSlashes("a\\b/c\\", TZWSlashDirection::ToForward), QString("a/b/c/"));
    // Here "/" is the platform's separator: names keep it, and a backslash is
    // an ordinary character of a file name.
    QCOMPARE(ConvertSlashes("dir/sub/f\\x", TZWSlashDirection::ToPlatform),
             QString("dir/sub/f\\x"));
}

// Each row pairs the raw bytes of a name with the text NameText must give for them; the text
// column is built from the expected characters, not decoded from the bytes.
void TestZWUtils::namesKeepTheirBytesThroughText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Expected characters for bytes that are no part of a UTF-8 character: U+DC00 plus the byte,
    // so 0xE9 gives U+DCE9.
    const QChar e9(0xDCE9), ff(0xDCFF), fe(0xDCFE), c3(0xDCC3), ed(0xDCED), a0(0xDCA0), x80(0xDC80),
        f0(0xDCF0), x9f(0xDC9F);
    QTest::newRow("ASCII") << QByteArray("a/b.txt") << "a/b.txt";
    QTest::newRow("UTF-8") << QByteArray("caf\xC3\xA9/\xF0\x9F\x98\x80")
                           << QString::fromUtf8("caf\xC3\xA9/\xF0\x9F\x98\x80");
    // A lone 0xE9 followed by "." starts no valid sequence, so only that byte is carried as U+DCE9
    // and the rest decodes as ASCII.
    QTest::newRow("Latin-1 byte") << QByteArray("caf\xE9.txt") << "caf" + QString(e9) + ".txt";
    // 0xFF and 0xFE can never appear in UTF-8, so each becomes a character of its own.
    QTest::newRow("no character at all") << QByteArray("\xFF\xFE") << QString(ff) + fe;
    // A lead byte with nothing after it at the end of the input is kept as one character rather
    // than dropped.
    QTest::newRow("cut-off sequence") << QByteArray("a\xC3") << "a" + QString(c3);
    // These three bytes would decode to a surrogate code point, which UTF-8 forbids, so all three
    // are kept one by one.
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << QString(ed) + a0 + x80;
    // The first two bytes begin a four-byte sequence that C3 breaks off, so they are kept as
    // bytes. Decoding starts again at C3 A9, which yields the ordinary U+00E9.
    QTest::newRow("cut-off four bytes, then UTF-8")
        << QByteArray("\xF0\x9F\xC3\xA9") << QString(f0) + x9f + QChar(0xE9);
}

// Each byte that is no part of a UTF-8 character travels as U+DC00 plus its value, and comes
// back as itself.
void TestZWUtils::namesKeepTheirBytesThroughText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // NameText takes a std::string, so the row's bytes are converted before the call.
    QCOMPARE(NameText(bytes.toStdString()), text);
    // Going back through NameBytes must give exactly the original bytes, not a re-encoded form.
    QCOMPARE(QByteArray::fromStdString(NameBytes(text)), bytes);
    // A rewrite of the text around such a byte keeps it.
    QCOMPARE(QByteArray::fromStdString(NameBytes("restored/" + text)), "restored/" + bytes);
}

// Covers an existing folder with and without a final "/", a plain file, a missing path, and the
// empty path, which is reported as an existing folder.
void TestZWUtils::folderExists() {
    QTemporaryDir dir;
    QFile file(dir.filePath("file"));
    // The file only has to exist; it stays open until the test returns.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(FolderExists(""));
    QVERIFY(FolderExists(dir.path()));
    QVERIFY(FolderExists(dir.path() + "/"));
    QVERIFY(!FolderExists(file.fileName()));
    QVERIFY(!FolderExists(dir.filePath("missing")));
}

// CreateFolderPath makes every missing level in one call and also returns true when the folder is
// already there.
void TestZWUtils::createFolderPathCreatesMissingLevels() {
    QTemporaryDir dir;
    const QString target = dir.filePath("one/two/three/");
    QVERIFY(CreateFolderPath(target));
    QVERIFY(QFileInfo(target).isDir());
    QVERIFY(CreateFolderPath(target)); // already there
    // "doubled//" yields a folder named "doubled"; the extra "/" adds no empty level.
    QVERIFY(CreateFolderPath(dir.filePath("doubled//")));
    QVERIFY(QFileInfo(dir.filePath("doubled")).isDir());
    // The empty path and the root both report success.
    QVERIFY(CreateFolderPath(""));
    QVERIFY(CreateFolderPath("/"));
    // A backslash, last or not, belongs to the folder's name.
    QVERIFY(CreateFolderPath(dir.filePath("we\\ird\\")));
    QVERIFY(QFileInfo(dir.filePath("we\\ird\\")).isDir());
}

// When one level of the path is a plain file, creation fails and makes nothing below it.
void TestZWUtils::createFolderPathFailsBelowAFile() {
    QTemporaryDir dir;
    QFile file(dir.filePath("plain"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!CreateFolderPath(dir.filePath("plain/sub/deeper")));
    QVERIFY(!QFileInfo::exists(dir.filePath("plain/sub")));
}

// Every row starts from the 100-byte file written in seek64, so SeekFromEnd with -22 lands at 78
// and with +5 at 105. A target before 0, or a sum that overflows qint64, gives -1.
void TestZWUtils::seek64_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("distance");
    QTest::addColumn<int>("origin");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("from start") << qint64(0) << qint64(40) << int(SeekFromStart) << qint64(40);
    QTest::newRow("from current") << qint64(10) << qint64(5) << int(SeekFromCurrent) << qint64(15);
    QTest::newRow("back from current")
        << qint64(10) << qint64(-4) << int(SeekFromCurrent) << qint64(6);
    QTest::newRow("from end") << qint64(0) << qint64(-22) << int(SeekFromEnd) << qint64(78);
    QTest::newRow("past the end") << qint64(0) << qint64(5) << int(SeekFromEnd) << qint64(105);
    // 5 << 32 is 21474836480, a position that needs more than 32 bits. Seeking past the end of a
    // file is allowed, so the position is reported as asked.
    QTest::newRow("beyond 4 GiB") << qint64(0) << (qint64(5) << 32) << int(SeekFromStart)
                                  << (qint64(5) << 32);
    // 10 - 11 = -1 would fall before the start of the file.
    QTest::newRow("before start") << qint64(10) << qint64(-11) << int(SeekFromCurrent)
                                  << qint64(-1);
    QTest::newRow("negative from start")
        << qint64(0) << qint64(-1) << int(SeekFromStart) << qint64(-1);
    // 10 plus the largest qint64 overflows, so -1 is expected instead of a wrapped position.
    QTest::newRow("overflow") << qint64(10) << std::numeric_limits<qint64>::max()
                              << int(SeekFromCurrent) << qint64(-1);
}

void TestZWUtils::seek64() {
    QFETCH(qint64, start);
    QFETCH(qint64, distance);
    QFETCH(int, origin);
    QFETCH(qint64, expected);
    QTemporaryDir dir;
    QFile file(dir.filePath("data"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    // The write leaves the position at 100; the seek that follows sets the row's start.
    QCOMPARE(file.write(QByteArray(100, 'x')), 100);
    QVERIFY(file.seek(start));
    QCOMPARE(Seek64(file, distance, TZWSeekOrigin(origin)), expected);
    QCOMPARE(file.pos(), expected < 0 ? start : expected); // a failed seek does not move
}

// A default-constructed QFile is not open, so Seek64 has nothing to move and gives -1.
void TestZWUtils::seek64OnClosedFile() {
    QFile file;
    QCOMPARE(Seek64(file, 0, SeekFromStart), -1);
}

// CloseAndInvalidate takes the unique_ptr by reference, closes the file and empties the pointer,
// so the same variable cannot reach the file again.
void TestZWUtils::closeAndInvalidate() {
    QTemporaryDir dir;
    auto handle = std::make_unique<QFile>(dir.filePath("f"));
    QVERIFY(handle->open(QIODevice::WriteOnly));
    QCOMPARE(handle->write("abc"), 3);
    CloseAndInvalidate(handle);
    QVERIFY(!handle);
    CloseAndInvalidate(handle);                       // harmless the second time
    // The size is read from disk after the handle is gone, so the three buffered bytes must have
    // been written out when the file was closed.
    QCOMPARE(QFileInfo(dir.filePath("f")).size(), 3); // closed means flushed
}

// Rows show which input decides: an optical device name beats the removable flag ("/dev/sr0" with
// removable set), and an optical type beats a loop device. Network and overlay filesystems count
// as fixed, and kernel filesystems are unknown.
void TestZWUtils::classifyVolume_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<bool>("removable");
    QTest::addColumn<int>("expected");
    QTest::newRow("local disk") << QByteArray("ext4") << QByteArray("/dev/sda1") << false
                                << int(dtFixed);
    QTest::newRow("usb stick") << QByteArray("vfat") << QByteArray("/dev/sdb1") << true
                               << int(dtRemovable);
    QTest::newRow("cd by type") << QByteArray("iso9660") << QByteArray("/dev/loop0") << false
                                << int(dtOptical);
    QTest::newRow("cd by device") << QByteArray("udf") << QByteArray("/dev/sr0") << true
                                  << int(dtOptical);
    // tmpfs is classed as a RAM disk whatever its device field says.
    QTest::newRow("ram") << QByteArray("tmpfs") << QByteArray("tmpfs") << false << int(dtRamDisk);
    QTest::newRow("network counts as fixed")
        << QByteArray("nfs4") << QByteArray("srv:/export") << false << int(dtFixed);
    QTest::newRow("container root")
        << QByteArray("overlay") << QByteArray("overlay") << false << int(dtFixed);
    QTest::newRow("kernel") << QByteArray("proc") << QByteArray("proc") << false << int(dtUnknown);
}

// Enum values travel through the table as int, so the result is cast before the comparison.
void TestZWUtils::classifyVolume() {
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, device);
    QFETCH(bool, removable);
    QFETCH(int, expected);
    QCOMPARE(int(ClassifyVolume(type, device, removable)), expected);
}

// The last three levels of the path do not exist. The answer must still be fixed or RAM disk, the
// types a temporary folder is expected to sit on.
void TestZWUtils::driveTypeOfTemporaryFolder() {
    QTemporaryDir dir;
    const TZWDriveType type = DriveTypeOf(dir.filePath("not/yet/made"));
    // On failure the message shows the numeric type that came back.
    QVERIFY2(type == dtFixed || type == dtRamDisk, qPrintable(QString::number(type)));
}

// Runs every slot under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TestZWUtils)
#include "tst_zwutils.moc"

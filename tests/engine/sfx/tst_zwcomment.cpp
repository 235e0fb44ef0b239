// Rewriting the archive comment in place, judged by unzip and Python's zipfile.
#include "../../app/support/TestHome.h"
#include "Judges.h"
#include "ZipWrt.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace judges;

// A stored archive of two entries written by a host (0 MS-DOS, 3 Unix) with a comment.
bool makeArchive(const QString& path, int host, const QByteArray& comment) {
    // The script takes the path, the host number and the comment as hex on its command line, so
    // comment bytes such as newlines or bytes above 127 reach zipfile unchanged. Setting
    // create_system on each ZipInfo picks the host byte that the text test later relies on.
    static const char script[] = R"PY(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, data in (("a.txt", b"alpha\n"), ("b.txt", b"beta\n")):
        info = zipfile.ZipInfo(name, (2024, 1, 2, 3, 4, 6))
        info.create_system = int(sys.argv[2])
        z.writestr(info, data)
    z.comment = bytes.fromhex(sys.argv[3])
)PY";
    // Only the run's ok flag is used. An empty comment becomes an empty hex argument, which
    // bytes.fromhex turns into an empty comment.
    return python(script, {path, QString::number(host), QString::fromLatin1(comment.toHex())}).ok;
}

// The archive comment as Python's zipfile reads it.
QByteArray storedComment(const QString& path) {
    static const char script[] = R"PY(
import sys, zipfile
print(zipfile.ZipFile(sys.argv[1]).comment.hex())
)PY";
    // The script prints hex so that any comment byte survives the text pipe. trimmed drops the
    // newline that print adds before fromHex decodes the rest.
    return QByteArray::fromHex(python(script, {path}).out.trimmed());
}

// unzip -z prints the archive comment after a header line, and everything after the first newline
// is kept. If there is no newline, indexOf gives -1 and mid(0) returns the whole output. Callers
// compare trimmed text, so trailing line ends do not count.
QByteArray unzipComment(const QString& path) {
    // "Archive:  <path>" and then the comment as stored.
    const QByteArray out = run("unzip", {"-z", path}).out;
    return out.mid(out.indexOf('\n') + 1);
}

} // namespace

// Every slot builds its own archive in the folder made by init. It checks what TZipWright writes
// against Python's zipfile, unzip and the component's own reread.
class TestZWComment : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before each test function. Reassigning m_tmp deletes the previous folder
    // with its contents, so no test sees another's archive.
    void init();

    void rewritesInPlace_data();
    void rewritesInPlace();
    void sameCommentChangesNothing();
    void refusedCommentLeavesTheFile_data();
    void refusedCommentLeavesTheFile();
    void commentWaitsForActivation();
    void commentWithoutArchiveWaits();
    void textIsStoredAsTheHostReadsIt_data();
    void textIsStoredAsTheHostReadsIt();

private:
    // This is only valid after init has created m_tmp.
    QString archive() const { return m_tmp->path() + "/comment.zip"; }
    std::unique_ptr<QTemporaryDir> m_tmp;
};

void TestZWComment::init() {
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
}

void TestZWComment::rewritesInPlace_data() {
    QTest::addColumn<QByteArray>("oldComment");
    QTest::addColumn<QByteArray>("tail"); // bytes after the archive
    QTest::addColumn<QByteArray>("newComment");
    // The rows shrink 100 bytes to nothing, grow from 5 to 42 bytes, add a first comment, and cut
    // bytes that follow the end record.
    QTest::newRow("empty over 100 bytes") << QByteArray(100, 'c') << QByteArray() << QByteArray();
    QTest::newRow("grows") << QByteArray("short") << QByteArray()
                           << QByteArray("a much longer comment than before\nline two");
    QTest::newRow("first comment") << QByteArray() << QByteArray() << QByteArray("now there");
    QTest::newRow("garbage after the archive is cut")
        << QByteArray("old") << QByteArray("GARBAGE AFTER THE ARCHIVE") << QByteArray("new");
}

void TestZWComment::rewritesInPlace() {
    QFETCH(QByteArray, oldComment);
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, newComment);
    QVERIFY(makeArchive(archive(), 3, oldComment));
    const QByteArray before = bytesOf(archive());
    QVERIFY(writeBytes(archive(), before + tail));

    TZipWright zip;
    zip.SetUnattended(true);
    zip.SetZipFileName(archive());
    QCOMPARE(zip.Count(), 2);
    QCOMPARE(zip.SetZipComment(QString::fromLatin1(newComment)), 0);

    const QByteArray after = bytesOf(archive());
    // before was read before the tail was appended, so this size also proves the tail is gone. For
    // "grows", after is before minus 5 plus 42, that is 37 bytes longer.
    QCOMPARE(after.size(), before.size() - oldComment.size() + newComment.size());
    // The 2 bytes are the comment-length field that ends the fixed end record. Everything before
    // it, entries and central directory included, must stay byte for byte, so only that field and
    // the comment may change.
    QCOMPARE(after.left(before.size() - oldComment.size() - 2),
             before.left(before.size() - oldComment.size() - 2));
    QCOMPARE(storedComment(archive()), newComment);
    QCOMPARE(unzipComment(archive()).trimmed(), newComment.trimmed());
    QByteArray report;
    QVERIFY2(unzipTestsClean(archive(), &report), report.constData());
    // Setting the name again and counting checks that the rewritten file still lists both entries
    // and yields the new comment.
    zip.SetZipFileName(archive());
    QCOMPARE(zip.Count(), 2);
    QCOMPARE(zip.ZipComment(), QString::fromLatin1(newComment));
}

void TestZWComment::sameCommentChangesNothing() {
    QVERIFY(makeArchive(archive(), 3, "kept as it is"));
    const QByteArray before = bytesOf(archive());
    // ReadOwner alone also takes the owner's write permission away, so any attempt to open the
    // file for writing would fail here.
    QVERIFY(QFile::setPermissions(archive(), QFile::ReadOwner));
    TZipWright zip;
    zip.SetUnattended(true);
    zip.SetZipFileName(archive());
    // Not even opened for writing: the file is read-only and that is no failure here.
    QCOMPARE(zip.SetZipComment("kept as it is"), 0);
    QCOMPARE(bytesOf(archive()), before);
}

void TestZWComment::refusedCommentLeavesTheFile_data() {
    QTest::addColumn<QString>("comment");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("code");
    // 65536 characters is one more than the 16-bit length field's largest value, 65535, so the
    // comment is refused with 11044.
    QTest::newRow("longer than the length field holds") << QString(65536, u'x') << false << 11044;
    QTest::newRow("read-only archive") << "new" << true << 11002;
}

void TestZWComment::refusedCommentLeavesTheFile() {
    QFETCH(QString, comment);
    QFETCH(bool, readOnly);
    QFETCH(int, code);
    QVERIFY(makeArchive(archive(), 3, "old"));
    const QByteArray before = bytesOf(archive());
    if (readOnly)
        QVERIFY(QFile::setPermissions(archive(), QFile::ReadOwner | QFile::ReadGroup));
    TZipWright zip;
    zip.SetUnattended(true);
    zip.SetZipFileName(archive());
    QCOMPARE(zip.SetZipComment(comment), code);
    QCOMPARE(bytesOf(archive()), before);
    // After a refusal the component reports no comment at all, neither the refused one nor the
    // "old" one in the file.
    QCOMPARE(zip.ZipComment(), QString());
}

void TestZWComment::commentWaitsForActivation() {
    QVERIFY(makeArchive(archive(), 3, "old"));
    const QByteArray before = bytesOf(archive());
    TZipWright zip;
    zip.SetUnattended(true);
    // While inactive, SetZipComment still returns 0 but only records the comment, and the file
    // stays as it was.
    zip.SetActive(false);
    QCOMPARE(zip.SetZipComment("later"), 0);
    // A directory read meanwhile waits too, and keeps the comment that waits.
    zip.SetZipFileName(archive());
    QCOMPARE(bytesOf(archive()), before);
    // Activating carries out the waiting directory read and comment write together.
    zip.SetActive(true);
    QCOMPARE(storedComment(archive()), QByteArray("later"));
    QCOMPARE(zip.Count(), 2);
}

void TestZWComment::commentWithoutArchiveWaits() {
    TZipWright zip;
    zip.SetUnattended(true);
    zip.SetZipFileName(archive());
    // With no archive on disk the call succeeds, creates no file and keeps the text for
    // ZipComment.
    QCOMPARE(zip.SetZipComment("for the next add"), 0);
    QVERIFY(!QFile::exists(archive()));
    QCOMPARE(zip.ZipComment(), QString("for the next add"));
}

void TestZWComment::textIsStoredAsTheHostReadsIt_data() {
    QTest::addColumn<int>("host");
    QTest::addColumn<QByteArray>("stored");
    const QString text = QString::fromUtf8("Grüße");
    // The literal is split after \xE1 because C++ would otherwise read the following 'e' as part
    // of that hex escape. This row is five bytes, one per letter, against seven bytes for the
    // UTF-8 row.
    QTest::newRow("MS-DOS host: code page 437") << 0
                                                << QByteArray("Gr\x81\xE1"
                                                              "e");
    QTest::newRow("Unix host: UTF-8") << 3 << text.toUtf8();
}

void TestZWComment::textIsStoredAsTheHostReadsIt() {
    QFETCH(int, host);
    QFETCH(QByteArray, stored);
    const QString text = QString::fromUtf8("Grüße");
    QVERIFY(makeArchive(archive(), host, "old"));
    TZipWright zip;
    zip.SetUnattended(true);
    zip.SetZipFileName(archive());
    QCOMPARE(zip.SetZipComment(text), 0);
    QCOMPARE(storedComment(archive()), stored);
    // The reread decodes the stored bytes back to the same text, so the host byte decides the code
    // page on reading as well as on writing.
    zip.SetZipFileName(archive());
    QCOMPARE(zip.ZipComment(), text);
}

KESTRUNE_TEST_MAIN(QCoreApplication, TestZWComment)
#include "tst_zwcomment.moc"

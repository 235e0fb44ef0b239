// The engine's round trip with the real compression library: a tree with non-ASCII and hidden
// names is added through the component with an exclusion, checked by an independent tool, and
// extracted again through the component with a set-extract-name rewrite. A rewrite that climbs
// out of the extraction folder is refused. Names that are not UTF-8 come back as the same bytes.
// Engine and library both run instrumented.
#include "Judges.h"
#include "TestFiles.h"
#include "ZWScriptedHost.h"
#include "ZWUtils.h"
#include "ZWWrkr.h"
#include "ZipWrt.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace {

const QStringList TreeFiles{"plain.txt", "Zoë/naïve résumé.txt", ".hidden/.secret",
                            "deep/er/data.bin", "skip/left-out.txt"};

QMap<QString, QByteArray> contents(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(file.fileName()), file.readAll());
    }
    return files;
}

// Names as a folder holds them: bytes, which are not always UTF-8. A real "café.txt" lies beside
// the Latin-1 one, which read as Latin-1 would take its name.
const std::vector<std::string> ByteNames{"caf\xE9.txt", "caf\xC3\xA9.txt", "\xFF\xFE",
                                         "d\xE8r/inner.txt"};

} // namespace

class TestZWRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void addThenExtractWithRewrite();
    void rewriteOutOfTheFolderIsRefused_data();
    void rewriteOutOfTheFolderIsRefused();
    void namesThatAreNotUtf8KeepTheirBytes_data();
    void namesThatAreNotUtf8KeepTheirBytes();

private:
    void addTree(TZipWright& zip);
    QString storedTree() const { return m_root.filePath("tree").mid(1); }

    QTemporaryDir m_root;
    QTemporaryDir m_library; // the instrumented library under the name the binding looks for
    QString m_archive;
    QMap<QString, QByteArray> m_expected;
};

void TestZWRoundTrip::initTestCase() {
    QVERIFY(QFile::link(ZWLIB_ASAN, m_library.filePath("libZWLib179.so")));
}

void TestZWRoundTrip::init() {
    QDir(m_root.path()).removeRecursively();
    QDir().mkpath(m_root.path());
    m_archive = m_root.filePath("round trip.zip");
    m_expected.clear();
    for (const QString& name : TreeFiles) {
        const QString path = m_root.filePath("tree/" + name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray bytes;
        for (int i = 0; i < 4000; ++i)
            bytes += char((i * 31 + name.size()) & 0xFF);
        file.write(bytes);
        if (!name.startsWith("skip/"))
            m_expected.insert(name, bytes);
    }
}

void TestZWRoundTrip::addTree(TZipWright& zip) {
    zip.SetDLLDirectory(m_library.path());
    zip.SetDll_Load(true); // kept loaded, so that which library ran can be seen afterwards
    zip.SetUnattended(true);
    zip.SetAddOptions({AddDirNames, AddRecurseDirs, AddHiddenFiles});
    zip.SetZipFileName(m_archive);
    zip.FSpecArgs() = QStringList{m_root.filePath("tree/*.*")};
    zip.FSpecArgsExcl() = QStringList{m_root.filePath("tree/skip/*.*")};
    QCOMPARE(zip.Add(), 0);
    QVERIFY2(zip.Worker().LibPath().startsWith(m_library.path()),
             qPrintable(zip.Worker().LibPath()));
    QProcess unzip;
    unzip.start("unzip", {"-tqq", m_archive});
    QVERIFY(unzip.waitForFinished(30000));
    QCOMPARE(unzip.exitCode(), 0);
}

void TestZWRoundTrip::addThenExtractWithRewrite() {
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    TZipWright zip;
    addTree(zip);
    QStringList names;
    for (qint32 i = 0; i < zip.Count(); ++i)
        names << zip.DirEntry(i)->FileName;
    QVERIFY(names.contains(storedTree() + "/Zoë/naïve résumé.txt"));
    QVERIFY(names.contains(storedTree() + "/.hidden/.secret"));
    QVERIFY(names.filter("left-out").isEmpty());

    QTemporaryDir target;
    QStringList asked;
    zip.Events().OnSetExtName = [&](TCustomZipWright*, QString& name, bool& changed) {
        asked << name;
        name.replace(storedTree(), "restored");
        changed = true;
    };
    zip.SetExtrBaseDir(target.path());
    zip.SetExtrOptions({ExtrDirNames, ExtrOverWrite});
    QCOMPARE(zip.Extract(), 0);
    QCOMPARE(zip.Worker().FilesDone, qint32(m_expected.size()));
    QCOMPARE(contents(target.filePath("restored")), m_expected);
    QCOMPARE(QDir(target.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"restored"});
    // The handler saw each stored name, relative and with "/" between its folders.
    for (const QString& name : asked)
        QVERIFY2(name.startsWith(storedTree() + '/'), qPrintable(name));
    QVERIFY(host.Shown.isEmpty());
}

void TestZWRoundTrip::rewriteOutOfTheFolderIsRefused_data() {
    QTest::addColumn<QString>("rewrite");
    QTest::newRow("parent folder") << "../x";
    QTest::newRow("climbing after a folder") << "inside/../../x";
    QTest::newRow("absolute") << "<outer>/x";
}

void TestZWRoundTrip::rewriteOutOfTheFolderIsRefused() {
    QFETCH(QString, rewrite);
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    TZipWright zip;
    addTree(zip);

    QTemporaryDir outer;
    rewrite.replace("<outer>", outer.path());
    const QString target = outer.filePath("target");
    QDir().mkpath(target);
    zip.Events().OnSetExtName = [&](TCustomZipWright*, QString& name, bool& changed) {
        name = name.endsWith("/plain.txt") ? rewrite : name.replace(storedTree(), "restored");
        changed = true;
    };
    QStringList skipped;
    zip.Events().OnExtractSkipped = [&](TCustomZipWright*, const QString& file, UnZipSkipTypes,
                                        qint32, const QString&) { skipped << file; };
    zip.SetExtrBaseDir(target);
    zip.SetExtrOptions({ExtrDirNames, ExtrOverWrite});
    QVERIFY(zip.Extract() != 0);
    QCOMPARE(skipped.size(), 1);
    QVERIFY(skipped.first().endsWith('x'));
    QVERIFY(!QFileInfo::exists(outer.filePath("x")));
    auto expected = m_expected;
    expected.remove("plain.txt");
    QCOMPARE(contents(target + "/restored"), expected);
    QCOMPARE(contents(outer.path()).size(), expected.size());
}

void TestZWRoundTrip::namesThatAreNotUtf8KeepTheirBytes_data() {
    QTest::addColumn<bool>("madeByZip");
    QTest::newRow("added by the engine") << false;
    QTest::newRow("made by zip") << true;
}

// Stored as their bytes without the UTF-8 flag, as zip stores them; listed, rewritten by the
// set-extract-name handler as the restore does, and written back as the same bytes.
void TestZWRoundTrip::namesThatAreNotUtf8KeepTheirBytes() {
    QFETCH(bool, madeByZip);
    const std::filesystem::path tree = m_root.filePath("names").toStdString();
    for (const std::string& name : ByteNames) {
        std::filesystem::create_directories((tree / name).parent_path());
        std::ofstream(tree / name) << name;
    }
    TZWScriptedHost host;
    TZWHostGuard guard(host);
    TZipWright zip;
    zip.SetDLLDirectory(m_library.path());
    zip.SetUnattended(true);
    QString stored = "names";
    if (madeByZip) {
        QVERIFY(judges::run("zip", {"-rq", m_archive, "names"}, m_root.path()).ok);
        zip.SetZipFileName(m_archive);
    } else {
        stored = m_root.filePath("names").mid(1);
        zip.SetAddOptions({AddDirNames, AddRecurseDirs});
        zip.SetZipFileName(m_archive);
        zip.FSpecArgs() = QStringList{m_root.filePath("names/*.*")};
        QCOMPARE(zip.Add(), 0);
    }
    const judges::ToolRun unzip = judges::run("unzip", {"-Z1", m_archive});
    QVERIFY(unzip.ok);
    const QByteArray& listed = unzip.out;
    QStringList fromEngine;
    for (qint32 i = 0; i < zip.Count(); ++i)
        fromEngine << zip.DirEntry(i)->FileName;
    for (const std::string& name : ByteNames) {
        const std::string full = NameBytes(stored) + '/' + name;
        QVERIFY2(listed.split('\n').contains(QByteArray::fromStdString(full)), listed.constData());
        QVERIFY2(fromEngine.contains(NameText(full)), full.c_str());
    }

    zip.Events().OnSetExtName = [&](TCustomZipWright*, QString& name, bool& changed) {
        name.replace(stored, "restored");
        changed = true;
    };
    zip.SetExtrOptions({ExtrDirNames, ExtrOverWrite});
    QTemporaryDir whole;
    zip.SetExtrBaseDir(whole.path());
    QCOMPARE(zip.Extract(), 0);
    QCOMPARE(zip.Worker().FilesDone, qint32(ByteNames.size()));
    QCOMPARE(NameBytesBelow(whole.filePath("restored")), NameBytesBelow(m_root.filePath("names")));
    const judges::ToolRun diff =
        judges::run("diff", {"-r", m_root.filePath("names"), whole.filePath("restored")});
    QVERIFY2(diff.ok, diff.all.constData());

    // Named one by one, as a restore item names its files: "caf\xE9.txt" selects itself and
    // not "café.txt".
    for (const std::string& name : ByteNames) {
        if (name != ByteNames[1])
            zip.FSpecArgs() << stored + '/' + NameText(name);
    }
    QTemporaryDir named;
    zip.SetExtrBaseDir(named.path());
    QCOMPARE(zip.Extract(), 0);
    QCOMPARE(zip.Worker().FilesDone, qint32(ByteNames.size() - 1));
    QVERIFY(host.Shown.isEmpty());
}

QTEST_GUILESS_MAIN(TestZWRoundTrip)
#include "tst_zwroundtrip.moc"

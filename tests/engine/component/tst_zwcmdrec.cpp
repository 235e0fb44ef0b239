// The command records: every flag rule, the add specification syntax, the
// store-suffix text, the date limit, the unzip list rule and the text copies.
#include "ZWCmdRec.h"
#include "ZWWrkr.h"

#include <QDir>
#include <QTest>

namespace {

// Maps a null pointer to "<nil>" and decodes anything else as UTF-8. The checks below can then
// tell a field the record leaves null from one holding an empty string, and a non-ASCII archive
// name must come back intact from the record's byte strings.
QString Text(const char* p) {
    return p ? QString::fromUtf8(p) : QStringLiteral("<nil>");
}

} // namespace

class TestZWCmdRec : public QObject {
    Q_OBJECT
private slots:
    void zipFlags_data();
    void zipFlags();
    void zipFixedFields();
    void specLines_data();
    void specLines();
    void storeSuffixes_data();
    void storeSuffixes();
    void fromDateDos_data();
    void fromDateDos();
    void unzipFlags_data();
    void unzipFlags();
    void unzipSpecs_data();
    void unzipSpecs();
    void passwordsAndHandles();
};

// Each row sets worker options and the two logging switches, then lists the seventeen record flags
// in the order of the column comment, with true shown as -1. ArchiveOnly and ResetArchive read 1
// instead. With no options, SeparateDirsOff, DirNamesOff and SafeOff already read -1, so
// AddSeparateDirs and AddSafe clear them to 0.
void TestZWCmdRec::zipFlags_data() {
    QTest::addColumn<quint32>("options");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<bool>("trace");
    QTest::addColumn<QString>("expected");
    // Encrypt HiddenFiles Volume SeparateDirsOff FromDate VerboseOn DirNamesOff Recurse
    // SafeOff ForceDOS Move Update Freshen ZipTime ArchiveOnly ResetArchive TraceOn
    QTest::newRow("none") << 0u << false << false << "0 0 0 -1 0 0 -1 0 -1 0 0 0 0 0 0 0 0";
    // The raw mask in this row is expected to turn on HiddenFiles and Recurse while DirNamesOff
    // drops to 0.
    QTest::newRow("backup") << 0x83u << false << false << "0 -1 0 -1 0 0 0 -1 -1 0 0 0 0 0 0 0 0";
    QTest::newRow("freshen") << (1u << AddFreshen) << false << false
                             << "0 0 0 -1 0 0 -1 0 -1 0 0 0 -1 0 0 0 0";
    // With both freshen and update asked for, Freshen stays 0 and only Update reads -1, so the
    // record never carries both.
    QTest::newRow("freshen and update") << (1u << AddFreshen | 1u << AddUpdate) << false << false
                                        << "0 0 0 -1 0 0 -1 0 -1 0 0 -1 0 0 0 0 0";
    // Trace alone turns on VerboseOn as well as TraceOn, while Verbose alone leaves TraceOn at 0.
    QTest::newRow("trace without verbose")
        << 0u << false << true << "0 0 0 -1 0 -1 -1 0 -1 0 0 0 0 0 0 0 -1";
    QTest::newRow("verbose") << 0u << true << false << "0 0 0 -1 0 -1 -1 0 -1 0 0 0 0 0 0 0 0";
    QTest::newRow("the rest") << (1u << AddEncrypt | 1u << AddVolume | 1u << AddSeparateDirs |
                                  1u << AddFromDate | 1u << AddSafe | 1u << AddForceDOS |
                                  1u << AddMove | 1u << AddZipTime | 1u << AddArchiveOnly |
                                  1u << AddResetArchive)
                              << false << false << "-1 0 -1 0 -1 0 -1 0 0 -1 -1 0 0 -1 1 1 0";
}

// Each row builds a fresh worker, so no option carries over from one row to the next. The record
// is read straight after construction, so the constructor alone sets every flag from the worker's
// state at that moment.
void TestZWCmdRec::zipFlags() {
    QFETCH(quint32, options);
    QFETCH(bool, verbose);
    QFETCH(bool, trace);
    QFETCH(QString, expected);
    TZWWorker w(nullptr);
    w.AddOptions = AddOpts(options);
    w.Verbose = verbose;
    w.Trace = trace;
    TZWZipCommand cmd(w, QStringLiteral("/tmp/a.zip"));
    const ZipCmdRec& r = cmd.Rec();
    // The flags are gathered in the order of the expected string, so a failing row prints all of
    // them side by side.
    const QList<qint32> values{
        r.Encrypt,     r.HiddenFiles, r.Volume,      r.SeparateDirsOff, r.FromDate, r.VerboseOn,
        r.DirNamesOff, r.Recurse,     r.SafeOff,     r.ForceDOS,        r.Move,     r.Update,
        r.Freshen,     r.ZipTime,     r.ArchiveOnly, r.ResetArchive,    r.TraceOn};
    QStringList got;
    for (qint32 v : values)
        got << QString::number(v);
    QCOMPARE(got.join(u' '), expected);
}

// The worker fields here are checked against the record fields they produce. A second worker left
// at its defaults then shows what an untouched record holds.
void TestZWCmdRec::zipFixedFields() {
    TZWWorker w(nullptr);
    w.AddCompLevel = 6;
    w.HowToDelete = TDeleteOpts::htdFinal;
    w.CodePage = CodePageOpts::cpOEM;
    w.FSpecArgsExcl = {QStringLiteral("L/cache"), QStringLiteral("L/opcache")};
    w.ZipComment = QStringLiteral("note");
    // The non-ASCII archive name has to come back unchanged through the record's UTF-8 text.
    TZWZipCommand cmd(w, QStringLiteral("/tmp/Ä.zip"));
    // The relative root "rel" is expected back as an absolute path under the current directory.
    cmd.SetRootDir(QStringLiteral("rel"));
    cmd.SetSpecs({QStringLiteral("a/*.ini")});
    const ZipCmdRec& r = cmd.Rec();
    QCOMPARE(r.Version, 179);
    QCOMPARE(r.RecordVersion, 179);
    QCOMPARE(r.FixedTrue, -1);
    QCOMPARE(r.EndMark, 7);
    QCOMPARE(r.Level, 6);
    // htdFinal gives AllowUndo 0, while the default worker below gets -1.
    QCOMPARE(r.AllowUndo, 0);
    // cpOEM is expected to reach the record as code page 2.
    QCOMPARE(r.CodePage, 2);
    // Caller holds the worker's address, which travels with Callback into the library.
    QCOMPARE(r.Caller, static_cast<void*>(&w));
    QVERIFY(r.Callback == ZipCallback);
    QCOMPARE(Text(r.ArchiveName), QStringLiteral("/tmp/Ä.zip"));
    QCOMPARE(Text(r.Comment), QStringLiteral("note"));
    // No temp dir was set, so TempDir stays null rather than an empty text.
    QCOMPARE(Text(r.TempDir), QStringLiteral("<nil>"));
    QCOMPARE(Text(r.RootDir), QDir::current().absoluteFilePath(QStringLiteral("rel")));
    QCOMPARE(r.ExclCount, 2);
    QCOMPARE(Text(r.Excl[0]), QStringLiteral("L/cache"));
    QCOMPARE(Text(r.Excl[1]), QStringLiteral("L/opcache"));
    QCOMPARE(r.SpecCount, 1);
    QCOMPARE(Text(r.Specs[0].FileSpec), QStringLiteral("a/*.ini"));
    QCOMPARE(r.OutToMemory, 0);
    QCOMPARE(r.InFromMemory, 0);

    // An empty spec list and no exclusions leave the pointer fields null and ExclCount 0. The
    // defaults read level 9, AllowUndo -1 and code page 0.
    TZWWorker plain(nullptr);
    TZWZipCommand bare(plain, QStringLiteral("b.zip"));
    bare.SetSpecs({});
    QCOMPARE(bare.Rec().ExclCount, 0);
    QVERIFY(bare.Rec().Excl == nullptr);
    QVERIFY(bare.Rec().Specs == nullptr);
    QVERIFY(bare.Rec().RootDir == nullptr);
    QCOMPARE(bare.Rec().AllowUndo, -1);
    QCOMPARE(bare.Rec().CodePage, 0);
    QCOMPARE(bare.Rec().Level, 9);
}

// A leading '>' forces recursion (Recurse 65535) and a leading '|' turns it off. Only the first
// mark is used, so ">|a" recurses over the literal name "|a". Text after the first '<' is the
// item's own password and sets Encrypt to 65535. An empty or blank password leaves Password null
// and Encrypt 0. Items without '<' read Encrypt -1 and carry the record's password.
void TestZWCmdRec::specLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("recurseOption");
    QTest::addColumn<QString>("fileSpec");
    QTest::addColumn<QString>("password");
    QTest::addColumn<qint32>("encrypt");
    QTest::addColumn<qint32>("recurse");
    // The record carries the password "global" and encrypts.
    QTest::newRow("plain") << "a/*.ini" << false << "a/*.ini"
                           << "global" << -1 << 0;
    // With no mark, Recurse follows AddRecurseDirs: 0 when it is off and 65535 when it is on.
    QTest::newRow("plain, recursing") << "a/*.ini" << true << "a/*.ini"
                                      << "global" << -1 << 65535;
    QTest::newRow(">a") << ">a" << false << "a"
                        << "global" << -1 << 65535;
    QTest::newRow("|a") << "|a" << true << "a"
                        << "global" << -1 << 0;
    QTest::newRow(">|a") << ">|a" << false << "|a"
                         << "global" << -1 << 65535;
    QTest::newRow("a<pw") << "a<pw" << false << "a"
                          << "pw" << 65535 << 0;
    QTest::newRow("a<") << "a<" << false << "a"
                        << "<nil>" << 0 << 0;
    QTest::newRow("a< ") << "a< " << false << "a"
                         << "<nil>" << 0 << 0;
    // Only the first '<' splits the line, so "a<b<c" gives the name "a" and the password "b<c".
    QTest::newRow("a<b<c") << "a<b<c" << false << "a"
                           << "b<c" << 65535 << 0;
    // A blank name before '<' gives a null FileSpec as well as a null password.
    QTest::newRow(" <") << " <" << false << "<nil>"
                        << "<nil>" << 0 << 0;
    // Leading blanks and tabs, and the trailing carriage return, are stripped from the name.
    QTest::newRow("blanks and controls") << " \ta/b.txt \r" << false << "a/b.txt"
                                         << "global" << -1 << 0;
}

void TestZWCmdRec::specLines() {
    QFETCH(QString, line);
    QFETCH(bool, recurseOption);
    QFETCH(QString, fileSpec);
    QFETCH(QString, password);
    QFETCH(qint32, encrypt);
    QFETCH(qint32, recurse);
    TZWWorker w(nullptr);
    w.Password = QStringLiteral("global");
    // AddOptions is assigned AddEncrypt alone, so recursion comes only from the row's flag.
    w.AddOptions = {AddEncrypt};
    if (recurseOption)
        w.AddOptions.Include(AddRecurseDirs);
    TZWZipCommand cmd(w, QStringLiteral("a.zip"));
    cmd.SetSpecs({line});
    // front() needs SetSpecs to make one item for every row, even " <", whose name ends up null.
    const ZipSpecItem& item = cmd.Specs().front();
    QCOMPARE(Text(item.FileSpec), fileSpec);
    QCOMPARE(Text(item.Password), password);
    QCOMPARE(item.Encrypt, encrypt);
    QCOMPARE(item.Recurse, recurse);
    // The spec parser leaves SpareText null in every row.
    QVERIFY(item.SpareText == nullptr);
    if (item.Password)
        QVERIFY(item.Password != cmd.Rec().Password); // a copy of its own
}

// Each set bit picks a built-in suffix; the last row shows that bit 0 is .gif. The extra suffixes
// are semicolon-separated text, lowercased and given a leading dot. The built-in ones come first,
// and the whole list is joined with colons. An empty result gives a null StoreSuffixes, not an
// empty text.
void TestZWCmdRec::storeSuffixes_data() {
    QTest::addColumn<quint32>("set");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("expected");
    QTest::newRow("default")
        << 0x07FBFFFFu << ""
        << ".gif:.png:.z:.zip:.zoo:.arc:.lzh:.arj:.taz:.tgz:.lha:.rar:.ace:.cab:.gz:.gzip:"
           ".jar:.exe:.jpg:.jpeg:.7zp:.mp3:.wmv:.wma:.dvr-ms:.avi";
    QTest::newRow("empty") << 0u << ""
                           << "<nil>";
    QTest::newRow("only the extra ones") << 0u << "TXT;.Bmp"
                                         << ".txt:.bmp";
    QTest::newRow("gif and extra") << 1u << "log"
                                   << ".gif:.log";
}

void TestZWCmdRec::storeSuffixes() {
    QFETCH(quint32, set);
    QFETCH(QString, extra);
    QFETCH(QString, expected);
    TZWWorker w(nullptr);
    w.AddStoreSuffixes = AddStoreExts(set);
    // The extra text is set through its setter after the set is assigned. Both are read only when
    // the command is built.
    w.SetExtAddStoreSuffixes(extra);
    TZWZipCommand cmd(w, QStringLiteral("a.zip"));
    QCOMPARE(Text(cmd.Rec().StoreSuffixes), expected);
}

// The expected values use DOS date-time packing. The high 16 bits hold (year - 1980) << 9 | month
// << 5 | day, and the low 16 bits hold hour << 11 | minute << 5 | seconds / 2. For 1980-01-01 the
// date word is 0 << 9 | 1 << 5 | 1 = 0x21, hence 0x00210000. An invalid QDateTime, and dates
// before 1980 or after 2107, all give 0.
void TestZWCmdRec::fromDateDos_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("none") << QDateTime() << 0u;
    QTest::newRow("1979") << QDateTime(QDate(1979, 12, 31), QTime(23, 59, 59)) << 0u;
    QTest::newRow("first day") << QDateTime(QDate(1980, 1, 1), QTime(0, 0)) << 0x00210000u;
    // 31 seconds is stored as 15, because halving rounds down.
    QTest::newRow("a backup") << QDateTime(QDate(2024, 3, 15), QTime(13, 45, 31))
                              << ((44u << 9 | 3u << 5 | 15u) << 16 | (13u << 11 | 45u << 5 | 15u));
    // 2107 is offset 127, the largest value seven bits can hold; 2108 would need 128 and comes
    // back 0.
    QTest::newRow("last year") << QDateTime(QDate(2107, 12, 31), QTime(0, 0))
                               << ((127u << 9 | 12u << 5 | 31u) << 16);
    QTest::newRow("2108") << QDateTime(QDate(2108, 1, 1), QTime(0, 0)) << 0u;
}

void TestZWCmdRec::fromDateDos() {
    QFETCH(QDateTime, when);
    QFETCH(quint32, expected);
    TZWWorker w(nullptr);
    w.AddFrom = when;
    TZWZipCommand cmd(w, QStringLiteral("a.zip"));
    QCOMPARE(cmd.Rec().FromDateDOS, expected);
}

// The five flags are read in the order of the column comment, with true shown as -1. As with zip,
// freshen and update together leave only Update set. ExtrForceDirs next to ExtrTest still leaves
// DirNames at 0.
void TestZWCmdRec::unzipFlags_data() {
    QTest::addColumn<quint8>("options");
    QTest::addColumn<QString>("expected");
    // DirNames Overwrite Freshen Update Test
    QTest::newRow("restore") << quint8(3) << "-1 -1 0 0 0";
    QTest::newRow("freshen") << quint8(1u << ExtrFreshen) << "0 0 -1 0 0";
    QTest::newRow("freshen and update")
        << quint8(1u << ExtrFreshen | 1u << ExtrUpdate) << "0 0 0 -1 0";
    QTest::newRow("test") << quint8(1u << ExtrTest | 1u << ExtrForceDirs) << "0 0 0 0 -1";
}

void TestZWCmdRec::unzipFlags() {
    QFETCH(quint8, options);
    QFETCH(QString, expected);
    TZWWorker w(nullptr);
    w.ExtrOptions = ExtrOpts(options);
    TZWUnzCommand cmd(w, QStringLiteral("a.zip"));
    const UnzipCmdRec& r = cmd.Rec();
    const QString got = QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(r.DirNames)
                            .arg(r.Overwrite)
                            .arg(r.Freshen)
                            .arg(r.Update)
                            .arg(r.Test);
    QCOMPARE(got, expected);
    // Version and FixedTrue match the zip record, and a request count that was never set reads 1.
    QCOMPARE(r.Version, 179);
    QCOMPARE(r.FixedTrue, -1);
    QCOMPARE(r.PasswordReqCount, 1);
    QVERIFY(r.Callback == ZipCallback);
}

void TestZWCmdRec::unzipSpecs_data() {
    QTest::addColumn<QStringList>("specs");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<QString>("first");
    QTest::newRow("empty") << QStringList() << 0 << "<none>";
    QTest::newRow("all first") << QStringList{"*.*", "a/b.txt"} << 0 << "<nil>";
    QTest::newRow("all with a path") << QStringList{"x/*.*"} << 1 << "x/*.*";
    QTest::newRow("two") << QStringList{" a/b.txt", "c"} << 2 << " a/b.txt";
}

void TestZWCmdRec::unzipSpecs() {
    QFETCH(QStringList, specs);
    QFETCH(qint32, count);
    QFETCH(QString, first);
    TZWWorker w(nullptr);
    TZWUnzCommand cmd(w, QStringLiteral("a.zip"));
    // An empty extract directory gives a null ExtractDir.
    cmd.SetExtractDir(QString());
    cmd.SetSpecs(specs);
    const UnzipCmdRec& r = cmd.Rec();
    QCOMPARE(r.SpecCount, count);
    // EndMark is 7 as in the zip record, whatever the spec count.
    QCOMPARE(r.EndMark, 7);
    QVERIFY(r.ExtractDir == nullptr);
    if (specs.isEmpty())
        QVERIFY(r.Specs == nullptr);
    else
        QCOMPARE(Text(r.Specs[0].FileSpec), first);
}

// Without a password the zip record holds null while the unzip record holds an empty text. Once
// Unattended is set, the unzip record drops the window handle but the zip record keeps it. A
// request count of 20 comes back as 15.
void TestZWCmdRec::passwordsAndHandles() {
    TZWWorker w(nullptr);
    int window = 0;
    w.Handle = &window;
    TZWZipCommand zip(w, QStringLiteral("a.zip"));
    TZWUnzCommand unz(w, QStringLiteral("a.zip"));
    QVERIFY(zip.Rec().Password == nullptr);
    QVERIFY(unz.Rec().Password != nullptr);
    QCOMPARE(Text(unz.Rec().Password), QString());
    QCOMPARE(zip.Rec().Handle, static_cast<void*>(&window));
    QCOMPARE(unz.Rec().Handle, static_cast<void*>(&window));
    w.Unattended = true;
    w.Password = QStringLiteral("sécret");
    w.SetPasswordReqCount(20);
    TZWZipCommand zip2(w, QStringLiteral("a.zip"));
    TZWUnzCommand unz2(w, QStringLiteral("a.zip"));
    QCOMPARE(zip2.Rec().Handle, static_cast<void*>(&window));
    QVERIFY(unz2.Rec().Handle == nullptr);
    QCOMPARE(Text(zip2.Rec().Password), QStringLiteral("sécret"));
    QCOMPARE(Text(unz2.Rec().Password), QStringLiteral("sécret"));
    QCOMPARE(unz2.Rec().PasswordReqCount, 15);
}

QTEST_GUILESS_MAIN(TestZWCmdRec)
#include "tst_zwcmdrec.moc"

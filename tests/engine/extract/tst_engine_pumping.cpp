// How often an add or extract with many small entries lets the window's messages run: far less
// often than the library calls back, while every progress report still reaches the window and a
// cancel, whether set by a progress handler or by a click handled while the messages run, stops
// the operation at once.
#include "TestFiles.h"
#include "ZWScriptedHost.h"
#include "ZWWrkr.h"
#include "ZipWrt.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <functional>

namespace {

constexpr int EntryCount = 600;

// A scripted host that also runs what the window would do when its messages are processed.
class TPumpingHost : public TZWScriptedHost {
public:
    void ProcessMessages() override {
        TZWScriptedHost::ProcessMessages();
        if (OnPump)
            OnPump();
    }
    std::function<void()> OnPump;
};

// What the progress events delivered, as the window would show it.
struct TProgressSeen {
    int Reports = 0; // every OnProgress, one per library progress callback
    int NewFiles = 0;
    int AnnouncedFiles = -1;
    qint64 AnnouncedSize = -1;
    qint64 BytesAdvanced = 0;
    bool EndOfBatch = false;
    int NewFilesAfterCancel = 0;
};

} // namespace

class TestEnginePumping : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pumpsSeldomWhileEveryReportArrives_data();
    void pumpsSeldomWhileEveryReportArrives();
    void cancelStopsTheExtractAtOnce_data();
    void cancelStopsTheExtractAtOnce();

private:
    QString archivePath() const { return m_fixtures.filePath("many.zip"); }
    void watch(TZipWright& zip, TProgressSeen& seen);

    QTemporaryDir m_fixtures;
    QString m_source;
    qint64 m_sourceBytes = 0;
    std::unique_ptr<QTemporaryDir> m_target;
    std::unique_ptr<TPumpingHost> m_host;
    std::unique_ptr<TZWHostGuard> m_hostGuard;
};

void TestEnginePumping::initTestCase() {
    m_source = m_fixtures.filePath("source");
    for (int i = 0; i < EntryCount; ++i) {
        const QString path = m_source + QString("/dir%1/file%2.txt").arg(i % 12).arg(i);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray bytes = QByteArray("line of a small settings file\n").repeated(1 + i % 7);
        file.write(bytes);
        m_sourceBytes += bytes.size();
    }
    // Made by an independent tool, so the extract is judged on an archive it did not write.
    QProcess zip;
    zip.setWorkingDirectory(m_source);
    zip.start("zip", {"-q", "-r", archivePath(), "."});
    QVERIFY(zip.waitForFinished(60000));
    QCOMPARE(zip.exitCode(), 0);
}

void TestEnginePumping::init() {
    m_target = std::make_unique<QTemporaryDir>();
    m_host = std::make_unique<TPumpingHost>();
    m_hostGuard = std::make_unique<TZWHostGuard>(*m_host);
}

void TestEnginePumping::cleanup() {
    m_hostGuard.reset();
    m_host.reset();
    m_target.reset();
}

void TestEnginePumping::watch(TZipWright& zip, TProgressSeen& seen) {
    zip.SetDLLDirectory(ZWLIB_DIR);
    zip.SetUnattended(true);
    zip.Events().OnProgress = [&seen, &zip](TCustomZipWright*, ProgressType type, const QString&,
                                            qint64 size) {
        ++seen.Reports;
        switch (type) {
        case ProgressType::NewFile:
            ++seen.NewFiles;
            if (zip.Worker().Cancel)
                ++seen.NewFilesAfterCancel;
            break;
        case ProgressType::ProgressUpdate:
            seen.BytesAdvanced += size;
            break;
        case ProgressType::EndOfBatch:
            seen.EndOfBatch = true;
            break;
        case ProgressType::TotalFiles2Process:
            seen.AnnouncedFiles = int(size);
            break;
        case ProgressType::TotalSize2Process:
            seen.AnnouncedSize = size;
            break;
        case ProgressType::NewExtra:
        case ProgressType::ExtraUpdate:
            break;
        }
    };
}

void TestEnginePumping::pumpsSeldomWhileEveryReportArrives_data() {
    QTest::addColumn<bool>("extract");
    QTest::newRow("extract") << true;
    QTest::newRow("add") << false;
}

void TestEnginePumping::pumpsSeldomWhileEveryReportArrives() {
    QFETCH(bool, extract);
    TZipWright zip;
    TProgressSeen seen;
    watch(zip, seen);
    QElapsedTimer clock;
    clock.start();
    qint32 result = 0;
    if (extract) {
        zip.SetExtrBaseDir(m_target->path());
        zip.SetExtrOptions({ExtrDirNames, ExtrOverWrite});
        zip.SetZipFileName(archivePath());
        zip.FSpecArgs() = QStringList{"*.*"};
        result = zip.Extract();
    } else {
        zip.SetAddOptions({AddDirNames, AddRecurseDirs});
        zip.SetRootDir(m_source);
        zip.SetZipFileName(m_target->filePath("new.zip"));
        zip.FSpecArgs() = QStringList{"*.*"};
        result = zip.Add();
    }
    const qint64 elapsedMs = clock.elapsed();
    QCOMPARE(result, 0);
    if (extract)
        QCOMPARE(FileNamesBelow(m_target->path()).size(), EntryCount);

    // Every report reached the window.
    QCOMPARE(seen.AnnouncedFiles, EntryCount);
    QCOMPARE(seen.NewFiles, EntryCount);
    QCOMPARE(seen.AnnouncedSize, m_sourceBytes);
    QCOMPARE(seen.BytesAdvanced, m_sourceBytes);
    QVERIFY(seen.EndOfBatch);

    // The window stayed live, but its messages ran at a pace, not after every callback.
    const int pumps = m_host->MessagePumps;
    QVERIFY(pumps >= 1);
    QVERIFY2(pumps <= elapsedMs / TZWPumpPacer::IntervalMs + 1,
             qPrintable(QString("%1 pumps in %2 ms").arg(pumps).arg(elapsedMs)));
    QVERIFY2(pumps * 4 < seen.Reports,
             qPrintable(QString("%1 pumps for %2 reports").arg(pumps).arg(seen.Reports)));
}

void TestEnginePumping::cancelStopsTheExtractAtOnce_data() {
    QTest::addColumn<bool>("fromClick");
    QTest::newRow("set by a progress handler") << false;
    QTest::newRow("clicked while the messages run") << true;
}

void TestEnginePumping::cancelStopsTheExtractAtOnce() {
    QFETCH(bool, fromClick);
    constexpr int CancelAt = 100;
    TZipWright zip;
    TProgressSeen seen;
    watch(zip, seen);
    zip.SetExtrBaseDir(m_target->path());
    zip.SetExtrOptions({ExtrDirNames, ExtrOverWrite});
    zip.SetZipFileName(archivePath());
    zip.FSpecArgs() = QStringList{"*.*"};

    int filesWhenCancelled = -1;
    qint32 secondCall = 0;
    // Called for every file, as the application's progress handler is.
    zip.Events().OnProgressDetails = [&](TCustomZipWright*, const TProgressDetails& details) {
        if (details.ProgType() != ProgressType::NewFile || details.ItemNumber() != CancelAt)
            return;
        if (!fromClick) {
            filesWhenCancelled = seen.NewFiles;
            zip.Worker().SetCancel(true);
            return;
        }
        // A handler slow enough that the window is due to run its messages at this report.
        QThread::msleep(TZWPumpPacer::IntervalMs + 10);
        m_host->OnPump = [&] {
            // A second command started from the window is refused; the click on Cancel stops
            // the running one.
            secondCall = zip.Extract();
            filesWhenCancelled = seen.NewFiles;
            zip.Worker().SetCancel(true);
            m_host->OnPump = nullptr;
        };
    };
    const qint32 result = zip.Extract();

    QCOMPARE(filesWhenCancelled, CancelAt);
    QVERIFY(result != 0);
    QCOMPARE(seen.NewFilesAfterCancel, 0);
    QCOMPARE(seen.NewFiles, CancelAt);
    QVERIFY(FileNamesBelow(m_target->path()).size() <= CancelAt);
    if (fromClick)
        QCOMPARE(secondCall, -255);
    QVERIFY(!zip.Busy());
}

QTEST_GUILESS_MAIN(TestEnginePumping)
#include "tst_engine_pumping.moc"

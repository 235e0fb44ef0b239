// The block pipeline of the add command on its own: blocks come back in source order, their
// memory stays within the budget however large the files are and however slowly they are taken,
// and each file's joined blocks inflate to the file with the combined CRC-32.
#include "EntryPipeline.h"
#include "FileSystem.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <random>
#include <thread>
#include <zlib.h>

using namespace zw;

namespace {

// Builds size bytes of text from seed: decimal numbers below 5000, each followed by a space or,
// when rng() % 7 is 0, a newline, then cut to exactly size. The same seed always gives the same
// bytes, and the text deflates well, so the nonzero levels produce real compressed blocks.
QByteArray sampleBytes(int size, unsigned seed) {
    std::mt19937 rng(seed);
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes += QByteArray::number(qulonglong(rng() % 5000)) + (rng() % 7 ? " " : "\n");
    bytes.resize(size);
    return bytes;
}

QByteArray inflateRaw(const QByteArray& packed, bool* ok) {
    z_stream z{};
    // Negative window bits make zlib expect raw deflate data with no zlib header or trailer, as
    // ZIP entries hold.
    inflateInit2(&z, -MAX_WBITS);
    QByteArray out;
    char buffer[65536];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = uInt(packed.size());
    int rc = Z_OK;
    // Each round drains up to 64 KiB of output; the loop ends on the stream's end or on any error.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    }
    *ok = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return out;
}

struct Joined {
    QByteArray packed;
    uint32_t crc = 0;
    bool failed = false;
};

} // namespace

class PipelineTest : public QObject {
    Q_OBJECT
private slots:
    void blocksJoinIntoEachFileInOrder_data();
    void blocksJoinIntoEachFileInOrder();
    void memoryStaysWithinTheBudget();
    void unreadableFileEndsItsItem();
};

// Rows mix levels 9, 1 and 0 with one, four or eight worker threads; level 0 checks stored blocks
// byte for byte.
void PipelineTest::blocksJoinIntoEachFileInOrder_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("threads");
    QTest::newRow("level 9, 1 thread") << 9 << 1;
    QTest::newRow("level 9, 8 threads") << 9 << 8;
    QTest::newRow("level 1, 4 threads") << 1 << 4;
    QTest::newRow("level 0, 4 threads") << 0 << 4;
}

void PipelineTest::blocksJoinIntoEachFileInOrder() {
    QFETCH(int, level);
    QFETCH(int, threads);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Empty, one byte short of a block, exactly two blocks, and several with a partial tail.
    const std::vector<int> sizes = {0, int(kBlockSize) - 1, 2 * int(kBlockSize),
                                    5 * int(kBlockSize) + 777};
    std::vector<QByteArray> contents;
    std::vector<PipelineSource> sources;
    for (size_t i = 0; i < sizes.size(); ++i) {
        contents.push_back(sampleBytes(sizes[i], unsigned(i)));
        const QString path = tmp.filePath(QString("f%1").arg(i));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(contents.back());
        f.close();
        sources.push_back({path.toStdString(), false});
    }
    // Blocks are taken with next() and handed back with release(); each file's blocks are taken
    // until one has last set.
    EntryPipeline pipeline(sources, level, unsigned(threads), EntryPipeline::kDefaultBudget);
    for (size_t i = 0; i < sizes.size(); ++i) {
        Joined joined;
        // crc32(0, nullptr, 0) is zlib's starting CRC; crc32_combine folds in each block's CRC
        // using that block's input length, so the result must equal the CRC of the whole file.
        uLong crc = crc32(0, nullptr, 0);
        // The loop runs at least once, so even the empty file must deliver one block, with last
        // set.
        for (bool last = false; !last;) {
            auto block = pipeline.next();
            // item must equal i: no block of file i comes before the last block of file i - 1.
            QCOMPARE(block->item, i);
            QVERIFY(!block->failed);
            QVERIFY(block->inputSize <= kBlockSize);
            joined.packed.append(reinterpret_cast<const char*>(block->output.data()),
                                 qsizetype(block->output.size()));
            crc = crc32_combine(crc, block->crc32, z_off_t(block->inputSize));
            last = block->last;
            pipeline.release(*block);
        }
        const QByteArray& original = contents[i];
        QCOMPARE(uint32_t(crc), uint32_t(crc32(0, reinterpret_cast<const Bytef*>(original.data()),
                                               uInt(original.size()))));
        // At level 0 the joined outputs are the file itself; at other levels the joined blocks
        // must form one raw deflate stream that inflates to the file.
        if (level == 0) {
            QVERIFY(joined.packed == original);
        } else {
            bool ok = false;
            QVERIFY(inflateRaw(joined.packed, &ok) == original);
            QVERIFY(ok);
        }
    }
}

void PipelineTest::memoryStaysWithinTheBudget() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    std::vector<PipelineSource> sources;
    for (int i = 0; i < 3; ++i) {
        const QString path = tmp.filePath(QString("big%1").arg(i));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(sampleBytes(8 << 20, unsigned(i)));
        f.close();
        sources.push_back({path.toStdString(), false});
    }
    // A budget of six blocks' cost is far smaller than the three 8 MiB files, so the pipeline must
    // hold back its reader and eight workers.
    const size_t budget = 6 * blockBudgetCost(kBlockSize);
    EntryPipeline pipeline(sources, 1, 8, budget);
    size_t blocks = 0;
    // done counts files whose last block has come; the loop ends after the third.
    for (size_t done = 0; done < sources.size();) {
        auto block = pipeline.next();
        // A slow consumer: the reader and the workers run ahead as far as the budget lets them.
        if (++blocks % 16 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done += block->last ? 1 : 0;
        pipeline.release(*block);
    }
    // The expected count takes each 8 MiB file as (8 << 20) / kBlockSize blocks.
    QCOMPARE(blocks, 3 * ((size_t(8) << 20) / kBlockSize));
    // peakInFlight must have been measured at all, and must never have passed the budget, although
    // the consumer keeps pausing.
    QVERIFY(pipeline.peakInFlight() > 0);
    QVERIFY2(pipeline.peakInFlight() <= budget,
             qPrintable(QString("%1 > %2").arg(pipeline.peakInFlight()).arg(budget)));
}

// A missing first source must end its item with one failed block carrying an error text, and the
// next source must follow as item 1.
void PipelineTest::unreadableFileEndsItsItem() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString good = tmp.filePath("good");
    QFile f(good);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("fine");
    f.close();
    EntryPipeline pipeline(
        {{tmp.filePath("missing").toStdString(), false}, {good.toStdString(), false}}, 9, 2,
        EntryPipeline::kDefaultBudget);
    auto missing = pipeline.next();
    QVERIFY(missing->failed);
    QVERIFY(!missing->error.empty());
    pipeline.release(*missing);
    auto fine = pipeline.next();
    QCOMPARE(fine->item, size_t(1));
    QVERIFY(fine->last && !fine->failed);
    // 4 is the byte count of "fine", which fits in one block, so that block is also the last.
    QCOMPARE(fine->inputSize, uint64_t(4));
    pipeline.release(*fine);
}

QTEST_GUILESS_MAIN(PipelineTest)
#include "tst_pipeline.moc"

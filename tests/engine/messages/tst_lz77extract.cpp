#include "LittleEndian.h"
#include "LzssEncoder.h"
#include "ZWExtrLZ77.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

namespace {

// A block as the decoder reads it: the 32-bit decoded size, then the compressed data.
QByteArray Block(quint32 decodedSize, const QByteArray& data) {
    QByteArray block;
    PutDWord(block, decodedSize);
    return block + data;
}

// A flag byte: bit n (from the lowest) set when item n is a literal, clear for a copy.
QByteArray Flags(int bits) {
    return QByteArray(1, char(bits));
}

// A copy item: window position `p` (12 bits) and length 3 to 18.
QByteArray Copy(int p, int length) {
    QByteArray item;
    item.append(char(p & 0xFF));
    item.append(char(((p >> 4) & 0xF0) | (length - 3)));
    return item;
}

struct Decoded {
    qint32 result;
    QByteArray output;
    qint64 consumed;
};

Decoded Extract(const QByteArray& stream, qint64 count) {
    Decoded decoded{0, {}, 0};
    QBuffer output(&decoded.output);
    output.open(QIODevice::WriteOnly);
    QByteArray bytes = stream;
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    decoded.result = LZ77Extract(output, input, count);
    decoded.consumed = input.pos();
    return decoded;
}

} // namespace

class TestLZ77Extract : public QObject {
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
    void neverReadsBeyondTheBlock();
    void expandsWhatTheEncoderWrites_data();
    void expandsWhatTheEncoderWrites();
};

void TestLZ77Extract::decodes_data() {
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<qint64>("count"); // -1: the stream's length
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("output");

    const QByteArray literals = Block(3, Flags(0x07) + "abc");
    QTest::newRow("literals") << literals << qint64(-1) << 0 << QByteArray("abc");
    QTest::newRow("stream one byte short")
        << literals.left(literals.size() - 1) << qint64(literals.size()) << -1 << QByteArray("ab");
    QTest::newRow("count one less")
        << literals << qint64(literals.size() - 1) << -2 << QByteArray("ab");
    QTest::newRow("stored size one more")
        << Block(4, Flags(0x07) + "abc") << qint64(-1) << -2 << QByteArray("abc");
    QTest::newRow("stored size one less")
        << Block(2, Flags(0x07) + "abc") << qint64(-1) << -2 << QByteArray("abc");
    QTest::newRow("empty input") << QByteArray() << qint64(0) << -1 << QByteArray();
    QTest::newRow("empty input with a count") << QByteArray() << qint64(10) << -1 << QByteArray();
    QTest::newRow("size field cut short")
        << QByteArray("\x01\x00", 2) << qint64(4) << -1 << QByteArray();
    QTest::newRow("count below the size field") << Block(0, {}) << qint64(3) << -1 << QByteArray();
    QTest::newRow("size field only") << Block(0, {}) << qint64(4) << 0 << QByteArray();

    // The window starts zero-filled, so a copy from anywhere before the first write gives zeros.
    QTest::newRow("copy from the initial zero window")
        << Block(5, Flags(0x00) + Copy(0, 5)) << qint64(-1) << 0 << QByteArray(5, '\0');
    QTest::newRow("copy from the zeros below the start position")
        << Block(4, Flags(0x01) + "x" + Copy(4070, 3)) << qint64(-1) << 0
        << QByteArray("x\0\0\0", 4);

    // A copy that reads the bytes it is writing repeats them.
    QTest::newRow("overlapping copy of one byte")
        << Block(7, Flags(0x01) + "a" + Copy(4080, 6)) << qint64(-1) << 0 << QByteArray("aaaaaaa");
    QTest::newRow("overlapping copy of two bytes")
        << Block(7, Flags(0x03) + "ab" + Copy(4080, 5)) << qint64(-1) << 0 << QByteArray("abababa");
    QTest::newRow("copy reaching into its own output")
        << Block(4, Flags(0x01) + "x" + Copy(4079, 3)) << qint64(-1) << 0
        << QByteArray("x\0x\0", 4);
    QTest::newRow("longest copy") << Block(19, Flags(0x01) + "z" + Copy(4080, 18)) << qint64(-1)
                                  << 0 << QByteArray(19, 'z');

    // Sixteen literals fill 4080..4095 and wrap the write position to 0; the copy then runs
    // past 4095 into the bytes it has just written at 0 and 1.
    QTest::newRow("ring wrap") << Block(24, Flags(0xFF) + "01234567" + Flags(0xFF) + "89ABCDEF" +
                                                Flags(0x00) + Copy(4090, 8))
                               << qint64(-1) << 0 << QByteArray("0123456789ABCDEFABCDEFAB");

    QTest::newRow("copy cut after its first byte")
        << Block(2, Flags(0x01) + "a" + Flags(0xF0)) << qint64(-1) << -2 << QByteArray("a");
    QTest::newRow("trailing flag bits without items")
        << Block(1, Flags(0x01) + "a") << qint64(-1) << 0 << QByteArray("a");
}

void TestLZ77Extract::decodes() {
    QFETCH(QByteArray, stream);
    QFETCH(qint64, count);
    QFETCH(int, result);
    QFETCH(QByteArray, output);

    const Decoded decoded = Extract(stream, count < 0 ? stream.size() : count);
    QCOMPARE(decoded.result, result);
    QCOMPARE(decoded.output, output);
}

void TestLZ77Extract::neverReadsBeyondTheBlock() {
    // Entries of a language resource lie end to end: decoding one must leave the next unread.
    const QByteArray block = Block(3, "\x07"
                                      "abc");
    const Decoded decoded = Extract(block + "next entry", block.size());
    QCOMPARE(decoded.result, 0);
    QCOMPARE(decoded.consumed, qint64(block.size()));
}

void TestLZ77Extract::expandsWhatTheEncoderWrites_data() {
    QTest::addColumn<QByteArray>("data");

    QRandomGenerator random(20261212);
    QByteArray noise(10000, '\0');
    for (char& byte : noise)
        byte = char(random.bounded(256));
    QByteArray text;
    while (text.size() < 9000)
        text += "Error while reading a central header, " + QByteArray::number(text.size());

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("zeros across several windows") << QByteArray(12000, '\0');
    QTest::newRow("repetitive text") << text;
    QTest::newRow("noise") << noise;
}

void TestLZ77Extract::expandsWhatTheEncoderWrites() {
    QFETCH(QByteArray, data);
    const QByteArray block = LzssEncode(data);
    const Decoded decoded = Extract(block, block.size());
    QCOMPARE(decoded.result, 0);
    QCOMPARE(decoded.output, data);
}

QTEST_GUILESS_MAIN(TestLZ77Extract)
#include "tst_lz77extract.moc"

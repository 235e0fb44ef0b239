// Traditional PKWARE encryption: the CRC step and check byte, chunked round trips, a known
// answer from zip, and archives of real tools in both directions.
#include "CryptoTestSupport.h"
#include "FirstZipEntry.h"
#include "ZWCrypto.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace zw::crypto;

namespace {

const QByteArray kPassword = "secret";

// "hello" stored by `zip -P secret` with a data descriptor, so the check byte is the high byte
// of the entry's DOS time 0x528F.
const QByteArray kZipHeader = QByteArray::fromHex("705ae7eb833b791739466376");
// The entry is stored, not deflated, so decrypting these five bytes gives "hello" directly.
const QByteArray kZipData = QByteArray::fromHex("598413dcf5");
constexpr std::uint8_t kZipCheck = 0x52;

} // namespace

class TestZwTraditional : public QObject {
    Q_OBJECT

private slots:
    void crcStepMatchesZlib();
    void checkByte_data();
    void checkByte();
    void roundTrip_data();
    void roundTrip();
    void knownAnswerFromZip();
    void badHeaderRefused();
    void readsArchiveOfTool_data();
    void readsArchiveOfTool();
    void unzipAcceptsOurEntry();
};

void TestZwTraditional::crcStepMatchesZlib() {
    // "123456789" is the usual CRC check input; the 1000 patterned bytes cover every byte value
    // path more broadly.
    for (const QByteArray& data : {QByteArray("123456789"), patternData(1000)}) {
        // crc32Step works on the register before the final inversion: it starts at all ones and
        // the result is inverted at the end, which should equal zlib's crc32.
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const char c : data) {
            crc = crc32Step(crc, static_cast<std::uint8_t>(c));
        }
        QCOMPARE(crc ^ 0xFFFFFFFFu, zlibCrc32(data));
    }
}

void TestZwTraditional::checkByte_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("expected");
    QTest::newRow("sizes in the header: CRC") << 0x0001 << 0xAB;
    QTest::newRow("data descriptor: time") << 0x0009 << 0x52;
    QTest::newRow("data descriptor and UTF-8 name: time") << 0x0809 << 0x52;
}

// With CRC 0xABCDEF01 and time 0x528F, the flag 0x0008 (data descriptor) picks the time's high
// byte 0x52. Without it, the CRC's high byte 0xAB is used. The 0x0800 bit does not change the
// choice.
void TestZwTraditional::checkByte() {
    QFETCH(int, flags);
    QFETCH(int, expected);
    QCOMPARE(int(traditionalCheckByte(static_cast<std::uint16_t>(flags), 0xABCDEF01u, 0x528F)),
             expected);
}

void TestZwTraditional::roundTrip_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("writeChunk");
    QTest::addColumn<int>("readChunk");
    QTest::newRow("1 and 4096") << 10000 << 1 << 4096;
    QTest::newRow("4096 and 5") << 10000 << 4096 << 5;
    QTest::newRow("empty") << 0 << 1 << 1;
}

void TestZwTraditional::roundTrip() {
    QFETCH(int, size);
    QFETCH(int, writeChunk);
    QFETCH(int, readChunk);
    const QByteArray plain = patternData(size);
    QByteArray data = plain;
    TraditionalEncryptor encryptor;
    // 0x7E is an arbitrary check byte; the decryptor must be given the same one.
    QVERIFY(encryptor.begin(kPassword.toStdString(), 0x7E));
    const ConstBytes headerBytes = encryptor.header();
    QCOMPARE(headerBytes.size(), kTraditionalHeaderSize);
    const QByteArray header(reinterpret_cast<const char*>(headerBytes.data()),
                            static_cast<qsizetype>(headerBytes.size()));
    // update() reports nothing, so the step always returns true and the whole array is processed.
    QVERIFY(forEachChunk(data, writeChunk, [&](MutableBytes c) {
        encryptor.update(c);
        return true;
    }));
    encryptor.finish();
    if (size > 0) {
        QVERIFY(data != plain);
    }

    TraditionalDecryptor decryptor;
    QCOMPARE(decryptor.begin(kPassword.toStdString(), view(header), 0x7E), CryptoStatus::Ok);
    QVERIFY(forEachChunk(data, readChunk, [&](MutableBytes c) {
        decryptor.update(c);
        return true;
    }));
    QCOMPARE(data, plain);
}

void TestZwTraditional::knownAnswerFromZip() {
    TraditionalDecryptor decryptor;
    // A password that differs only in case fails the check byte, and the same decryptor is then
    // reused with the right password.
    QCOMPARE(decryptor.begin("Secret", view(kZipHeader), kZipCheck), CryptoStatus::WrongPassword);
    QCOMPARE(decryptor.begin(kPassword.toStdString(), view(kZipHeader), kZipCheck),
             CryptoStatus::Ok);
    QByteArray data = kZipData;
    // Decryption continues from the key state left after the 12-byte header.
    decryptor.update(view(data));
    QCOMPARE(data, QByteArray("hello"));
}

void TestZwTraditional::badHeaderRefused() {
    TraditionalDecryptor decryptor;
    // kZipHeader is 12 bytes. Both one byte short and one byte long must give BadHeader.
    QCOMPARE(decryptor.begin(kPassword.toStdString(), view(kZipHeader.first(11)), kZipCheck),
             CryptoStatus::BadHeader);
    QCOMPARE(decryptor.begin(kPassword.toStdString(), view(kZipHeader + 'x'), kZipCheck),
             CryptoStatus::BadHeader);
}

void TestZwTraditional::readsArchiveOfTool_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    // zip writes a data descriptor (check byte from the time), 7z does not (from the CRC).
    QTest::newRow("zip, deflated") << "zip" << QStringList{"-q", "-P", kPassword, "out.zip"};
    QTest::newRow("zip, stored") << "zip" << QStringList{"-q", "-0", "-P", kPassword, "out.zip"};
    QTest::newRow("7z, deflated") << "7z"
                                  << QStringList{"a", "-tzip", "-mem=ZipCrypto", "-p" + kPassword,
                                                 "out.zip"};
}

void TestZwTraditional::readsArchiveOfTool() {
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
        QSKIP("the tool is not installed");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray text = compressibleText();
    QVERIFY(writeFileBytes(dir.filePath("prefs.js"), text));
    QVERIFY(runTool(dir.path(), tool, arguments << "prefs.js"));
    const auto archive = readFileBytes(dir.filePath("out.zip"));
    QVERIFY(archive);
    const auto entry = readFirstZipEntry(*archive);
    QVERIFY(entry);
    // Bit 0 of the flags shows the tool encrypted the entry.
    QVERIFY(entry->flags & 0x0001);

    TraditionalDecryptor decryptor;
    // The check byte is derived from the entry's own fields, so the same call handles zip's data
    // descriptor and 7z's header CRC.
    QCOMPARE(decryptor.begin(kPassword.toStdString(), view(entry->payload.first(12)),
                             traditionalCheckByte(entry->flags, entry->crc32, entry->dosTime)),
             CryptoStatus::Ok);
    QByteArray data = entry->payload.mid(12);
    decryptor.update(view(data));
    if (entry->method == 8) {
        const auto inflated = inflateRaw(data);
        QVERIFY(inflated);
        data = *inflated;
    }
    QCOMPARE(data, text);
    // Matching the central directory's CRC also confirms the CRC that readFirstZipEntry reported.
    QCOMPARE(zlibCrc32(data), entry->crc32);
}

void TestZwTraditional::unzipAcceptsOurEntry() {
    if (QStandardPaths::findExecutable("unzip").isEmpty()) {
        QSKIP("unzip is not installed");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray plain = patternData(3000);
    SingleEntry entry;
    entry.name = "data.bin";
    // Only bit 0 is set, with no data descriptor, so the check byte is the CRC's high byte. The
    // CRC and time are filled in so that unzip can verify the entry.
    entry.flags = 0x0001;
    entry.dosTime = 0x528F;
    entry.crc32 = zlibCrc32(plain);
    entry.uncompressedSize = static_cast<std::uint32_t>(plain.size());
    TraditionalEncryptor encryptor;
    QVERIFY(encryptor.begin(kPassword.toStdString(),
                            traditionalCheckByte(entry.flags, entry.crc32, entry.dosTime)));
    QByteArray data = plain;
    // The whole payload is encrypted in one update. The method is left at its default of 0, so the
    // data is stored unchanged.
    encryptor.update(view(data));
    const ConstBytes header = encryptor.header();
    entry.payload = QByteArray(reinterpret_cast<const char*>(header.data()),
                               static_cast<qsizetype>(header.size())) +
                    data;
    QVERIFY(writeFileBytes(dir.filePath("ours.zip"), singleEntryZip(entry)));
    // `-t` tests the archive, which decrypts it and checks its CRC, without extracting it.
    QVERIFY(runTool(dir.path(), "unzip", {"-tq", "-P", kPassword, "ours.zip"}));
}

QTEST_GUILESS_MAIN(TestZwTraditional)
#include "tst_zwtraditional.moc"

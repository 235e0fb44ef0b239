// WinZip AES: key derivation and counter mode against references, chunked round trips, the
// verifier and the authentication code, the 0x9901 extra field, and archives of real tools.
#include "CryptoTestSupport.h"
#include "FirstZipEntry.h"
#include "ZWCrypto.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <openssl/evp.h>

using namespace zw::crypto;

// QTest columns need these enums registered as metatypes.
Q_DECLARE_METATYPE(AesStrength)
Q_DECLARE_METATYPE(ExtraFieldStatus)

namespace {

const QByteArray kPassword = "secret";

struct Sealed {
    QByteArray header;
    QByteArray data;
    QByteArray code;
};

// Encrypts a copy of `plain` in pieces of `chunk` bytes. Any failed step gives an empty Sealed, so
// a later size check in the test fails.
Sealed sealAes(AesStrength strength, const QByteArray& plain, qsizetype chunk) {
    AesEncryptor encryptor;
    Sealed sealed;
    if (!encryptor.begin(kPassword.toStdString(), strength)) {
        return sealed;
    }
    // The header (salt and verifier) is ready as soon as begin() succeeds, before any data is
    // encrypted.
    const ConstBytes header = encryptor.header();
    sealed.header = QByteArray(reinterpret_cast<const char*>(header.data()),
                               static_cast<qsizetype>(header.size()));
    sealed.data = plain;
    AesAuthCode code{};
    if (!forEachChunk(sealed.data, chunk, [&](MutableBytes c) { return encryptor.update(c); }) ||
        !encryptor.finish(code)) {
        return {};
    }
    sealed.code = QByteArray(reinterpret_cast<const char*>(code.data()), code.size());
    return sealed;
}

// Decrypts in place; the status of begin() when it fails, else the status of finish().
CryptoStatus openAes(const QByteArray& password, AesStrength strength, const QByteArray& header,
                     QByteArray& data, const QByteArray& code, qsizetype chunk) {
    AesDecryptor decryptor;
    // A wrong password or a bad header is reported here, before any data is touched.
    const CryptoStatus begun = decryptor.begin(password.toStdString(), strength, view(header));
    if (begun != CryptoStatus::Ok) {
        return begun;
    }
    if (!forEachChunk(data, chunk, [&](MutableBytes c) { return decryptor.update(c); })) {
        return CryptoStatus::Failure;
    }
    // Every way the stored code can fail to match, including the wrong length, is expected to give
    // AuthenticationFailed (see changedDataCaughtByCode).
    return decryptor.finish(view(code));
}

// The key stream block by block: the little-endian counter, starting at 1, through AES-ECB.
QByteArray referenceCtr(const QByteArray& key, const QByteArray& plain) {
    // Any key size other than 16 or 24 falls through to AES-256; the tests pass 16, 24 or 32.
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                               : key.size() == 24 ? EVP_aes_192_ecb()
                                                  : EVP_aes_256_ecb();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, cipher, nullptr, view(key).data(), nullptr);
    // Each update call encrypts exactly one 16-byte counter block, and EncryptFinal is never
    // called.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    QByteArray out = plain;
    // The loop covers every block, including a short last one: 5000 bytes give blocks 0 to 312,
    // and the last block holds 8 bytes.
    for (qsizetype block = 0; block * 16 < out.size(); ++block) {
        std::uint8_t counter[16] = {};
        // Block index 255 gives counter 256, written as counter[0] = 0 and counter[1] = 1: this is
        // the carry that the 5000-byte test reaches.
        std::uint64_t number = static_cast<std::uint64_t>(block) + 1;
        for (int i = 0; i < 8; ++i) {
            counter[i] = static_cast<std::uint8_t>(number >> (8 * i));
        }
        std::uint8_t stream[16];
        int written = 0;
        EVP_EncryptUpdate(ctx, stream, &written, counter, 16);
        // The XOR stops at the end of the data, so a short last block uses only the first bytes of
        // its key stream.
        for (qsizetype i = block * 16; i < std::min(out.size(), block * 16 + 16); ++i) {
            out[i] = static_cast<char>(out[i] ^ stream[i - block * 16]);
        }
    }
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

QByteArray deriveKeys(const QByteArray& password, const QByteArray& salt, AesStrength strength) {
    // The output is two keys plus two bytes, for example 2 * 32 + 2 = 66 for AES-256. Only its
    // last two bytes, the verifier, are used here.
    QByteArray keys(2 * static_cast<qsizetype>(aesKeySize(strength)) + 2, '\0');
    if (!pbkdf2HmacSha1(password.toStdString(), view(salt), kAesKeyIterations, view(keys))) {
        return {};
    }
    return keys;
}

} // namespace

// QTest runs the slots in declaration order. Each `_data` slot supplies the rows for the slot of
// the same name.
class TestZwAes : public QObject {
    Q_OBJECT

private slots:
    void pbkdf2KnownAnswers_data();
    void pbkdf2KnownAnswers();
    void counterModeMatchesEcbReference_data();
    void counterModeMatchesEcbReference();
    void roundTrip_data();
    void roundTrip();
    void wrongPasswordCaughtByVerifier_data();
    void wrongPasswordCaughtByVerifier();
    void changedDataCaughtByCode_data();
    void changedDataCaughtByCode();
    void misuseRefused();
    void extraFieldRoundTrip_data();
    void extraFieldRoundTrip();
    void extraFieldLookup_data();
    void extraFieldLookup();
    void readsArchiveOf7z_data();
    void readsArchiveOf7z();
    void sevenZipAcceptsOurEntry_data();
    void sevenZipAcceptsOurEntry();
};

void TestZwAes::pbkdf2KnownAnswers_data() {
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<unsigned>("iterations");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("1 iteration") << QByteArray("password") << QByteArray("salt") << 1u
                                 << QByteArray::fromHex("0c60c80f961f0e71f3a9b524af6012062fe037a6");
    QTest::newRow("2 iterations") << QByteArray("password") << QByteArray("salt") << 2u
                                  << QByteArray::fromHex(
                                         "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957");
    QTest::newRow("4096 iterations")
        << QByteArray("password") << QByteArray("salt") << 4096u
        << QByteArray::fromHex("4b007901b765489abead49d926f721d065a429c1");
    // The expected output is 25 bytes, more than one 20-byte SHA-1 block, so a second output block
    // must be derived and cut short.
    QTest::newRow("two output blocks")
        << QByteArray("passwordPASSWORDpassword")
        << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt") << 4096u
        << QByteArray::fromHex("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038");
    // This row checks that the NUL bytes count toward the length and do not end the password or
    // salt.
    QTest::newRow("embedded NUL") << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5) << 4096u
                                  << QByteArray::fromHex("56fa6aa75548099dcc37d7f03425e0c3");
}

void TestZwAes::pbkdf2KnownAnswers() {
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(unsigned, iterations);
    QFETCH(QByteArray, expected);
    // The row's expected length sets how many bytes are derived.
    QByteArray out(expected.size(), '\0');
    // The explicit length keeps the embedded NUL of the last row.
    QVERIFY(pbkdf2HmacSha1(std::string_view(password.constData(), password.size()), view(salt),
                           iterations, view(out)));
    QCOMPARE(out.toHex(), expected.toHex());
}

void TestZwAes::counterModeMatchesEcbReference_data() {
    QTest::addColumn<int>("keySize");
    QTest::addColumn<int>("chunk");
    // 5000 bytes run past block 255, where the counter carries into its second byte.
    QTest::newRow("AES-128, 1-byte chunks") << 16 << 1;
    QTest::newRow("AES-192, 7-byte chunks") << 24 << 7;
    QTest::newRow("AES-256, 33-byte chunks") << 32 << 33;
    QTest::newRow("AES-256, 1000-byte chunks") << 32 << 1000;
}

void TestZwAes::counterModeMatchesEcbReference() {
    QFETCH(int, keySize);
    QFETCH(int, chunk);
    const QByteArray key = patternData(keySize);
    const QByteArray plain = patternData(5000);
    QByteArray data = plain;
    ZipAesCtr ctr;
    QVERIFY(ctr.init(view(key)));
    QVERIFY(forEachChunk(data, chunk, [&](MutableBytes c) { return ctr.apply(c); }));
    QCOMPARE(data.toHex(), referenceCtr(key, plain).toHex());
    // init() again restarts the counter at 1. Without it, apply() would continue from block 313
    // and would not undo the encryption.
    QVERIFY(ctr.init(view(key)));
    // Counter mode is its own inverse: the same key stream applied once more gives back the plain
    // data.
    QVERIFY(ctr.apply(view(data)));
    QCOMPARE(data, plain);
}

void TestZwAes::roundTrip_data() {
    QTest::addColumn<AesStrength>("strength");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("writeChunk");
    QTest::addColumn<int>("readChunk");
    QTest::newRow("AES-128, 1 and 17") << AesStrength::Aes128 << 10000 << 1 << 17;
    QTest::newRow("AES-192, 15 and 4096") << AesStrength::Aes192 << 10000 << 15 << 4096;
    QTest::newRow("AES-256, 4096 and 1") << AesStrength::Aes256 << 10000 << 4096 << 1;
    // 15 bytes never fill a block, so only a partial key stream block is used.
    QTest::newRow("AES-256, one block less a byte") << AesStrength::Aes256 << 15 << 15 << 15;
    QTest::newRow("AES-256, empty") << AesStrength::Aes256 << 0 << 1 << 1;
}

void TestZwAes::roundTrip() {
    QFETCH(AesStrength, strength);
    QFETCH(int, size);
    QFETCH(int, writeChunk);
    QFETCH(int, readChunk);
    const QByteArray plain = patternData(size);
    Sealed sealed = sealAes(strength, plain, writeChunk);
    QCOMPARE(static_cast<std::size_t>(sealed.header.size()), aesHeaderSize(strength));
    QCOMPARE(sealed.code.size(), qsizetype(kAesAuthCodeSize));
    if (size > 0) {
        // Empty data stays empty, so the change can only be checked when there is data.
        QVERIFY(sealed.data != plain);
    }

    // The verifier is the last two bytes of the derivation over the header's salt.
    const QByteArray salt = sealed.header.first(aesSaltSize(strength));
    QCOMPARE(sealed.header.last(2), deriveKeys(kPassword, salt, strength).last(2));
    // A second seal with the same password must produce a different salt. This shows that begin()
    // draws a new salt each time.
    QVERIFY(sealAes(strength, plain, writeChunk).header.first(salt.size()) != salt);

    // Different write and read chunk sizes show that the chunk boundaries do not affect the key
    // stream.
    QCOMPARE(openAes(kPassword, strength, sealed.header, sealed.data, sealed.code, readChunk),
             CryptoStatus::Ok);
    QCOMPARE(sealed.data, plain);
}

void TestZwAes::wrongPasswordCaughtByVerifier_data() {
    QTest::addColumn<AesStrength>("strength");
    QTest::newRow("AES-128") << AesStrength::Aes128;
    QTest::newRow("AES-192") << AesStrength::Aes192;
    QTest::newRow("AES-256") << AesStrength::Aes256;
}

void TestZwAes::wrongPasswordCaughtByVerifier() {
    QFETCH(AesStrength, strength);
    // A fixed salt keeps the check deterministic: a random one would let a wrong password pass
    // the 2-byte verifier once in 65536 runs.
    const QByteArray salt = patternData(static_cast<qsizetype>(aesSaltSize(strength)));
    // The header is built by hand as salt followed by the verifier under kPassword, so begin()
    // sees a valid layout and only the password can differ.
    const QByteArray header = salt + deriveKeys(kPassword, salt, strength).last(2);
    // This is a precondition: if "Secret" gave the same two bytes for this salt, WrongPassword
    // could not be expected.
    QVERIFY(deriveKeys("Secret", salt, strength).last(2) != header.last(2));
    AesDecryptor decryptor;
    QCOMPARE(decryptor.begin("Secret", strength, view(header)), CryptoStatus::WrongPassword);
    QByteArray data = "data";
    // A begin() that failed leaves no session, so update() is refused.
    QVERIFY(!decryptor.update(view(data)));
    // The same decryptor can begin again after a failed begin().
    QCOMPARE(decryptor.begin(kPassword.toStdString(), strength, view(header)), CryptoStatus::Ok);
}

void TestZwAes::changedDataCaughtByCode_data() {
    QTest::addColumn<int>("flipAt");   // byte of the data to change, -1 none
    QTest::addColumn<int>("dataSize"); // bytes of the data handed to the decryptor
    QTest::addColumn<QByteArray>("codeChange");
    QTest::newRow("first data byte") << 0 << 300 << QByteArray("keep");
    QTest::newRow("last data byte") << 299 << 300 << QByteArray("keep");
    QTest::newRow("data cut short") << -1 << 299 << QByteArray("keep");
    QTest::newRow("code changed") << -1 << 300 << QByteArray("flip");
    QTest::newRow("code cut short") << -1 << 300 << QByteArray("cut");
    QTest::newRow("code missing") << -1 << 300 << QByteArray("empty");
}

void TestZwAes::changedDataCaughtByCode() {
    QFETCH(int, flipAt);
    QFETCH(int, dataSize);
    QFETCH(QByteArray, codeChange);
    // 300 bytes in 64-byte pieces end with a 44-byte piece. The header is left intact, so each row
    // fails only at finish().
    Sealed sealed = sealAes(AesStrength::Aes256, patternData(300), 64);
    if (flipAt >= 0) {
        sealed.data[flipAt] = static_cast<char>(sealed.data[flipAt] ^ 0x01);
    }
    // Truncating to 299 in the "data cut short" row drops the last ciphertext byte; 300 keeps all
    // of it.
    sealed.data.truncate(dataSize);
    if (codeChange == "flip") {
        // Flipping one bit in the code's byte 9 must be caught.
        sealed.code[9] = static_cast<char>(sealed.code[9] ^ 0x80);
    } else if (codeChange == "cut") {
        sealed.code.chop(1);
    } else if (codeChange == "empty") {
        sealed.code.clear();
    }
    QCOMPARE(openAes(kPassword, AesStrength::Aes256, sealed.header, sealed.data, sealed.code, 64),
             CryptoStatus::AuthenticationFailed);
}

void TestZwAes::misuseRefused() {
    AesDecryptor decryptor;
    // This header has the AES-128 length but is given to an AES-256 begin(), so it is rejected as
    // BadHeader. Strength 4 is out of range and is rejected the same way.
    const QByteArray header(static_cast<qsizetype>(aesHeaderSize(AesStrength::Aes128)), 'x');
    QCOMPARE(decryptor.begin("pw", AesStrength::Aes256, view(header)), CryptoStatus::BadHeader);
    QCOMPARE(decryptor.begin("pw", static_cast<AesStrength>(4), view(header)),
             CryptoStatus::BadHeader);
    QByteArray data = "data";
    QVERIFY(!decryptor.update(view(data)));
    // No session was begun, so finish() gives Failure and not AuthenticationFailed.
    QCOMPARE(decryptor.finish(view(QByteArray(10, '\0'))), CryptoStatus::Failure);

    AesEncryptor encryptor;
    AesAuthCode code{};
    QVERIFY(!encryptor.begin("pw", static_cast<AesStrength>(0)));
    QVERIFY(encryptor.header().empty());
    QVERIFY(!encryptor.update(view(data)));
    QVERIFY(encryptor.begin("pw", AesStrength::Aes128));
    // Finishing right after begin() with no data is allowed.
    QVERIFY(encryptor.finish(code));
    // Finishing wiped the keys: the session is over.
    QVERIFY(!encryptor.update(view(data)));
    QVERIFY(!encryptor.finish(code));
}

void TestZwAes::extraFieldRoundTrip_data() {
    QTest::addColumn<int>("vendorVersion");
    QTest::addColumn<AesStrength>("strength");
    QTest::addColumn<int>("method");
    QTest::newRow("AE-1, AES-128, stored") << 1 << AesStrength::Aes128 << 0;
    QTest::newRow("AE-2, AES-192, deflated") << 2 << AesStrength::Aes192 << 8;
    QTest::newRow("AE-2, AES-256, method 0x1234") << 2 << AesStrength::Aes256 << 0x1234;
}

void TestZwAes::extraFieldRoundTrip() {
    QFETCH(int, vendorVersion);
    QFETCH(AesStrength, strength);
    QFETCH(int, method);
    const AesExtraField field{static_cast<std::uint16_t>(vendorVersion), strength,
                              static_cast<std::uint16_t>(method)};
    const auto built = buildAesExtraField(field);
    const QByteArray record(reinterpret_cast<const char*>(built.data()), built.size());
    // The record's fixed header is checked here, and the vendor id "AE" is expected at offset 6.
    QCOMPARE(record.first(4), QByteArray::fromHex("01990700"));
    QCOMPARE(record.mid(6, 2), QByteArray("AE"));

    // Found also behind another record, as in a header that carries a timestamp first.
    const QByteArray extra = QByteArray::fromHex("5554050001aabbccdd") + record;
    const AesExtraFieldLookup found = findAesExtraField(view(extra));
    QCOMPARE(found.status, ExtraFieldStatus::Found);
    QCOMPARE(found.field.vendorVersion, field.vendorVersion);
    QCOMPARE(found.field.strength, strength);
    QCOMPARE(found.field.compressionMethod, field.compressionMethod);
}

void TestZwAes::extraFieldLookup_data() {
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<ExtraFieldStatus>("status");
    // Absent means no AES record is present. Malformed covers lengths that run past the end, a
    // wrong AES record size, and vendor, version or strength values outside what the lookup
    // accepts.
    QTest::newRow("no extra data") << QByteArray() << ExtraFieldStatus::Absent;
    QTest::newRow("other records only")
        << QByteArray::fromHex("5554050001aabbccdd0a000000") << ExtraFieldStatus::Absent;
    QTest::newRow("valid") << QByteArray::fromHex("0199070002004145030800")
                           << ExtraFieldStatus::Found;
    QTest::newRow("record header cut")
        << QByteArray::fromHex("019907") << ExtraFieldStatus::Malformed;
    QTest::newRow("AES data cut") << QByteArray::fromHex("01990700020041450308")
                                  << ExtraFieldStatus::Malformed;
    QTest::newRow("earlier record runs past the end")
        << QByteArray::fromHex("5554ff0001") << ExtraFieldStatus::Malformed;
    QTest::newRow("AES record too short")
        << QByteArray::fromHex("019906000200414503080000") << ExtraFieldStatus::Malformed;
    QTest::newRow("AES record too long")
        << QByteArray::fromHex("01990800020041450308000000") << ExtraFieldStatus::Malformed;
    QTest::newRow("vendor version 3")
        << QByteArray::fromHex("0199070003004145030800") << ExtraFieldStatus::Malformed;
    QTest::newRow("vendor id not AE")
        << QByteArray::fromHex("0199070002004158030800") << ExtraFieldStatus::Malformed;
    QTest::newRow("strength 0") << QByteArray::fromHex("0199070002004145000800")
                                << ExtraFieldStatus::Malformed;
    QTest::newRow("strength 4") << QByteArray::fromHex("0199070002004145040800")
                                << ExtraFieldStatus::Malformed;
}

void TestZwAes::extraFieldLookup() {
    QFETCH(QByteArray, extra);
    QFETCH(ExtraFieldStatus, status);
    // A copy of exactly the right size lets the sanitizer see any read past the end.
    const std::vector<std::uint8_t> exact(extra.begin(), extra.end());
    QCOMPARE(findAesExtraField(exact).status, status);
}

void TestZwAes::readsArchiveOf7z_data() {
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<AesStrength>("strength");
    QTest::addColumn<QString>("level");
    QTest::newRow("AES-256, deflated") << "AES256" << AesStrength::Aes256 << "-mx=5";
    QTest::newRow("AES-256, stored") << "AES256" << AesStrength::Aes256 << "-mx=0";
    QTest::newRow("AES-128, deflated") << "AES128" << AesStrength::Aes128 << "-mx=5";
}

void TestZwAes::readsArchiveOf7z() {
    QFETCH(QString, scheme);
    QFETCH(AesStrength, strength);
    QFETCH(QString, level);
    if (QStandardPaths::findExecutable("7z").isEmpty()) {
        QSKIP("7z is not installed");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray text = compressibleText();
    QVERIFY(writeFileBytes(dir.filePath("prefs.js"), text));
    // `-mem` chooses the encryption scheme; per the row names, -mx=0 stores the data and -mx=5
    // deflates it.
    QVERIFY(
        runTool(dir.path(), "7z",
                {"a", "-tzip", "-mem=" + scheme, level, "-p" + kPassword, "out.zip", "prefs.js"}));
    const auto archive = readFileBytes(dir.filePath("out.zip"));
    QVERIFY(archive);
    const auto entry = readFirstZipEntry(*archive);
    QVERIFY(entry);
    // The entry's method is the AES marker. The real compression method is read from the extra
    // field below.
    QCOMPARE(entry->method, kAesMethod);
    const AesExtraFieldLookup aes = findAesExtraField(view(entry->extra));
    QCOMPARE(aes.status, ExtraFieldStatus::Found);
    QCOMPARE(aes.field.strength, strength);

    const auto headerSize = static_cast<qsizetype>(aesHeaderSize(strength));
    // This guarantees room for the header and code slices taken below.
    QVERIFY(entry->payload.size() >= static_cast<qsizetype>(aesOverhead(strength)));
    QByteArray data =
        entry->payload.mid(headerSize, entry->payload.size() - headerSize - kAesAuthCodeSize);
    // The payload is laid out as header, encrypted data and authentication code. These slices
    // split it in that order.
    QCOMPARE(openAes(kPassword, strength, entry->payload.first(headerSize), data,
                     entry->payload.last(kAesAuthCodeSize), 1000),
             CryptoStatus::Ok);
    // Method 8 is deflate. Stored data is compared directly.
    if (aes.field.compressionMethod == 8) {
        const auto inflated = inflateRaw(data);
        QVERIFY(inflated);
        data = *inflated;
    }
    QCOMPARE(data, text);
}

void TestZwAes::sevenZipAcceptsOurEntry_data() {
    QTest::addColumn<AesStrength>("strength");
    QTest::newRow("AES-256") << AesStrength::Aes256;
    QTest::newRow("AES-128") << AesStrength::Aes128;
}

void TestZwAes::sevenZipAcceptsOurEntry() {
    QFETCH(AesStrength, strength);
    if (QStandardPaths::findExecutable("7z").isEmpty()) {
        QSKIP("7z is not installed");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray plain = patternData(3000);
    const Sealed sealed = sealAes(strength, plain, 100);
    SingleEntry entry;
    entry.name = "data.bin";
    entry.flags = 0x0001;
    entry.method = kAesMethod;
    entry.uncompressedSize = static_cast<std::uint32_t>(plain.size());
    // The inner method 0 means stored, so 7z should extract the plain bytes as they are.
    const auto extra = buildAesExtraField({kAesVendorAe2, strength, 0});
    entry.extra = QByteArray(reinterpret_cast<const char*>(extra.data()), extra.size());
    entry.payload = sealed.header + sealed.data + sealed.code;
    QVERIFY(writeFileBytes(dir.filePath("ours.zip"), singleEntryZip(entry)));
    // AE-2 stores no CRC, so only the extracted bytes show whether the key stream is right.
    QVERIFY(runTool(dir.path(), "7z", {"x", "-p" + kPassword, "-oout", "ours.zip"}));
    // If the file is missing, value_or gives an empty array, which fails the comparison.
    QCOMPARE(readFileBytes(dir.filePath("out/data.bin")).value_or(QByteArray()), plain);
    QVERIFY(!runTool(dir.path(), "7z", {"t", "-pwrong", "ours.zip"}));

    // A changed byte must fail the tool's own check of the authentication code.
    entry.payload[static_cast<qsizetype>(aesHeaderSize(strength)) + 5] ^= 0x01;
    QVERIFY(writeFileBytes(dir.filePath("changed.zip"), singleEntryZip(entry)));
    QVERIFY(!runTool(dir.path(), "7z", {"t", "-p" + kPassword, "changed.zip"}));
}

QTEST_GUILESS_MAIN(TestZwAes)
#include "tst_zwaes.moc"

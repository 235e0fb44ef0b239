// Putting a chosen icon into a stub: exact replacement of icon 1's image, judged by wrestool,
// icotool and pefile, and clean refusals that leave the file as it was.
#include "../../app/support/TestHome.h"
#include "Judges.h"
#include "SFXIcon.h"
#include "SyntheticStub.h"
#include "WrightSFX.h"
#include "ZWXcpt.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace judges;

namespace {

qint32 replaceFailure(QByteArray& exe, const QByteArray& icon) {
    QBuffer buffer(&exe);
    buffer.open(QIODevice::ReadWrite);
    try {
        ReplaceIcon(buffer, icon);
    } catch (const EZipWright& e) {
        return e.MessageId();
    }
    return 0;
}

// pefile's parse of the file: its warnings, one a line; "PARSE FAILED" when it refuses it.
QByteArray pefileWarnings(const QString& path) {
    static const char script[] = R"PY(
import sys, pefile
try:
    pe = pefile.PE(sys.argv[1])
except pefile.PEFormatError as e:
    print("PARSE FAILED", e)
    sys.exit(0)
# Warnings about structure only: the byte-frequency heuristic is about packed files.
for w in pe.get_warnings():
    if not w.startswith("Byte 0x"):
        print(w)
)PY";
    const ToolRun run = python(script, {path});
    return run.ok ? run.out.trimmed() : "pefile did not run: " + run.all;
}

// Icon 1 of the executable as wrestool extracts it and icotool draws it.
QImage drawnIcon(const QByteArray& exe, const QString& folder) {
    const QString name = folder + "/drawn";
    if (!writeBytes(name + ".exe", exe) ||
        !run("wrestool", {"-x", "-t14", "-o", name + ".ico", name + ".exe"}).ok ||
        !run("icotool", {"-x", "-o", name + ".png", name + ".ico"}).ok)
        return {};
    return QImage(name + ".png").convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestSFXIcon : public QObject {
    Q_OBJECT
private slots:
    void init();

    void replacesExactly_data();
    void replacesExactly();
    void onlyTheFirstLanguageChanges();
    void refusesCleanly_data();
    void refusesCleanly();
    void emptyIconKeepsTheStubsOwn();
    void damagedStubsAreReadSafely();

private:
    QString path(const QString& name) const { return m_tmp->path() + "/" + name; }
    std::unique_ptr<QTemporaryDir> m_tmp;
};

void TestSFXIcon::init() {
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
}

void TestSFXIcon::replacesExactly_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("stubBits");
    QTest::addColumn<int>("iconBits"); // the depth of the chosen icon's image
    QTest::addColumn<int>("imageBytes");
    QTest::newRow("32x32 at 4 bits") << 32 << 4 << 4 << 744;
    QTest::newRow("16x16 at 4 bits") << 16 << 4 << 4 << 296;
    QTest::newRow("8 bits") << 32 << 8 << 8 << 40 + 1024 + 1024 + 128;
    QTest::newRow("16 bits from 24") << 32 << 16 << 24 << 40 + 2048 + 128;
    QTest::newRow("24 bits") << 32 << 24 << 24 << 40 + 3072 + 128;
    QTest::newRow("4 bits from 24") << 32 << 4 << 24 << 744;
}

void TestSFXIcon::replacesExactly() {
    QFETCH(int, size);
    QFETCH(int, stubBits);
    QFETCH(int, iconBits);
    QFETCH(int, imageBytes);
    StubShape shape;
    shape.width = shape.height = size;
    shape.bits = stubBits;
    const SyntheticStub stub = makeStub(shape);
    QCOMPARE(stub.imageSize, imageBytes);
    // The chosen icon offers another size too, and the wanted size in another pattern.
    const QByteArray chosen =
        iconFile({iconImage(48, 48, 24, 1), iconImage(size, size, iconBits, 5)});
    QByteArray exe = stub.bytes;
    QCOMPARE(replaceFailure(exe, chosen), 0);

    // Nothing outside the image changed.
    QCOMPARE(exe.left(stub.imageOffset), stub.bytes.left(stub.imageOffset));
    QCOMPARE(exe.mid(stub.imageOffset + stub.imageSize),
             stub.bytes.mid(stub.imageOffset + stub.imageSize));
    // The image itself: byte for byte where the depth keeps the chosen icon's colour table or
    // colours; a 24-bit icon drawn at 4 bits takes the standard colours, so only its pixels count.
    const QByteArray expected = iconImage(size, size, stubBits, 5);
    if (iconBits == stubBits || stubBits > 8)
        QCOMPARE(exe.mid(stub.imageOffset, stub.imageSize), expected);

    QVERIFY(writeBytes(path("stub.exe"), exe));
    QCOMPARE(pefileWarnings(path("stub.exe")), QByteArray());
    if (stubBits == 16) {
        // icotool draws no 16-bit icons; wrestool's copy of the image is judged instead.
        QVERIFY(run("wrestool", {"-x", "-t14", "-o", path("out.ico"), path("stub.exe")}).ok);
        QCOMPARE(bytesOf(path("out.ico")).mid(22, expected.size()), expected);
        return;
    }
    QByteArray withExpected = stub.bytes;
    withExpected.replace(stub.imageOffset, expected.size(), expected);
    const QImage drawn = drawnIcon(exe, m_tmp->path());
    QCOMPARE(drawn.size(), QSize(size, size));
    QCOMPARE(drawn, drawnIcon(withExpected, m_tmp->path()));
    // The stored rows run bottom-up: the transparent corner is the bottom left.
    QCOMPARE(qAlpha(drawn.pixel(0, size - 1)), 0);
    QCOMPARE(qAlpha(drawn.pixel(size - 1, 0)), 255);
}

void TestSFXIcon::onlyTheFirstLanguageChanges() {
    StubShape shape;
    shape.twoLanguages = true;
    const SyntheticStub stub = makeStub(shape);
    QByteArray exe = stub.bytes;
    QCOMPARE(replaceFailure(exe, iconFile({iconImage(32, 32, 4, 6)})), 0);
    QCOMPARE(exe.mid(stub.imageOffset, stub.imageSize), iconImage(32, 32, 4, 6));
    QCOMPARE(exe.mid(stub.secondImageOffset), stub.bytes.mid(stub.secondImageOffset));
}

void TestSFXIcon::refusesCleanly_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<int>("code");
    QTest::newRow("icon of another size") << "size" << 10912;
    QTest::newRow("not an icon file") << "garbage" << 10910;
    QTest::newRow("no resources") << "noResources" << 10907;
    QTest::newRow("cyclic resource tree") << "cycle" << 10909;
    QTest::newRow("image outside its section") << "outOfSection" << 10911;
    QTest::newRow("PE32+") << "pe32Plus" << 10902;
    QTest::newRow("not MZ") << "notMz" << 10902;
    QTest::newRow("32-bit stub icon") << "bits32" << 10912;
}

void TestSFXIcon::refusesCleanly() {
    QFETCH(QString, variant);
    QFETCH(int, code);
    StubShape shape;
    shape.noResources = variant == "noResources";
    shape.cycle = variant == "cycle";
    shape.outOfSection = variant == "outOfSection";
    shape.pe32Plus = variant == "pe32Plus";
    shape.notMz = variant == "notMz";
    QByteArray chosen = iconFile({iconImage(32, 32, 4, 2)});
    if (variant == "size")
        chosen = iconFile({iconImage(16, 16, 4)});
    if (variant == "garbage")
        chosen = "not an icon at all";
    QByteArray exe = makeStub(shape).bytes;
    if (variant == "bits32")
        exe[makeStub(shape).imageOffset + 14] = 32;
    const QByteArray before = exe;
    QCOMPARE(replaceFailure(exe, chosen), code);
    QCOMPARE(exe, before);

    // Through the maker: the failure leaves no file behind.
    QVERIFY(writeBytes(path("stub.bin"), before));
    TWrightSFX sfx;
    sfx.SFXPath = path("stub.bin");
    sfx.SetIcon(chosen);
    sfx.SourceFile = path("new.exe");
    sfx.TargetFile = path("new.exe");
    try {
        sfx.CreateNewSFX();
        QFAIL("the icon was not refused");
    } catch (const EZipWright& e) {
        QCOMPARE(e.MessageId(), code);
    }
    QVERIFY(!QFile::exists(path("new.exe")));
}

void TestSFXIcon::emptyIconKeepsTheStubsOwn() {
    const QByteArray stub = makeStub({}).bytes;
    QVERIFY(writeBytes(path("stub.bin"), stub));
    TWrightSFX sfx;
    sfx.SFXPath = path("stub.bin");
    sfx.SourceFile = path("new.exe");
    sfx.TargetFile = path("new.exe");
    sfx.CreateNewSFX();
    QVERIFY(bytesOf(path("new.exe")).startsWith(stub));
}

void TestSFXIcon::damagedStubsAreReadSafely() {
    // Bytes of a stub changed at random (fixed seed): every outcome is a result or a refusal,
    // never a read outside the file (the test runs instrumented).
    const SyntheticStub stub = makeStub({});
    const QByteArray chosen = iconFile({iconImage(32, 32, 4, 2)});
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        QByteArray exe = stub.bytes;
        for (int change = 0; change < 4; ++change)
            exe[qsizetype(next() % quint32(stub.imageOffset + 64))] = char(next());
        QBuffer buffer(&exe);
        buffer.open(QIODevice::ReadWrite);
        ReadIcon(buffer);
        const QByteArray before = exe;
        if (replaceFailure(exe, chosen) != 0)
            QCOMPARE(exe, before);
    }
}

KESTRUNE_TEST_MAIN(QCoreApplication, TestSFXIcon)
#include "tst_sfxicon.moc"

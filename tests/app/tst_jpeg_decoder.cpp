// The splash picture decoder: the picture we ship, and data it must refuse without harm.
#include "JpegDecoder.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

// The splash bytes are read once in initTestCase and kept in m_splash for the decoding test.
class JpegDecoderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void decodesTheSplashPicture();
    void damagedDataIsRefusedSafely_data();
    void damagedDataIsRefusedSafely();

private:
    QByteArray m_splash;
};

void JpegDecoderTest::initTestCase() {
    QFile file(KESTRUNE_SPLASH_PICTURE);
    QVERIFY(file.open(QIODevice::ReadOnly));
    m_splash = file.readAll();
}

void JpegDecoderTest::decodesTheSplashPicture() {
    // Decoded with the program's own decoder, then compared below with Qt's JPEG reader when that
    // reader is present.
    const QImage image = decodeJpeg(m_splash);
    QCOMPARE(image.size(), QSize(640, 350));
    const QImage reference = QImage::fromData(m_splash, "JPEG");
    if (reference.isNull())
        QSKIP("Qt's own JPEG reader is not installed");
    int worst = 0;
    // Every 7th pixel in each direction is sampled: for a 640 by 350 picture that is x from 0 to
    // 637 and y from 0 to 343, 92 by 50 = 4600 points.
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            const QColor a = image.pixelColor(x, y), b = reference.pixelColor(x, y);
            // worst keeps the largest difference on any colour channel at any sampled point; up to
            // 6 levels out of 255 passes.
            worst = std::max({worst, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                              std::abs(a.blue() - b.blue())});
        }
    }
    QVERIFY2(worst <= 6, qPrintable(QString("largest channel difference %1").arg(worst)));
}

void JpegDecoderTest::damagedDataIsRefusedSafely_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("mayDecode");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("not a picture") << QByteArray("Kestrune splash") << false;
    QTest::newRow("start marker only") << QByteArray("\xff\xd8\xff", 3) << false;
    QFile file(KESTRUNE_SPLASH_PICTURE);
    file.open(QIODevice::ReadOnly);
    const QByteArray splash = file.readAll();
    QTest::newRow("header cut") << splash.left(120) << false;
    // libjpeg pads a picture cut inside its scan and warns; it must still end cleanly.
    QTest::newRow("scan cut") << splash.left(splash.size() / 2) << true;
    QByteArray scrambled = splash;
    // Every 97th byte from offset 200 on has its bits flipped by XOR; the first 200 bytes stay as
    // they were.
    for (qsizetype i = 200; i < scrambled.size(); i += 97)
        scrambled[i] = char(scrambled[i] ^ 0x5a);
    QTest::newRow("scrambled") << scrambled << true;
}

void JpegDecoderTest::damagedDataIsRefusedSafely() {
    QFETCH(QByteArray, data);
    QFETCH(bool, mayDecode);
    const QImage image = decodeJpeg(data);
    // Rows with mayDecode false must give a null image; the others may give a null image or one of
    // the full size, and nothing else.
    if (!mayDecode)
        QVERIFY(image.isNull());
    else if (!image.isNull())
        QCOMPARE(image.size(), QSize(640, 350));
}

QTEST_GUILESS_MAIN(JpegDecoderTest)
#include "tst_jpeg_decoder.moc"

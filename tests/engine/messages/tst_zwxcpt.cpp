/*
 * Checks the EZipWright factory functions and OSErrorText. Each factory builds its message either
 * from the given text or from a resource id, filled through ZipFormat where arguments are given.
 * It also records a display flag and the id, which is 0 for plain text. Further slots show that a
 * format error leaves the factory as EZipFormatError, that the exception can be caught as
 * std::exception with UTF-8 text, and how a system error code is appended.
 */
#include "ZWXcpt.h"

#include <QTest>

#include <system_error>

namespace {

// Gives the platform's own wording for an error code from the system category, so the rows match
// whatever text the platform uses.
QString SystemText(int code) {
    return QString::fromLocal8Bit(std::system_category().message(code));
}

} // namespace

class TestZWXcpt : public QObject {
    Q_OBJECT

private slots:
    void constructors_data();
    void constructors();
    void formatErrorIsNotAnEngineException();
    void caughtAsStandardException();
    void osErrorText();
};

void TestZWXcpt::constructors_data() {
    QTest::addColumn<EZipWright>("exception");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("display");
    QTest::addColumn<int>("id");

    // Plain text is kept as given, placeholders included, and has id 0.
    QTest::newRow("plain text") << EZipWright::Create(QStringLiteral("Re-entry"), false)
                                << "Re-entry" << false << 0;
    QTest::newRow("plain text shown")
        << EZipWright::Create(QStringLiteral("%s stays"), true) << "%s stays" << true << 0;
    QTest::newRow("formatted") << EZipWright::CreateResFmt(10124, -7) << "critical DLL Error -7"
                               << true << 10124;
    // The argument is inserted once; the %s inside it is not formatted again.
    QTest::newRow("formatted once")
        << EZipWright::CreateResFmt(11051, "a%sb") << "Cannot write to a%sb" << true << 11051;
    QTest::newRow("surplus argument") << EZipWright::CreateResFmt(10113, "handler text")
                                      << "Exception in Event " << true << 10113;
    QTest::newRow("by id, not shown")
        << EZipWright::CreateResDisp(11007, false) << "User canceled operation" << false << 11007;
    // CreateResDisp takes the text without formatting, so its %s stays.
    QTest::newRow("by id, not formatted")
        << EZipWright::CreateResDisp(11051, true) << "Cannot write to %s" << true << 11051;
    QTest::newRow("missing id") << EZipWright::CreateResDisp(12000, true)
                                << "Resource missing for 12000" << true << 12000;
    QTest::newRow("integer") << EZipWright::CreateResInt(11038, 2)
                             << "This is the 2th disk in a backup set,\r\nplease insert the last "
                                "disk of this set"
                             << true << 11038;
    QTest::newRow("negative integer")
        << EZipWright::CreateResInt(10124, -5) << "critical DLL Error -5" << true << 10124;
    // The integer is taken as a signed 8-bit value: 300 becomes 300 - 256 = 44, and 200 becomes
    // 200 - 256 = -56.
    QTest::newRow("integer taken as 8 bits")
        << EZipWright::CreateResInt(10124, 300) << "critical DLL Error 44" << true << 10124;
    QTest::newRow("integer wrapping negative")
        << EZipWright::CreateResInt(10124, 200) << "critical DLL Error -56" << true << 10124;
    QTest::newRow("text") << EZipWright::CreateResStr(11051, QStringLiteral("/media/backup"))
                          << "Cannot write to /media/backup" << true << 11051;
    // Code 0 adds nothing. A nonzero code adds " <code:text>", with the code in hexadecimal.
    QTest::newRow("text, no system error")
        << EZipWright::CreateResStrErr(11051, QStringLiteral("/srv/a.zip"), 0)
        << "Cannot write to /srv/a.zip" << true << 11051;
    QTest::newRow("text and system error")
        << EZipWright::CreateResStrErr(11051, QStringLiteral("/srv/a.zip"), 5)
        << "Cannot write to /srv/a.zip <5:" + SystemText(5) + ">" << true << 11051;
    // 13 shows as D, and the %d in the path is plain text, so it stays.
    QTest::newRow("text holding a placeholder and system error")
        << EZipWright::CreateResStrErr(11051, QStringLiteral("/srv/%d.zip"), 13)
        << "Cannot write to /srv/%d.zip <D:" + SystemText(13) + ">" << true << 11051;
}

void TestZWXcpt::constructors() {
    QFETCH(EZipWright, exception);
    QFETCH(QString, text);
    QFETCH(bool, display);
    QFETCH(int, id);
    QCOMPARE(exception.Message(), text);
    QCOMPARE(exception.Display(), display);
    QCOMPARE(exception.MessageId(), id);
}

void TestZWXcpt::formatErrorIsNotAnEngineException() {
    // Wrong argument kinds for 11051, which takes a text, and 10124, which takes an integer, leave
    // the factory as EZipFormatError.
    QVERIFY_THROWS_EXCEPTION(EZipFormatError, EZipWright::CreateResFmt(11051, 5));
    QVERIFY_THROWS_EXCEPTION(EZipFormatError, EZipWright::CreateResInt(11051, 5));
    QVERIFY_THROWS_EXCEPTION(EZipFormatError, EZipWright::CreateResStr(10124, QStringLiteral("x")));
}

void TestZWXcpt::caughtAsStandardException() {
    try {
        // The path holds non-ASCII characters, so what() must carry them as UTF-8.
        throw EZipWright::CreateResStr(11051, QStringLiteral("/tmp/Größe"));
    } catch (const std::exception& caught) {
        QCOMPARE(QString::fromUtf8(caught.what()), QStringLiteral("Cannot write to /tmp/Größe"));
    }
}

void TestZWXcpt::osErrorText() {
    // Zero and negative codes give an empty suffix. 28 shows as 1C, its hexadecimal form.
    QCOMPARE(OSErrorText(0), QString());
    QCOMPARE(OSErrorText(-2), QString());
    QCOMPARE(OSErrorText(2), " <2:" + SystemText(2) + ">");
    QCOMPARE(OSErrorText(28), " <1C:" + SystemText(28) + ">");
}

QTEST_GUILESS_MAIN(TestZWXcpt)
#include "tst_zwxcpt.moc"

#include "UpdateDescription.h"

#include <QTest>

class TestUpdateDescription : public QObject {
    Q_OBJECT
private slots:
    void valid_data();
    void valid();
    void invalid_data();
    void invalid();
    void versions_data();
    void versions();
};

namespace {

const TUpdateDescriptionFormat Format{QStringLiteral("WebUpdate"), QStringLiteral("dd/mm/yyyy"),
                                      QStringLiteral("hh:nn")};

const QByteArray Complete = "[WebUpdate]\n"
                            "Version=1.2.0\n"
                            "Date=24/03/2027\n"
                            "Time=14:30\n"
                            "Page=https://www.example.com/kestrune/download\n"
                            "Notes=Faster backups of large mail folders.\n";

} // namespace

void TestUpdateDescription::valid_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("notes");

    QTest::newRow("complete") << Complete << "1.2.0" << QDate(2027, 3, 24) << QTime(14, 30)
                              << "Faster backups of large mail folders.";
    QTest::newRow("required keys only, CRLF, comments, blanks, BOM, spaces")
        << QByteArray("\xEF\xBB\xBF; published by the release script\r\n\r\n[WebUpdate]\r\n"
                      "# next release\r\n Version = 2.0 \r\nDate=01/12/2026\r\n"
                      "Page=https://example.com/d\r\n")
        << "2.0" << QDate(2026, 12, 1) << QTime() << "";
    QTest::newRow("notes keep '=' and UTF-8")
        << QByteArray("[WebUpdate]\nVersion=3\nDate=29/02/2028\nPage=https://example.com/\n"
                      "Notes=Größe = kleiner\n")
        << "3" << QDate(2028, 2, 29) << QTime() << "Größe = kleiner";
}

void TestUpdateDescription::valid() {
    QFETCH(QByteArray, text);
    const TParsedUpdateDescription parsed = ParseUpdateDescription(text, Format);
    QVERIFY2(parsed.Offer.has_value(), qPrintable(parsed.Error));
    QFETCH(QString, version);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QString, notes);
    QCOMPARE(parsed.Offer->Version.toString(), version);
    QCOMPARE(parsed.Offer->Date, date);
    QCOMPARE(parsed.Offer->Time, time);
    QCOMPARE(parsed.Offer->Notes, notes);
    QVERIFY(parsed.Offer->Page.scheme() == "https");
}

void TestUpdateDescription::invalid_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");

    auto replaced = [](const QByteArray& from, const QByteArray& to) {
        return QByteArray(Complete).replace(from, to);
    };
    QTest::newRow("empty") << QByteArray() << "it is empty";
    QTest::newRow("html page") << QByteArray("<html><body>Not here</body></html>")
                               << "does not start with [WebUpdate]";
    QTest::newRow("wrong signature")
        << replaced("[WebUpdate]", "[OtherUpdate]") << "does not start with [WebUpdate]";
    QTest::newRow("signature in other case")
        << replaced("[WebUpdate]", "[webupdate]") << "does not start with [WebUpdate]";
    QTest::newRow("no key") << replaced("Notes=", "Notes ") << "line 6 is not of the form";
    QTest::newRow("empty key") << replaced("Notes=", "=") << "line 6 is not of the form";
    QTest::newRow("unknown key") << replaced("Notes=", "Command=") << "unknown key \"Command\"";
    QTest::newRow("repeated key") << Complete + "Version=9.9\n"
                                  << "repeats the key \"Version\"";
    QTest::newRow("second section") << Complete + "[WebUpdate]\n"
                                    << "line 7 is not of the form";
    QTest::newRow("missing version") << replaced("Version=1.2.0\n", "") << "\"Version\" is missing";
    QTest::newRow("missing page") << replaced("Page=https://www.example.com/kestrune/download\n",
                                              "")
                                  << "\"Page\" is missing";
    QTest::newRow("missing date") << replaced("Date=24/03/2027\n", "") << "\"Date\" is missing";
    QTest::newRow("version with text")
        << replaced("1.2.0", "1.2.0-beta") << "\"1.2.0-beta\" is not a version number";
    QTest::newRow("version too long") << replaced("1.2.0", "1.2.0.0.1") << "not a version number";
    QTest::newRow("long version with a control character")
        << replaced("1.2.0", "1\x01" + QByteArray(100, '9'))
        << "the version \"1?" + QString(38, '9') + "...\" is not a version number";
    QTest::newRow("negative version") << replaced("1.2.0", "-1.2") << "not a version number";
    QTest::newRow("month first") << replaced("24/03/2027", "03/24/2027")
                                 << "not of the form dd/mm/yyyy";
    QTest::newRow("no such day") << replaced("24/03/2027", "31/02/2027")
                                 << "not of the form dd/mm/yyyy";
    QTest::newRow("bad time") << replaced("14:30", "25:00") << "not of the form hh:nn";
    QTest::newRow("plain http page")
        << replaced("https://www.example.com", "http://www.example.com") << "not an https address";
    QTest::newRow("file page") << replaced("https://www.example.com/kestrune/download",
                                           "file:///usr/bin/kestrune")
                               << "not an https address";
    QTest::newRow("page with credentials")
        << replaced("https://www.example.com", "https://www.example.com@evil.example")
        << "not an https address";
    QTest::newRow("page without host")
        << replaced("https://www.example.com/kestrune/download", "https:///download")
        << "not an https address";
    QTest::newRow("not UTF-8") << replaced("Faster", "F\xFF\xFEster") << "not UTF-8";
    QTest::newRow("NUL byte") << replaced("Faster", QByteArray("F\0ster", 6)) << "not UTF-8";
}

void TestUpdateDescription::invalid() {
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);
    const TParsedUpdateDescription parsed = ParseUpdateDescription(text, Format);
    QVERIFY(!parsed.Offer.has_value());
    QVERIFY2(parsed.Error.startsWith("The update information is not valid: "),
             qPrintable(parsed.Error));
    QVERIFY2(parsed.Error.contains(reason), qPrintable(parsed.Error));
}

void TestUpdateDescription::versions_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("three parts") << "1.0.0" << true;
    QTest::newRow("one part") << "7" << true;
    QTest::newRow("four parts") << "1.2.3.4" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("trailing dot") << "1.2." << false;
    QTest::newRow("suffix") << "1.0.0-rc1" << false;
    QTest::newRow("too large a part") << "1.9999999999" << false;
}

void TestUpdateDescription::versions() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(ParseVersion(text).has_value(), valid);
}

QTEST_GUILESS_MAIN(TestUpdateDescription)
#include "tst_UpdateDescription.moc"

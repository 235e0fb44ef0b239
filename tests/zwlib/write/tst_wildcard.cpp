/*
 * Checks zwlib::wildcardMatch and zwlib::equalsIgnoringAsciiCase. matches_data lists pattern,
 * name, star scope and expected result; matches turns the across column into
 * StarScope::AcrossFolders or StarScope::WithinFolder and compares one call's result with the
 * expected one; equalsIgnoringCase checks the comparison on its own. The rows fix rules close to
 * MS-DOS: "*.*" and "name.*" take names without a dot, ASCII letters match in any case while other
 * letters keep theirs, and "?" stands for a whole UTF-8 character.
 */
#include "Wildcard.h"

#include <QTest>

using zwlib::StarScope;

class WildcardTest : public QObject {
    Q_OBJECT
private slots:
    void matches_data();
    void matches();
    void equalsIgnoringCase();
};

void WildcardTest::matches_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("across");
    QTest::addColumn<bool>("expected");
    QTest::newRow("star-dot-star takes a name without dot") << "*.*"
                                                            << "README" << false << true;
    QTest::newRow("extension, other case") << "*.ini"
                                           << "Opera6.INI" << false << true;
    QTest::newRow("extension mismatch") << "*.ini"
                                        << "opera6.adr" << false << false;
    QTest::newRow("question mark is one character") << "a?c"
                                                    << "abc" << false << true;
    QTest::newRow("question mark needs a character") << "a?c"
                                                     << "ac" << false << false;
    // The name has four characters but five bytes; the match shows that "?" takes both bytes of
    // the two-byte character.
    QTest::newRow("question mark takes a whole UTF-8 character")
        << "n?me" << QString::fromUtf8("n\xC3\xA4me") << false << true;
    // The two sides differ only in the case of a non-ASCII letter and must not match, as case
    // folding covers ASCII only.
    QTest::newRow("non-ASCII letters keep their case")
        << QString::fromUtf8("\xC3\x84*") << QString::fromUtf8("\xC3\xA4x") << false << false;
    QTest::newRow("name.* takes a name without extension") << "notes.*"
                                                           << "notes" << false << true;
    // Within one folder "*" stops at "/", so "mail/a/b" stays out; the next row allows the
    // crossing.
    QTest::newRow("star stays in its folder") << "mail/*"
                                              << "mail/a/b" << false << false;
    QTest::newRow("star crosses folders when asked") << "mail/*"
                                                     << "mail/a/b" << true << true;
    // Under AcrossFolders the final "*.*" spans "g_0001/blob", whose last part has no dot, and the
    // dot in the folder ".opera" does not count as the extension.
    QTest::newRow("star-dot-star below a dotted folder takes names without dot")
        << "home/anna/.opera/cache/*.*"
        << "home/anna/.opera/cache/g_0001/blob" << true << true;
    QTest::newRow("star-dot-star below a dotted folder stays in its folder")
        << "home/anna/.opera/cache/*.*"
        << "home/anna/.opera/mail/blob" << true << false;
    // The dot in the folder "a.b" is not taken for an extension; only "notes", the last component,
    // is judged by "notes.*".
    QTest::newRow("name.* looks at the last component only") << "*/notes.*"
                                                             << "a.b/notes" << true << true;
    QTest::newRow("components compare one by one") << "Mail/*.mbs"
                                                   << "mail/in.MBS" << false << true;
    // Nine stars against 200 letters with no "b" give a matcher that retries every split a huge
    // number of ways to try; the row expects a plain false in ordinary time.
    QTest::newRow("many stars, no match, no blow-up")
        << "*a*a*a*a*a*a*a*a*b" << QString(200, 'a') << true << false;
    // Trailing stars match the empty rest of the name.
    QTest::newRow("trailing stars") << "ab**"
                                    << "ab" << false << true;
    QTest::newRow("empty pattern takes only empty name") << ""
                                                         << "x" << false << false;
}

void WildcardTest::matches() {
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, across);
    QFETCH(bool, expected);
    const auto scope = across ? StarScope::AcrossFolders : StarScope::WithinFolder;
    QCOMPARE(zwlib::wildcardMatch(pattern.toStdString(), name.toStdString(), scope), expected);
}

void WildcardTest::equalsIgnoringCase() {
    QVERIFY(zwlib::equalsIgnoringAsciiCase("Mail", "mAIL"));
    QVERIFY(!zwlib::equalsIgnoringAsciiCase("Mail", "Mails"));
    // The two-byte sequences of an upper- and a lower-case non-ASCII letter stay different.
    QVERIFY(!zwlib::equalsIgnoringAsciiCase("\xC3\x84", "\xC3\xA4"));
}

QTEST_APPLESS_MAIN(WildcardTest)
#include "tst_wildcard.moc"

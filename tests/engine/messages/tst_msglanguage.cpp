/*
 * Tests how the engine chooses and reads its message language. A language resource reaches the
 * engine through a source object. SetZipMsgLanguage then picks one of its entries by name, by
 * decimal or "$" hexadecimal id, by primary language, or by the default QLocale. LoadZipStr and
 * ZipFmtLoadStr return the chosen language's texts and fall back to the built-in US texts. Before
 * each test, init installs the two-language fixture and resets to built-in, so every case starts
 * from the same state. Other checks cover the info queries for entries and locales, and resources
 * cut at every length.
 */
#include "ZWMsgStr.h"

#include <QFile>
#include <QLocale>
#include <QTest>

namespace {

// A language resource held in memory, as a program would carry it.
class FixedLanguageSource : public ZipMsgLanguageSource {
public:
    explicit FixedLanguageSource(QByteArray resource) : m_resource(std::move(resource)) {}
    // Hands out the same bytes on every call, so repeated reads of the resource see identical
    // content.
    QByteArray LanguageResource() const override { return m_resource; }

private:
    QByteArray m_resource;
};

// The two-language fixture built by zwmsgtable: "DE: Deutsch" (0x0407), then "FR" (0x040C).
QByteArray TwoLanguages() {
    QFile file(QStringLiteral(ZW_LANGUAGE_FIXTURE));
    // A fixture that cannot be opened gives an empty array, which initTestCase rejects before any
    // test runs.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void UseResource(const QByteArray& resource) {
    // Each call replaces the source set before, so a cut resource from one test never reaches the
    // next.
    SetZipMsgLanguageSource(std::make_shared<FixedLanguageSource>(resource));
}

const QString German = QStringLiteral("DE: Deutsch");
const QString NoFiles = QStringLiteral("Error - no files to zip!");
const QString NoFilesGerman = QStringLiteral("Fehler - keine Dateien zum Zippen!");
const QString NoFilesFrench = QStringLiteral("Erreur - aucun fichier à compresser !");

} // namespace

class TestMsgLanguage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void selects_data();
    void selects();
    void selectedLanguageTexts();
    void failedSelectionRestoresBuiltIn();
    void userLocale();
    void withoutResource();
    void languageInfo_data();
    void languageInfo();
    void localeInfo();
    void cutResources();
};

void TestMsgLanguage::initTestCase() {
    QVERIFY(!TwoLanguages().isEmpty());
}

void TestMsgLanguage::init() {
    UseResource(TwoLanguages());
    // An empty name selects the built-in language, clearing whatever the previous test chose.
    SetZipMsgLanguage(QString());
}

void TestMsgLanguage::cleanupTestCase() {
    // The selection is reset while the source still exists, and only then is the source removed.
    SetZipMsgLanguage(QString());
    SetZipMsgLanguageSource(nullptr);
}

void TestMsgLanguage::selects_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("noFiles");

    QTest::newRow("by name") << "DE" << German << NoFilesGerman;
    QTest::newRow("by name in lower case") << "de" << German << NoFilesGerman;
    QTest::newRow("by name with blanks and a tail") << "  Fr: whatever"
                                                    << "FR" << NoFilesFrench;
    QTest::newRow("by decimal id") << "1036"
                                   << "FR" << NoFilesFrench;
    QTest::newRow("by hexadecimal id") << "$0407" << German << NoFilesGerman;
    // "12" is 0x0C, the primary language of 0x040C, so it reaches French; "1036" is 0x040C itself.
    QTest::newRow("by primary language") << "12"
                                         << "FR" << NoFilesFrench;
    // 0x0807 shares German's primary language 0x07 but is refused, so a full id must match an
    // entry exactly.
    QTest::newRow("by sublanguage id") << "$0807" << QString() << NoFiles;
    QTest::newRow("empty") << "" << QString() << NoFiles;
    QTest::newRow("US") << "US" << QString() << NoFiles;
    QTest::newRow("US: default") << "US: default" << QString() << NoFiles;
    QTest::newRow("us: DEFAULT") << "us: DEFAULT" << QString() << NoFiles;
    QTest::newRow("US English by id") << "1033" << QString() << NoFiles;
    QTest::newRow("US English by hexadecimal id") << "$0409" << QString() << NoFiles;
    QTest::newRow("language not in the resource") << "IT" << QString() << NoFiles;
    QTest::newRow("one-letter name") << "D" << QString() << NoFiles;
    QTest::newRow("id zero") << "0" << QString() << NoFiles;
    // 66567 is 0x10407; its low 16 bits would be German, yet it is refused rather than truncated.
    QTest::newRow("id above 16 bits") << "66567" << QString() << NoFiles;
    QTest::newRow("negative id") << "-1" << QString() << NoFiles;
    QTest::newRow("id with a tail") << "1036x" << QString() << NoFiles;
}

void TestMsgLanguage::selects() {
    QFETCH(QString, language);
    QFETCH(QString, name);
    QFETCH(QString, noFiles);
    // An empty result means the built-in language, which ZipMsgLanguage(0) then reports as "US:
    // default".
    QCOMPARE(SetZipMsgLanguage(language), name);
    QCOMPARE(ZipMsgLanguage(0), name.isEmpty() ? QStringLiteral("US: default") : name);
    QCOMPARE(LoadZipStr(10301), noFiles);
}

void TestMsgLanguage::selectedLanguageTexts() {
    QCOMPARE(SetZipMsgLanguage(QStringLiteral("DE")), German);
    QCOMPARE(LoadZipStr(10104),
             QStringLiteral("Fehler - Kennwörter stimmen NICHT überein\r\nKennwort ignoriert"));
    // The argument replaces the placeholder in the German text.
    QCOMPARE(ZipFmtLoadStr(11051, "/tmp/x"), QStringLiteral("Kann nicht nach /tmp/x schreiben"));
    // Empty or missing in the selected language: the built-in text.
    QCOMPARE(LoadZipStr(10105), QStringLiteral("Copying: "));
    QCOMPARE(LoadZipStr(10108), QStringLiteral(" Busy, Please wait"));
    QCOMPARE(LoadZipStr(12000), QStringLiteral("Resource missing for 12000"));
    // Info type 0 gives the id as "$" followed by four hexadecimal digits.
    QCOMPARE(ZipMsgLanguageInfo(0, 0), QStringLiteral("$0407"));
}

void TestMsgLanguage::failedSelectionRestoresBuiltIn() {
    QCOMPARE(SetZipMsgLanguage(QStringLiteral("FR")), QStringLiteral("FR"));
    // A failed selection does not keep French: the texts return to the built-in ones.
    QCOMPARE(SetZipMsgLanguage(QStringLiteral("IT")), QString());
    QCOMPARE(LoadZipStr(10301), NoFiles);
    QCOMPARE(ZipMsgLanguageInfo(0, 0), QStringLiteral("$0409"));
}

void TestMsgLanguage::userLocale() {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Austria));
    // "*" takes the default QLocale. German for Austria (0x0C07) finds no exact entry and does not
    // fall back to German 0x0407, while French for France (0x040C) does match.
    QCOMPARE(SetZipMsgLanguage(QStringLiteral("*")), QString()); // 0x0C07 is not in the resource
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    QCOMPARE(SetZipMsgLanguage(QStringLiteral("*")), QStringLiteral("FR"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(SetZipMsgLanguage(QStringLiteral("*")), QString());
    QLocale::setDefault(QLocale::c());
    QCOMPARE(SetZipMsgLanguage(QStringLiteral("*")), QString());
    QCOMPARE(LoadZipStr(10301), NoFiles);
}

void TestMsgLanguage::withoutResource() {
    UseResource(QByteArray());
    QCOMPARE(SetZipMsgLanguage(QStringLiteral("DE")), QString());
    // "><" is what an index with no entry yields.
    QCOMPARE(ZipMsgLanguage(1), QStringLiteral("><"));
    // The index's low 8 bits then stand for the language id.
    QCOMPARE(ZipMsgLanguageInfo(0x10C, 0), QStringLiteral("$000C"));
    QCOMPARE(ZipMsgLanguageInfo(0x10C, LocaleIsoLanguageName), QStringLiteral("fr"));
    QCOMPARE(LoadZipStr(10301), NoFiles);
}

void TestMsgLanguage::languageInfo_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("info");

    // Index -1 is the built-in language, 0 the selected one, and 1 and up the resource's entries
    // in order.
    QTest::newRow("built-in name") << -1 << -1 << "US: default";
    QTest::newRow("built-in id") << -1 << 0 << "$0409";
    QTest::newRow("selected, none loaded") << 0 << -1 << "US: default";
    QTest::newRow("first entry") << 1 << -1 << German;
    QTest::newRow("first entry id") << 1 << 0 << "$0407";
    QTest::newRow("second entry id") << 2 << 0 << "$040C";
    QTest::newRow("second entry language") << 2 << int(LocaleEnglishLanguageName) << "French";
    QTest::newRow("no third entry") << 3 << -1 << "><";
    QTest::newRow("no third entry, any type") << 3 << 0 << "><";
    // 257 is 0x101, whose low 8 bits reach the first entry.
    QTest::newRow("index by its low 8 bits") << 257 << -1 << German;
    QTest::newRow("index 256 is entry 0") << 256 << -1 << "><";
}

void TestMsgLanguage::languageInfo() {
    QFETCH(int, index);
    QFETCH(int, type);
    QFETCH(QString, info);
    QCOMPARE(ZipMsgLanguageInfo(index, type), info);
}

void TestMsgLanguage::localeInfo() {
    QCOMPARE(LocaleInfoText(0x0407, LocaleIsoLanguageName), QStringLiteral("de"));
    QCOMPARE(LocaleInfoText(0x0407, LocaleIsoCountryName), QStringLiteral("DE"));
    QCOMPARE(LocaleInfoText(0x0407, LocaleNativeLanguageName), QStringLiteral("Deutsch"));
    QCOMPARE(LocaleInfoText(0x040C, LocaleLanguageId), QStringLiteral("040c"));
    QCOMPARE(LocaleInfoText(0x0409, LocaleName), QStringLiteral("en-US"));
    QCOMPARE(LocaleInfoText(0x0C07, LocaleIsoCountryName), QStringLiteral("AT"));
    // An unknown info type, or an id with no locale such as 0x007F, gives an empty string.
    QCOMPARE(LocaleInfoText(0x0407, 0x7777), QString());
    QCOMPARE(LocaleInfoText(0x007F, LocaleName), QString());

    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    // Id 0 and 0x0400 resolve to the default QLocale, so Dutch for the Netherlands reports "nl"
    // and 0x0413.
    QCOMPARE(LocaleInfoText(0, LocaleIsoLanguageName), QStringLiteral("nl"));
    QCOMPARE(LocaleInfoText(0x0400, LocaleLanguageId), QStringLiteral("0413"));
    // Restoring the C locale keeps the Dutch default out of later tests.
    QLocale::setDefault(QLocale::c());
}

void TestMsgLanguage::cutResources() {
    // Resources cut at any length or with a bad entry must never be read outside their bytes;
    // a selection from them either loads the whole language or none.
    const QByteArray resource = TwoLanguages();
    // The bound is inclusive, so the last pass uses the whole resource and must select French.
    for (qsizetype size = 0; size <= resource.size(); ++size) {
        UseResource(resource.left(size));
        const QString name = SetZipMsgLanguage(QStringLiteral("FR"));
        QVERIFY(name.isEmpty() || name == u"FR");
        QCOMPARE(LoadZipStr(10301), name.isEmpty() ? NoFiles : NoFilesFrench);
        // Called only to walk the cut entry list; its result is not checked.
        ZipMsgLanguage(2);
    }
    QByteArray longName = resource;
    longName[4] = char(0xFF); // the first entry claims a name far beyond the resource
    longName[5] = char(0xFF);
    UseResource(longName);
    // The oversized length makes the whole resource unusable. French, the second entry, is not
    // found, and entry 1 reads as absent.
    QCOMPARE(SetZipMsgLanguage(QStringLiteral("FR")), QString());
    QCOMPARE(ZipMsgLanguage(1), QStringLiteral("><"));
}

QTEST_GUILESS_MAIN(TestMsgLanguage)
#include "tst_msglanguage.moc"

// The rules behind a restore that need no window: where an installation's folders lie inside an
// archive, where each stored entry lands, what each restore item extracts, and the replace event
// of the find-and-replace dialog.
#include "ArchiveForms.h"
#include "ReplaceDialog.h"
#include "RestoreItems.h"
#include "StoredFolders.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace ArchiveForms;

Q_DECLARE_METATYPE(TArchiveForms)

class RestoreRulesTest : public QObject {
    Q_OBJECT
private slots:
    void archiveVersion_data();
    void archiveVersion();
    void installationName_data();
    void installationName();
    void distinctInstallationName_data();
    void distinctInstallationName();
    void archiveForm_data();
    void archiveForm();
    void rewrite_data();
    void rewrite();
    void localRewriteOnlyWhenAsked();
    void placement_data();
    void placement();
    void placedNameIsTheNameChecked_data();
    void placedNameIsTheNameChecked();
    void storedFolders_data();
    void storedFolders();
    void storedFoldersThatCannotBeTold_data();
    void storedFoldersThatCannotBeTold();
    void itemExtracts_data();
    void itemExtracts();
    void allExtractsEachDistinctFolderOnce_data();
    void allExtractsEachDistinctFolderOnce();
    void entriesMatchedAsTheLibraryMatches_data();
    void entriesMatchedAsTheLibraryMatches();
    void followUps();
    void replaceEvent_data();
    void replaceEvent();
    void replaceDialogAsksOnceWhenShownAndPerButton();
    void replaceDialogCutsLongTexts();
};

void RestoreRulesTest::archiveVersion_data() {
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("version");
    QTest::newRow("backup name") << "opera_12-12-2026.zip"
                                 << "opera";
    QTest::newRow("channel name") << "opera-next_01-02-2026.zip"
                                  << "opera-next";
    QTest::newRow("last underscore counts") << "my_opera_01-02-2026.zip"
                                            << "my_opera";
    QTest::newRow("no underscore") << "backup.zip"
                                   << "";
    QTest::newRow("empty box") << ""
                               << "";
}

void RestoreRulesTest::archiveVersion() {
    QFETCH(QString, archive);
    QFETCH(QString, version);
    QCOMPARE(ArchiveVersionOf(archive), version);
}

void RestoreRulesTest::installationName_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("profile dot-folder") << "/home/anna/.opera"
                                        << "opera";
    QTest::newRow("channel dot-folder") << "/home/anna/.opera-next"
                                        << "opera-next";
    QTest::newRow("only one dot dropped") << "/home/anna/..opera"
                                          << ".opera";
    QTest::newRow("plain folder") << "/home/anna/.local/share/Opera/Opera 9"
                                  << "Opera 9";
    QTest::newRow("trailing slash") << "/home/anna/Opera/"
                                    << "";
    QTest::newRow("no slash") << "Opera 10"
                              << "Opera 10";
}

void RestoreRulesTest::installationName() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(InstallationNameOf(folder), name);
}

void RestoreRulesTest::distinctInstallationName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("given");
    QTest::newRow("unique name kept") << "opera"
                                      << "" << QStringList{"opera-next"} << "opera";
    QTest::newRow("repeated name numbered") << "opera"
                                            << "" << QStringList{"opera"} << "opera (2)";
    QTest::newRow("first free number")
        << "opera"
        << "" << QStringList{"opera", "opera (2)", "opera (4)"} << "opera (3)";
    QTest::newRow("own numbered name kept")
        << "opera"
        << "opera (3)" << QStringList{"opera", "opera (2)"} << "opera (3)";
    QTest::newRow("own numbered name kept once the plain one is free")
        << "opera"
        << "opera (2)" << QStringList{} << "opera (2)";
    QTest::newRow("own name renamed where another holds it too")
        << "opera"
        << "opera" << QStringList{"opera"} << "opera (2)";
    QTest::newRow("another installation's name is not kept")
        << "opera"
        << "opera-next" << QStringList{} << "opera";
    QTest::newRow("numbered form of another name is not kept")
        << "opera"
        << "opera-next (2)" << QStringList{"opera"} << "opera (2)";
    QTest::newRow("empty name stays empty") << ""
                                            << "" << QStringList{""} << "";
}

void RestoreRulesTest::distinctInstallationName() {
    QFETCH(QString, name);
    QFETCH(QString, current);
    QFETCH(QStringList, taken);
    QFETCH(QString, given);
    QCOMPARE(DistinctInstallationName(name, current, taken), given);
}

void RestoreRulesTest::archiveForm_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("form");
    QTest::newRow("dot kept for another channel") << "/home/anna/.opera-next"
                                                  << "opera"
                                                  << "home/anna/.opera";
    QTest::newRow("same installation") << "/home/anna/.opera"
                                       << "opera"
                                       << "home/anna/.opera";
    QTest::newRow("program folder") << "/usr/lib/opera-next"
                                    << "opera"
                                    << "usr/lib/opera";
    QTest::newRow("no folder after the root") << "/opera"
                                              << "opera"
                                              << "/opera";
    QTest::newRow("empty folder") << ""
                                  << "opera"
                                  << "/opera";
    QTest::newRow("archive without a version") << "/home/anna/.opera"
                                               << ""
                                               << "home/anna/";
    QTest::newRow("non-ASCII parents") << "/home/zoë/.opera"
                                       << "opera"
                                       << "home/zoë/.opera";
    // Archives of an installation once named after its folder with the dot: no second dot.
    QTest::newRow("dotted version, dot-folder") << "/home/anna/.opera"
                                                << ".opera"
                                                << "home/anna/.opera";
    QTest::newRow("dotted version, plain folder") << "/usr/lib/opera"
                                                  << ".opera"
                                                  << "usr/lib/opera";
}

void RestoreRulesTest::archiveForm() {
    QFETCH(QString, folder);
    QFETCH(QString, version);
    QFETCH(QString, form);
    QCOMPARE(ArchiveFormOf(folder, version), form);
}

void RestoreRulesTest::rewrite_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("rewritten");
    // The chosen installation's local folder: its profile folder, or one apart from it.
    QTest::addColumn<QString>("local");
    const QString profile = "/home/anna/.opera-next";
    const QString apart = "/home/anna/.cache/opera-next";
    QTest::newRow("roaming entry moves to the chosen profile")
        << "home/anna/.opera/bookmarks.adr"
        << "home/anna/.opera-next/bookmarks.adr" << profile;
    QTest::newRow("program entry moves to the chosen program folder")
        << "usr/lib/opera/plugins/flash.so"
        << "usr/lib/opera-next/plugins/flash.so" << profile;
    QTest::newRow("other entries stay") << "srv/elsewhere/x.ini"
                                        << "srv/elsewhere/x.ini" << profile;
    QTest::newRow("every occurrence replaced")
        << "home/anna/.opera/sessions/home/anna/.opera/a.win"
        << "home/anna/.opera-next/sessions/home/anna/.opera-next/a.win" << profile;
    QTest::newRow("case matters") << "Home/Anna/.opera/wand.dat"
                                  << "Home/Anna/.opera/wand.dat" << profile;
    QTest::newRow("mail of one profile folder moves to a local folder apart")
        << "home/anna/.opera/mail/store/1.mbs"
        << "home/anna/.cache/opera-next/mail/store/1.mbs" << apart;
    QTest::newRow("widgets of one profile folder, in capitals, too")
        << "home/anna/.opera/Widgets/widgets.dat"
        << "home/anna/.cache/opera-next/Widgets/widgets.dat" << apart;
    QTest::newRow("settings stay in the profile beside a local folder apart")
        << "home/anna/.opera/sessions/mail/a.win"
        << "home/anna/.opera-next/sessions/mail/a.win" << apart;
}

void RestoreRulesTest::rewrite() {
    QFETCH(QString, entry);
    QFETCH(QString, rewritten);
    QFETCH(QString, local);
    const QString roaming = "/home/anna/.opera-next";
    const QString program = "/usr/lib/opera-next";
    // The archive was made from "opera", whose program lay in /usr/lib/opera.
    const TArchiveForms forms = FormsFor(roaming, program, roaming, "opera");
    QCOMPARE(forms.Roaming, QString("home/anna/.opera"));
    QCOMPARE(forms.Program, QString("usr/lib/opera"));
    const QString result = RewriteEntryName(entry, forms, roaming, program, local);
    QCOMPARE(result, rewritten);
    QVERIFY(!result.startsWith('/'));
}

void RestoreRulesTest::localRewriteOnlyWhenAsked() {
    // The archive kept its profile in two folders; the chosen installation has two as well.
    const TArchiveForms forms{"home/alice/.config/opera", "usr/lib/opera", "home/alice/.opera"};
    const QString entry = "home/alice/.opera/mail/index.dat";
    QCOMPARE(RewriteEntryName(entry, forms, "/home/bob/.config/opera", "/opt/opera"), entry);
    QCOMPARE(
        RewriteEntryName(entry, forms, "/home/bob/.config/opera", "/opt/opera", "/home/bob/.opera"),
        "home/bob/.opera/mail/index.dat");
    QCOMPARE(RewriteEntryName("home/alice/.config/opera/wand.dat", forms, "/home/bob/.config/opera",
                              "/opt/opera", "/home/bob/.opera"),
             "home/bob/.config/opera/wand.dat");
}

void RestoreRulesTest::placement_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("localFolder");
    QTest::addColumn<QString>("placed"); // empty: written nowhere
    const QString bob = "/home/bob/.opera";
    QTest::newRow("roaming entry")
        << "home/alice/.config/opera/wand.dat" << bob << "home/bob/.config/opera/wand.dat";
    QTest::newRow("local entry") << "home/alice/.opera/mail/index.dat" << bob
                                 << "home/bob/.opera/mail/index.dat";
    QTest::newRow("program entry")
        << "usr/lib/opera/plugins/a.so" << bob << "opt/opera/plugins/a.so";
    QTest::newRow("folder entry keeps its slash")
        << "home/alice/.opera/mail/" << bob << "home/bob/.opera/mail/";
    // Its stored path may be another installation's local folder.
    QTest::newRow("local entry lands nowhere without a local folder")
        << "home/alice/.opera/mail/index.dat" << QString() << QString();
    QTest::newRow("stored folder in another case")
        << "HOME/ALICE/.opera/mail/index.dat" << bob << QString();
    QTest::newRow("outside the stored folders") << "home/alice/.bashrc" << bob << QString();
    QTest::newRow("in a chosen folder, but not stored below a form")
        << "home/bob/.opera/mail/index.dat" << bob << QString();
    QTest::newRow("rewritten out of its folder")
        << "home/alice/.opera/mail/home/alice/.config/opera/x" << bob << QString();
}

void RestoreRulesTest::placement() {
    QFETCH(QString, entry);
    QFETCH(QString, localFolder);
    QFETCH(QString, placed);
    // The archive kept its profile in two folders; the chosen installation has two as well.
    const TArchiveForms forms{"home/alice/.config/opera", "usr/lib/opera", "home/alice/.opera"};
    const std::optional<QString> destination =
        PlacedEntryName(entry, forms, "/home/bob/.config/opera", "/opt/opera", localFolder);
    QCOMPARE(destination.value_or(QString()), placed);
}

void RestoreRulesTest::placedNameIsTheNameChecked_data() {
    // The chosen profile folder however it was spelled; the archive keeps its profile in
    // "home/alice/.opera". The name given back is clean: one that ends in "/" where the entry's
    // does not would be refused by the engine, and the library would then write the stored name.
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("placed");
    const QString crafted = "home/alice/.opera/x/home/alice/.opera";
    QTest::newRow("clean") << "/home/me/.opera" << crafted << "home/me/.opera/x/home/me/.opera";
    QTest::newRow("trailing slash")
        << "/home/me/.opera/" << crafted << "home/me/.opera/x/home/me/.opera";
    QTest::newRow("trailing slash, folder entry") << "/home/me/.opera/"
                                                  << "home/alice/.opera/mail/"
                                                  << "home/me/.opera/mail/";
    QTest::newRow("double slash") << "/home//me/.opera"
                                  << "home/alice/.opera/mail/index.dat"
                                  << "home/me/.opera/mail/index.dat";
    QTest::newRow("dot folder") << "/home/./me/.opera"
                                << "home/alice/.opera/mail/index.dat"
                                << "home/me/.opera/mail/index.dat";
    QTest::newRow("every spelling at once")
        << "//home/./me//.opera/" << crafted << "home/me/.opera/x/home/me/.opera";
}

void RestoreRulesTest::placedNameIsTheNameChecked() {
    QFETCH(QString, profile);
    QFETCH(QString, entry);
    QFETCH(QString, placed);
    const TArchiveForms forms{"home/alice/.opera", "usr/lib/opera", "home/alice/.opera"};
    const std::optional<QString> destination =
        PlacedEntryName(entry, forms, profile, "/opt/opera", profile);
    QCOMPARE(destination.value_or(QString()), placed);
}

void RestoreRulesTest::storedFolders_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<TArchiveForms>("folders");
    const QStringList profile = {"home/alice/.opera/operaprefs.ini",
                                 "home/alice/.opera/wand.dat",
                                 "home/alice/.opera/toolbar/standard_toolbar.ini",
                                 "home/alice/.opera/mail/index.dat",
                                 "home/alice/.opera/mail/store/account1/mbox",
                                 "home/alice/.opera/widgets/clock/config.xml"};
    const QStringList program = {"usr/lib/opera/operadef6.ini", "usr/lib/opera/plugins/a.so",
                                 "usr/lib/opera/plugins/sub/extra.ini"};
    const TArchiveForms both{"home/alice/.opera", "usr/lib/opera", "home/alice/.opera"};
    QTest::newRow("profile and program") << profile + program << both;
    QTest::newRow("folder entries too")
        << profile + program + QStringList{"home/alice/.opera/mail/", "usr/lib/opera/plugins/"}
        << both;
    QTest::newRow("no program folder")
        << profile << TArchiveForms{"home/alice/.opera", "", "home/alice/.opera"};
    QTest::newRow("program folder without plug-ins")
        << profile + QStringList{"usr/lib/opera/operadef6.ini", "usr/lib/opera/opera6.adr"} << both;
    QTest::newRow("profile without mail or widgets")
        << QStringList{"home/alice/.opera/operaprefs.ini", "home/alice/.opera/wand.dat",
                       "home/alice/.opera/toolbar/x.ini", "usr/lib/opera/plugins/a.so"}
        << both;
    QTest::newRow("a parent folder named like a tree")
        << QStringList{"home/mail/.opera/wand.dat", "home/mail/.opera/mail/index.dat",
                       "srv/plugins/opera/plugins/a.so"}
        << TArchiveForms{"home/mail/.opera", "srv/plugins/opera", "home/mail/.opera"};
    QTest::newRow("trees inside trees")
        << profile + program +
               QStringList{"usr/lib/opera/plugins/widgets/w.ini",
                           "home/alice/.opera/widgets/clock/plugins/p.ini"}
        << both;
    QTest::newRow("folder names in any case")
        << QStringList{"home/alice/.opera/Mail/index.dat", "usr/lib/opera/Plugins/a.so"} << both;
    QTest::newRow("roaming apart from local")
        << QStringList{"home/alice/.config/opera/operaprefs.ini",
                       "home/alice/.config/opera/wand.dat", "home/alice/.opera/mail/index.dat"}
        << TArchiveForms{"home/alice/.config/opera", "", "home/alice/.opera"};
}

void RestoreRulesTest::storedFolders() {
    QFETCH(QStringList, entries);
    QFETCH(TArchiveForms, folders);
    const std::optional<TArchiveForms> found = StoredFolders::Find(entries);
    QVERIFY(found);
    QCOMPARE(found->Roaming, folders.Roaming);
    QCOMPARE(found->Program, folders.Program);
    QCOMPARE(found->Local, folders.Local);
}

void RestoreRulesTest::storedFoldersThatCannotBeTold_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("two profiles") << QStringList{
        "home/alice/.opera/wand.dat", "home/alice/.opera/mail/index.dat",
        "home/bob/.opera/wand.dat", "home/bob/.opera/mail/index.dat"};
    QTest::newRow("two profiles without trees")
        << QStringList{"home/alice/.opera/wand.dat", "home/bob/.opera/wand.dat"};
    QTest::newRow("two program folders") << QStringList{
        "home/alice/.opera/wand.dat", "usr/lib/opera/plugins/a.so", "opt/opera/plugins/a.so"};
    QTest::newRow("no profile") << QStringList{"usr/lib/opera/plugins/a.so"};
    QTest::newRow("only program files") << QStringList{"usr/lib/opera/operadef6.ini"};
    QTest::newRow("profile at the archive's top")
        << QStringList{"operaprefs.ini", "wand.dat", "mail/index.dat"};
    QTest::newRow("profile below a climbing folder")
        << QStringList{"../alice/.opera/wand.dat", "../alice/.opera/mail/index.dat"};
    QTest::newRow("one folder inside the other")
        << QStringList{"home/alice/wand.dat", "home/alice/.opera/mail/index.dat"};
    QTest::newRow("empty archive") << QStringList{};
}

void RestoreRulesTest::storedFoldersThatCannotBeTold() {
    QFETCH(QStringList, entries);
    QVERIFY(!StoredFolders::Find(entries));
}

void RestoreRulesTest::itemExtracts_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QList<QStringList>>("extracts");
    using L = QList<QStringList>;
    QTest::newRow("All") << int(RestoreItems::All) << L{{"r/.o/*.*"}, {"p/o/*.*"}, {"l/.o/*.*"}};
    QTest::newRow("Bookmarks") << int(RestoreItems::Bookmarks) << L{{"r/.o/bookmarks.adr"}};
    QTest::newRow("Contacts") << int(RestoreItems::Contacts) << L{{"r/.o/contacts.adr"}};
    QTest::newRow("Filters") << int(RestoreItems::Filters)
                             << L{{"r/.o/override.ini", "r/.o/override_downloaded.ini",
                                   "r/.o/urlfilter.ini"}};
    QTest::newRow("Mail") << int(RestoreItems::Mail) << L{{"l/.o/mail/*.*"}};
    QTest::newRow("Notes") << int(RestoreItems::Notes) << L{{"r/.o/notes.adr"}};
    QTest::newRow("Opera6") << int(RestoreItems::Opera6) << L{{"r/.o/operaprefs.ini"}};
    QTest::newRow("Plug-ins") << int(RestoreItems::PlugIns) << L{{"p/o/plugins/*.*"}};
    QTest::newRow("Search") << int(RestoreItems::Search) << L{{"r/.o/search.ini"}};
    QTest::newRow("Sessions") << int(RestoreItems::Sessions) << L{{"r/.o/sessions/*.*"}};
    QTest::newRow("Skins") << int(RestoreItems::Skins) << L{{"r/.o/skin/*.zip"}};
    QTest::newRow("Wand") << int(RestoreItems::Wand) << L{{"r/.o/wand.dat"}};
    QTest::newRow("Widgets") << int(RestoreItems::Widgets) << L{{"l/.o/widgets/*.*"}};
}

void RestoreRulesTest::itemExtracts() {
    QFETCH(int, item);
    QFETCH(QList<QStringList>, extracts);
    const TArchiveForms forms{"r/.o", "p/o", "l/.o"};
    QCOMPARE(RestoreItems::ExtractsFor(RestoreItems::Position(item), forms), extracts);
}

void RestoreRulesTest::allExtractsEachDistinctFolderOnce_data() {
    QTest::addColumn<TArchiveForms>("forms");
    QTest::addColumn<QList<QStringList>>("extracts");
    using L = QList<QStringList>;
    QTest::newRow("local is roaming")
        << TArchiveForms{"h/.o", "p/o", "h/.o"} << L{{"h/.o/*.*"}, {"p/o/*.*"}};
    QTest::newRow("all three the same") << TArchiveForms{"x/o", "x/o", "x/o"} << L{{"x/o/*.*"}};
    QTest::newRow("all distinct") << TArchiveForms{"r/o", "p/o", "l/o"}
                                  << L{{"r/o/*.*"}, {"p/o/*.*"}, {"l/o/*.*"}};
}

void RestoreRulesTest::allExtractsEachDistinctFolderOnce() {
    QFETCH(TArchiveForms, forms);
    QFETCH(QList<QStringList>, extracts);
    QCOMPARE(RestoreItems::ExtractsFor(RestoreItems::All, forms), extracts);
}

void RestoreRulesTest::entriesMatchedAsTheLibraryMatches_data() {
    QTest::addColumn<QStringList>("specifications");
    QTest::addColumn<bool>("matched");
    QTest::newRow("file by name") << QStringList{"home/a/.opera/bookmarks.adr"} << true;
    QTest::newRow("letter case ignored") << QStringList{"home/a/.opera/BOOKMARKS.ADR"} << true;
    QTest::newRow("star reaches into subfolders") << QStringList{"home/a/.opera/mail/*.*"} << true;
    QTest::newRow("leading root ignored") << QStringList{"/home/a/.opera/wand.dat"} << true;
    QTest::newRow("one of several")
        << QStringList{"home/a/.opera/override.ini", "home/a/.opera/urlfilter.ini"} << true;
    QTest::newRow("folder the backup never takes")
        << QStringList{"home/a/.opera/sessions/*.*"} << false;
    QTest::newRow("another installation's folder")
        << QStringList{"home/a/.opera-next/*.*"} << false;
    QTest::newRow("no specification") << QStringList{} << false;
}

void RestoreRulesTest::entriesMatchedAsTheLibraryMatches() {
    QFETCH(QStringList, specifications);
    QFETCH(bool, matched);
    const QStringList entries = {"home/a/.opera/bookmarks.adr", "home/a/.opera/wand.dat",
                                 "home/a/.opera/urlfilter.ini",
                                 "home/a/.opera/mail/store/account1/mbox", "usr/lib/opera/"};
    QCOMPARE(!RestoreItems::EntriesMatched(specifications, entries).isEmpty(), matched);
}

void RestoreRulesTest::followUps() {
    using RestoreItems::FollowUp;
    for (int item = 0; item < RestoreItems::Count; ++item) {
        const FollowUp expected = item == RestoreItems::Opera6    ? FollowUp::ReplaceInBuffer
                                  : item == RestoreItems::Widgets ? FollowUp::LoadWidgetsList
                                                                  : FollowUp::None;
        QCOMPARE(RestoreItems::FollowUpOf(RestoreItems::Position(item)), expected);
    }
}

void RestoreRulesTest::replaceEvent_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<QString>("replace");
    QTest::addColumn<QString>("after");
    QTest::newRow("removal takes the first occurrence only") << "ab ab"
                                                             << "ab"
                                                             << ""
                                                             << " ab";
    QTest::newRow("same length takes the first only") << "ab ab"
                                                      << "ab"
                                                      << "cd"
                                                      << "cd ab";
    QTest::newRow("longer replaces onward without repeating") << "ab ab"
                                                              << "ab"
                                                              << "abX"
                                                              << "abX abX";
    QTest::newRow("case-sensitive") << "AB ab"
                                    << "ab"
                                    << ""
                                    << "AB ";
    QTest::newRow("empty find finds nothing") << "ab"
                                              << ""
                                              << "x"
                                              << "ab";
    QTest::newRow("not found") << "ab"
                               << "zz"
                               << "x"
                               << "ab";
}

void RestoreRulesTest::replaceEvent() {
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(QString, after);
    ReplaceInText(text, find, replace);
    QCOMPARE(text, after);
}

void RestoreRulesTest::replaceDialogAsksOnceWhenShownAndPerButton() {
    ScriptedDialogs dialogs;
    TReplaceDialog dialog;
    QSignalSpy shown(&dialog, &TReplaceDialog::shown);
    QSignalSpy replace(&dialog, &TReplaceDialog::replaceRequested);
    dialog.execute(dialogs);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(dialogs.modelessShown, QStringList{"Replace"});
    dialog.execute(dialogs); // still open: only brought to the top
    QCOMPARE(shown.count(), 1);
    QCOMPARE(dialogs.modelessShown.size(), 2);
    dialog.replaceButton->click();
    dialog.replaceAllButton->click();
    QCOMPARE(replace.count(), 2);
    dialog.closeButton->click();
    QVERIFY(!dialog.isOpen());
    dialog.execute(dialogs);
    QCOMPARE(shown.count(), 2);
}

void RestoreRulesTest::replaceDialogCutsLongTexts() {
    TReplaceDialog dialog;
    dialog.setFindText(QString(300, 'f'));
    dialog.setReplaceText(QString(300, 'r'));
    QCOMPARE(dialog.findText().size(), TReplaceDialog::MaxTextLength);
    QCOMPARE(dialog.replaceText().size(), TReplaceDialog::MaxTextLength);
}

QTEST_MAIN(RestoreRulesTest)
#include "tst_restore_rules.moc"

// The rules behind a restore that need no window: where an installation's folders lie inside an
// archive, where each stored entry lands, what each restore item extracts, the ledger that says
// which entries were restored, and the replace event of the find-and-replace dialog.
#include "ArchiveForms.h"
#include "BackupDescription.h"
#include "ReplaceDialog.h"
#include "RestoreItems.h"
#include "RestoreLedger.h"
#include "StoredFolders.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace ArchiveForms;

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
    void placement_data();
    void placement();
    void placedNameIsTheNameChecked_data();
    void placedNameIsTheNameChecked();
    void descriptionNamesTheFoldersTakenFrom_data();
    void descriptionNamesTheFoldersTakenFrom();
    void storedFolders_data();
    void storedFolders();
    void storedFolderNamedForTheInstallation();
    void storedFoldersThatCannotBeTold_data();
    void storedFoldersThatCannotBeTold();
    void itemExtracts_data();
    void itemExtracts();
    void extractsOfOtherLayouts_data();
    void extractsOfOtherLayouts();
    void extractTakesWholeFolders_data();
    void extractTakesWholeFolders();
    void entriesMatchedAsTheLibraryMatches_data();
    void entriesMatchedAsTheLibraryMatches();
    void followUps();
    void ledgerAccountsForEveryEntry_data();
    void ledgerAccountsForEveryEntry();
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

namespace {

// A stored folder as the tables write it: "-" for none, "." for the archive's top.
QString shown(const std::optional<QString>& folder) {
    if (!folder)
        return "-";
    return folder->isEmpty() ? "." : *folder;
}

std::optional<QString> folderOf(const QString& text) {
    if (text == "-")
        return std::nullopt;
    return text == "." ? QString() : text;
}

// "roaming | local | program | plug-in tree | mail tree | widgets tree", each as `shown` writes
// it; the last three may be left out when they are "plugins", "-" and "-".
QString shown(const TArchiveLayout& layout) {
    return QStringList{shown(layout.Roaming), shown(layout.Local),    shown(layout.Program),
                       layout.PlugIns,        shown(layout.MailTree), shown(layout.WidgetsTree)}
        .join(" | ");
}

TArchiveLayout layoutOf(const QString& text) {
    const QStringList parts = text.split(" | ");
    return {folderOf(parts[0]),
            folderOf(parts[1]),
            folderOf(parts[2]),
            parts.value(3, "plugins"),
            folderOf(parts.value(4, "-")),
            folderOf(parts.value(5, "-"))};
}

} // namespace

void RestoreRulesTest::placement_data() {
    // The archive's layout, the entry and where it lands; the chosen installation is bob's, with
    // its profile in /home/bob/.opera, its local folder as the row says and its program in
    // /opt/opera.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("localFolder");
    QTest::addColumn<QString>("placed"); // empty: written nowhere
    const QString bob = "/home/bob/.opera";
    const QString apart = "/home/bob/.cache/opera";
    const QString linux = "home/alice/.opera | home/alice/.opera | usr/lib/opera";
    const QString twoFolders = "home/alice/.config/opera | home/alice/.opera | usr/lib/opera";
    const QString zipped = "opera | opera | -";
    const QString windows = "Users/alice/AppData/Roaming/Opera/Opera 9 | "
                            "Users/alice/AppData/Local/Opera/Opera 9 | Program Files/Opera | "
                            "program/plugins";
    // The stored folder's name again inside the entry: only the leading folders are replaced.
    QTest::newRow("folder's name begins a file's name")
        << zipped << "opera/operaprefs.ini" << bob << "home/bob/.opera/operaprefs.ini";
    QTest::newRow("folder's name again deeper")
        << zipped << "opera/mail/opera/x" << bob << "home/bob/.opera/mail/opera/x";
    QTest::newRow("folder's name in a file's name, with a blank")
        << "Opera 9 | Opera 9 | -"
        << "Opera 9/Opera 9.ini" << bob << "home/bob/.opera/Opera 9.ini";
    QTest::newRow("a file named as the folder")
        << zipped << "opera/opera" << bob << "home/bob/.opera/opera";
    QTest::newRow("the folder's own entry") << zipped << "opera/" << bob << "home/bob/.opera/";
    QTest::newRow("whole stored path again inside")
        << linux << "home/alice/.opera/x/home/alice/.opera" << bob
        << "home/bob/.opera/x/home/alice/.opera";
    QTest::newRow("profile at the archive's top")
        << ". | . | -"
        << "operaprefs.ini" << bob << "home/bob/.opera/operaprefs.ini";
    QTest::newRow("mail at the archive's top, local folder apart")
        << ". | . | -"
        << "mail/store/1.mbs" << apart << "home/bob/.cache/opera/mail/store/1.mbs";
    // Kinds.
    QTest::newRow("program entry")
        << linux << "usr/lib/opera/plugins/a.so" << bob << "opt/opera/plugins/a.so";
    QTest::newRow("local entry of a local folder apart")
        << twoFolders << "home/alice/.opera/mail/index.dat" << bob
        << "home/bob/.opera/mail/index.dat";
    QTest::newRow("roaming entry of a local folder apart")
        << twoFolders << "home/alice/.config/opera/wand.dat" << apart << "home/bob/.opera/wand.dat";
    QTest::newRow("mail of one profile folder moves to a local folder apart")
        << linux << "home/alice/.opera/mail/store/1.mbs" << apart
        << "home/bob/.cache/opera/mail/store/1.mbs";
    QTest::newRow("widgets of one profile folder, in capitals, too")
        << linux << "home/alice/.opera/Widgets/widgets.dat" << apart
        << "home/bob/.cache/opera/Widgets/widgets.dat";
    QTest::newRow("settings stay in the profile beside a local folder apart")
        << linux << "home/alice/.opera/sessions/mail/a.win" << apart
        << "home/bob/.opera/sessions/mail/a.win";
    QTest::newRow("folder entry keeps its slash")
        << twoFolders << "home/alice/.opera/mail/" << bob << "home/bob/.opera/mail/";
    QTest::newRow("Windows profile")
        << windows << "Users/alice/AppData/Roaming/Opera/Opera 9/bookmarks.adr" << apart
        << "home/bob/.opera/bookmarks.adr";
    QTest::newRow("Windows mail") << windows
                                  << "Users/alice/AppData/Local/Opera/Opera 9/mail/store/1.mbs"
                                  << apart << "home/bob/.cache/opera/mail/store/1.mbs";
    QTest::newRow("Windows plug-ins go to the plug-in folder")
        << windows << "Program Files/Opera/program/plugins/npswf32.dll" << bob
        << "opt/opera/plugins/npswf32.dll";
    QTest::newRow("Windows program files")
        << windows << "Program Files/Opera/operadef6.ini" << bob << "opt/opera/operadef6.ini";
    // Written nowhere.
    QTest::newRow("local entry without a local folder")
        << twoFolders << "home/alice/.opera/mail/index.dat" << QString() << QString();
    QTest::newRow("stored folder in another case")
        << linux << "HOME/ALICE/.opera/mail/index.dat" << bob << QString();
    QTest::newRow("a folder that only begins like the stored one")
        << zipped << "operaprefs.ini" << bob << QString();
    QTest::newRow("outside the stored folders")
        << linux << "home/alice/.bashrc" << bob << QString();
    QTest::newRow("climbing out") << linux << "home/alice/.opera/../.ssh/id" << bob << QString();
    QTest::newRow("climbing out of the top") << ". | . | -"
                                             << "../.ssh/id" << bob << QString();
    QTest::newRow("rooted name below the top") << ". | . | -"
                                               << "/etc/x" << bob << QString();
    QTest::newRow("program entry without a stored program folder")
        << zipped << "usr/lib/opera/plugins/a.so" << bob << QString();
}

void RestoreRulesTest::placement() {
    QFETCH(QString, layout);
    QFETCH(QString, entry);
    QFETCH(QString, localFolder);
    QFETCH(QString, placed);
    const std::optional<QString> destination =
        PlacedEntryName(entry, layoutOf(layout), "/home/bob/.opera", "/opt/opera", localFolder);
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
    QTest::newRow("clean") << "/home/me/.opera" << crafted << "home/me/.opera/x/home/alice/.opera";
    QTest::newRow("trailing slash")
        << "/home/me/.opera/" << crafted << "home/me/.opera/x/home/alice/.opera";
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
        << "//home/./me//.opera/" << crafted << "home/me/.opera/x/home/alice/.opera";
}

void RestoreRulesTest::placedNameIsTheNameChecked() {
    QFETCH(QString, profile);
    QFETCH(QString, entry);
    QFETCH(QString, placed);
    const TArchiveLayout layout = layoutOf("home/alice/.opera | home/alice/.opera | usr/lib/opera");
    const std::optional<QString> destination =
        PlacedEntryName(entry, layout, profile, "/opt/opera", profile);
    QCOMPARE(destination.value_or(QString()), placed);
}

void RestoreRulesTest::storedFolders_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("madeOnWindows");
    // The program folders the records name, as stored.
    QTest::addColumn<QStringList>("namedPrograms");
    QTest::addColumn<QString>("layout");
    const QStringList profile = {"home/alice/.opera/operaprefs.ini",
                                 "home/alice/.opera/wand.dat",
                                 "home/alice/.opera/toolbar/standard_toolbar.ini",
                                 "home/alice/.opera/mail/index.dat",
                                 "home/alice/.opera/mail/store/account1/mbox",
                                 "home/alice/.opera/widgets/clock/config.xml"};
    const QStringList program = {"usr/lib/opera/operadef6.ini", "usr/lib/opera/plugins/a.so",
                                 "usr/lib/opera/plugins/sub/extra.ini"};
    const QStringList usrLibOpera{"usr/lib/opera"};
    const QString both = "home/alice/.opera | home/alice/.opera | usr/lib/opera";
    const QString profileAlone = "home/alice/.opera | home/alice/.opera | -";
    QTest::newRow("profile and the program a record names")
        << profile + program << false << usrLibOpera << both;
    QTest::newRow("a program folder no record names is no program folder")
        << profile + program << false << QStringList() << profileAlone;
    QTest::newRow("no program folder") << profile << false << usrLibOpera << profileAlone;
    QTest::newRow("program folder without plug-ins")
        << profile + QStringList{"usr/lib/opera/operadef6.ini", "usr/lib/opera/opera6.adr"} << false
        << usrLibOpera << both;
    QTest::newRow("profile without mail or widgets")
        << QStringList{"home/alice/.opera/operaprefs.ini", "home/alice/.opera/wand.dat",
                       "home/alice/.opera/toolbar/x.ini", "usr/lib/opera/plugins/a.so"}
        << false << usrLibOpera << both;
    QTest::newRow("profile of address books only")
        << QStringList{"home/alice/.opera/speeddial.ini", "home/alice/.opera/bookmarks.adr",
                       "home/alice/.opera/contacts.adr", "usr/lib/opera/operadef6.ini"}
        << false << usrLibOpera << both;
    QTest::newRow("the program's default address books beside a profile")
        << profile + QStringList{"usr/lib/opera/defaults/bookmarks.adr",
                                 "usr/lib/opera/defaults/search.ini"}
        << false << usrLibOpera << both;
    QTest::newRow("a parent folder named like a tree")
        << QStringList{"home/mail/.opera/wand.dat", "home/mail/.opera/mail/index.dat",
                       "srv/plugins/opera/plugins/a.so"}
        << false << QStringList{"srv/plugins/opera"}
        << "home/mail/.opera | home/mail/.opera | srv/plugins/opera";
    QTest::newRow("a program below a folder named mail")
        << QStringList{"home/al/.opera/operaprefs.ini", "opt/mail/opera/operadef6.ini",
                       "opt/mail/opera/plugins/a.so"}
        << false << QStringList{"opt/mail/opera"}
        << "home/al/.opera | home/al/.opera | opt/mail/opera";
    QTest::newRow("trees inside trees")
        << profile + program +
               QStringList{"usr/lib/opera/plugins/widgets/w.ini",
                           "home/alice/.opera/widgets/clock/plugins/p.ini"}
        << false << usrLibOpera << both;
    QTest::newRow("folder names in any case")
        << QStringList{"home/alice/.opera/WAND.DAT", "home/alice/.opera/Mail/index.dat",
                       "usr/lib/opera/Plugins/a.so"}
        << false << usrLibOpera << both;
    QTest::newRow("a folder named mail inside the profile is the profile's")
        << QStringList{"home/al/.opera/operaprefs.ini", "home/al/.opera/toolbar/mail/t.ini"}
        << false << QStringList() << "home/al/.opera | home/al/.opera | -";
    QTest::newRow("roaming apart from a local folder of its name")
        << QStringList{"home/alice/.config/opera/operaprefs.ini",
                       "home/alice/.config/opera/wand.dat", "home/alice/.opera/mail/index.dat"}
        << false << QStringList() << "home/alice/.config/opera | home/alice/.opera | -";
    QTest::newRow("a folder of another name holding mail is no local folder")
        << QStringList{"home/al/.opera/operaprefs.ini", "home/al/Documents/mail/x.eml"} << false
        << QStringList() << "home/al/.opera | home/al/.opera | -";
    QTest::newRow("zipped by hand with its folder's name")
        << QStringList{"opera/operaprefs.ini", "opera/bookmarks.adr", "opera/mail/opera/x",
                       "opera/sessions/autosave.win"}
        << false << QStringList() << "opera | opera | -";
    QTest::newRow("zipped from inside the profile folder")
        << QStringList{"operaprefs.ini", "wand.dat", "mail/index.dat", "sessions/autosave.win"}
        << false << QStringList() << ". | . | -";
    QTest::newRow("zipped from inside, a folder named like a program's inside it")
        << QStringList{"operaprefs.ini", "wand.dat", "usr/lib/opera/plugins/a.so"} << false
        << QStringList() << ". | . | -";
    QTest::newRow("a profile of mail and its own plug-ins, beside a program folder")
        << QStringList{"home/al/.opera/operaprefs.ini", "home/al/.opera/mail/store/1.mbs",
                       "home/al/.opera/plugins/a.so", "usr/lib/opera/operadef6.ini"}
        << false << usrLibOpera << "home/al/.opera | home/al/.opera | usr/lib/opera";
    QTest::newRow("a profile of its own plug-ins, zipped from inside")
        << QStringList{"operaprefs.ini", "plugins/a.so", "plugins/a.ini"} << false << QStringList()
        << ". | . | -";
    QTest::newRow("portable: the profile inside the program folder")
        << QStringList{"home/a/opera-usb/operadef6.ini",
                       "home/a/opera-usb/search.ini",
                       "home/a/opera-usb/plugins/a.so",
                       "home/a/opera-usb/profile/operaprefs.ini",
                       "home/a/opera-usb/profile/search.ini",
                       "home/a/opera-usb/profile/mail/accounts.ini"}
        << false << QStringList()
        << "home/a/opera-usb/profile | home/a/opera-usb/profile | home/a/opera-usb";
    QTest::newRow("a program folder named program, made here")
        << profile +
               QStringList{"opt/opera/program/operadef6.ini", "opt/opera/program/plugins/a.so"}
        << false << QStringList{"opt/opera/program"}
        << "home/alice/.opera | home/alice/.opera | opt/opera/program";
    QTest::newRow("a home folder of other programs' settings")
        << QStringList{".opera/operaprefs.ini",
                       ".opera/mail/accounts.ini",
                       ".mozilla/firefox/profiles.ini",
                       ".mozilla/firefox/x/prefs.js",
                       ".mozilla/plugins/libflashplayer.so",
                       "Documents/budget.ini",
                       "Documents/old/notes.ini"}
        << false << QStringList() << ".opera | .opera | -";
    const QStringList windows = {"Users/al/AppData/Roaming/Opera/Opera 9/operaprefs.ini",
                                 "Users/al/AppData/Roaming/Opera/Opera 9/wand.dat",
                                 "Users/al/AppData/Roaming/Opera/Opera 9/bookmarks.adr",
                                 "Users/al/AppData/Local/Opera/Opera 9/mail/index.ini",
                                 "Users/al/AppData/Local/Opera/Opera 9/widgets/widgets.dat",
                                 "Program Files/Opera/operadef6.ini",
                                 "Program Files/Opera/program/plugins/npswf32.dll"};
    QTest::newRow("made on Windows")
        << windows << true << QStringList()
        << "Users/al/AppData/Roaming/Opera/Opera 9 | Users/al/AppData/Local/Opera/Opera 9 | "
           "Program Files/Opera | program/plugins";
    QTest::newRow("the Windows layout, made here")
        << windows << false << QStringList()
        << "Users/al/AppData/Roaming/Opera/Opera 9 | Users/al/AppData/Local/Opera/Opera 9 | -";
    QTest::newRow("a mail folder zipped from inside it")
        << QStringList{"accounts.ini", "omailbase.dat", "store/account1/mbox"} << false
        << QStringList() << "- | - | - | plugins | . | -";
    QTest::newRow("a widgets folder zipped from inside it")
        << QStringList{"widgets.dat", "clock/config.xml"} << false << QStringList()
        << "- | - | - | plugins | - | .";
    QTest::newRow("a local folder apart, alone")
        << QStringList{"Local/Opera/mail/mailbase.dat", "Local/Opera/mail/store/x",
                       "Local/Opera/widgets/widgets.dat"}
        << false << QStringList() << "- | - | - | plugins | Local/Opera/mail | Local/Opera/widgets";
}

void RestoreRulesTest::storedFolders() {
    QFETCH(QStringList, entries);
    QFETCH(bool, madeOnWindows);
    QFETCH(QStringList, namedPrograms);
    QFETCH(QString, layout);
    const QSet<QString> windows =
        madeOnWindows ? QSet<QString>(entries.cbegin(), entries.cend()) : QSet<QString>();
    const StoredFolders::TReading found =
        StoredFolders::Find(entries, windows, {{}, {}, namedPrograms});
    QVERIFY(found.Layout);
    QCOMPARE(shown(*found.Layout), shown(layoutOf(layout)));
}

void RestoreRulesTest::storedFolderNamedForTheInstallation() {
    // A folder of settings files that bear no profile's mark is the profile a record names.
    const QStringList entries{"home/al/.opera/standard_menu.ini", "usr/lib/opera/operadef6.ini"};
    QVERIFY(!StoredFolders::Find(entries).Layout);
    const StoredFolders::TReading found =
        StoredFolders::Find(entries, {}, {{"home/al/.opera"}, {}, {"usr/lib/opera"}});
    QVERIFY(found.Layout);
    QCOMPARE(shown(*found.Layout),
             "home/al/.opera | home/al/.opera | usr/lib/opera | plugins | - | -");
}

void RestoreRulesTest::storedFoldersThatCannotBeTold_data() {
    QTest::addColumn<QStringList>("entries");
    // The profile folders the refusal names.
    QTest::addColumn<QStringList>("profiles");
    QTest::newRow("two profiles") << QStringList{"home/alice/.opera/wand.dat",
                                                 "home/alice/.opera/mail/index.dat",
                                                 "home/bob/.opera/wand.dat",
                                                 "home/bob/.opera/mail/index.dat"}
                                  << QStringList{"home/alice/.opera", "home/bob/.opera"};
    QTest::newRow("two profiles of a home folder")
        << QStringList{".opera/operaprefs.ini", ".opera/mail/accounts.ini",
                       ".opera-next/operaprefs.ini"}
        << QStringList{".opera", ".opera-next"};
    QTest::newRow("a profile at the top and one inside it")
        << QStringList{"operaprefs.ini", "old/operaprefs.ini"} << QStringList{"", "old"};
    QTest::newRow("no profile") << QStringList{"usr/lib/opera/plugins/a.so"} << QStringList();
    QTest::newRow("only program files")
        << QStringList{"usr/lib/opera/operadef6.ini"} << QStringList();
    QTest::newRow("profile below a climbing folder")
        << QStringList{"../alice/.opera/wand.dat", "../alice/.opera/mail/index.dat"}
        << QStringList();
    QTest::newRow("two mail folders")
        << QStringList{"a/mail/mailbase.dat", "b/mail/mailbase.dat"} << QStringList();
    QTest::newRow("empty archive") << QStringList{} << QStringList();
}

void RestoreRulesTest::storedFoldersThatCannotBeTold() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, profiles);
    const StoredFolders::TReading found = StoredFolders::Find(entries);
    QVERIFY(!found.Layout);
    QCOMPARE(found.Profiles, profiles);
}

namespace {

QList<QStringList> specificationsOf(const QList<RestoreItems::TItemExtract>& extracts) {
    QList<QStringList> specifications;
    for (const RestoreItems::TItemExtract& extract : extracts)
        specifications << extract.Specifications();
    return specifications;
}

} // namespace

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
    const TArchiveLayout layout = layoutOf("r/.o | l/.o | p/o");
    QCOMPARE(specificationsOf(RestoreItems::ExtractsFor(RestoreItems::Position(item), layout)),
             extracts);
}

void RestoreRulesTest::extractsOfOtherLayouts_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("item");
    QTest::addColumn<QList<QStringList>>("extracts");
    using L = QList<QStringList>;
    QTest::newRow("All, local is roaming")
        << "h/.o | h/.o | p/o" << int(RestoreItems::All) << L{{"h/.o/*.*"}, {"p/o/*.*"}};
    QTest::newRow("All, all three the same")
        << "x/o | x/o | x/o" << int(RestoreItems::All) << L{{"x/o/*.*"}};
    QTest::newRow("All, no program folder")
        << "h/.o | h/.o | -" << int(RestoreItems::All) << L{{"h/.o/*.*"}};
    QTest::newRow("All, profile at the top") << ". | . | -" << int(RestoreItems::All) << L{{"*.*"}};
    QTest::newRow("Bookmarks, profile at the top")
        << ". | . | -" << int(RestoreItems::Bookmarks) << L{{"bookmarks.adr"}};
    QTest::newRow("Plug-ins of the Windows program")
        << "r | l | Program Files/Opera | program/plugins" << int(RestoreItems::PlugIns)
        << L{{"Program Files/Opera/program/plugins/*.*"}};
    QTest::newRow("Plug-ins without a program folder")
        << "h/.o | h/.o | -" << int(RestoreItems::PlugIns) << L{};
}

void RestoreRulesTest::extractsOfOtherLayouts() {
    QFETCH(QString, layout);
    QFETCH(int, item);
    QFETCH(QList<QStringList>, extracts);
    QCOMPARE(
        specificationsOf(RestoreItems::ExtractsFor(RestoreItems::Position(item), layoutOf(layout))),
        extracts);
}

void RestoreRulesTest::extractTakesWholeFolders_data() {
    // What an extract of the folder "home/al*ce/.opera" takes: the library's match would read
    // the "*" as a wildcard and ignore letter case.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("taken");
    QTest::newRow("below the folder") << "home/al*ce/.opera/operaprefs.ini" << true;
    QTest::newRow("deeper below it") << "home/al*ce/.opera/mail/x" << true;
    QTest::newRow("name matched by the star") << "home/alice/.opera/operaprefs.ini" << false;
    QTest::newRow("the folder in capitals") << "HOME/AL*CE/.OPERA/operaprefs.ini" << false;
    QTest::newRow("a folder that begins alike") << "home/al*ce/.opera-next/x" << false;
}

void RestoreRulesTest::extractTakesWholeFolders() {
    QFETCH(QString, entry);
    QFETCH(bool, taken);
    const RestoreItems::TItemExtract extract{"home/al*ce/.opera", {"*.*"}};
    QCOMPARE(extract.Taken({entry}), taken ? QStringList{entry} : QStringList());
    // The library is given the folder as it is stored.
    QCOMPARE(extract.Specifications(), QStringList{"home/al*ce/.opera/*.*"});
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

// The description names a folder only when the backup took files from it, and each folder as the
// archive stores it; it is read back as the layout it names.
void RestoreRulesTest::descriptionNamesTheFoldersTakenFrom_data() {
    QTest::addColumn<QStringList>("folders"); // roaming, local, program
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("description");
    const QString head = "Kestrune backup description\n";
    const QStringList usual{"/home/anna/.opera", "/home/anna/.opera", "/usr/lib/opera"};
    QTest::newRow("usual")
        << usual << QStringList{"home/anna/.opera/wand.dat", "usr/lib/opera/operadef6.ini"}
        << head + "roaming=home/anna/.opera\nlocal=home/anna/.opera\nprogram=usr/lib/opera";
    QTest::newRow("program without files")
        << usual << QStringList{"home/anna/.opera/wand.dat"}
        << head + "roaming=home/anna/.opera\nlocal=home/anna/.opera";
    QTest::newRow("program left out")
        << QStringList{"/home/anna/.opera", "/home/anna/.opera", ""}
        << QStringList{"home/anna/.opera/wand.dat", "usr/lib/opera/operadef6.ini"}
        << head + "roaming=home/anna/.opera\nlocal=home/anna/.opera";
    const QStringList portable{"/home/anna/usb/profile", "/home/anna/usb/profile",
                               "/home/anna/usb"};
    QTest::newRow("portable, the program's own file")
        << portable << QStringList{"home/anna/usb/profile/mail/x", "home/anna/usb/search.ini"}
        << head +
               "roaming=home/anna/usb/profile\nlocal=home/anna/usb/profile\nprogram=home/anna/usb";
    QTest::newRow("portable, only the profile's files")
        << portable << QStringList{"home/anna/usb/profile/search.ini"}
        << head + "roaming=home/anna/usb/profile\nlocal=home/anna/usb/profile";
    QTest::newRow("a line break in a folder")
        << QStringList{"/home/anna/.op\nera", "/home/anna/.op\nera", ""}
        << QStringList{"home/anna/.op\nera/wand.dat"} << QString();
    QTest::newRow("nothing taken") << usual << QStringList{"elsewhere/x.ini"} << QString();
}

void RestoreRulesTest::descriptionNamesTheFoldersTakenFrom() {
    QFETCH(QStringList, folders);
    QFETCH(QStringList, entries);
    QFETCH(QString, description);
    const QString written = BackupDescription::Of(folders[0], folders[1], folders[2], entries);
    QCOMPARE(written, description);
    const std::optional<TArchiveLayout> read = BackupDescription::Parse(written);
    QCOMPARE(read.has_value(), !description.isEmpty());
    if (!read)
        return;
    const auto stored = [&description](const QString& key) -> std::optional<QString> {
        for (const QString& line : description.split('\n')) {
            if (line.startsWith(key + '='))
                return line.mid(key.size() + 1);
        }
        return std::nullopt;
    };
    QCOMPARE(read->Roaming, stored("roaming"));
    QCOMPARE(read->Local, stored("local"));
    QCOMPARE(read->Program, stored("program"));
}

void RestoreRulesTest::ledgerAccountsForEveryEntry_data() {
    // The plan: entry 0 is the file "a" of 5 bytes, 1 the file "b" of 3 bytes, 2 the folder "d".
    // Each step is one of: "offer N", "skip N reason", "write N bytes" (a file of that many bytes
    // at the entry's destination), "mkdir N", "end" (the extract ends), "elsewhere N" (an
    // extract that failed as a whole before it reached the entry).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("notRestored");
    QTest::addColumn<bool>("complete");
    const QStringList everyEntry{"offer 0",   "offer 1", "offer 2", "write 0 5",
                                 "write 1 3", "mkdir 2", "end"};
    QTest::newRow("every entry written") << everyEntry << QStringList() << true;
    QTest::newRow("listed, never offered, though a file of its size is there")
        << QStringList{"offer 0", "offer 2", "write 0 5", "write 1 3", "mkdir 2", "end"}
        << QStringList{"b (not written)"} << false;
    QTest::newRow("offered, left with another size")
        << QStringList{"offer 0", "offer 1", "offer 2", "write 0 4", "write 1 3", "mkdir 2", "end"}
        << QStringList{"a (not written)"} << false;
    QTest::newRow("a file where the folder belongs")
        << QStringList{"offer 0",   "offer 1",   "offer 2", "write 0 5",
                       "write 1 3", "write 2 0", "end"}
        << QStringList{"d/ (not written)"} << false;
    QTest::newRow("skipped keeps its reason")
        << QStringList{"offer 0",   "offer 1",
                       "offer 2",   "skip 1 a folder of that name is in the way",
                       "write 0 5", "write 1 3",
                       "mkdir 2",   "end"}
        << QStringList{"b (a folder of that name is in the way)"} << false;
    QTest::newRow("skipped, then written by a later extract")
        << QStringList{"offer 0", "skip 0 damaged", "end"} + everyEntry << QStringList() << true;
    QTest::newRow("written, then skipped by a later extract")
        << everyEntry + QStringList{"offer 0", "skip 0 damaged", "end"} << QStringList() << true;
    QTest::newRow("failed as a whole: not restored, named by that failure")
        << QStringList{"offer 1", "offer 2", "write 1 3", "mkdir 2", "end", "elsewhere 0"}
        << QStringList() << false;
    QTest::newRow("unplanned entries are not the ledger's")
        << QStringList{"offer 7", "skip 7 damaged"} + everyEntry << QStringList() << true;
}

void RestoreRulesTest::ledgerAccountsForEveryEntry() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, notRestored);
    QFETCH(bool, complete);
    QTemporaryDir volume;
    const QString root = volume.path() + '/';
    TRestoreLedger ledger;
    ledger.Plan({{0, {"a", root + "a", 5, false}},
                 {1, {"b", root + "b", 3, false}},
                 {2, {"d/", root + "d", 0, true}}});
    for (const QString& step : steps) {
        const QStringList words = step.split(' ');
        const qint32 entry = words.value(1).toInt();
        const QString path = root + QStringList{"a", "b", "d"}.value(entry);
        if (words[0] == "offer") {
            ledger.Offered(entry);
        } else if (words[0] == "skip") {
            ledger.Skipped(entry, words.mid(2).join(' '));
        } else if (words[0] == "write") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(words[2].toInt(), 'x'));
        } else if (words[0] == "mkdir") {
            QVERIFY(QDir().mkpath(path));
        } else if (words[0] == "end") {
            ledger.ExtractEnded();
        } else {
            QCOMPARE(words[0], "elsewhere");
            ledger.NamedElsewhere({entry});
        }
    }
    QCOMPARE(ledger.NotRestored(), notRestored);
    QCOMPARE(ledger.Complete(), complete);
}

QTEST_MAIN(RestoreRulesTest)
#include "tst_restore_rules.moc"

// The rules behind a restore that need no window: where an installation's folders lie inside an
// archive, where each stored entry lands, what each restore item extracts, the ledger that says
// which entries were restored, and the replace event of the find-and-replace dialog.
#include "ArchiveForms.h"
#include "BackupDescription.h"
#include "FolderPath.h"
#include "KnownLayout.h"
#include "ReplaceDialog.h"
#include "RestoreItems.h"
#include "RestoreLedger.h"
#include "StoredFolders.h"
#include "support/ScriptedDialogs.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

using namespace ArchiveForms;

// Each private slot is run by QTest in the order declared here; a slot whose name ends in _data
// only fills a table, and QTest then runs the slot of the same name without the suffix once per
// row, where QFETCH reads that row's columns by name and type. No test here opens the main window:
// each calls the rule functions directly, and the replace dialog is built on its own.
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
    void everyEntryIsTakenByOneExtract_data();
    void everyEntryIsTakenByOneExtract();
    void descriptionTrustedWhereTheMarksAgree_data();
    void descriptionTrustedWhereTheMarksAgree();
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

// The rows expect the version to be the text before the last underscore of the archive's file
// name. The date after that underscore is dropped, and with no underscore at all the version is
// empty, not the whole name.
void RestoreRulesTest::archiveVersion_data() {
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("version");
    QTest::newRow("backup name") << "opera_12-12-2026.zip"
                                 << "opera";
    QTest::newRow("channel name") << "opera-next_01-02-2026.zip"
                                  << "opera-next";
    // Only the last underscore separates the date, so an underscore inside the installation's own
    // name stays in the version.
    QTest::newRow("last underscore counts") << "my_opera_01-02-2026.zip"
                                            << "my_opera";
    // Without any underscore there is no version: the expected result is the empty string, not the
    // file name without its extension.
    QTest::newRow("no underscore") << "backup.zip"
                                   << "";
    QTest::newRow("empty box") << ""
                               << "";
}

// ArchiveVersionOf gets only the file name here, with no folder before it, and its result must
// equal the expected text exactly.
void RestoreRulesTest::archiveVersion() {
    QFETCH(QString, archive);
    QFETCH(QString, version);
    QCOMPARE(ArchiveVersionOf(archive), version);
}

// The rows expect the installation name to be the last path component of the folder, with a single
// leading dot removed when there is one.
void RestoreRulesTest::installationName_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::newRow("profile dot-folder") << "/home/anna/.opera"
                                        << "opera";
    QTest::newRow("channel dot-folder") << "/home/anna/.opera-next"
                                        << "opera-next";
    // Exactly one leading dot is removed, so a folder that starts with two dots keeps one of them.
    QTest::newRow("only one dot dropped") << "/home/anna/..opera"
                                          << ".opera";
    QTest::newRow("plain folder") << "/home/anna/.local/share/Opera/Opera 9"
                                  << "Opera 9";
    // A trailing slash leaves an empty last component, and the expected name is then empty rather
    // than the name of the folder before the slash.
    QTest::newRow("trailing slash") << "/home/anna/Opera/"
                                    << "";
    // Text with no slash is its own last component, so it comes back whole, blank included.
    QTest::newRow("no slash") << "Opera 10"
                              << "Opera 10";
}

void RestoreRulesTest::installationName() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(InstallationNameOf(folder), name);
}

// name is the name wanted, current the name the installation holds now, and taken the names other
// installations hold; given is the expected result. The rows pin three rules: a free name is kept;
// a taken one gets the lowest free number from 2 up, written as " (N)"; and current is kept only
// when it is name itself or a numbered form of name, and no other installation holds it.
void RestoreRulesTest::distinctInstallationName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("given");
    QTest::newRow("unique name kept") << "opera"
                                      << "" << QStringList{"opera-next"} << "opera";
    QTest::newRow("repeated name numbered") << "opera"
                                            << "" << QStringList{"opera"} << "opera (2)";
    // Numbers 2 and 4 are taken, so the expected result is the first gap, 3, not one past the
    // highest number in use.
    QTest::newRow("first free number")
        << "opera"
        << "" << QStringList{"opera", "opera (2)", "opera (4)"} << "opera (3)";
    // current is a numbered form of the same name and nobody else holds it, so it is kept, though
    // a lower number and the plain name are both taken.
    QTest::newRow("own numbered name kept")
        << "opera"
        << "opera (3)" << QStringList{"opera", "opera (2)"} << "opera (3)";
    // The plain name is free here, yet the current numbered name is kept rather than moved back to
    // the plain one.
    QTest::newRow("own numbered name kept once the plain one is free")
        << "opera"
        << "opera (2)" << QStringList{} << "opera (2)";
    // current equals the wanted name, but taken holds that name as well, so the installation is
    // numbered " (2)" like a newcomer.
    QTest::newRow("own name renamed where another holds it too")
        << "opera"
        << "opera" << QStringList{"opera"} << "opera (2)";
    // current is a different name, so it is not kept; the wanted name is free and is given as is.
    QTest::newRow("another installation's name is not kept")
        << "opera"
        << "opera-next" << QStringList{} << "opera";
    // A numbered form of another base name is not kept; the plain wanted name is taken, so the
    // first free number, 2, is added.
    QTest::newRow("numbered form of another name is not kept")
        << "opera"
        << "opera-next (2)" << QStringList{"opera"} << "opera (2)";
    // An empty name comes back empty even when taken holds an empty string: no number is added to
    // it.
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

// The rows expect the form a folder has inside an archive: the folder's parent with its leading
// root slash dropped, then a slash, then the version. The leading dot comes from the folder, not
// from the version: a dot-folder gives one dot, a plain folder gives none, and a version that
// starts with a dot does not add a second one.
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
    // With nothing between the root and the last component, the expected form keeps a leading
    // slash: "/" followed by the version.
    QTest::newRow("no folder after the root") << "/opera"
                                              << "opera"
                                              << "/opera";
    // An empty folder is expected to give the same form as a folder directly under the root.
    QTest::newRow("empty folder") << ""
                                  << "opera"
                                  << "/opera";
    // An empty version leaves only the parent and its trailing slash; no dot is written, though
    // the folder itself has one.
    QTest::newRow("archive without a version") << "/home/anna/.opera"
                                               << ""
                                               << "home/anna/";
    // Parent components outside ASCII are expected to pass through unchanged.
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

// ArchiveFormOf takes the full folder, root slash included, and the version read from the
// archive's name.
void RestoreRulesTest::archiveForm() {
    QFETCH(QString, folder);
    QFETCH(QString, version);
    QFETCH(QString, form);
    QCOMPARE(ArchiveFormOf(folder, version), form);
}

namespace {

// A stored folder as the tables write it: "-" for none, "." for the archive's top.
QString shown(const std::optional<QString>& folder) {
    // No folder and an empty folder must print differently: nullopt means the layout has no such
    // folder, while an empty string means the archive's top. The comparisons in storedFolders rely
    // on the two differing.
    if (!folder)
        return "-";
    return folder->isEmpty() ? "." : *folder;
}

// This is the inverse of shown: "-" gives no folder, "." gives the empty string for the top, and
// any other text is the folder as stored. A real folder named "-" or "." therefore cannot be
// written in these tables.
std::optional<QString> folderOf(const QString& text) {
    if (text == "-")
        return std::nullopt;
    return text == "." ? QString() : text;
}

// "roaming | local | program | plug-in tree | mail tree | widgets tree", each as `shown` writes
// it; the last three may be left out when they are "plugins", "-" and "-".
QString shown(const TArchiveLayout& layout) {
    // The plug-in tree is a plain string, so it is printed as it is. All six fields are always
    // written, so two layouts are equal as text only when every field matches, and a failed
    // QCOMPARE shows which field differs.
    return QStringList{shown(layout.Roaming), shown(layout.Local),    shown(layout.Program),
                       layout.PlugIns,        shown(layout.MailTree), shown(layout.WidgetsTree)}
        .join(" | ");
}

// The text is split on " | " with its blanks, so a folder that holds a bare "|" stays whole. Every
// table entry needs at least three parts, because the first three are indexed directly; the last
// three fall back to "plugins", "-" and "-".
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

// The layouts used below: linux keeps the profile and local data in one folder and has a program
// folder; twoFolders keeps roaming and local apart; zipped has a relative top folder and no
// program folder; windows keeps three folders apart and has the plug-in tree program/plugins. An
// expected destination has no leading slash and keeps the entry's trailing slash.
void RestoreRulesTest::placement_data() {
    // The archive's layout, the entry and where it lands; the chosen installation is bob's, with
    // its profile in /home/bob/.opera, its local folder as the row says and its program in
    // /opt/opera.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("localFolder");
    QTest::addColumn<QString>("placed"); // empty: written nowhere
    const QString bob = "/home/bob/.opera";
    // These are the two local folders the rows choose between: the profile folder itself, or a
    // folder apart from it.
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
    // Only the leading stored folder is replaced: a deeper component with the same name is carried
    // over unchanged.
    QTest::newRow("folder's name again deeper")
        << zipped << "opera/mail/opera/x" << bob << "home/bob/.opera/mail/opera/x";
    QTest::newRow("folder's name in a file's name, with a blank")
        << "Opera 9 | Opera 9 | -"
        << "Opera 9/Opera 9.ini" << bob << "home/bob/.opera/Opera 9.ini";
    QTest::newRow("a file named as the folder")
        << zipped << "opera/opera" << bob << "home/bob/.opera/opera";
    // The folder's own entry maps to the destination folder and keeps the trailing slash that
    // marks it as a folder.
    QTest::newRow("the folder's own entry") << zipped << "opera/" << bob << "home/bob/.opera/";
    // The entry repeats the whole stored path further down. Only the prefix is replaced, so the
    // inner copy survives verbatim.
    QTest::newRow("whole stored path again inside")
        << linux << "home/alice/.opera/x/home/alice/.opera" << bob
        << "home/bob/.opera/x/home/alice/.opera";
    // With the profile at the archive's top, every entry is below it, and a bare file name lands
    // directly in the chosen profile folder.
    QTest::newRow("profile at the archive's top")
        << ". | . | -"
        << "operaprefs.ini" << bob << "home/bob/.opera/operaprefs.ini";
    // Even at the top, a mail entry is sent to the chosen local folder when that folder is apart
    // from the profile: the tree the entry begins with decides where it goes.
    QTest::newRow("mail at the archive's top, local folder apart")
        << ". | . | -"
        << "mail/store/1.mbs" << apart << "home/bob/.cache/opera/mail/store/1.mbs";
    // Kinds.
    QTest::newRow("program entry")
        << linux << "usr/lib/opera/plugins/a.so" << bob << "opt/opera/plugins/a.so";
    // The archive keeps its local data apart, so its local entries go to the chosen local folder,
    // which in this row is the profile folder itself.
    QTest::newRow("local entry of a local folder apart")
        << twoFolders << "home/alice/.opera/mail/index.dat" << bob
        << "home/bob/.opera/mail/index.dat";
    // Roaming entries always go to the profile folder, even when the chosen local folder is a
    // different one.
    QTest::newRow("roaming entry of a local folder apart")
        << twoFolders << "home/alice/.config/opera/wand.dat" << apart << "home/bob/.opera/wand.dat";
    // The archive kept mail inside its single profile folder, but the chosen installation keeps
    // local data apart, so the mail tree moves to the local folder.
    QTest::newRow("mail of one profile folder moves to a local folder apart")
        << linux << "home/alice/.opera/mail/store/1.mbs" << apart
        << "home/bob/.cache/opera/mail/store/1.mbs";
    // A widgets tree spelled with a capital letter moves the same way as the mail tree.
    QTest::newRow("widgets of one profile folder, in capitals, too")
        << linux << "home/alice/.opera/Widgets/widgets.dat" << apart
        << "home/bob/.cache/opera/Widgets/widgets.dat";
    // A folder named mail deeper than the profile's first level stays in the profile; only a mail
    // tree at the first level moves.
    QTest::newRow("settings stay in the profile beside a local folder apart")
        << linux << "home/alice/.opera/sessions/mail/a.win" << apart
        << "home/bob/.opera/sessions/mail/a.win";
    QTest::newRow("folder entry keeps its slash")
        << twoFolders << "home/alice/.opera/mail/" << bob << "home/bob/.opera/mail/";
    // The roaming folder of the Windows layout maps to the profile folder; blanks in the stored
    // names cause no trouble.
    QTest::newRow("Windows profile")
        << windows << "Users/alice/AppData/Roaming/Opera/Opera 9/bookmarks.adr" << apart
        << "home/bob/.opera/bookmarks.adr";
    QTest::newRow("Windows mail") << windows
                                  << "Users/alice/AppData/Local/Opera/Opera 9/mail/store/1.mbs"
                                  << apart << "home/bob/.cache/opera/mail/store/1.mbs";
    // The plug-in tree program/plugins sits below the program folder and lands in the chosen
    // program's plugins folder, so the program component is dropped on the way.
    QTest::newRow("Windows plug-ins go to the plug-in folder")
        << windows << "Program Files/Opera/program/plugins/npswf32.dll" << bob
        << "opt/opera/plugins/npswf32.dll";
    // Other program files keep their path below the program folder; only the stored prefix
    // changes.
    QTest::newRow("Windows program files")
        << windows << "Program Files/Opera/operadef6.ini" << bob << "opt/opera/operadef6.ini";
    // Written nowhere.
    QTest::newRow("local entry without a local folder")
        << twoFolders << "home/alice/.opera/mail/index.dat" << QString() << QString();
    // The stored folder is matched with its letter case, so the same path in capitals is not below
    // it.
    QTest::newRow("stored folder in another case")
        << linux << "HOME/ALICE/.opera/mail/index.dat" << bob << QString();
    // Below means below a whole component: a name that merely begins with the folder's name is not
    // inside that folder.
    QTest::newRow("a folder that only begins like the stored one")
        << zipped << "operaprefs.ini" << bob << QString();
    // An entry under none of the layout's folders gets no destination.
    QTest::newRow("outside the stored folders")
        << linux << "home/alice/.bashrc" << bob << QString();
    // A ".." component that would leave the stored folder makes the entry refused, even though its
    // text begins with that folder.
    QTest::newRow("climbing out") << linux << "home/alice/.opera/../.ssh/id" << bob << QString();
    // With the profile at the top, an entry that climbs above the top is refused too.
    QTest::newRow("climbing out of the top") << ". | . | -"
                                             << "../.ssh/id" << bob << QString();
    // A rooted name is refused even when the profile is at the archive's top.
    QTest::newRow("rooted name below the top") << ". | . | -"
                                               << "/etc/x" << bob << QString();
    // A path that looks like a program folder gets no destination when the layout has no program
    // folder.
    QTest::newRow("program entry without a stored program folder")
        << zipped << "usr/lib/opera/plugins/a.so" << bob << QString();
}

// The chosen profile and program folders are the same for every row; only the local folder comes
// from the row. A nullopt result becomes the empty string, so the rows that are written nowhere
// compare against an empty placed value.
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
    // The entry repeats the archive's profile folder below itself, so a placement that matched the
    // stored folder anywhere but at the start would give a different name.
    const QString crafted = "home/alice/.opera/x/home/alice/.opera";
    QTest::newRow("clean") << "/home/me/.opera" << crafted << "home/me/.opera/x/home/alice/.opera";
    // A trailing slash on the chosen profile must not produce a double slash or a name that ends
    // in "/" where the entry's does not.
    QTest::newRow("trailing slash")
        << "/home/me/.opera/" << crafted << "home/me/.opera/x/home/alice/.opera";
    // For a folder entry the result ends in exactly one slash, the one the entry itself carries.
    QTest::newRow("trailing slash, folder entry") << "/home/me/.opera/"
                                                  << "home/alice/.opera/mail/"
                                                  << "home/me/.opera/mail/";
    // Repeated slashes in the chosen folder are expected to collapse to one.
    QTest::newRow("double slash") << "/home//me/.opera"
                                  << "home/alice/.opera/mail/index.dat"
                                  << "home/me/.opera/mail/index.dat";
    // A "." component in the chosen folder is expected to be dropped.
    QTest::newRow("dot folder") << "/home/./me/.opera"
                                << "home/alice/.opera/mail/index.dat"
                                << "home/me/.opera/mail/index.dat";
    QTest::newRow("every spelling at once")
        << "//home/./me//.opera/" << crafted << "home/me/.opera/x/home/alice/.opera";
}

// profile is passed as both the chosen profile and the chosen local folder, so mail entries land
// under the same cleaned folder as every other profile entry.
void RestoreRulesTest::placedNameIsTheNameChecked() {
    QFETCH(QString, profile);
    QFETCH(QString, entry);
    QFETCH(QString, placed);
    const TArchiveLayout layout = layoutOf("home/alice/.opera | home/alice/.opera | usr/lib/opera");
    const std::optional<QString> destination =
        PlacedEntryName(entry, layout, profile, "/opt/opera", profile);
    QCOMPARE(destination.value_or(QString()), placed);
}

// Each row lists an archive's entries, whether its records mark them as made on Windows, and the
// program folders the records name. The expected layout uses the shown notation, and rows that
// write only three fields expect plugins, no mail tree and no widgets tree.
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
    // A program folder counts only when a record names it: the next row has the same entries and
    // no named program, so its layout has none.
    QTest::newRow("profile and the program a record names")
        << profile + program << false << usrLibOpera << both;
    QTest::newRow("a program folder no record names is no program folder")
        << profile + program << false << QStringList() << profileAlone;
    // A named program folder with no entries under it is not put in the layout.
    QTest::newRow("no program folder") << profile << false << usrLibOpera << profileAlone;
    // A program folder is found without any plug-ins; its other files are enough.
    QTest::newRow("program folder without plug-ins")
        << profile + QStringList{"usr/lib/opera/operadef6.ini", "usr/lib/opera/opera6.adr"} << false
        << usrLibOpera << both;
    // Without mail or widgets, the profile is still found from its other files.
    QTest::newRow("profile without mail or widgets")
        << QStringList{"home/alice/.opera/operaprefs.ini", "home/alice/.opera/wand.dat",
                       "home/alice/.opera/toolbar/x.ini", "usr/lib/opera/plugins/a.so"}
        << false << usrLibOpera << both;
    QTest::newRow("profile of address books only")
        << QStringList{"home/alice/.opera/speeddial.ini", "home/alice/.opera/bookmarks.adr",
                       "home/alice/.opera/contacts.adr", "usr/lib/opera/operadef6.ini"}
        << false << usrLibOpera << both;
    // Address books under the program folder do not turn it into a second profile.
    QTest::newRow("the program's default address books beside a profile")
        << profile + QStringList{"usr/lib/opera/defaults/bookmarks.adr",
                                 "usr/lib/opera/defaults/search.ini"}
        << false << usrLibOpera << both;
    // Parent folders whose names match a tree do not draw the layout toward them; the profile and
    // program folders found are the deeper ones.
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
    // File and folder names are recognised in any letter case.
    QTest::newRow("folder names in any case")
        << QStringList{"home/alice/.opera/WAND.DAT", "home/alice/.opera/Mail/index.dat",
                       "usr/lib/opera/Plugins/a.so"}
        << false << usrLibOpera << both;
    // A folder named mail below a deeper subfolder of the profile belongs to the profile and does
    // not make a local folder.
    QTest::newRow("a folder named mail inside the profile is the profile's")
        << QStringList{"home/al/.opera/operaprefs.ini", "home/al/.opera/toolbar/mail/t.ini"}
        << false << QStringList() << "home/al/.opera | home/al/.opera | -";
    // The roaming folder holds no mail, and another folder with the same last name keeps a mail
    // store, so that other folder is expected as the local one.
    QTest::newRow("roaming apart from a local folder of its name that keeps a mail store")
        << QStringList{"home/alice/.config/opera/operaprefs.ini",
                       "home/alice/.config/opera/wand.dat", "home/alice/.opera/mail/index.dat",
                       "home/alice/.opera/mail/omailbase.dat"}
        << false << QStringList() << "home/alice/.config/opera | home/alice/.opera | -";
    QTest::newRow("roaming apart from a local folder of its name that keeps widgets")
        << QStringList{"home/alice/.config/opera/operaprefs.ini",
                       "home/alice/.opera/widgets/widgets.dat", "home/alice/.opera/widgets/w/x"}
        << false << QStringList() << "home/alice/.config/opera | home/alice/.opera | -";
    // Here the other folder holds a single mail entry, and the expected local folder is the
    // roaming one.
    QTest::newRow("a folder of the profile's name is no local folder for its name alone")
        << QStringList{"home/alice/.config/opera/operaprefs.ini",
                       "home/alice/.opera/mail/index.dat"}
        << false << QStringList() << "home/alice/.config/opera | home/alice/.config/opera | -";
    // A folder with the profile's last name under another parent, holding a folder named mail, is
    // not taken as the local folder.
    QTest::newRow("a source tree named opera beside a profile without mail")
        << QStringList{".opera/operaprefs.ini", ".opera/wand.dat", "src/opera/mail/Makefile",
                       "src/opera/mail/smtp.c"}
        << false << QStringList() << ".opera | .opera | -";
    // In the Windows layout the local folder is found at its own path, even though its mail files
    // carry none of the profile's marks.
    QTest::newRow("the Windows layout's local folder, its mail without marks")
        << QStringList{"Users/al/AppData/Roaming/Opera/Opera/operaprefs.ini",
                       "Users/al/AppData/Local/Opera/Opera/mail/index.ini"}
        << false << QStringList()
        << "Users/al/AppData/Roaming/Opera/Opera | Users/al/AppData/Local/Opera/Opera | -";
    QTest::newRow("the older Windows layout's local folder")
        << QStringList{"Documents and Settings/al/Application Data/Opera/Opera/wand.dat",
                       "Documents and Settings/al/Local Settings/Application Data/Opera/Opera/"
                       "mail/index.ini"}
        << false << QStringList()
        << "Documents and Settings/al/Application Data/Opera/Opera | Documents and Settings/al/"
           "Local Settings/Application Data/Opera/Opera | -";
    // A mail folder under a folder with another last name is not taken as the local folder.
    QTest::newRow("a folder of another name holding mail is no local folder")
        << QStringList{"home/al/.opera/operaprefs.ini", "home/al/Documents/mail/x.eml"} << false
        << QStringList() << "home/al/.opera | home/al/.opera | -";
    // Profile files in a relative folder at the top give a layout with that folder as both roaming
    // and local.
    QTest::newRow("zipped by hand with its folder's name")
        << QStringList{"opera/operaprefs.ini", "opera/bookmarks.adr", "opera/mail/opera/x",
                       "opera/sessions/autosave.win"}
        << false << QStringList() << "opera | opera | -";
    // Files directly at the archive's top give "." for both roaming and local.
    QTest::newRow("zipped from inside the profile folder")
        << QStringList{"operaprefs.ini", "wand.dat", "mail/index.dat", "sessions/autosave.win"}
        << false << QStringList() << ". | . | -";
    // With the profile at the top, a path inside it that looks like a program folder stays part of
    // the profile, and no program folder is set.
    QTest::newRow("zipped from inside, a folder named like a program's inside it")
        << QStringList{"operaprefs.ini", "wand.dat", "usr/lib/opera/plugins/a.so"} << false
        << QStringList() << ". | . | -";
    QTest::newRow("a profile of mail and its own plug-ins, beside a program folder")
        << QStringList{"home/al/.opera/operaprefs.ini", "home/al/.opera/mail/store/1.mbs",
                       "home/al/.opera/plugins/a.so", "usr/lib/opera/operadef6.ini"}
        << false << usrLibOpera << "home/al/.opera | home/al/.opera | usr/lib/opera";
    // Plug-ins inside a profile at the top do not make the top a program folder.
    QTest::newRow("a profile of its own plug-ins, zipped from inside")
        << QStringList{"operaprefs.ini", "plugins/a.so", "plugins/a.ini"} << false << QStringList()
        << ". | . | -";
    // The profile folder is one level below the program folder, so the two nest; the program is
    // found although no record names it.
    QTest::newRow("portable: the profile inside the program folder")
        << QStringList{"home/a/opera-usb/operadef6.ini",
                       "home/a/opera-usb/search.ini",
                       "home/a/opera-usb/plugins/a.so",
                       "home/a/opera-usb/profile/operaprefs.ini",
                       "home/a/opera-usb/profile/search.ini",
                       "home/a/opera-usb/profile/mail/accounts.ini"}
        << false << QStringList()
        << "home/a/opera-usb/profile | home/a/opera-usb/profile | home/a/opera-usb";
    // A program folder whose last name is program is found when a record names it.
    QTest::newRow("a program folder named program, made here")
        << profile +
               QStringList{"opt/opera/program/operadef6.ini", "opt/opera/program/plugins/a.so"}
        << false << QStringList{"opt/opera/program"}
        << "home/alice/.opera | home/alice/.opera | opt/opera/program";
    // Other programs' folders beside the profile in a home folder are left out; only the profile
    // folder is chosen.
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
    // Marked as made on Windows, the program folder is found without any record naming it, and the
    // plug-in tree becomes program/plugins.
    QTest::newRow("made on Windows")
        << windows << true << QStringList()
        << "Users/al/AppData/Roaming/Opera/Opera 9 | Users/al/AppData/Local/Opera/Opera 9 | "
           "Program Files/Opera | program/plugins";
    // The same entries without the Windows mark give no program folder.
    QTest::newRow("the Windows layout, made here")
        << windows << false << QStringList()
        << "Users/al/AppData/Roaming/Opera/Opera 9 | Users/al/AppData/Local/Opera/Opera 9 | -";
    // An archive of only a mail folder's contents has no profile: roaming, local and program are
    // all absent, and the mail tree is the archive's top.
    QTest::newRow("a mail folder zipped from inside it")
        << QStringList{"accounts.ini", "omailbase.dat", "store/account1/mbox"} << false
        << QStringList() << "- | - | - | plugins | . | -";
    // The widgets counterpart of the row above: only the widgets tree is set, at the top.
    QTest::newRow("a widgets folder zipped from inside it")
        << QStringList{"widgets.dat", "clock/config.xml"} << false << QStringList()
        << "- | - | - | plugins | - | .";
    // Mail and widgets trees are found under their stored folder with no profile, no local folder
    // and no program.
    QTest::newRow("a local folder apart, alone")
        << QStringList{"Local/Opera/mail/mailbase.dat", "Local/Opera/mail/store/x",
                       "Local/Opera/widgets/widgets.dat"}
        << false << QStringList() << "- | - | - | plugins | Local/Opera/mail | Local/Opera/widgets";
}

// madeOnWindows marks either every entry or none. Only the program records are filled, from
// namedPrograms; the other two record lists stay empty. A layout must be found, and it is compared
// through shown so that a mismatch names the field.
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
    // Without records, these settings files bear no profile mark, so no layout is found.
    QVERIFY(!StoredFolders::Find(entries).Layout);
    // A record naming the profile folder and one naming the program are both taken as stated,
    // while the mail and widgets trees stay absent.
    const StoredFolders::TReading found =
        StoredFolders::Find(entries, {}, {{"home/al/.opera"}, {}, {"usr/lib/opera"}});
    QVERIFY(found.Layout);
    QCOMPARE(shown(*found.Layout),
             "home/al/.opera | home/al/.opera | usr/lib/opera | plugins | - | -");
}

// In these rows no single profile can be chosen: Layout must be empty, and Profiles must list the
// candidate profile folders in the order the row gives, or nothing at all.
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
    QTest::newRow("three profiles of a home folder")
        << QStringList{".opera/operaprefs.ini", ".opera-next/wand.dat", ".opera-beta/wand.dat"}
        << QStringList{".opera", ".opera-next", ".opera-beta"};
    // The empty string is the profile at the archive's top; it comes first, before the one inside
    // it.
    QTest::newRow("a profile at the top and one inside it")
        << QStringList{"operaprefs.ini", "old/operaprefs.ini"} << QStringList{"", "old"};
    QTest::newRow("no profile") << QStringList{"usr/lib/opera/plugins/a.so"} << QStringList();
    QTest::newRow("only program files")
        << QStringList{"usr/lib/opera/operadef6.ini"} << QStringList();
    // A profile reached through ".." is not offered as a candidate.
    QTest::newRow("profile below a climbing folder")
        << QStringList{"../alice/.opera/wand.dat", "../alice/.opera/mail/index.dat"}
        << QStringList();
    // Two mail folders and no profile give no layout and no candidates.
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

// Each extract's specifications are kept as one list, in the extracts' order, so a comparison
// checks both how many extracts there are and what each one holds.
QList<QStringList> specificationsOf(const QList<RestoreItems::TItemExtract>& extracts) {
    QList<QStringList> specifications;
    for (const RestoreItems::TItemExtract& extract : extracts)
        specifications << extract.Specifications();
    return specifications;
}

} // namespace

// The layout r/.o | l/.o | p/o gives three distinct folders. The rows expect roaming items to name
// files or trees under the roaming folder, Mail and Widgets to use the local folder, Plug-ins to
// use the program folder, and All to have one "*.*" extract per folder.
void RestoreRulesTest::itemExtracts_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<QList<QStringList>>("extracts");
    using L = QList<QStringList>;
    QTest::newRow("All") << int(RestoreItems::All) << L{{"r/.o/*.*"}, {"p/o/*.*"}, {"l/.o/*.*"}};
    QTest::newRow("Bookmarks") << int(RestoreItems::Bookmarks) << L{{"r/.o/bookmarks.adr"}};
    QTest::newRow("Contacts") << int(RestoreItems::Contacts) << L{{"r/.o/contacts.adr"}};
    // Filters is one extract with three specifications, not three extracts.
    QTest::newRow("Filters") << int(RestoreItems::Filters)
                             << L{{"r/.o/override.ini", "r/.o/override_downloaded.ini",
                                   "r/.o/urlfilter.ini"}};
    QTest::newRow("Mail") << int(RestoreItems::Mail) << L{{"l/.o/mail/*.*"}};
    QTest::newRow("Notes") << int(RestoreItems::Notes) << L{{"r/.o/notes.adr"}};
    QTest::newRow("Opera6") << int(RestoreItems::Opera6) << L{{"r/.o/operaprefs.ini"}};
    QTest::newRow("Plug-ins") << int(RestoreItems::PlugIns) << L{{"p/o/plugins/*.*"}};
    QTest::newRow("Search") << int(RestoreItems::Search) << L{{"r/.o/search.ini"}};
    QTest::newRow("Sessions") << int(RestoreItems::Sessions) << L{{"r/.o/sessions/*.*"}};
    // Skins takes only zip files in the skin folder, not every file in it.
    QTest::newRow("Skins") << int(RestoreItems::Skins) << L{{"r/.o/skin/*.zip"}};
    QTest::newRow("Wand") << int(RestoreItems::Wand) << L{{"r/.o/wand.dat"}};
    QTest::newRow("Widgets") << int(RestoreItems::Widgets) << L{{"l/.o/widgets/*.*"}};
}

// The item travels through the table as an int and is cast back to a position before ExtractsFor
// is called.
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
    // When folders coincide, All gives one extract per distinct folder, so no folder is extracted
    // twice.
    QTest::newRow("All, local is roaming")
        << "h/.o | h/.o | p/o" << int(RestoreItems::All) << L{{"h/.o/*.*"}, {"p/o/*.*"}};
    QTest::newRow("All, all three the same")
        << "x/o | x/o | x/o" << int(RestoreItems::All) << L{{"x/o/*.*"}};
    QTest::newRow("All, no program folder")
        << "h/.o | h/.o | -" << int(RestoreItems::All) << L{{"h/.o/*.*"}};
    // With the profile at the top, the specification has no folder prefix at all.
    QTest::newRow("All, profile at the top") << ". | . | -" << int(RestoreItems::All) << L{{"*.*"}};
    QTest::newRow("Bookmarks, profile at the top")
        << ". | . | -" << int(RestoreItems::Bookmarks) << L{{"bookmarks.adr"}};
    // The Plug-ins specification follows the layout's plug-in tree below the program folder.
    QTest::newRow("Plug-ins of the Windows program")
        << "r | l | Program Files/Opera | program/plugins" << int(RestoreItems::PlugIns)
        << L{{"Program Files/Opera/program/plugins/*.*"}};
    // With no program folder, Plug-ins gives no extract at all: the list is empty.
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
    // Taken compares the folder literally, so a "*" in the stored folder matches only a "*".
    QTest::newRow("name matched by the star") << "home/alice/.opera/operaprefs.ini" << false;
    // The comparison also keeps letter case, so the folder in capitals is not taken.
    QTest::newRow("the folder in capitals") << "HOME/AL*CE/.OPERA/operaprefs.ini" << false;
    // A sibling folder whose name only begins alike is not below the folder.
    QTest::newRow("a folder that begins alike") << "home/al*ce/.opera-next/x" << false;
}

// The extract is built from a folder, its patterns and an empty third field. Taken filters a list
// of names down to the ones the extract takes, and Specifications joins folder and pattern with
// the star left as it is.
void RestoreRulesTest::extractTakesWholeFolders() {
    QFETCH(QString, entry);
    QFETCH(bool, taken);
    const RestoreItems::TItemExtract extract{"home/al*ce/.opera", {"*.*"}, {}};
    QCOMPARE(extract.Taken({entry}), taken ? QStringList{entry} : QStringList());
    // The library is given the folder as it is stored.
    QCOMPARE(extract.Specifications(), QStringList{"home/al*ce/.opera/*.*"});
}

// "All" on an archive whose folders nest (a portable installation's profile inside its program
// folder): each entry is taken by the extract of the innermost folder that holds it, and the
// library, given that extract's specifications, selects exactly its entries, so that no entry
// is written twice and the figures count each file once.
void RestoreRulesTest::everyEntryIsTakenByOneExtract_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("entries");
    // These entries sit near the boundaries: a file at the program folder's top, a folder named
    // profile inside plugins, a sibling profiles that begins like profile, and a plugins entry
    // with no trailing slash.
    const QStringList portable = {"h/usb/opera",
                                  "h/usb/search.ini",
                                  "h/usb/operadef6.ini",
                                  "h/usb/plugins/a.so",
                                  "h/usb/plugins/profile/x.ini",
                                  "h/usb/profile/operaprefs.ini",
                                  "h/usb/profile/search.ini",
                                  "h/usb/profile/mail/accounts.ini",
                                  "h/usb/profile/widgets/widgets.dat",
                                  "h/usb/profiles/old.ini",
                                  "h/usb/plugins"};
    QTest::newRow("portable") << "h/usb/profile | h/usb/profile | h/usb" << portable;
    // Entries in other letter cases are taken by no extract, though the library's case-blind match
    // may still select them; the test allows that.
    QTest::newRow("portable, in other letter cases")
        << "h/usb/profile | h/usb/profile | h/usb"
        << portable + QStringList{"H/USB/PROFILE/wand.dat", "h/usb/Plugins/Profile/x.adr"};
    // Files between the program folder and the profile, under data, belong to the program's
    // extract.
    QTest::newRow("profile two folders down the program")
        << "p/data/profile | p/data/profile | p" << QStringList{"p/opera",
                                                                "p/data/standard.ini",
                                                                "p/data/profile/wand.dat",
                                                                "p/data/profile/sub/a.ini",
                                                                "p/data/skin/x.zip",
                                                                "p/plugins/a.so"};
    // The program folder nests inside a profile at the top: entries under its path belong to the
    // program extract, and the rest of usr belongs to the profile.
    QTest::newRow("program inside a profile zipped from inside")
        << ". | . | usr/lib/opera"
        << QStringList{"operaprefs.ini", "mail/x", "usr/a.ini", "usr/lib/opera/operadef6.ini",
                       "usr/lib/opera/plugins/a.so"};
    // p/locale begins like the local folder p/local but is not below it, so it falls to the
    // program extract.
    QTest::newRow("local folder inside the program folder")
        << "r/.opera | p/local | p"
        << QStringList{"r/.opera/wand.dat", "p/opera", "p/local/mail/x", "p/local/widgets/w",
                       "p/locale/en.lng"};
    QTest::newRow("folders apart")
        << "h/.opera | h/.opera | usr/lib/opera"
        << QStringList{"h/.opera/wand.dat", "h/.opera/mail/x", "usr/lib/opera/operadef6.ini"};
}

// For each extract, Taken gives its own entries, and NamesMatched applies the library's matching
// to the specifications that extract chooses for these entries. The test checks that the selection
// holds every taken entry, selects no entry another extract takes, and that each entry under some
// folder is taken exactly once.
void RestoreRulesTest::everyEntryIsTakenByOneExtract() {
    QFETCH(QString, layout);
    QFETCH(QStringList, entries);
    const QList<RestoreItems::TItemExtract> extracts =
        RestoreItems::ExtractsFor(RestoreItems::All, layoutOf(layout));
    QList<QStringList> taken;
    for (const RestoreItems::TItemExtract& extract : extracts)
        taken << extract.Taken(entries);
    // This is true when any extract takes the name. It separates a stray selection of another
    // extract's entry, which fails, from a name in another letter case that no extract takes,
    // which is allowed.
    const auto takenByAny = [&taken](const QString& name) {
        return std::any_of(taken.begin(), taken.end(),
                           [&name](const QStringList& own) { return own.contains(name); });
    };
    QStringList all;
    for (qsizetype x = 0; x < extracts.size(); ++x) {
        const QStringList selected =
            RestoreItems::NamesMatched(extracts[x].SpecificationsAmong(entries), entries);
        for (const QString& name : taken[x])
            QVERIFY2(selected.contains(name), qPrintable(extracts[x].folder + " misses " + name));
        // Beyond its own entries the library's match takes only names in other letter cases,
        // which no extract writes.
        for (const QString& name : selected)
            QVERIFY2(taken[x].contains(name) || !takenByAny(name),
                     qPrintable(extracts[x].folder + " selects " + name));
        all << taken[x];
    }
    // After duplicates are removed the size must not change, which proves that no entry was taken
    // by two extracts.
    QStringList once = all;
    once.removeDuplicates();
    QCOMPARE(all.size(), once.size());
    // An entry under some extract's folder must be taken, and one outside them all must not be; an
    // empty folder is the archive's top and holds every entry.
    for (const QString& entry : entries) {
        const bool held = std::any_of(extracts.begin(), extracts.end(), [&entry](auto& extract) {
            return extract.folder.isEmpty() || FolderPath::IsBelow(entry, extract.folder);
        });
        QCOMPARE(all.contains(entry), held);
    }
}

namespace {

// A comment that a backup of these folders writes.
QString noteOf(const QString& roaming, const QString& local, const QString& program) {
    // The first line is the header the parser expects, and an empty folder gets no line, as Of
    // writes it when there is no program folder.
    QStringList lines{"Kestrune backup description"};
    if (!roaming.isEmpty())
        lines << "roaming=" + roaming;
    if (!local.isEmpty())
        lines << "local=" + local;
    if (!program.isEmpty())
        lines << "program=" + program;
    return lines.join('\n');
}

} // namespace

// A backup's note of its folders is trusted only where its files bear it out: folders a folder
// typed on the Setup page could be, a profile that bears a profile's marks where the archive
// holds any, and no folder holding another kind's marks. In the table "<home>" is the home
// folder as an archive stores it.
void RestoreRulesTest::descriptionTrustedWhereTheMarksAgree_data() {
    QTest::addColumn<QStringList>("folders"); // roaming, local, program, as stored
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("trusted");
    const QStringList opera = {"h/a/.opera/operaprefs.ini", "h/a/.opera/wand.dat",
                               "h/a/.opera/mail/accounts.ini", "h/a/.opera/mail/store/1.mbs"};
    const QStringList program = {"usr/lib/opera/operadef6.ini", "usr/lib/opera/plugins/a.so"};
    // The placeholders are replaced in the slot by the real home folder without its root, so these
    // rows follow whatever home folder the machine has.
    const QStringList home = {"<home>/.opera/operaprefs.ini", "<home>/.opera/wand.dat",
                              "<home>/.bashrc", "<home>/.config/autostart/x.desktop"};
    QTest::newRow("the program's own backup")
        << QStringList{"h/a/.opera", "h/a/.opera", "usr/lib/opera"} << opera + program << true;
    QTest::newRow("portable") << QStringList{"h/usb/profile", "h/usb/profile", "h/usb"}
                              << QStringList{"h/usb/profile/wand.dat", "h/usb/search.ini",
                                             "h/usb/plugins/a.so"}
                              << true;
    // A copy of the profile's files inside the profile does not make the note untrusted.
    QTest::newRow("an old copy of the profile inside it")
        << QStringList{"h/a/.opera", "h/a/.opera", ""}
        << opera + QStringList{"h/a/.opera/old/operaprefs.ini"} << true;
    // A local folder apart that holds the mail agrees with the note; widgets kept in the roaming
    // folder do not contradict it.
    QTest::newRow("a local folder apart that keeps the mail")
        << QStringList{"h/a/.opera", "h/a/.cache/opera", ""}
        << QStringList{"h/a/.opera/wand.dat", "h/a/.cache/opera/mail/accounts.ini",
                       "h/a/.opera/widgets/widgets.dat"}
        << true;
    // Files with no marks leave nothing to contradict the note, so it is trusted.
    QTest::newRow("no marks at all") << QStringList{"h/a/.opera", "h/a/.opera", ""}
                                     << QStringList{"h/a/.opera/bookmarks.adr"} << true;
    // The home folder named as the profile is refused, though a profile folder with marks lies
    // below it.
    QTest::newRow("the home as the profile")
        << QStringList{"<home>", "<home>", ""} << home << false;
    QTest::newRow("another home as the profile")
        << QStringList{"h/b", "h/b", ""}
        << QStringList{"h/b/.opera/operaprefs.ini", "h/b/.opera/wand.dat", "h/b/.bashrc"} << false;
    // The note names the mail folder as the profile and the profile as the program, and the
    // profile's marks then sit in the program folder.
    QTest::newRow("the mail as the profile, the profile as the program")
        << QStringList{"h/a/.opera/mail", "h/a/.opera/mail", "h/a/.opera"} << opera << false;
    QTest::newRow("profile and program swapped")
        << QStringList{"usr/lib/opera", "usr/lib/opera", "h/a/.opera"} << opera + program << false;
    // The folder the note calls local holds the profile's marks, so the note is refused.
    QTest::newRow("a profile kept as the local folder")
        << QStringList{"h/a/.config/opera", "h/a/.opera", ""}
        << opera + QStringList{"h/a/.config/opera/bookmarks.adr"} << false;
    // A mail store below the program folder is another kind's mark inside it, so the note is
    // refused.
    QTest::newRow("a mail store in the program folder")
        << QStringList{"h/a/.opera", "h/a/.opera", "usr/lib/opera"}
        << opera + program + QStringList{"usr/lib/opera/mail/omailbase.dat"} << false;
    // A program folder above the home folder is refused as one that could not be typed on the
    // Setup page.
    QTest::newRow("the folder above the home as the program")
        << QStringList{"h/a/.opera", "h/a/.opera", "<above>"}
        << opera + QStringList{"<above>/x/operadef6.ini"} << false;
}

// home and above come from the machine's home folder through WithoutRoot, so rows can name folders
// relative to it. above must not be empty, which requires the home folder to sit deeper than
// directly under the root.
void RestoreRulesTest::descriptionTrustedWhereTheMarksAgree() {
    QFETCH(QStringList, folders);
    QFETCH(QStringList, entries);
    QFETCH(bool, trusted);
    const QString home = WithoutRoot(QDir::homePath());
    const QString above = WithoutRoot(QFileInfo(QDir::homePath()).path());
    QVERIFY(!above.isEmpty());
    // replaceInStrings changes both lists in place, so entries and folders are rewritten before
    // the note is built.
    for (QStringList* names : {&folders, &entries})
        names->replaceInStrings("<home>", home).replaceInStrings("<above>", above);
    const QString note = noteOf(folders[0], folders[1], folders[2]);
    // The note must parse, so a refusal below comes from the entries and not from the note's form.
    QVERIFY(BackupDescription::Parse(note));
    const std::optional<TArchiveLayout> layout = KnownLayout::FromDescription(note, entries);
    QCOMPARE(bool(layout), trusted);
    // Not trusted, the note is not stood in for by the record the archive is named after.
    if (!trusted)
        QVERIFY(!KnownLayout::Find(
            note, TInstallationFolders{"/h/a/.opera", "/h/a/.opera", "/usr/lib/opera"}, entries));
}

// The rows describe the library's matching over the slot's entry list: letter case is ignored,
// "*.*" reaches into subfolders, a leading slash is ignored, and any one matching specification is
// enough.
void RestoreRulesTest::entriesMatchedAsTheLibraryMatches_data() {
    QTest::addColumn<QStringList>("specifications");
    QTest::addColumn<bool>("matched");
    QTest::newRow("file by name") << QStringList{"home/a/.opera/bookmarks.adr"} << true;
    QTest::newRow("letter case ignored") << QStringList{"home/a/.opera/BOOKMARKS.ADR"} << true;
    QTest::newRow("star reaches into subfolders") << QStringList{"home/a/.opera/mail/*.*"} << true;
    QTest::newRow("leading root ignored") << QStringList{"/home/a/.opera/wand.dat"} << true;
    QTest::newRow("one of several")
        << QStringList{"home/a/.opera/override.ini", "home/a/.opera/urlfilter.ini"} << true;
    // A specification for a folder with no entries matches nothing.
    QTest::newRow("folder the backup never takes")
        << QStringList{"home/a/.opera/sessions/*.*"} << false;
    // A folder that only begins like an existing one matches nothing.
    QTest::newRow("another installation's folder")
        << QStringList{"home/a/.opera-next/*.*"} << false;
    QTest::newRow("no specification") << QStringList{} << false;
}

// The result is reduced to whether anything matched; which entries matched is not compared.
void RestoreRulesTest::entriesMatchedAsTheLibraryMatches() {
    QFETCH(QStringList, specifications);
    QFETCH(bool, matched);
    const QStringList entries = {"home/a/.opera/bookmarks.adr", "home/a/.opera/wand.dat",
                                 "home/a/.opera/urlfilter.ini",
                                 "home/a/.opera/mail/store/account1/mbox", "usr/lib/opera/"};
    QCOMPARE(!RestoreItems::EntriesMatched(specifications, entries).isEmpty(), matched);
}

// Every position below Count is checked, so each item's follow-up is fixed: Opera6 replaces in the
// buffer, Widgets loads the widgets list, and every other item has none.
void RestoreRulesTest::followUps() {
    using RestoreItems::FollowUp;
    for (int item = 0; item < RestoreItems::Count; ++item) {
        const FollowUp expected = item == RestoreItems::Opera6    ? FollowUp::ReplaceInBuffer
                                  : item == RestoreItems::Widgets ? FollowUp::LoadWidgetsList
                                                                  : FollowUp::None;
        QCOMPARE(RestoreItems::FollowUpOf(RestoreItems::Position(item)), expected);
    }
}

// The rows fix ReplaceInText: with a replacement no longer than the search text, only the first
// occurrence changes; with a longer one, every occurrence from the first on is replaced, and the
// inserted text, which contains the search text, is not replaced again.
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
    // The search keeps letter case, so the upper-case occurrence is left alone.
    QTest::newRow("case-sensitive") << "AB ab"
                                    << "ab"
                                    << ""
                                    << "AB ";
    // An empty search text leaves the text unchanged rather than inserting at every position.
    QTest::newRow("empty find finds nothing") << "ab"
                                              << ""
                                              << "x"
                                              << "ab";
    QTest::newRow("not found") << "ab"
                               << "zz"
                               << "x"
                               << "ab";
}

// ReplaceInText changes its first argument in place, and that argument is then compared.
void RestoreRulesTest::replaceEvent() {
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(QString, replace);
    QFETCH(QString, after);
    ReplaceInText(text, find, replace);
    QCOMPARE(text, after);
}

// ScriptedDialogs records each modeless show by its title. shown fires only when the dialog opens
// from closed; a second execute while it is open records another show but no second signal.
// Replace and Replace All each emit replaceRequested once, and after Close the next execute fires
// shown again.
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
    // Close must leave the dialog closed, which makes the next execute count as a fresh show.
    QVERIFY(!dialog.isOpen());
    dialog.execute(dialogs);
    QCOMPARE(shown.count(), 2);
}

// Setting 300 characters keeps only MaxTextLength of them in each box; the test holds only while
// MaxTextLength is below 300.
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
    // Each written description starts with this header line, followed by roaming, local and
    // program in that order, each as "key=" and the folder without its root.
    const QString head = "Kestrune backup description\n";
    const QStringList usual{"/home/anna/.opera", "/home/anna/.opera", "/usr/lib/opera"};
    QTest::newRow("usual")
        << usual << QStringList{"home/anna/.opera/wand.dat", "usr/lib/opera/operadef6.ini"}
        << head + "roaming=home/anna/.opera\nlocal=home/anna/.opera\nprogram=usr/lib/opera";
    // The program folder is named, but no entry lies below it, so its line is dropped.
    QTest::newRow("program without files")
        << usual << QStringList{"home/anna/.opera/wand.dat"}
        << head + "roaming=home/anna/.opera\nlocal=home/anna/.opera";
    // With an empty program folder there is no line, though program-like entries are present.
    QTest::newRow("program left out")
        << QStringList{"/home/anna/.opera", "/home/anna/.opera", ""}
        << QStringList{"home/anna/.opera/wand.dat", "usr/lib/opera/operadef6.ini"}
        << head + "roaming=home/anna/.opera\nlocal=home/anna/.opera";
    const QStringList portable{"/home/anna/usb/profile", "/home/anna/usb/profile",
                               "/home/anna/usb"};
    // In the portable layout, one file directly in the program folder is enough to name it.
    QTest::newRow("portable, the program's own file")
        << portable << QStringList{"home/anna/usb/profile/mail/x", "home/anna/usb/search.ini"}
        << head +
               "roaming=home/anna/usb/profile\nlocal=home/anna/usb/profile\nprogram=home/anna/usb";
    // Profile files inside the program folder do not count as the program's files.
    QTest::newRow("portable, only the profile's files")
        << portable << QStringList{"home/anna/usb/profile/search.ini"}
        << head + "roaming=home/anna/usb/profile\nlocal=home/anna/usb/profile";
    // A folder holding a line break cannot be written in this line-based format, so the
    // description is empty.
    QTest::newRow("a line break in a folder")
        << QStringList{"/home/anna/.op\nera", "/home/anna/.op\nera", ""}
        << QStringList{"home/anna/.op\nera/wand.dat"} << QString();
    // No entry lies below any named folder, so the description is empty and Parse fails on it.
    QTest::newRow("nothing taken") << usual << QStringList{"elsewhere/x.ini"} << QString();
}

// The description is written with Of and compared as text. Parse must succeed exactly when that
// text is not empty, and each parsed field must equal the value after its key in the expected
// text, or be nullopt where there is no such line.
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
    // The complete run: all three planned entries are offered, both files are written at their
    // planned sizes, the folder is made, and the extract ends.
    const QStringList everyEntry{"offer 0",   "offer 1", "offer 2", "write 0 5",
                                 "write 1 3", "mkdir 2", "end"};
    QTest::newRow("every entry written") << everyEntry << QStringList() << true;
    // Entry 1 is never offered, so a file of its planned size at its destination is not enough,
    // and it is reported as not written.
    QTest::newRow("listed, never offered, though a file of its size is there")
        << QStringList{"offer 0", "offer 2", "write 0 5", "write 1 3", "mkdir 2", "end"}
        << QStringList{"b (not written)"} << false;
    // Entry 0 is offered but written with 4 bytes instead of its planned 5.
    QTest::newRow("offered, left with another size")
        << QStringList{"offer 0", "offer 1", "offer 2", "write 0 4", "write 1 3", "mkdir 2", "end"}
        << QStringList{"a (not written)"} << false;
    // A zero-byte file stands where a folder is planned, and the entry is reported by its stored
    // name, slash included.
    QTest::newRow("a file where the folder belongs")
        << QStringList{"offer 0",   "offer 1",   "offer 2", "write 0 5",
                       "write 1 3", "write 2 0", "end"}
        << QStringList{"d/ (not written)"} << false;
    // The skip's reason is reported as given, even though the file ends up at its planned size.
    QTest::newRow("skipped keeps its reason")
        << QStringList{"offer 0",   "offer 1",
                       "offer 2",   "skip 1 a folder of that name is in the way",
                       "write 0 5", "write 1 3",
                       "mkdir 2",   "end"}
        << QStringList{"b (a folder of that name is in the way)"} << false;
    // A skip in one extract is cleared when a later extract offers and writes the entry correctly.
    QTest::newRow("skipped, then written by a later extract")
        << QStringList{"offer 0", "skip 0 damaged", "end"} + everyEntry << QStringList() << true;
    // The last write is what stays on disk: one that failed after a good one is not hidden.
    QTest::newRow("written, then skipped by a later extract")
        << everyEntry + QStringList{"offer 0", "skip 0 damaged", "end"}
        << QStringList{"a (damaged)"} << false;
    // A later extract that writes another size overrides the earlier good write.
    QTest::newRow("written, then left with another size by a later extract")
        << everyEntry + QStringList{"offer 0", "write 0 9", "end"} << QStringList{"a (not written)"}
        << false;
    // Entry 0 is named by a failure reported elsewhere: it stays out of NotRestored, but Complete
    // is false.
    QTest::newRow("failed as a whole: not restored, named by that failure")
        << QStringList{"offer 1", "offer 2", "write 1 3", "mkdir 2", "end", "elsewhere 0"}
        << QStringList() << false;
    // An offer and a skip of an entry outside the plan neither appear in the report nor spoil
    // completeness.
    QTest::newRow("unplanned entries are not the ledger's")
        << QStringList{"offer 7", "skip 7 damaged"} + everyEntry << QStringList() << true;
}

// Plan maps each entry index to its stored name, destination, planned size and whether it is a
// folder. The steps drive the ledger and the disk in the table's order; writes and mkdir touch
// only the disk, so the ledger learns of them only from what it finds there.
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
        // A step without a number, such as end, reads index 0 here, and the index is then not
        // used.
        const qint32 entry = words.value(1).toInt();
        // For indices past 2, value gives an empty string and the path is the root alone; the only
        // such step, offer 7, uses no path.
        const QString path = root + QStringList{"a", "b", "d"}.value(entry);
        if (words[0] == "offer") {
            ledger.Offered(entry);
        } else if (words[0] == "skip") {
            ledger.Skipped(entry, words.mid(2).join(' '));
        } else if (words[0] == "write") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // WriteOnly truncates on open, so each write leaves exactly that many bytes in the
            // file.
            file.write(QByteArray(words[2].toInt(), 'x'));
        } else if (words[0] == "mkdir") {
            QVERIFY(QDir().mkpath(path));
        } else if (words[0] == "end") {
            ledger.ExtractEnded();
        } else {
            // Any other word must be elsewhere, so a misspelt step fails here instead of being
            // ignored.
            QCOMPARE(words[0], "elsewhere");
            ledger.NamedElsewhere({entry});
        }
    }
    QCOMPARE(ledger.NotRestored(), notRestored);
    QCOMPARE(ledger.Complete(), complete);
}

// The test class is declared in this source file, so its meta-object code comes from the .moc file
// included right after.
KESTRUNE_TEST_MAIN(QApplication, RestoreRulesTest)
#include "tst_restore_rules.moc"

#pragma once

#include "ArchiveForms.h"
#include "CommandContext.h"
#include "RestoreItems.h"
#include "RestoreLedger.h"
#include "StoredFolders.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class QListWidget;
class QPlainTextEdit;
class QWidget;
class TCustomZipWright;
class TDriveComboBox;
class TReplaceDialog;
class TZipComboBox;
enum class UnZipSkipTypes : quint8;

// "Start Restore": brings the files of one backup archive back into the installation chosen in
// the Restore box, on the chosen volume: everything, or the ticked kinds of data. Every stored
// path is rewritten on the way out so that the files land in the chosen installation's folders.
class TRestoreCommand : public QObject {
    Q_OBJECT
public:
    static constexpr char StartingText[] = "Starting to restore files....";
    static constexpr char CompleteText[] = "Restore is Complete";
    static constexpr char FailurePrefix[] = "The restore failed: ";
    static constexpr char FailedText[] = "The restore failed.";
    // Asked when the window is closed while a restore runs.
    static constexpr char StopQuestion[] =
        "A restore is running. Stop it and close Kestrune?\n\nStopped, the restore leaves the "
        "files it has restored so far, and every other file as it was. Not stopped, the restore "
        "goes on and the window stays open.";
    // What a restore stopped by closing the window left.
    static constexpr char StoppedText[] =
        "The restore was stopped: %1 of %2 files were restored; the others are as they were.";
    static constexpr char StoppedBeforeAnyText[] =
        "The restore was stopped before it restored any file; every file is as it was.";
    // Said first in a failure: how much of the restore was done.
    static constexpr char SomeRestoredText[] =
        "%1 of %2 files were restored: the files listed were not restored, the others are "
        "complete";
    static constexpr char NoneRestoredText[] = "none of the %1 files was restored";
    static constexpr char AllRestoredText[] = "all %1 files were restored";
    static constexpr char NotInArchiveText[] = "not in this archive";
    static constexpr char NoProgramFolderText[] =
        "the program's files not restored, the installation has no program folder";
    static constexpr char NoInstallationText[] =
        "No installation to restore into: set one up on the Setup page.";
    static constexpr char NoArchiveText[] =
        "No archive chosen: choose a backup in the Restore box.";
    static constexpr char NothingTickedText[] =
        "Nothing chosen to restore: tick All, or the kinds of data to restore, in the Restore box.";
    static constexpr char NoProfileFolderText[] =
        "The installation \"%1\" has no profile folder set up, so nothing was restored: choose "
        "its profile folder on the Setup page.";
    static constexpr char WidgetsFile[] = "widgets/widgets.dat";
    static constexpr char OutsideText[] = "not in the installation's folders, not restored";
    static constexpr char LeavesItsFolderText[] = "its path leaves the folder";
    static constexpr char NoSpaceText[] = "no space left on the device";
    static constexpr char DiskFullText[] = "the disk of %1 is full";
    static constexpr char NoProfileText[] =
        "the archive %1 holds no profile folder (a folder with operaprefs.ini, wand.dat or the "
        "address books at its top) and no mail or widgets folder of its own, so nothing was "
        "restored";
    static constexpr char TwoProfilesText[] =
        "the archive %1 holds two profile folders, %2 and %3, so nothing was restored: it must "
        "hold one";
    static constexpr char ManyProfilesText[] =
        "the archive %1 holds %2 profile folders, %3, so nothing was restored: it must hold one";
    static constexpr char OutsideOneText[] =
        "1 entry outside the folders of the installation was not restored: %1";
    static constexpr char OutsideManyText[] =
        "%1 entries outside the folders of the installation were not restored: %2";

    // The Restore box's controls the command reads.
    struct TControls {
        // The archive: its text, or the item chosen from what the chooser found.
        const TZipComboBox& archiveBox;
        // The volume to restore onto.
        const TDriveComboBox& volumeBox;
        // The restore items, ticked or not, in the order of RestoreItems::Position.
        const QListWidget& items;
    };

    // The find-and-replace dialog and its hidden buffer are made children of `dialogParent`.
    TRestoreCommand(const TCommandContext& context, const TControls& controls,
                    QWidget* dialogParent);

    void Execute();
    // Asks the running restore to stop: the extract under way ends early and no further one
    // starts.
    void Cancel();
    // The set-extract-name event: the destination of one stored entry, relative like it.
    void ZipWright1SetExtName(TCustomZipWright* Sender, QString& FileName, bool& IsChanged);
    void ReplaceDialog1Show();
    void ReplaceDialog1Replace();

    // The full name of the archive the Restore box names: the archive of the item the user
    // chose, where the chooser found it, else the typed text: a full path as it stands, a name
    // inside the default backup folder.
    QString ChosenArchive() const;

    // Set by every restore and kept until the next: the archive's version name and the archive
    // forms of the chosen installation's folders.
    QString ArchiveVersion;
    TArchiveForms Rel;

    // The find-and-replace dialog of the "Opera6" item and the hidden buffer it works on.
    TReplaceDialog* ReplaceDialog1;
    QPlainTextEdit* RichEdit1;

private:
    // One extract: its specifications and the entries it is meant to write, by their position
    // in the archive's directory.
    struct TPlannedExtract {
        QStringList specifications;
        QList<qint32> entries;
    };
    // An item and the extracts of it that take entries of this archive.
    struct TPlannedItem {
        RestoreItems::Position item;
        QList<TPlannedExtract> extracts;
    };

    // Says what is missing when no installation, no archive or none of the items is chosen, or
    // when the items need a profile folder that the installation does not name; true when the
    // restore can go on.
    bool somethingChosen(const QList<RestoreItems::Position>& items);
    // Reads the archive's directory once, before any item, with its folder entries, which the
    // extract makes folders of; false (and reported) when the archive cannot be read.
    bool readArchive(const QString& archive);
    // Where the archive keeps the installation's folders; false (and reported) when the archive
    // does not tell.
    bool findStoredFolders(const QString& archive);
    // The folders the installation records name, as an archive stores them.
    StoredFolders::TNamedFolders namedFolders() const;
    // The items to restore: "All" alone when it is ticked, else every ticked one in list order.
    QList<RestoreItems::Position> tickedItems() const;
    // Plans the items' extracts and places every entry they take, once; an entry with no place
    // in the chosen installation's folders is left out.
    void planEntries(const QList<RestoreItems::Position>& items);
    // Where the entry lands, relative to the volume's root, as the extract-name event answers
    // it; nothing when it lands nowhere the restore may write.
    std::optional<QString> placed(const QString& entryName) const;
    // The archive's files that the items would take, or that "All" would, but that lie outside
    // every folder the restore recognised: stored elsewhere, with a root, or climbing out.
    QStringList outsideEntries(const QList<RestoreItems::Position>& items) const;
    // How many such files were not restored, and the first few of them; empty when none.
    QString outsideNote() const;
    void reportFailure(const QStringList& reasons);
    void reportOutcome();
    // How many of the files the restore meant to write it did write, as a failure says it
    // first.
    QString restoredShare() const;
    void restoreItem(const TPlannedItem& planned);
    void extract(RestoreItems::Position item, const TPlannedExtract& planned);
    // The skip event: an entry the extract did not write.
    void entrySkipped(const QString& entry, UnZipSkipTypes type, qint32 error,
                      const QString& reason);
    // The position of the entry the extract-name event offers, as the restore read the archive;
    // -1 when the restore cannot tell which entry it is.
    qint32 offeredPosition(const QString& storedName) const;
    // Notes the volume that holds `path` as one that filled up.
    void noteFullVolume(const QString& path);
    // The entries the planned extract is meant to write, noted in `planned` and the ledger's plan.
    void planPositions(const QStringList& names, TPlannedExtract& planned,
                       QHash<qint32, TRestoreLedger::TPlannedEntry>& ledger) const;
    void replaceStep();
    void widgetsStep();

    TCommandContext m_context;
    TControls m_controls;
    // The destination of every entry the items take, by its name as the library reads it
    // (without the final "/" of a folder entry): placed once by the check, answered from here
    // by every extract-name event.
    QHash<QString, QString> m_destinations;
    // Entries the extracts meet but the restore leaves out, by name as the library reads it:
    // named once, with the entries outside the installation's folders, or not at all (what the
    // library's match takes beyond the items' folders). They are not in the ledger.
    QSet<QString> m_leftOut;
    // What became of every entry the restore means to write.
    TRestoreLedger m_ledger;
    // The positions of the entries the extract under way is meant to write, and of those it
    // met but leaves to the extract that writes them.
    QSet<qint32> m_underWay;
    QSet<qint32> m_passedOver;
    // Counted by the skip event: an extract whose failures are its entries' own has them named
    // one by one, not as a failure of the whole extract.
    int m_skipsSeen = 0;
    // Which stored folders hold the profile, the local kinds and the program.
    TArchiveLayout m_layout;
    QList<TPlannedItem> m_plan;
    QString m_volumeRoot;
    // The archive's entry names as the library reads them, read once per restore: its files,
    // and its folder entries (without their final "/").
    QStringList m_fileNames;
    QStringList m_folderNames;
    // The names among them that a Windows host stored.
    QSet<QString> m_madeOnWindows;
    // The files left outside the installation's folders, in the archive's order.
    QStringList m_outside;
    // The archive's comment, where a backup of this program describes its folders.
    QString m_comment;
    // Every entry's name as the library reads it, by its position in the directory, and the
    // positions of each name (an archive may hold one name twice).
    QStringList m_entryNames;
    QHash<QString, QList<qint32>> m_positions;
    QStringList m_failures;
    // Items whose files the archive does not hold, or holds for a program folder the
    // installation does not have: no failure, but the user should know.
    QStringList m_notInArchive;
    // Where the archive keeps its program folder when the chosen installation names none: the
    // profile is restored, the program's files stay in the archive.
    std::optional<QString> m_programKept;
    bool m_cancelled = false;
    // Set when an extract met an entry that lands nowhere the restore may write: no further
    // extract runs.
    bool m_stopped = false;
    // The mount points of the volumes on which an entry was not written for want of space, in
    // the order they filled.
    QStringList m_fullVolumes;
};

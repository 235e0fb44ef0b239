#include "RestoreCommand.h"

#include "DataModule.h"
#include "DriveComboBox.h"
#include "FolderPath.h"
#include "InstallationRecord.h"
#include "KnownLayout.h"
#include "OperationGuard.h"
#include "ProgressDisplay.h"
#include "ReplaceDialog.h"
#include "TableCursor.h"
#include "TipDialog.h"
#include "UserDialogs.h"
#include "ZWDirEntry.h"
#include "ZipComboBox.h"
#include "ZipWrt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QStorageInfo>

namespace {

// Why an entry was not written: the restore's own words for the reasons it knows, else the
// library's where it gives one, else what the kind of skip says.
QString skipReason(UnZipSkipTypes type, qint32 error, const QString& libraryReason) {
    switch (error) {
    case esrDiskFull:
        return TRestoreCommand::NoSpaceText;
    case esrNameOutside:
        return TRestoreCommand::LeavesItsFolderText;
    case esrNameTaken:
        return "an earlier entry took its name";
    case esrDamaged:
        // How its data fails (it does not inflate, or not to what was stored) tells a changed
        // entry from a cut archive.
        return libraryReason.isEmpty() ? QString("damaged") : "damaged: " + libraryReason;
    default:
        break;
    }
    if (!libraryReason.isEmpty())
        return libraryReason;
    switch (type) {
    case UnZipSkipTypes::stOnFreshen:
    case UnZipSkipTypes::stNoOverwrite:
    case UnZipSkipTypes::stFileExists:
        return "not overwritten";
    case UnZipSkipTypes::stBadPassword:
        return "wrong password or damaged data";
    case UnZipSkipTypes::stNoEncryptionDLL:
    case UnZipSkipTypes::stCompressionUnknown:
    case UnZipSkipTypes::stUnknownZipHost:
        return "not supported";
    case UnZipSkipTypes::stZipFileFormatWrong:
        return "damaged";
    case UnZipSkipTypes::stGeneralExtractError:
        break;
    }
    return "refused or not written";
}

// The mount point of the volume that holds the path, or of its nearest folder that exists: a
// folder below the chosen volume may lie on a disk of its own.
QString volumeHolding(const QString& path) {
    QFileInfo folder(path);
    while (!folder.exists() && !folder.isRoot())
        folder.setFile(folder.path());
    const QStorageInfo volume(folder.absoluteFilePath());
    return volume.isValid() ? volume.rootPath() : folder.absoluteFilePath();
}

// The hosts of the Windows program and its file systems: MS-DOS (FAT), NTFS and VFAT.
bool isWindowsHost(quint8 host) {
    return host == 0 || host == 11 || host == 14;
}

} // namespace

TRestoreCommand::TRestoreCommand(const TCommandContext& context, const TControls& controls,
                                 QWidget* dialogParent)
    : ReplaceDialog1(new TReplaceDialog(dialogParent)), RichEdit1(new QPlainTextEdit(dialogParent)),
      m_context(context), m_controls(controls) {
    ReplaceDialog1->setObjectName("ReplaceDialog1");
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->hide();
    connect(ReplaceDialog1, &TReplaceDialog::shown, this, &TRestoreCommand::ReplaceDialog1Show);
    connect(ReplaceDialog1, &TReplaceDialog::replaceRequested, this,
            &TRestoreCommand::ReplaceDialog1Replace);
}

QString TRestoreCommand::ChosenArchive() const {
    const TZipComboBox& box = m_controls.archiveBox;
    const QString text = box.currentText();
    // Two archives of one name (one in a subfolder) are two items: the chosen one counts.
    const int chosen = box.currentIndex();
    if (chosen >= 0 && box.itemText(chosen) == text) {
        const QString found = box.itemData(chosen).toString();
        if (!found.isEmpty())
            return found;
    }
    // A full path names the archive wherever it lies; a name alone is one in the backup folder.
    if (QDir::isAbsolutePath(text))
        return QDir::cleanPath(text);
    return m_context.values.defaultBackupDir + '/' + text;
}

bool TRestoreCommand::somethingChosen(const QList<RestoreItems::Position>& items) {
    const TTableCursor& installation = *m_context.data.tblRestore;
    const TSharedValues& values = m_context.values;
    const bool noFolders = values.roamingFolder.isEmpty() && values.programFolder.isEmpty() &&
                           values.localFolder.isEmpty();
    if (installation.recordCount() == 0 || noFolders) {
        m_context.setStatus(NoInstallationText);
        return false;
    }
    if (m_controls.archiveBox.currentText().isEmpty()) {
        m_context.setStatus(NoArchiveText);
        return false;
    }
    if (items.isEmpty()) {
        m_context.setStatus(NothingTickedText);
        return false;
    }
    // Every item but the plug-ins writes into the profile; an installation Auto Setup found by
    // its program alone has none.
    const bool profileNeeded = items != QList<RestoreItems::Position>{RestoreItems::PlugIns};
    if (profileNeeded && values.roamingFolder.isEmpty() && values.localFolder.isEmpty()) {
        m_context.setStatus(
            QString(NoProfileFolderText).arg(installation.asString("Opera_Version")));
        return false;
    }
    return true;
}

void TRestoreCommand::Execute() {
    const TOperationGuard::THolder operation = m_context.guard.tryStart();
    if (!operation)
        return;
    // Cleared before the reminder: a close asked for while it is open is meant for this
    // restore, and the engine keeps no cancel of its own between its calls.
    m_cancelled = false;
    m_stopped = false;
    // Nothing restored yet: a stop from now on counts this restore's files.
    m_ledger.Plan({});
    operation.setCancel([this] { Cancel(); }, StopQuestion);
    TDataModule1& data = m_context.data;
    TCustomZipWright& zip = m_context.zip;
    TSharedValues& values = m_context.values;

    data.tblDefaults->first();
    m_context.reminder.setShowAtStart(data.tblDefaults->asBoolean("ShowOperaOpenDialog"));
    m_context.progress.Restart();
    const TInstallationFolders folders = InstallationRecord::FoldersOf(*data.tblRestore);
    values.roamingFolder = folders.roaming;
    values.programFolder = folders.program;
    values.localFolder = folders.local;
    // A folder that is not a full path would put the files wherever the program started; a
    // profile folder that holds the home folder would take another program's files for Opera's.
    if (const QStringList faults = InstallationRecord::UnusableFolders(folders);
        !faults.isEmpty()) {
        reportFailure(faults);
        return;
    }
    const QList<RestoreItems::Position> items = tickedItems();
    if (!somethingChosen(items))
        return;
    m_context.reminder.execute(m_context.dialogs);
    if (m_cancelled) {
        reportOutcome();
        return;
    }

    // The archive's own name, also where a full path to it was typed.
    ArchiveVersion =
        ArchiveForms::ArchiveVersionOf(QFileInfo(m_controls.archiveBox.currentText()).fileName());
    Rel = ArchiveForms::FormsFor(values.roamingFolder, values.programFolder, values.localFolder,
                                 ArchiveVersion);
    zip.SetDLLDirectory(QCoreApplication::applicationDirPath() + '/');
    m_volumeRoot = m_controls.volumeBox.currentText();
    if (!m_volumeRoot.endsWith('/'))
        m_volumeRoot += '/';
    zip.SetExtrBaseDir(m_volumeRoot);
    values.defaultBackupDir = data.tblDefaults->asString("default_zip_directory");
    const QString archive = ChosenArchive();
    m_context.setStatus(StartingText);
    m_failures.clear();
    m_ledger.Plan({});
    m_skipsSeen = 0;
    m_notInArchive.clear();
    m_programKept.reset();
    m_fullVolumes.clear();
    m_outside.clear();
    // Without a readable archive no extract can succeed; say so once instead of once per item.
    if (!readArchive(archive) || !findStoredFolders(archive))
        return;
    planEntries(items);

    zip.FSpecArgs().clear();
    zip.SetExtrOptions({ExtrDirNames, ExtrOverWrite});
    TZWEvents& events = zip.Events();
    const TExtractSkippedEvent previousSkipped = events.OnExtractSkipped;
    const TZipDialogEvent previousDialog = events.OnZipDialog;
    const auto restoreEvents = qScopeGuard([&events, previousSkipped, previousDialog] {
        events.OnExtractSkipped = previousSkipped;
        events.OnZipDialog = previousDialog;
    });
    events.OnExtractSkipped = [this](TCustomZipWright*, const QString& entry, UnZipSkipTypes type,
                                     qint32 error, const QString& reason) {
        entrySkipped(entry, type, error, reason);
    };
    // A box of the engine that only tells (its one button OK) reports a failure that the
    // restore names in its own box, once; questions and password prompts still reach the user.
    events.OnZipDialog = [previousDialog](TCustomZipWright* sender, const QString& title,
                                          QString& text, qint32& result, TMsgDlgButtons buttons) {
        if (DialogKindOf(result) != dkPassword && buttons == TMsgDlgButtons{mbOK})
            result = mrOk;
        else if (previousDialog)
            previousDialog(sender, title, text, result, buttons);
    };
    for (const TPlannedItem& planned : m_plan)
        restoreItem(planned);
    reportOutcome();
}

QList<RestoreItems::Position> TRestoreCommand::tickedItems() const {
    const QListWidget& list = m_controls.items;
    const auto ticked = [&list](int item) { return list.item(item)->checkState() == Qt::Checked; };
    if (ticked(RestoreItems::All))
        return {RestoreItems::All};
    QList<RestoreItems::Position> items;
    for (int item = RestoreItems::All + 1; item < RestoreItems::Count; ++item) {
        if (ticked(item))
            items << RestoreItems::Position(item);
    }
    return items;
}

bool TRestoreCommand::readArchive(const QString& archive) {
    const QString shown = QDir::toNativeSeparators(archive);
    if (!QFileInfo(archive).isFile()) {
        reportFailure({QString("the archive %1 was not found").arg(shown)});
        return false;
    }
    TCustomZipWright& zip = m_context.zip;
    // Read without the engine's own box, so that a damaged archive is reported once, below.
    // The extract makes a folder for each folder entry as well, so they are read too; the
    // component lists them until it reads an archive again.
    const bool unattended = zip.Unattended();
    const bool folderEntries = zip.UseDirOnlyEntries();
    zip.SetUnattended(true);
    zip.SetUseDirOnlyEntries(true);
    zip.SetZipFileName(archive);
    zip.SetUseDirOnlyEntries(folderEntries);
    zip.SetUnattended(unattended);
    // A read the user stopped is no unreadable archive.
    if (m_cancelled) {
        reportOutcome();
        return false;
    }
    if (zip.ErrCode() != 0 || zip.ZipFileName().isEmpty()) {
        const QString reason =
            zip.ErrMessage().isEmpty() ? QString("error %1").arg(zip.ErrCode()) : zip.ErrMessage();
        reportFailure({QString("the archive %1 cannot be read: %2").arg(shown, reason)});
        return false;
    }
    m_comment = zip.ZipComment();
    m_fileNames.clear();
    m_folderNames.clear();
    m_madeOnWindows.clear();
    m_entryNames.clear();
    m_positions.clear();
    for (qint32 i = 0; i < zip.Count(); ++i) {
        const ZipDirEntry& entry = *zip.DirEntry(i);
        const QString name = ArchiveForms::LibraryEntryName(entry.FileName);
        m_entryNames << name;
        if (name.isEmpty())
            continue;
        (entry.FileName.endsWith('/') ? m_folderNames : m_fileNames) << name;
        m_positions[name] << i;
        if (isWindowsHost(entry.HostSystem))
            m_madeOnWindows.insert(name);
    }
    return true;
}

StoredFolders::TNamedFolders TRestoreCommand::namedFolders() const {
    // The chosen installation's folders as an archive named after it stores them, and every
    // installation's folders as this machine's backups store them.
    StoredFolders::TNamedFolders named{
        {Rel.Roaming, Rel.Local}, {Rel.Local, Rel.Roaming}, {Rel.Program}};
    const TTableCursor& records = *m_context.data.tblRestore;
    // A folder a record kept from before the Setup page refused it (the root, or one that holds
    // the home) names none: as the archive's top, or a folder above every installation, it would
    // take every file of the archive for the program's or the profile's.
    const auto stored = [&records](const char* field, bool program) {
        QStringList folders;
        for (const QString& value : records.columnValues(field)) {
            const QString folder = InstallationRecord::CleanFolder(value);
            const TInstallationFolders asRecord = program
                                                      ? TInstallationFolders{{}, {}, folder}
                                                      : TInstallationFolders{folder, folder, {}};
            if (!folder.isEmpty() && InstallationRecord::UnusableFolders(asRecord).isEmpty())
                folders << ArchiveForms::LibraryEntryName(ArchiveForms::WithoutRoot(folder));
        }
        return folders;
    };
    const QStringList profiles =
        stored("OperaRoamingFolder", false) + stored("OperaLocalFolder", false);
    named.Profiles << profiles;
    named.Locals << profiles;
    named.Programs << stored("OperaProgramFolder", true);
    return named;
}

bool TRestoreCommand::findStoredFolders(const QString& archive) {
    // A backup of this program says in its comment where it keeps the folders; one made before
    // it did is named after its installation, whose record names them. Only an archive made
    // elsewhere (on Windows, by hand, by another tool) is read from the marks of its folders.
    const std::optional<TInstallationFolders> namedRecord = InstallationRecord::FoldersNamed(
        *m_context.data.tblRestore, ArchiveForms::ArchiveVersionOf(QFileInfo(archive).fileName()));
    StoredFolders::TReading reading{KnownLayout::Find(m_comment, namedRecord, m_fileNames), {}};
    if (!reading.Layout)
        reading = StoredFolders::Find(m_fileNames, m_madeOnWindows, namedFolders());
    if (!reading.Layout) {
        const QString shown = QDir::toNativeSeparators(archive);
        const auto folder = [](const QString& stored) {
            return stored.isEmpty() ? QStringLiteral("the archive's top")
                                    : '"' + QDir::toNativeSeparators(stored) + '"';
        };
        const qsizetype count = reading.Profiles.size();
        QStringList named;
        for (const QString& profile : reading.Profiles)
            named << folder(profile);
        if (count == 0)
            reportFailure({QString(NoProfileText).arg(shown)});
        else if (count == 2)
            reportFailure({QString(TwoProfilesText).arg(shown, named[0], named[1])});
        else
            reportFailure({QString(ManyProfilesText)
                               .arg(shown, QString::number(count),
                                    named.mid(0, count - 1).join(", ") + " and " + named.last())});
        return false;
    }
    m_layout = *reading.Layout;
    // An installation without a program folder has nowhere to put the program's files; its
    // profile is restored all the same.
    m_programKept.reset();
    if (m_layout.Program && m_context.values.programFolder.isEmpty())
        std::swap(m_programKept, m_layout.Program);
    return true;
}

void TRestoreCommand::planEntries(const QList<RestoreItems::Position>& items) {
    const TSharedValues& values = m_context.values;
    // Every entry lands in the chosen installation's folders, the local ones in its local
    // folder (its profile folder where the record names none), never where the archive stored
    // them: for an installation beside the one backed up, that is the other one's folder.
    const ArchiveForms::TEntryPlacement placement(m_layout, values.roamingFolder,
                                                  values.programFolder, values.localFolder);
    m_destinations.clear();
    m_leftOut.clear();
    m_plan.clear();
    QHash<qint32, TRestoreLedger::TPlannedEntry> ledger;
    // An entry the placement has no folder for (outside every folder the restore recognised,
    // or climbing out of one) is left out, and named with the others in the outcome.
    const auto placeAll = [this, &placement](const QStringList& names, bool folders) {
        for (const QString& name : names) {
            if (m_destinations.contains(name) || m_leftOut.contains(name))
                continue;
            if (const std::optional<QString> destination =
                    placement.PlaceLibraryName(name, folders))
                m_destinations.insert(name, folders ? destination->chopped(1) : *destination);
            else
                m_leftOut.insert(name);
        }
    };
    for (const RestoreItems::Position item : items) {
        TPlannedItem planned{item, {}};
        for (const RestoreItems::TItemExtract& extract :
             RestoreItems::ExtractsFor(item, m_layout)) {
            const QStringList files = extract.Taken(m_fileNames);
            const QStringList folders = extract.Taken(m_folderNames);
            placeAll(files, false);
            placeAll(folders, true);
            // Files the backup never took (sessions, skins) are simply not there to restore.
            if (files.isEmpty())
                continue;
            const QStringList specifications = extract.SpecificationsAmong(m_entryNames);
            TPlannedExtract plannedExtract{specifications, {}};
            planPositions(files + folders, plannedExtract, ledger);
            planned.extracts << plannedExtract;
            // What the library's match takes beyond the folder's own entries (a name in another
            // letter case, or matched by a "*" the folder's name holds) is left out.
            for (const QStringList* names : {&m_fileNames, &m_folderNames}) {
                for (const QString& name : RestoreItems::NamesMatched(specifications, *names)) {
                    if (!m_destinations.contains(name))
                        m_leftOut.insert(name);
                }
            }
        }
        m_plan << planned;
    }
    m_ledger.Plan(ledger);
    m_outside = outsideEntries(items);
}

void TRestoreCommand::planPositions(const QStringList& names, TPlannedExtract& planned,
                                    QHash<qint32, TRestoreLedger::TPlannedEntry>& ledger) const {
    const TCustomZipWright& zip = m_context.zip;
    for (const QString& name : names) {
        // A name left out is not planned.
        const auto destination = m_destinations.constFind(name);
        if (destination == m_destinations.cend())
            continue;
        for (const qint32 position : m_positions.value(name)) {
            // Each entry is written once, by the first extract that takes it.
            if (ledger.contains(position))
                continue;
            planned.entries << position;
            const ZipDirEntry& entry = *zip.DirEntry(position);
            const bool folder = entry.FileName.endsWith('/');
            // Named by its path on the disk, root and all, as the folders beside it are.
            const QString path = m_volumeRoot + *destination;
            ledger.insert(position, {folder ? path + '/' : path, path,
                                     qint64(UncompressedSizeOf(entry)), folder});
        }
    }
}

QStringList TRestoreCommand::outsideEntries(const QList<RestoreItems::Position>& items) const {
    const bool everything = items.contains(RestoreItems::All);
    // Stored with a root or climbing out, the name would otherwise be one of an item's entries.
    const auto meant = [this, &items](const QString& name) {
        const QStringList within{ArchiveForms::WithoutRoot(name)};
        for (const RestoreItems::Position item : items) {
            for (const RestoreItems::TItemExtract& extract :
                 RestoreItems::ExtractsFor(item, m_layout)) {
                if (!RestoreItems::NamesMatched(extract.Specifications(), within).isEmpty())
                    return true;
            }
        }
        return false;
    };
    QStringList outside;
    for (const QString& name : m_fileNames) {
        // The program's files that stay in the archive are said once, for the whole folder.
        if (m_destinations.contains(name) ||
            (m_programKept && FolderPath::IsBelow(name, *m_programKept)))
            continue;
        const bool astray = name.startsWith('/') || FolderPath::Climbs(name);
        if (everything || (astray && (m_leftOut.contains(name) || meant(name))))
            outside << name;
    }
    return outside;
}

QString TRestoreCommand::outsideNote() const {
    if (m_outside.isEmpty())
        return {};
    constexpr qsizetype shownAtMost = 3;
    QStringList shown;
    for (const QString& name : m_outside.mid(0, shownAtMost))
        shown << '"' + name + '"';
    QString names = shown.join(", ");
    if (m_outside.size() > shownAtMost)
        names += QString(" and %1 more").arg(m_outside.size() - shownAtMost);
    return m_outside.size() == 1 ? QString(OutsideOneText).arg(names)
                                 : QString(OutsideManyText).arg(m_outside.size()).arg(names);
}

std::optional<QString> TRestoreCommand::placed(const QString& entryName) const {
    const bool folder = entryName.endsWith('/');
    const auto found = m_destinations.constFind(ArchiveForms::LibraryEntryName(entryName));
    if (found == m_destinations.cend())
        return std::nullopt;
    return folder ? *found + '/' : *found;
}

void TRestoreCommand::reportFailure(const QStringList& reasons) {
    QStringList lines;
    for (const QString& reason : reasons)
        lines << (reason.endsWith('.') ? reason.chopped(1) : reason);
    m_context.setStatus(FailurePrefix + lines.join("; ") + '.');
    m_context.progress.Clear();
    m_context.dialogs.showErrorDetails("Kestrune", FailedText, lines.join('\n'));
}

void TRestoreCommand::reportOutcome() {
    // A cancel the user asked for is no failure: the status says so and no box waits for a
    // click.
    if (m_cancelled) {
        // The figures of a restore that did not finish would pass for one that did.
        m_context.progress.Clear();
        const int restored = m_ledger.FilesRestored();
        m_context.setStatus(restored == 0
                                ? QString(StoppedBeforeAnyText)
                                : QString(StoppedText).arg(restored).arg(m_ledger.FilesPlanned()));
        return;
    }
    // Entries left outside the installation's folders are no failure of what was restored,
    // but the user should know that the archive holds more than came back.
    QStringList notes = m_notInArchive;
    if (const QString outside = outsideNote(); !outside.isEmpty())
        notes << outside;
    if (!m_failures.isEmpty() || !m_ledger.Complete()) {
        // Said first: it is why the files listed after it are missing, and what the user must
        // change before trying again.
        QStringList diskFull;
        for (const QString& volume : m_fullVolumes)
            diskFull << QString(DiskFullText).arg(QDir::toNativeSeparators(volume));
        QStringList done;
        // Said where the restore meant to write several files, a full disk or not: one that
        // meant one names it.
        if (m_ledger.FilesPlanned() > 1)
            done << restoredShare();
        reportFailure(diskFull + done + m_failures + m_ledger.NotRestored() + notes);
        return;
    }
    m_context.setStatus(notes.isEmpty() ? QString(CompleteText)
                                        : QString("%1. %2.").arg(CompleteText, notes.join("; ")));
}

QString TRestoreCommand::restoredShare() const {
    const int planned = m_ledger.FilesPlanned();
    const int restored = m_ledger.FilesRestored();
    if (restored == 0)
        return QString(NoneRestoredText).arg(planned);
    if (restored == planned)
        return QString(AllRestoredText).arg(planned);
    return QString(SomeRestoredText).arg(restored).arg(planned);
}

void TRestoreCommand::restoreItem(const TPlannedItem& planned) {
    const QString caption = RestoreItems::Captions[planned.item];
    const bool takesProgramFiles =
        planned.item == RestoreItems::All || planned.item == RestoreItems::PlugIns;
    if (m_programKept && takesProgramFiles)
        m_notInArchive << QString("%1: %2").arg(caption, NoProgramFolderText);
    else if (planned.extracts.isEmpty())
        m_notInArchive << QString("%1: %2").arg(caption, NotInArchiveText);
    if (planned.extracts.isEmpty())
        return;
    for (const TPlannedExtract& plannedExtract : planned.extracts)
        extract(planned.item, plannedExtract);
    switch (RestoreItems::FollowUpOf(planned.item)) {
    case RestoreItems::FollowUp::ReplaceInBuffer:
        replaceStep();
        break;
    case RestoreItems::FollowUp::LoadWidgetsList:
        widgetsStep();
        break;
    case RestoreItems::FollowUp::None:
        break;
    }
}

void TRestoreCommand::Cancel() {
    m_cancelled = true;
    // The engine would report the stop it was asked for as a failure in its own box.
    m_context.zip.Cancel();
}

void TRestoreCommand::extract(RestoreItems::Position item, const TPlannedExtract& planned) {
    if (m_cancelled || m_stopped)
        return;
    TCustomZipWright& zip = m_context.zip;
    // Emptied before every extract: lines an extract refused never reach the next one.
    zip.FSpecArgs().clear();
    zip.FSpecArgs().append(planned.specifications);
    const int failuresBefore = m_failures.size();
    const int skipsBefore = m_skipsSeen;
    m_underWay = QSet<qint32>(planned.entries.cbegin(), planned.entries.cend());
    m_passedOver.clear();
    const qint32 result = zip.Extract();
    m_ledger.ExtractEnded();
    if (result == 0 || m_failures.size() > failuresBefore || m_skipsSeen > skipsBefore)
        return;
    QString reason = zip.ErrMessage();
    if (reason.isEmpty())
        reason = QString("error %1").arg(result);
    // The extracts of one item that fail alike ("All" runs up to three) are one failure.
    const QString failure = QString("%1: %2").arg(RestoreItems::Captions[item], reason);
    if (!m_failures.contains(failure))
        m_failures << failure;
    // The entries this extract did not write are not restored, for the reason just named.
    m_ledger.NamedElsewhere(planned.entries);
}

void TRestoreCommand::entrySkipped(const QString& entry, UnZipSkipTypes type, qint32 error,
                                   const QString& reason) {
    // The event names the entry by its destination once it was answered one, else by its stored
    // name; another entry may be stored under that destination. Its position tells them apart.
    const qint32 position = m_context.zip.EventEntryPosition();
    // Left to the extract that writes it.
    if (m_passedOver.contains(position))
        return;
    ++m_skipsSeen;
    if (m_ledger.Plans(position)) {
        if (error == esrDiskFull)
            noteFullVolume(m_ledger.Entry(position).path);
        m_ledger.Skipped(position, skipReason(type, error, reason));
        return;
    }
    const QString stored =
        position >= 0 && position < m_entryNames.size() ? m_entryNames[position] : QString();
    // Left out on purpose: named with the entries outside the installation's folders, or not
    // at all.
    if (m_leftOut.contains(stored))
        return;
    // An entry the restore did not read in the archive: named as the library names it.
    if (error == esrDiskFull)
        noteFullVolume(m_volumeRoot + entry);
    m_failures << QString("%1 (%2)").arg(entry, skipReason(type, error, reason));
}

qint32 TRestoreCommand::offeredPosition(const QString& storedName) const {
    const QString name = ArchiveForms::LibraryEntryName(storedName);
    const qint32 position = m_context.zip.EventEntryPosition();
    if (position >= 0 && position < m_entryNames.size() && m_entryNames[position] == name)
        return position;
    // The archive the library reads lists its entries otherwise than the one the restore read
    // (it changed since): the entry is the one of its name, where only one has it.
    const QList<qint32> named = m_positions.value(name);
    return named.size() == 1 ? named.first() : -1;
}

void TRestoreCommand::noteFullVolume(const QString& path) {
    const QString volume = volumeHolding(path);
    if (!m_fullVolumes.contains(volume))
        m_fullVolumes << volume;
}

void TRestoreCommand::replaceStep() {
    ReplaceDialog1->setFindText(m_volumeRoot + Rel.Roaming);
    ReplaceDialog1->setReplaceText(QString());
    ReplaceDialog1->execute(m_context.dialogs);
}

void TRestoreCommand::widgetsStep() {
    // The list this restore wrote: the archive's own, where the restore put it, not whatever
    // lies at the stored path on this machine. A backup without widgets has no list to load; the
    // step is skipped then.
    std::optional<QString> restored;
    if (m_layout.Local)
        restored = placed(FolderPath::Joined(*m_layout.Local, WidgetsFile));
    if (!restored && m_layout.WidgetsTree)
        restored = placed(FolderPath::Joined(*m_layout.WidgetsTree, "widgets.dat"));
    if (!restored)
        return;
    QFile widgets(m_volumeRoot + *restored);
    if (widgets.open(QIODevice::ReadOnly))
        RichEdit1->setPlainText(QString::fromUtf8(widgets.readAll()));
}

void TRestoreCommand::ZipWright1SetExtName(TCustomZipWright*, QString& FileName, bool& IsChanged) {
    const std::optional<QString> destination = placed(FileName);
    if (!destination && m_leftOut.contains(ArchiveForms::LibraryEntryName(FileName))) {
        // Taken by the library's match, but not below the folder the item restores from: an
        // entry without a usable name is left out.
        FileName.clear();
        IsChanged = true;
        return;
    }
    if (!destination) {
        // Every entry the restore read in the archive was checked before the first extract, so
        // this one was not there then: the archive changed since. Stopping the extract keeps
        // the entry from being written anywhere.
        m_failures << QString("%1 (%2)").arg(FileName, OutsideText);
        m_stopped = true;
        m_context.zip.Cancel();
        return;
    }
    const qint32 position = offeredPosition(FileName);
    if (position >= 0 && !m_underWay.contains(position)) {
        // Taken by the library's match, but written by another extract of this restore, the one
        // of the folder it belongs to: a second write would only risk the first.
        m_passedOver.insert(position);
        FileName.clear();
        IsChanged = true;
        return;
    }
    m_ledger.Offered(position);
    FileName = *destination;
    IsChanged = true;
}

void TRestoreCommand::ReplaceDialog1Show() {
    ReplaceDialog1Replace();
}

void TRestoreCommand::ReplaceDialog1Replace() {
    QString text = RichEdit1->toPlainText();
    if (ReplaceInText(text, ReplaceDialog1->findText(), ReplaceDialog1->replaceText()))
        RichEdit1->setPlainText(text);
}

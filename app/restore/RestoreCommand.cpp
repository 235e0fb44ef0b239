#include "RestoreCommand.h"

#include "DataModule.h"
#include "DriveComboBox.h"
#include "FolderPath.h"
#include "InstallationRecord.h"
#include "OperationGuard.h"
#include "ProgressDisplay.h"
#include "ReplaceDialog.h"
#include "StoredFolders.h"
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
        return "damaged";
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
    operation.setCancel([this] { Cancel(); });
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
    // A folder that is not a full path would put the files wherever the program started.
    if (const QStringList faults = InstallationRecord::FoldersNotFullPaths(folders);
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

    ArchiveVersion = ArchiveForms::ArchiveVersionOf(m_controls.archiveBox.currentText());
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
    m_notInArchive.clear();
    m_programLeftOut = false;
    m_fullVolumes.clear();
    // Without a readable archive no extract can succeed; say so once instead of once per item.
    if (!readArchive(archive) || !findStoredFolders(archive) || !placesEveryEntry(archive, items))
        return;
    nameAbsoluteEntries(items);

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
        const auto leftOut = m_leftOut.constFind(ArchiveForms::LibraryEntryName(entry));
        if (leftOut != m_leftOut.cend()) {
            ++m_leftOutSkips;
            if (!leftOut->isEmpty())
                m_failures << QString("%1 (%2)").arg(entry, *leftOut);
            return;
        }
        if (error == esrDiskFull) {
            // The entry's name is where it was to land, below the chosen volume.
            const QString volume = volumeHolding(m_volumeRoot + entry);
            if (!m_fullVolumes.contains(volume))
                m_fullVolumes << volume;
        }
        m_failures << QString("%1 (%2)").arg(entry, skipReason(type, error, reason));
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
    m_fileNames.clear();
    m_folderNames.clear();
    for (qint32 i = 0; i < zip.Count(); ++i) {
        const QString& entry = zip.DirEntry(i)->FileName;
        const QString name = ArchiveForms::LibraryEntryName(entry);
        if (!name.isEmpty())
            (entry.endsWith('/') ? m_folderNames : m_fileNames) << name;
    }
    return true;
}

bool TRestoreCommand::findStoredFolders(const QString& archive) {
    // The archive's own entries say where it keeps the folders, whether it was made here, under
    // another home folder, on Windows or by hand; the folders named after the chosen
    // installation only settle a folder whose files leave its kind open.
    const std::optional<TArchiveLayout> layout = StoredFolders::Find(m_fileNames, Rel);
    if (!layout) {
        reportFailure({QString(FoldersUnclearText).arg(QDir::toNativeSeparators(archive))});
        return false;
    }
    m_layout = *layout;
    // An installation without a program folder has nowhere to put the program's files; its
    // profile is restored all the same.
    m_programLeftOut = m_layout.Program && m_context.values.programFolder.isEmpty();
    if (m_programLeftOut)
        m_layout.Program.reset();
    return true;
}

bool TRestoreCommand::placesEveryEntry(const QString& archive,
                                       const QList<RestoreItems::Position>& items) {
    const TSharedValues& values = m_context.values;
    // Every entry lands in the chosen installation's folders, the local ones in its local
    // folder (its profile folder where the record names none), never where the archive stored
    // them: for an installation beside the one backed up, that is the other one's folder.
    const ArchiveForms::TEntryPlacement placement(m_layout, values.roamingFolder,
                                                  values.programFolder, values.localFolder);
    m_destinations.clear();
    m_leftOut.clear();
    m_plan.clear();
    const auto placeAll = [this, &placement](const QStringList& names, bool folders) {
        for (const QString& name : names) {
            if (m_destinations.contains(name) || m_leftOut.contains(name))
                continue;
            const std::optional<QString> destination = placement.PlaceLibraryName(name, folders);
            if (!destination && FolderPath::Climbs(name)) {
                m_leftOut.insert(name, LeavesItsFolderText);
                continue;
            }
            if (!destination)
                return false;
            m_destinations.insert(name, folders ? destination->chopped(1) : *destination);
        }
        return true;
    };
    for (const RestoreItems::Position item : items) {
        TPlannedItem planned{item, {}};
        for (const RestoreItems::TItemExtract& extract :
             RestoreItems::ExtractsFor(item, m_layout)) {
            const QStringList files = extract.Taken(m_fileNames);
            if (!placeAll(files, false) || !placeAll(extract.Taken(m_folderNames), true)) {
                reportFailure({QString(FoldersUnclearText).arg(QDir::toNativeSeparators(archive))});
                return false;
            }
            // Files the backup never took (sessions, skins) are simply not there to restore.
            if (files.isEmpty())
                continue;
            const QStringList specifications = extract.Specifications();
            planned.extracts << specifications;
            // What the library's match takes beyond the folder's own entries (a name in another
            // letter case, or matched by a "*" the folder's name holds) is left out.
            for (const QStringList* names : {&m_fileNames, &m_folderNames}) {
                for (const QString& name : RestoreItems::NamesMatched(specifications, *names)) {
                    if (m_destinations.contains(name) || m_leftOut.contains(name))
                        continue;
                    // A name with a root is named once, with the other such names.
                    const bool climbs = !name.startsWith('/') && FolderPath::Climbs(name);
                    m_leftOut.insert(name, climbs ? LeavesItsFolderText : "");
                }
            }
        }
        m_plan << planned;
    }
    return true;
}

void TRestoreCommand::nameAbsoluteEntries(const QList<RestoreItems::Position>& items) {
    const bool everything = items.contains(RestoreItems::All);
    const auto taken = [this, &items, everything](const QString& name) {
        if (everything)
            return true;
        // Stored without its root, it would be one of the item's entries.
        const QStringList rootless{ArchiveForms::WithoutRoot(name)};
        for (const RestoreItems::Position item : items) {
            for (const RestoreItems::TItemExtract& extract :
                 RestoreItems::ExtractsFor(item, m_layout)) {
                if (!RestoreItems::NamesMatched(extract.Specifications(), rootless).isEmpty())
                    return true;
            }
        }
        return false;
    };
    const auto name = [this, &taken](const QStringList& names, const QString& ending) {
        for (const QString& entry : names) {
            if (entry.startsWith('/') && !m_destinations.contains(entry) && taken(entry))
                m_failures << QString("%1%2 (%3)").arg(entry, ending, AbsoluteNameText);
        }
    };
    name(m_fileNames, QString());
    name(m_folderNames, "/");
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
        m_context.setStatus(CancelledText);
        return;
    }
    if (!m_failures.isEmpty()) {
        // Said first: it is why the files listed after it are missing, and what the user must
        // change before trying again.
        QStringList diskFull;
        for (const QString& volume : m_fullVolumes)
            diskFull << QString(DiskFullText).arg(QDir::toNativeSeparators(volume));
        reportFailure(diskFull + m_failures + m_notInArchive);
        return;
    }
    m_context.setStatus(m_notInArchive.isEmpty()
                            ? QString(CompleteText)
                            : QString("%1. %2.").arg(CompleteText, m_notInArchive.join("; ")));
}

void TRestoreCommand::restoreItem(const TPlannedItem& planned) {
    const QString caption = RestoreItems::Captions[planned.item];
    const bool takesProgramFiles =
        planned.item == RestoreItems::All || planned.item == RestoreItems::PlugIns;
    if (m_programLeftOut && takesProgramFiles)
        m_notInArchive << QString("%1: %2").arg(caption, NoProgramFolderText);
    else if (planned.extracts.isEmpty())
        m_notInArchive << QString("%1: %2").arg(caption, NotInArchiveText);
    if (planned.extracts.isEmpty())
        return;
    for (const QStringList& specifications : planned.extracts)
        extract(planned.item, specifications);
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

void TRestoreCommand::extract(RestoreItems::Position item, const QStringList& specifications) {
    if (m_cancelled || m_stopped)
        return;
    TCustomZipWright& zip = m_context.zip;
    // Emptied before every extract: lines an extract refused never reach the next one.
    zip.FSpecArgs().clear();
    zip.FSpecArgs().append(specifications);
    const int failuresBefore = m_failures.size();
    const int leftOutBefore = m_leftOutSkips;
    const qint32 result = zip.Extract();
    if (result == 0 || m_failures.size() > failuresBefore || m_leftOutSkips > leftOutBefore)
        return;
    QString reason = zip.ErrMessage();
    if (reason.isEmpty())
        reason = QString("error %1").arg(result);
    // The extracts of one item that fail alike ("All" runs up to three) are one failure.
    const QString failure = QString("%1: %2").arg(RestoreItems::Captions[item], reason);
    if (!m_failures.contains(failure))
        m_failures << failure;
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
    if (!m_layout.Local)
        return;
    const std::optional<QString> restored =
        placed(FolderPath::Joined(*m_layout.Local, WidgetsFile));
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

#pragma once

#include "CommandContext.h"
#include "InstallationRecord.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

// "Start Backup": saves the profile of the installation chosen in the Backup box into one
// archive named after the installation and the day, in a folder the user picks.
class TBackupCommand {
public:
    static constexpr char SelectFolderText[] = "Select the directory to backup To:";
    static constexpr char WorkingText[] = "Working Please Wait!";
    static constexpr char SuccessText[] = "Your backup was successful.";
    static constexpr char FailurePrefix[] = "The backup failed: ";
    static constexpr char FailedText[] = "The backup failed.";
    static constexpr char NothingBackedUpText[] = "Nothing was backed up.";
    static constexpr char CancelledText[] = "The backup was cancelled.";
    // Asked when the window is closed while a backup runs.
    static constexpr char StopQuestion[] =
        "A backup is running. Stop it and close Kestrune?\n\nStopped, the backup leaves the "
        "day's archive as it was before it began (or writes none, if there was none). Not "
        "stopped, the backup goes on and the window stays open.";
    // What a backup stopped by closing the window left.
    static constexpr char StoppedText[] = "The backup was stopped; nothing was written.";
    static constexpr char StoppedArchiveKeptText[] =
        "The backup was stopped; the archive \"%1\" is as it was before.";
    static constexpr char StoppedNoArchiveText[] =
        "The backup was stopped; no archive was written.";
    static constexpr char StoppedWrittenText[] =
        "The backup was stopped as it ended; the archive \"%1\" holds this backup.";
    static constexpr char NoFoldersText[] =
        "The installation has no folders set up, so nothing was backed up.";
    static constexpr char FolderDialogTitle[] = "Kestrune directory to save to:";

    // The files a backup takes: folder masks to leave out and to add, in the order the archive
    // component receives them.
    struct TMasks {
        QStringList exclusions;
        QStringList inclusions;
    };

    // `showBackupPanel` brings the Backup / Restore panel to the front.
    TBackupCommand(const TCommandContext& context, std::function<void()> showBackupPanel);

    void Execute();

    // The archive of one backup: <folder>/<installation>_<MM-dd-yyyy>.zip.
    static QString ArchiveName(const QString& folder, const QString& installation,
                               const QDate& date);
    // A folder that is not set takes no masks: with an empty folder a mask would name the root
    // of the file system.
    static TMasks Masks(const QString& localFolder, const QString& roamingFolder,
                        const QString& programFolder);

    // The local date at the start of a backup; tests set their own day.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

private:
    // True when the installation's folders are there and its profile holds something to back
    // up; else says why not.
    bool installationInReach(const TInstallationFolders& folders);
    // Writes into the archive just written which of its folders are the profile (roaming), the
    // local and the program folder, so that its restore need not guess them from the files;
    // why not, when the comment could not be written.
    QString describe(const QString& roamingFolder, const QString& localFolder,
                     const QString& programFolder);
    // The outcome of the add, shown on the status bar; `writtenArchive` is the archive when the
    // library wrote it, whatever it had to leave out; `programNote` says that the program's
    // files were left out for want of their folder.
    void reportResult(qint32 result, const QString& writtenArchive, const QString& programNote);
    // A stop the user asked for is no failure: said on the status bar, no box. It says what
    // became of the archive: none was chosen yet (empty), it is as it was before, none was
    // written, or the add had written it whole before it stopped.
    void reportStopped(const QString& archive = {}, bool existedBefore = false,
                       bool written = false);
    // A failure on the status bar, and whole in one box, where a long account can be read; the
    // `closing` lines are for the box alone.
    void reportFailure(const QStringList& reasons, const QStringList& closing = {});

    TCommandContext m_context;
    std::function<void()> m_showBackupPanel;
    bool m_cancelled = false;
};

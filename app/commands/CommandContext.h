#pragma once

#include <QString>

class TCustomZipWright;
class TDataModule1;
class TOperationGuard;
class TProgressDisplay;
class TStatusBar;
class TTipDialog;
class TUserDialogs;

// The values the main window keeps for all its commands. The commands read and write the
// window's own copies, so a value one command sets is the one the next command reads.
struct TSharedValues {
    QString& localFolder;
    QString& roamingFolder;
    QString& programFolder;
    QString& defaultBackupDir;
    const bool& firstRun;
};

// What the backup, the restore and the Backup Viewer work with besides their own controls:
// the settings, the user dialogs, the operation guard, the archive component, the status line
// and the progress display, the reminder before a backup or restore, and the shared values. The
// main window hands it over; a test can build one from single pieces.
struct TCommandContext {
    static constexpr int MessagePanel = 3;

    TDataModule1& data;
    TUserDialogs& dialogs;
    TOperationGuard& guard;
    TCustomZipWright& zip;
    TStatusBar& statusBar;
    TProgressDisplay& progress;
    TTipDialog& reminder;
    TSharedValues values;

    // Shows a command's message on the status bar's message panel.
    void setStatus(const QString& text) const;
};

// Simulated drives for the engine's tests. Each drive is a folder with a kind, a ready flag, a
// label and free/total bytes. Disks are staged and swapped in when the engine prompts for one;
// every prompt is logged with its text, and a prompt limit turns an endless prompt loop into a
// test failure (PromptLimitHit) instead of a hang.
#pragma once

#include "ZWDrives.h"

#include <QList>
#include <QMap>
#include <QStringList>

struct TZWEvents;

struct TZWFakeDisk {
    QString Label;
    QMap<QString, QByteArray> Files; // file name in the drive's root -> content
};

class TZWFakeDrives : public TZWDrives {
public:
    // Drive folders are made inside Base. Paths outside every drive lie on a fixed, ready drive
    // rooted at "/".
    explicit TZWFakeDrives(const QString& Base);

    // Adds a ready drive and returns its root (ending in "/").
    QString AddDrive(const QString& Name, TZWDriveType Kind, const QString& Label = {});
    void SetReady(const QString& Root, bool Ready);
    void SetNetwork(const QString& Root, bool Network);
    void SetSpace(const QString& Root, qint64 FreeBytes, qint64 TotalBytes);
    // The drive leaves the system: its folder stays, as an empty mount point does.
    void Vanish(const QString& Root);
    // Replaces the drive's files and label with the disk's at once.
    void InsertDisk(const QString& Root, const TZWFakeDisk& Disk);
    // Queued for the drive; the next prompt that names the drive swaps it in.
    void StageDisk(const QString& Root, const TZWFakeDisk& Disk);
    // Swaps the medium of the drive for one mounted at a new folder, as a removable medium may
    // mount elsewhere after a swap. Returns the new root.
    QString MoveMedium(const QString& Root, const QString& NewName);

    // Answers the engine's disk prompts (dialogs with a Cancel button) through OnZipDialog: OK
    // after swapping in the staged disk (or with nothing changed when none is staged), Cancel
    // once PromptLimit is reached. Other dialogs are logged in Messages and answered OK.
    void AnswerPrompts(TZWEvents& Events);

    QStringList Prompts;
    QStringList Messages;
    int PromptLimit = 10;
    bool PromptLimitHit = false;

    QString RootOf(const QString& Path) override;
    TZWDriveType KindOf(const QString& Root) override;
    TZWVolumeFacts Facts(const QString& Root) override;
    QString MediumRoot(const QString& Root) override;

private:
    struct TDrive {
        QString Root;
        TZWDriveType Kind = dtFixed;
        TZWVolumeFacts Facts;
        bool Present = true;
        QString MediumAt; // where the medium is mounted now; Root unless it moved
        QList<TZWFakeDisk> Staged;
    };
    TDrive* Find(const QString& Root);
    qint32 AnswerPrompt(const QString& Text);

    QString FBase;
    QList<TDrive> FDrives;
};

// Registers drives for the lifetime of the guard, then restores the previous.
class TZWDrivesGuard {
public:
    explicit TZWDrivesGuard(TZWDrives& Drives) : Previous(SetZWDrives(&Drives)) {}
    ~TZWDrivesGuard() { SetZWDrives(Previous); }
    TZWDrivesGuard(const TZWDrivesGuard&) = delete;
    TZWDrivesGuard& operator=(const TZWDrivesGuard&) = delete;

private:
    TZWDrives* Previous;
};

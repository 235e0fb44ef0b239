// Writing a finished single-file archive across volumes: numbered files on a fixed drive or
// disks asked for one after another. Every header, central header and the end record with its
// comment stay whole on one volume; file data may continue on the next at any byte.
#pragma once

#include "ZWDataList.h"
#include "ZWEvents.h"
#include "ZWOptions.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class QFile;
class TZWArchiveAccess;
class TZWCore;
struct TZWEndRecord;

class TZWSpanWriter {
public:
    // Volume numbers are three digits: more volumes would overwrite the first.
    static constexpr qint32 MaxVolumes = 999;
    // Space reserves are rounded up to whole sectors of this size.
    static constexpr qint64 SectorSize = 512;

    TZWSpanWriter(TZWCore& Core, TZWArchiveAccess& Archive);
    ~TZWSpanWriter();
    TZWSpanWriter(const TZWSpanWriter&) = delete;
    TZWSpanWriter& operator=(const TZWSpanWriter&) = delete;

    // Writes the archive Source across volumes named after Target: 0, or -7 (an engine
    // failure), -8 (out of memory) or -9 after a reported failure. A failed write removes the
    // volumes it made and nothing else; Source is never changed. Every volume is made new, for
    // the user alone, and never through a link.
    qint32 WriteSpan(const QString& Source, const QString& Target);

    SpanOpts SpanOptions;
    bool ConfirmErase = true;
    qint64 KeepFreeOnDisk1 = 0;
    qint64 KeepFreeOnAllDisks = 0;
    qint64 MaxVolumeSize = 0;
    qint64 MinFreeVolumeSize = 65536;
    // The last volume of the set under Target that this write replaces, or -1: once the new set
    // is complete, the old one's volumes beyond its last go.
    qint32 ReplacedLastDisk = -1;

private:
    void Write(const QString& Source);
    void ReadCentralSizes(const TZWEndRecord& EndRecord);
    void RefuseTooManyVolumes() const;
    void WriteSplit(const char* Data, qint64 Count, qint64 MinInOne);
    // Opens volumes until the open one can take MinInOne bytes (at least one).
    void MakeRoomFor(qint64 MinInOne);
    void CopySplit(qint64 Count, qint32 MessageId);
    QByteArray ReadSource(qint64 Count, qint32 MessageId);
    // Opens the next volume; false when one is open, true when it must be called again.
    bool OpenNextVolume();
    // The file name of volume Disk, on the medium in the drive now.
    QString NameVolume(qint32 Disk);
    QString OnMedium(const QString& Name) const;
    // Erases a removable disk when the options ask for it.
    void PrepareMedium();
    // Asks before a file of the volume's name is replaced: true to write the volume, false to
    // ask for another disk; raises when the user cancels.
    bool ConfirmVolume(const QString& VolumeName, qint32 PrevDisk);
    // The new volume file, or nothing when the user asked to retry.
    std::unique_ptr<QFile> CreateVolume(const QString& VolumeName);
    // Sets the room of the new volume; false (the file removed) when it has too little.
    bool SizeVolume(const QString& VolumeName, qint32 PrevDisk, QFile& File);
    bool AskAgainForDisk();
    bool AskAgain(qint32 MessageId);
    void CloseVolume();
    void NextVolume();
    void GiveLastVolumeItsName();
    void RemoveWrittenVolumes();
    void RemoveReplacedVolumes();
    qint32 StatusAnswer(qint32 Disk, const QString& Name, TZipDiskStatus Status);

    struct TWrittenVolume {
        QString Name;
        QByteArray Identity;
    };

    TZWCore& Core;
    TZWArchiveAccess& Archive;
    std::unique_ptr<QFile> OutFile;
    std::unique_ptr<TZWDataList> Entries;
    QString OutFileName;
    QString VolumeName; // the file of the open volume
    qint64 VolumeWritten = 0;
    QDateTime DateStamp;
    TZipDiskAction DiskAction = TZipDiskAction::zdaOk;
    bool SectorsRounded = false;
    int Retries = 0;
    std::vector<TWrittenVolume> Written; // the volumes this write made
};

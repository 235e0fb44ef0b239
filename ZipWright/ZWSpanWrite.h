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
    // failure), -8 (out of memory) or -9 after a reported failure. The volumes written so far
    // stay; Source is never changed.
    qint32 WriteSpan(const QString& Source, const QString& Target);

    SpanOpts SpanOptions;
    bool ConfirmErase = true;
    qint64 KeepFreeOnDisk1 = 0;
    qint64 KeepFreeOnAllDisks = 0;
    qint64 MaxVolumeSize = 0;
    qint64 MinFreeVolumeSize = 65536;

private:
    void Write(const QString& Source);
    void ReadCentralSizes(const TZWEndRecord& EndRecord);
    void WriteSplit(const char* Data, qint64 Count, qint64 MinInOne);
    // Opens volumes until the open one can take MinInOne bytes (at least one).
    void MakeRoomFor(qint64 MinInOne);
    void CopySplit(qint64 Count, qint32 MessageId);
    QByteArray ReadSource(qint64 Count, qint32 MessageId);
    // Opens the next volume; false when one is open, true when it must be called again.
    bool OpenNextVolume();
    bool AskAgain(qint32 MessageId);
    void CloseVolume();
    void NextVolume();
    void GiveLastVolumeItsName();
    qint32 StatusAnswer(qint32 Disk, const QString& Name, TZipDiskStatus Status);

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
};

// Joining a multi-volume set into one ordinary archive, so that the compression library, which
// reads single files only, can work on it: every local header, its data and descriptor, the
// central directory and the end record are copied with the offsets rewritten for one file.
#pragma once

#include "ZWDataList.h"

#include <QString>

#include <memory>
#include <vector>

class QFile;
class TZWArchiveAccess;
class TZWCore;
struct TZWEndRecord;

// ReadSpan results.
enum TZWJoinResult : qint32 {
    jrJoined = 0,
    jrEngineError = -7, // an engine failure, reported
    jrOutOfMemory = -8,
    jrOtherError = -9, // anything else, including a set whose last volume was not found
};

class TZWSetJoiner {
public:
    TZWSetJoiner(TZWCore& Core, TZWArchiveAccess& Archive);
    ~TZWSetJoiner();
    TZWSetJoiner(const TZWSetJoiner&) = delete;
    TZWSetJoiner& operator=(const TZWSetJoiner&) = delete;

    // Joins the set SetName names into OutputName. A given file is truncated and reused (it may
    // be a private temporary file); an OutputName without a file-name part gets a new temporary
    // file, whose name it receives. Every failure is reported once and deletes the output, and
    // OutputName is then emptied.
    qint32 ReadSpan(const QString& SetName, QString& OutputName);

private:
    // False when the set's last volume was not found (the search has reported it).
    bool Join(QString& OutputName);
    void OpenOutput(QString& OutputName);
    void ReadCentralEntries(const TZWEndRecord& EndRecord);
    void CopyLocalEntries();
    void CopyCentralDirectory(const TZWEndRecord& EndRecord, const QByteArray& Comment);
    // Goes on to the next volume, or raises MessageId when the set ends here.
    void NextVolume(qint32 MessageId);
    // A fixed-size header, read whole: one cut at a volume's end is read again from the next.
    void ReadHeader(char* Header, qint64 Size, qint32 MessageId);
    // Count bytes that may continue on the following volumes at any byte.
    QByteArray ReadAcross(qint64 Count, qint32 MessageId);
    // A stored name, which the copy buffer must be able to hold.
    QByteArray ReadName(quint16 Length, qint32 MessageId);
    void CopyJoined(qint64 Count, qint32 MessageId);
    void WriteJoined(const char* Data, qint64 Count, qint32 MessageId);
    void WriteJoined(const QByteArray& Data, qint32 MessageId);
    void CheckCancel() const;

    TZWCore& Core;
    TZWArchiveAccess& Archive;
    std::unique_ptr<QFile> OutFile;
    std::unique_ptr<TZWDataList> Entries;
    std::vector<char> Buffer;
};

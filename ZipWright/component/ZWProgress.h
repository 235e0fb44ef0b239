// What the progress events hand to the application, and the report kinds the
// engine and the compression library announce.
#pragma once

#include <QString>
#include <QtGlobal>

enum class ProgressType : quint8 {
    NewFile = 0,
    ProgressUpdate = 1,
    EndOfBatch = 2,
    TotalFiles2Process = 3,
    TotalSize2Process = 4,
    NewExtra = 5,
    ExtraUpdate = 6,
};

// Kinds 0 to 6, 15 and 16 are the library's callback action codes, passed on
// unchanged; any other value goes to TZWCore::ReportOther.
enum class TReportKind : quint8 {
    rkTick = 0,
    rkNewItem = 1,
    rkProgress = 2,
    rkEndOfBatch = 3,
    rkMessage = 4,
    rkTotalFiles = 5,
    rkTotalSize = 6,
    rkNewExtra = 15,
    rkExtraProgress = 16,
    rkCheck = 19,
};

// Extra steps (rkNewExtra codes); the label of step n is message
// ExtraStepLabelBase + n.
enum TZWExtraStep : qint32 {
    esResettingArchiveBit = 1,
    esCopyingZipFile = 2,
    esSFX = 3,
    esUnknown = 4,
    esFinalising = 5,
    esCopying = 6,
    esCentralDirectory = 7,
    esChecking = 8,
    esLoadingDirectory = 9,
    esJoining = 10,
    esSplitting = 11,
};
inline constexpr qint32 ExtraStepLabelBase = 11400;

// A snapshot of the running batch; the engine keeps one and overwrites it at
// every report, so a handler must copy what it wants to keep.
class TProgressDetails {
public:
    virtual ~TProgressDetails() = default;

    ProgressType ProgType() const { return FProgType; }
    qint32 TotalCount() const { return FTotalCount; }
    qint64 BytesWritten() const { return FBytesWritten; }
    qint64 TotalSize() const { return FTotalSize; }
    qint64 TotalPosition() const { return FTotalPosition; }
    quint32 ItemSize() const { return FItemSize; }
    quint32 ItemPosition() const { return FItemPosition; }
    const QString& ItemName() const { return FItemName; }
    qint32 ItemNumber() const { return FItemNumber; }

    // Not capped: a position past the size gives more than 100.
    qint32 ItemPerCent() const;
    qint32 TotalPerCent() const;

protected:
    ProgressType FProgType = ProgressType::NewFile;
    qint32 FTotalCount = 0;
    qint64 FBytesWritten = 0;
    qint64 FTotalSize = 0;
    qint64 FTotalPosition = 0;
    quint32 FItemSize = 0;
    quint32 FItemPosition = 0;
    QString FItemName;
    qint32 FItemNumber = 0;
};

// The engine's side of the details: the updates each report kind makes.
class TProgDetails : public TProgressDetails {
public:
    void Clear();
    void SetCount(qint32 n);
    void SetSize(qint64 n);
    void NewItem(const QString& name, quint32 size);
    void Advance(quint32 n);
    void EndItems();
    void NewExtraItem(const QString& label, quint32 size);
    void AdvanceExtra(quint32 n);
    void SetWritten(qint64 n) { FBytesWritten = n; }
};

inline constexpr quint32 Lo32(qint64 v) {
    return quint32(quint64(v));
}

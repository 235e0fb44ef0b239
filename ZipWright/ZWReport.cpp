// ReportProgress: every progress report of the engine and of the compression
// library passes here, keeps the progress details and fires the events.
#include "ZWCore.h"

#include "ZWGuiHost.h"

namespace {
constexpr qint32 ExceptionInEvent = 10113;
constexpr qint32 ExceptionInEventCode = 9;
// Above 100 so item and total progress handlers can tell the end of a batch from a finished item.
constexpr qint32 EndOfBatchPerCent = 101;
} // namespace

void TZWCore::ReportProgress(TReportKind Kind, qint32 Code, const QString& Text, qint64 Size) {
    // Once closing, reports are dropped, the cancel check below included.
    if (Closing)
        return;
    TZWEvents& ev = FEvents;
    TProgDetails& details = *FProgDetails;
    // The item and extra steps take only the low 32 bits of Size; OnProgress and the total size
    // still get the full 64-bit value.
    const quint32 n = Lo32(Size);
    switch (Kind) {
    case TReportKind::rkCheck:
        break;
    case TReportKind::rkTick:
        if (ev.OnTick)
            ev.OnTick(Master);
        break;
    case TReportKind::rkNewItem:
        if (ev.OnProgress)
            ev.OnProgress(Master, ProgressType::NewFile, Text, Size);
        details.NewItem(Text, n);
        if (ev.OnProgressDetails)
            ev.OnProgressDetails(Master, details);
        if (ev.OnItemProgress)
            ev.OnItemProgress(Master, details.ItemName(), n, 0);
        break;
    case TReportKind::rkProgress:
        if (ev.OnProgress)
            ev.OnProgress(Master, ProgressType::ProgressUpdate, QString(), Size);
        details.Advance(n);
        if (ev.OnProgressDetails)
            ev.OnProgressDetails(Master, details);
        if (ev.OnItemProgress)
            ev.OnItemProgress(Master, details.ItemName(), details.ItemSize(),
                              details.ItemPerCent());
        if (ev.OnTotalProgress)
            ev.OnTotalProgress(Master, details.TotalSize(), details.TotalPerCent());
        break;
    case TReportKind::rkEndOfBatch:
        if (ev.OnProgress)
            ev.OnProgress(Master, ProgressType::EndOfBatch, QString(), 0);
        details.EndItems();
        if (ev.OnProgressDetails)
            ev.OnProgressDetails(Master, details);
        if (ev.OnItemProgress)
            ev.OnItemProgress(Master, QString(), 0, EndOfBatchPerCent);
        if (ev.OnTotalProgress)
            ev.OnTotalProgress(Master, 0, EndOfBatchPerCent);
        break;
    case TReportKind::rkMessage:
        ReportMessage(Code, Text);
        break;
    case TReportKind::rkTotalFiles:
        details.SetCount(qint32(n));
        if (ev.OnProgressDetails)
            ev.OnProgressDetails(Master, details);
        if (ev.OnProgress)
            ev.OnProgress(Master, ProgressType::TotalFiles2Process, QString(), Size);
        break;
    case TReportKind::rkTotalSize:
        details.SetSize(Size);
        if (ev.OnProgressDetails)
            ev.OnProgressDetails(Master, details);
        if (ev.OnProgress)
            ev.OnProgress(Master, ProgressType::TotalSize2Process, QString(), Size);
        break;
    case TReportKind::rkNewExtra:
        if (ev.OnProgress)
            ev.OnProgress(Master, ProgressType::NewExtra, Text, Size);
        // Code picks the step's label relative to ExtraStepLabelBase, as esJoining does for a
        // join.
        details.NewExtraItem(LoadZipStr(ExtraStepLabelBase + Code), n);
        if (ev.OnProgressDetails)
            ev.OnProgressDetails(Master, details);
        if (ev.OnItemProgress)
            ev.OnItemProgress(Master, details.ItemName(), n, 0);
        break;
    case TReportKind::rkExtraProgress:
        if (ev.OnProgress)
            ev.OnProgress(Master, ProgressType::ExtraUpdate, details.ItemName(), Size);
        details.AdvanceExtra(n);
        if (ev.OnProgressDetails)
            ev.OnProgressDetails(Master, details);
        if (ev.OnItemProgress)
            ev.OnItemProgress(Master, details.ItemName(), details.ItemSize(),
                              details.ItemPerCent());
        break;
    default:
        ReportOther(Kind, Code, Text, n);
        break;
    }

    // The chance to cancel; without a handler, keep the window responsive.
    if (ev.OnCheckTerminate) {
        // The handler sees the current cancel state and may set it; only a true answer is applied,
        // so it never clears a cancel.
        bool abort = Cancel;
        ev.OnCheckTerminate(Master, abort);
        if (abort)
            SetCancel(true);
    } else if (!NotMainThread) {
        // Only on the main thread, where processing GUI events is allowed.
        ZWGuiHost().ProcessMessages();
    }
}

void TZWCore::ReportMessage(qint32 Code, const QString& Text) {
    QString announced = Text;
    if (Code != 0) {
        ErrMessage = Text;
        // The low byte read as signed: Code 0x0109 gives 9, matching ExceptionInEventCode, and
        // 0x01FF gives -1.
        ErrCode = qint8(quint8(Code & 0xFF)); // the library's error number
        if (ErrCode == ExceptionInEventCode && !ExceptText.isEmpty()) {
            ErrMessage = ZipFmtLoadStr(ExceptionInEvent, ExceptText);
            announced = ErrMessage;
        }
        // The full code is kept, while ErrCode holds only its low byte.
        LastMsgCode = Code;
    }
    if (FEvents.OnMessage)
        FEvents.OnMessage(Master, Code, announced);
}

// ReportProgress: every progress report of the engine and of the compression
// library passes here, keeps the progress details and fires the events.
#include "ZWCore.h"

#include "ZWGuiHost.h"
#include "ZWMsgIds.h"

#include <limits>

namespace {
constexpr qint32 ExceptionInEventCode = 9;
constexpr qint32 EndOfBatchPerCent = 101;

// The message id of an extra step's label. The step code comes from the
// library; one that no step has must not overflow the sum.
int ExtraStepLabelId(qint32 Code) {
    const qint64 id = qint64(ExtraStepLabelBase) + Code;
    return id > std::numeric_limits<int>::max() ? 0 : int(id);
}
} // namespace

void TZWCore::ReportProgress(TReportKind Kind, qint32 Code, const QString& Text, qint64 Size) {
    if (Closing)
        return;
    TZWEvents& ev = FEvents;
    TProgDetails& details = *FProgDetails;
    const quint32 n = Lo32(Size);
    switch (Kind) {
    case TReportKind::rkCheck:
        break;
    case TReportKind::rkTick:
        FireEvent(ev.OnTick, Master);
        break;
    case TReportKind::rkNewItem:
        FireEvent(ev.OnProgress, Master, ProgressType::NewFile, Text, Size);
        details.NewItem(Text, n);
        FireEvent(ev.OnProgressDetails, Master, details);
        FireEvent(ev.OnItemProgress, Master, details.ItemName(), n, 0);
        break;
    case TReportKind::rkProgress:
        FireEvent(ev.OnProgress, Master, ProgressType::ProgressUpdate, QString(), Size);
        details.Advance(n);
        FireEvent(ev.OnProgressDetails, Master, details);
        FireEvent(ev.OnItemProgress, Master, details.ItemName(), details.ItemSize(),
                  details.ItemPerCent());
        FireEvent(ev.OnTotalProgress, Master, details.TotalSize(), details.TotalPerCent());
        break;
    case TReportKind::rkEndOfBatch:
        FireEvent(ev.OnProgress, Master, ProgressType::EndOfBatch, QString(), 0);
        details.EndItems();
        FireEvent(ev.OnProgressDetails, Master, details);
        FireEvent(ev.OnItemProgress, Master, QString(), 0, EndOfBatchPerCent);
        FireEvent(ev.OnTotalProgress, Master, 0, EndOfBatchPerCent);
        break;
    case TReportKind::rkMessage:
        ReportMessage(Code, Text);
        break;
    case TReportKind::rkTotalFiles:
        details.SetCount(qint32(n));
        FireEvent(ev.OnProgressDetails, Master, details);
        FireEvent(ev.OnProgress, Master, ProgressType::TotalFiles2Process, QString(), Size);
        break;
    case TReportKind::rkTotalSize:
        details.SetSize(Size);
        FireEvent(ev.OnProgressDetails, Master, details);
        FireEvent(ev.OnProgress, Master, ProgressType::TotalSize2Process, QString(), Size);
        break;
    case TReportKind::rkNewExtra:
        FireEvent(ev.OnProgress, Master, ProgressType::NewExtra, Text, Size);
        details.NewExtraItem(LoadZipStr(ExtraStepLabelId(Code)), n);
        FireEvent(ev.OnProgressDetails, Master, details);
        FireEvent(ev.OnItemProgress, Master, details.ItemName(), n, 0);
        break;
    case TReportKind::rkExtraProgress:
        FireEvent(ev.OnProgress, Master, ProgressType::ExtraUpdate, details.ItemName(), Size);
        details.AdvanceExtra(n);
        FireEvent(ev.OnProgressDetails, Master, details);
        FireEvent(ev.OnItemProgress, Master, details.ItemName(), details.ItemSize(),
                  details.ItemPerCent());
        break;
    default:
        ReportOther(Kind, Code, Text, n);
        break;
    }

    // The chance to cancel; without a handler, keep the window responsive. The library calls
    // back thousands of times per operation, and letting the window repaint after each call
    // would cost more than the work itself: the messages run at a steady pace instead. A Cancel
    // clicked meanwhile is handled at the next pump and goes back to the library with the very
    // callback that pumped.
    if (const TCheckTerminateEvent check = ev.OnCheckTerminate) {
        bool abort = Cancel;
        check(Master, abort);
        if (abort)
            SetCancel(true);
    } else if (!NotMainThread) {
        FPumpPacer.Pace([] { ZWGuiHost().ProcessMessages(); });
    }
}

void TZWCore::ReportMessage(qint32 Code, const QString& Text) {
    QString announced = Text;
    if (Code != 0) {
        // The library reports each file it had to leave out on its own: every one of them is
        // kept, a line each, so that the failure can name them all.
        ErrMessage = LastMsgCode == 0 || ErrMessage.isEmpty() ? Text : ErrMessage + u'\n' + Text;
        ErrCode = qint8(quint8(Code & 0xFF)); // the library's error number
        if (ErrCode == ExceptionInEventCode && !ExceptText.isEmpty()) {
            ErrMessage = ZipFmtLoadStr(ExceptionInEvent, ExceptText);
            announced = ErrMessage;
        }
        LastMsgCode = Code;
    }
    FireEvent(FEvents.OnMessage, Master, Code, announced);
}

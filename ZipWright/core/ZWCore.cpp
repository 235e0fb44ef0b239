/*
 * Holds the engine state that every public call shares and the routes by which the engine reports.
 * Failures and messages are recorded in ErrCode and ErrMessage, shown unless unattended, and
 * announced through OnMessage. Dialogs go first to OnZipDialog and then to the GUI host. Start and
 * Done bracket each call, and Done takes back any wait cursor left on; temporary files are made
 * inside private folders that live as long as the core.
 */
#include "ZWCore.h"

#include "ZWDrive.h"
#include "ZWGuiHost.h"
#include "ZWMsgIds.h"
#include "ZWUtils.h"
#include "ZWXcpt.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace {
constexpr int TempPrefixLength = 3;
} // namespace

TZWCore::TZWCore(TCustomZipWright* Master)
    : Master(Master), FProgDetails(std::make_unique<TProgDetails>()) {
}

TZWCore::~TZWCore() = default;

qint32 TZWCore::ReportOther(TReportKind, qint32, const QString&, quint32) {
    return 0;
}

// Per-call answers and the re-entry note start fresh. NotMainThread is only set here, never
// cleared, so off the main thread the wait cursor is left alone.
void TZWCore::Start() {
    Reentry = false;
    Running = true;
    AnswerAll = 0;
    if (!ZWGuiHost().IsMainThread())
        NotMainThread = true;
}

// However deeply a call nested StartWaitCursor, one EndWaitCursor ends the hourglass and the count
// returns to 0.
void TZWCore::Done() {
    Running = false;
    if (!NotMainThread && FWaitCursorCount > 0) {
        FWaitCursorCount = 0;
        ZWGuiHost().EndWaitCursor();
    }
}

void TZWCore::SetCancel(bool Value) {
    Cancel = Value;
}

void TZWCore::Reset() {
    SetZipMsgLanguage(QString());
    Reentry = false;
    ErrMessage.clear();
    Cancel = false;
    ErrCode = 0;
    LastMsgCode = 0;
    Unattended = false;
    Verbose = false;
    Trace = false;
    ExceptText.clear();
    Closing = false;
    FProgDetails->Clear();
}

void TZWCore::NoteReentry() {
    Reentry = true;
    if (Verbose)
        ReportProgress(TReportKind::rkMessage, 0, QStringLiteral("Re-entry"), 0);
}

// An empty folder is accepted without a check and means the system's temporary folder. A rejected
// folder throws before the assignment, so the previous one stays.
void TZWCore::SetTempDir(const QString& Folder) {
    if (Folder == FTempDir)
        return;
    if (!Folder.isEmpty()) {
        const TZWDriveType type = DriveTypeOf(Folder);
        if (type != dtFixed && type != dtRamDisk)
            throw EZipWright::CreateResStr(CannotWriteTo, Folder);
    }
    FTempDir = Folder;
}

QString TZWCore::PrivateTempFolder(const QString& Base) {
    // One private folder per base folder, made on first use. Another user who
    // shares the base folder can neither guess nor pre-create our files in it.
    const QString base = QDir::cleanPath(Base);
    // Reuse needs the made folder's parent to equal the cleaned base and the folder to still
    // exist. Example: base "D:/Work/" cleans to "D:/Work", which matches the parent of
    // "D:/Work/ZipWright-abc123".
    for (const auto& folder : FPrivateFolders) {
        if (QFileInfo(folder->path()).path() == base && QFileInfo(folder->path()).isDir())
            return folder->path();
    }
    auto folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/ZipWright-XXXXXX"));
    if (!folder->isValid())
        return {};
    FPrivateFolders.push_back(std::move(folder));
    return FPrivateFolders.back()->path();
}

// Matching is by exact path text, so Name must carry its folder as MakeTempFileName returned it;
// the matched folder then survives the destruction of its QTemporaryDir.
void TZWCore::KeepTempFile(const QString& Name) {
    const QString folder = QFileInfo(Name).path();
    for (const auto& made : FPrivateFolders) {
        if (made->path() == folder)
            made->setAutoRemove(false);
    }
}

QString TZWCore::MakeTempFileName(const QString& Prefix, const QString& Extension) {
    const QString prefix = Prefix.isEmpty() ? QStringLiteral("zip") : Prefix;
    const QString extension = Extension.isEmpty() ? QStringLiteral(".zip") : Extension;
    QString base;
    if (FTempDir.isEmpty()) {
        base = QDir::tempPath();
    } else {
        // FTempDir itself keeps the added trailing delimiter.
        FTempDir = SetTrailingDelimiter(FTempDir, true);
        base = FTempDir;
    }
    const QString folder = PrivateTempFolder(base);
    if (folder.isEmpty())
        return {};
    // Example: Prefix "backup" and Extension ".tmp" give "<folder>/bacXXXXXX.tmp", whose Xs
    // QTemporaryFile replaces. Auto-remove is off, so the file that open creates outlives this
    // object.
    QTemporaryFile file(folder + u'/' + prefix.left(TempPrefixLength) + QStringLiteral("XXXXXX") +
                        extension);
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    return file.fileName();
}

// Only the first start shows the hourglass and only the last stop hides it; a stop with none
// started is ignored.
void TZWCore::StartWaitCursor() {
    if (NotMainThread)
        return;
    if (FWaitCursorCount == 0)
        ZWGuiHost().BeginWaitCursor();
    ++FWaitCursorCount;
}

void TZWCore::StopWaitCursor() {
    if (NotMainThread || FWaitCursorCount == 0)
        return;
    if (--FWaitCursorCount == 0)
        ZWGuiHost().EndWaitCursor();
}

void TZWCore::ShowExceptionError(const EZipWright& E) {
    ErrCode = E.MessageId();
    ErrMessage = E.Message();
    if (E.Display() && !Unattended)
        ShowMsg(ErrMessage, MakeDialogValue(dkError, ExceptionDialogContext));
    FireEvent(FEvents.OnMessage, Master, ErrCode, ErrMessage);
}

void TZWCore::ShowZipMessage(qint32 Id, const QString& Extra) {
    // When unattended with no OnMessage handler, nothing is recorded either, so ErrCode and
    // ErrMessage keep their values.
    if (Unattended && !FEvents.OnMessage)
        return;
    AnnounceMessage(Id, LoadZipStr(Id) + Extra);
}

void TZWCore::AnnounceMessage(qint32 Id, const QString& Text) {
    ErrMessage = Text;
    ErrCode = Id;
    if (!Unattended)
        ShowMsg(Text, MakeDialogValue(dkInformation, MessageDialogContext));
    FireEvent(FEvents.OnMessage, Master, Id, Text);
}

qint32 TZWCore::ShowMsg(const QString& Text, qint32 DialogValue) {
    return ZipMessageDlg(QString(), Text, DialogValue, {mbOK});
}

qint32 TZWCore::ZipMessageDlg(const QString& Title, const QString& Text, qint32 DialogValue,
                              TMsgDlgButtons Buttons) {
    QString text = Text;
    return ZipMessageDialog(Title, text, Buttons, DialogValue);
}

qint32 TZWCore::ZipMessageDialog(const QString& Title, QString& Text, TMsgDlgButtons Buttons,
                                 qint32 DialogValue) {
    TZWGuiHost& host = ZWGuiHost();
    QString title = Title.isEmpty() ? host.ApplicationTitle() : Title;
    if (Verbose)
        title = QStringLiteral("%1   (%2)").arg(title, QString::number(DialogContext(DialogValue)));
    // The handler works on copies, and only a modal result brings its answer and its text back
    // into Text. Otherwise its edits are dropped and the host shows the original text.
    if (const TZipDialogEvent handler = FEvents.OnZipDialog) {
        QString text = Text;
        qint32 result = DialogValue;
        handler(Master, title, text, result, Buttons);
        if (IsModalResult(result)) {
            Text = text;
            return result;
        }
    }
    const TZWDialogAnswer answer = host.ShowDialog(title, Text, Buttons, DialogValue);
    // From the host dialog only password dialogs write back: Text becomes the typed password on OK
    // and is cleared otherwise.
    if (DialogKindOf(DialogValue) == dkPassword)
        Text = answer.Result == mrOk ? answer.Password : QString();
    return answer.Result;
}

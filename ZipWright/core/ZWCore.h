// The root of the engine's worker: the state every operation shares (per-call
// flags, the last error, the event handlers, the progress details) and the
// routines through which every part of the engine reports to the application.
#pragma once

#include "ZWDlgTypes.h"
#include "ZWEvents.h"
#include "ZWMsgStr.h"
#include "ZWProgress.h"
#include "ZWPumpPacer.h"

#include <QString>

#include <memory>
#include <vector>

class EZipWright;
class QTemporaryDir;

// AnswerAll: answers that hold for the rest of the current call.
inline constexpr quint8 AnswerAllOverwrite = 0x01; // overwriting needs no further confirmation

class TZWCore {
public:
    explicit TZWCore(TCustomZipWright* Master);
    virtual ~TZWCore();
    TZWCore(const TZWCore&) = delete;
    TZWCore& operator=(const TZWCore&) = delete;

    // Called by ReportProgress for report kinds it does not handle itself.
    virtual qint32 ReportOther(TReportKind Kind, qint32 Code, const QString& Text, quint32 Size);
    // End and start of a public call; the call frame copies the component's
    // settings into the core before Start.
    virtual void Done();
    virtual void SetCancel(bool Value);
    virtual void Start();
    virtual void Reset();

    // A public call arrived while the component was busy.
    void NoteReentry();

    TZWEvents& Events() { return FEvents; }
    const TZWEvents& Events() const { return FEvents; }

    // Raises EZipWright 11051 for a folder not on a fixed or RAM drive and then
    // keeps the folder it had.
    void SetTempDir(const QString& Folder);
    const QString& TempDir() const { return FTempDir; }
    // Creates a new empty file, exclusively, in a folder only this user can
    // enter (inside TempDir or the system's temporary folder) and returns its
    // name; empty when that fails. The folder goes when the core does.
    QString MakeTempFileName(const QString& Prefix = {}, const QString& Extension = {});
    // Leaves the temporary file Name, and the private folder that holds it, in place when the
    // core goes: a message has named it as the only copy of something the user needs.
    void KeepTempFile(const QString& Name);

    // The hourglass, nested; Done takes back whatever a call left set.
    void StartWaitCursor();
    void StopWaitCursor();
    qint32 WaitCursorCount() const { return FWaitCursorCount; }

    // Records an engine failure, shows it unless unattended or not meant for
    // display, and announces it through OnMessage.
    void ShowExceptionError(const EZipWright& E);
    // Records, shows and announces a message that is not a failure; does
    // nothing at all when unattended without an OnMessage handler.
    void ShowZipMessage(qint32 Id, const QString& Extra = {});
    template <typename... Args> void ShowZipFmtMessage(qint32 Id, const Args&... Arguments) {
        if (Unattended && !FEvents.OnMessage)
            return;
        AnnounceMessage(Id, ZipFmtLoadStr(Id, Arguments...));
    }

    qint32 ShowMsg(const QString& Text, qint32 DialogValue);
    qint32 ZipMessageDlg(const QString& Title, const QString& Text, qint32 DialogValue,
                         TMsgDlgButtons Buttons);
    // OnZipDialog answers when it leaves a modal result (1 to 10); otherwise the
    // GUI host shows the engine's dialog box. A password dialog hands the
    // password back in Text (empty unless answered with OK).
    qint32 ZipMessageDialog(const QString& Title, QString& Text, TMsgDlgButtons Buttons,
                            qint32 DialogValue);

    void ReportProgress(TReportKind Kind, qint32 Code, const QString& Text, qint64 Size);

    const TProgDetails& ProgDetails() const { return *FProgDetails; }
    TProgDetails& ProgDetails() { return *FProgDetails; }

    TCustomZipWright* const Master; // Sender of every event; not owned
    bool Active = false;
    quint8 AnswerAll = 0;
    bool Running = false;
    bool Cancel = false; // written through SetCancel
    qint32 ErrCode = -1;
    QString ExceptText; // first exception of an event handler during a library call
    qint32 LastMsgCode = 0;
    bool Closing = false;
    QString ErrMessage;
    bool NotMainThread = false;
    bool Reentry = false;
    bool Trace = false;
    bool Unattended = true;
    bool Verbose = false;

private:
    void AnnounceMessage(qint32 Id, const QString& Text);
    void ReportMessage(qint32 Code, const QString& Text);
    QString PrivateTempFolder(const QString& Base);

    qint32 FWaitCursorCount = 0;
    TZWEvents FEvents;
    QString FTempDir;
    std::unique_ptr<TProgDetails> FProgDetails;
    TZWPumpPacer FPumpPacer;
    std::vector<std::unique_ptr<QTemporaryDir>> FPrivateFolders;
};

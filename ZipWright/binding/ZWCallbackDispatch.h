// The library's callbacks: progress, messages, names that may change, passwords, and the
// questions an extract asks. One dispatch handles one callback record.
#pragma once

#include "ZWDlgTypes.h"

#include <ZWLib179.h>

#include <QString>

class TZWWorker;

class TZWCallbackDispatch {
public:
    explicit TZWCallbackDispatch(TZWWorker& Worker);

    // Turns one library callback into progress reports and events and writes the answers back
    // into the record. Lets no exception out: the first one is kept in the worker's ExceptText
    // and cancels the command.
    void Handle(ZipCallbackRec& Rec);

private:
    void DispatchAction(qint32 Code, bool IsZip, ZipCallbackRec& Rec);
    void ReportLibraryProgress(qint32 Code, bool IsZip, ZipCallbackRec& Rec);
    void AddNameAction(ZipCallbackRec& Rec);
    void PasswordAction(bool IsZip, ZipCallbackRec& Rec);
    void CrcErrorAction(ZipCallbackRec& Rec);
    void OverwriteAction(ZipCallbackRec& Rec);
    void SkippedAction(ZipCallbackRec& Rec);
    void CommentAction(ZipCallbackRec& Rec);
    void ExtraFieldAction(ZipCallbackRec& Rec);
    void ExtractNameAction(ZipCallbackRec& Rec);
    TMsgDlgBtn PromptAddPassword(QString& Password);
    TMsgDlgBtn PromptExtractPassword(QString& Password);
    TMsgDlgBtn PasswordDialog(qint32 TitleId, const QString& Prompt, quint16 Context,
                              TMsgDlgButtons Buttons, QString& Password);
    // The prompt's text: which archive, which entry for an extract, and whether the password
    // given before was refused, then the message table's prompt.
    QString PasswordPrompt(qint32 PromptId, bool IsZip) const;

    TZWWorker& Worker;
    QString FileName; // the entry's name in the record being handled
};

// The record belongs to the library; its reply buffer overlays the size fields and Data, so
// everything an action needs is read before anything is written back.
#include "ZWCallbackDispatch.h"

#include "ZWCmdRec.h"
#include "ZWMsgIds.h"
#include "ZWUtils.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"

#include <QDir>
#include <QStringList>

#include <cstring>
#include <optional>
#include <string>

namespace {

// Only the low six bits of ActionCode select the action, so Handle treats a code of 65 the same as
// 1 (65 & 63 = 1).
constexpr qint32 CodeMask = 63;
// Byte limits for text written into Rec.Reply. Each text is followed by a NUL at its own length,
// so a 512-byte name writes 513 bytes.
constexpr int NameReplyMax = 512;
constexpr int PasswordReplyMax = 80;
constexpr int CommentReplyMax = 511;
constexpr int ExtraReplyMax = 511;
// The largest extra-field length taken from the library. ExtraReplyMax decides whether the edited
// field is copied into Reply or handed back through Data.
constexpr int ExtraFieldMax = 65535;
// The repeat count returned in Rec.Arg for a password is clamped to this value.
constexpr quint32 RepeatCountMax = 15;
// Passed to MakeDialogValue so the three password dialogs can be told apart.
constexpr quint16 ExtractPasswordContext = 10003;
constexpr quint16 AddPasswordContext = 10004;
constexpr quint16 ConfirmPasswordContext = 10005;

// Names the entry an event concerns for as long as its handler runs.
class TEntryInEvent {
public:
    // Negative positions are stored as -1. The destructor puts -1 back even when the handler
    // throws, and copying is deleted so exactly one object does the reset.
    TEntryInEvent(TZWWorker& Worker, qint32 Position) : FWorker(Worker) {
        FWorker.EventEntryPosition = Position < 0 ? -1 : Position;
    }
    ~TEntryInEvent() { FWorker.EventEntryPosition = -1; }
    TEntryInEvent(const TEntryInEvent&) = delete;
    TEntryInEvent& operator=(const TEntryInEvent&) = delete;

private:
    TZWWorker& FWorker;
};

// Writing through a volatile pointer keeps the compiler from dropping the zeroing as a dead store
// before the buffer is freed.
void Wipe(QByteArray& Bytes) {
    volatile char* p = Bytes.data();
    for (qsizetype i = 0; i < Bytes.size(); ++i)
        p[i] = 0;
}

// The caller has already checked that Bytes fits within NameReplyMax. The NUL goes right after the
// bytes, and the reply is marked YES so the library takes it.
void CopyNameReply(ZipCallbackRec& Rec, const std::string& Bytes) {
    std::memcpy(Rec.Reply, Bytes.data(), Bytes.size());
    Rec.Reply[Bytes.size()] = '\0';
    Rec.ActionCode = ZL_REPLY_YES;
}

// A name is never cut: a cut path is another path.
void WriteNameReply(ZipCallbackRec& Rec, const QString& Name) {
    // An overlong name throws instead of being cut. Handle catches the exception, keeps its text
    // and cancels the command.
    const std::string bytes = NameBytes(Name);
    if (bytes.size() > size_t(NameReplyMax))
        throw EZipWright::Create(
            QStringLiteral("Name longer than %1 bytes: %2").arg(NameReplyMax).arg(Name), true);
    CopyNameReply(Rec, bytes);
}

// The bytes that tell the library to extract the entry Stored under the name Answer, or nothing
// when the library cannot be handed that name whole. Whether the entry becomes a folder or a
// file is the entry's own kind, which a final "/" shows; a final "/" that only one of the two
// names has says nothing about the place and is made to agree with the entry.
std::optional<std::string> ExtractNameBytes(const QString& Stored, const QString& Answer) {
    // Trailing slashes are stripped and then put back only if Stored ends in one. Stored "dir/"
    // with Answer "new//" gives "new/", Stored "a.txt" with Answer "b/" gives "b", and Answer
    // "///" leaves nothing, so it gives no bytes.
    QString place = Answer;
    while (place.endsWith(u'/'))
        place.chop(1);
    if (place.isEmpty())
        return std::nullopt;
    std::string bytes = NameBytes(Stored.endsWith(u'/') ? place + u'/' : place);
    // The library reads the name up to its first NUL: one inside would name another path.
    if (bytes.size() > size_t(NameReplyMax) || bytes.find('\0') != std::string::npos)
        return std::nullopt;
    return bytes;
}

// The longest start of Bytes, at most Max bytes, that ends on a character boundary.
qsizetype Utf8Prefix(const QByteArray& Bytes, qsizetype Max) {
    if (Bytes.size() <= Max)
        return Bytes.size();
    qsizetype n = Max;
    while (n > 0 && (quint8(Bytes[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

// C entry point given to the library. Caller identifies the running worker. A missing worker or
// record, a cancel, or any escaping exception returns 1; a handler failure recorded in ExceptText
// returns ZL_CALLBACK_HANDLER_ERROR; otherwise it returns 0.
extern "C" int32_t ZL_CALL ZipCallback(void* Caller, ZipCallbackRec* Rec) {
    try {
        TZWWorker* worker = TZWWorker::RunningWorker(Caller);
        if (!worker || !Rec)
            return 1;
        worker->Callback(*Rec);
        if (!worker->ExceptText.isEmpty())
            return ZL_CALLBACK_HANDLER_ERROR;
        return worker->Cancel ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

TZWCallbackDispatch::TZWCallbackDispatch(TZWWorker& Worker) : Worker(Worker) {
}

void TZWCallbackDispatch::Handle(ZipCallbackRec& Rec) {
    TZWWorker& w = Worker;
    // While the worker is closing, callbacks are ignored and the record is left as the library
    // wrote it.
    if (w.Closing)
        return;
    const qint32 code = Rec.ActionCode & CodeMask;
    // An abort context carries no entry name; it only stores Arg for the worker.
    if (code == ZL_ACT_ABORT_CONTEXT) {
        w.AbortContext = quint32(Rec.Arg);
        return;
    }
    try {
        // FileName is reset for every record and is empty when the library gives no name, so no
        // action sees the previous entry's name.
        FileName = Rec.EntryName ? NameText(Rec.EntryName) : QString();
        DispatchAction(code, Rec.IsZip != 0, Rec);
    } catch (...) {
        QString what;
        // Rethrowing inside catch(...) recovers the exception's type so its message can be read.
        try {
            throw;
        } catch (const EZipWright& e) {
            what = e.Message();
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
            what = QStringLiteral("unknown exception");
        }
        // Only the first failure's text is kept. Later ones still cancel, but they do not
        // overwrite it.
        if (w.ExceptText.isEmpty())
            w.ExceptText = QStringLiteral(" #%1 \"%2\"").arg(code).arg(what);
        w.SetCancel(true);
    }
}

// Progress actions return at once. Every other code, including unknown ones, falls through to the
// rkCheck report at the end.
void TZWCallbackDispatch::DispatchAction(qint32 Code, bool IsZip, ZipCallbackRec& Rec) {
    TZWWorker& w = Worker;
    switch (Code) {
    case ZL_ACT_TICK:
    case ZL_ACT_NEW_ITEM:
    case ZL_ACT_PROGRESS:
    case ZL_ACT_END_BATCH:
    case ZL_ACT_MESSAGE:
    case ZL_ACT_TOTAL_FILES:
    case ZL_ACT_TOTAL_SIZE:
    case ZL_ACT_NEW_EXTRA:
    case ZL_ACT_EXTRA_PROGRESS:
        ReportLibraryProgress(Code, IsZip, Rec);
        return;
    case ZL_ACT_ADD_NAME:
        AddNameAction(Rec);
        break;
    case ZL_ACT_PASSWORD:
        PasswordAction(IsZip, Rec);
        break;
    case ZL_ACT_CRC_ERROR:
        CrcErrorAction(Rec);
        break;
    case ZL_ACT_OVERWRITE:
        OverwriteAction(Rec);
        break;
    case ZL_ACT_SKIPPED:
        SkippedAction(Rec);
        break;
    case ZL_ACT_COMMENT:
        CommentAction(Rec);
        break;
    case ZL_ACT_MEMORY:
        // No memory mode is offered to the library: the request is refused.
        Rec.ActionCode = ZL_REPLY_NO;
        Rec.Size = 0;
        break;
    case ZL_ACT_EXTRA:
        ExtraFieldAction(Rec);
        break;
    case ZL_ACT_EXTRACT_NAME:
        ExtractNameAction(Rec);
        break;
    default:
        break;
    }
    // Sent after each non-progress action with no payload.
    w.ReportProgress(TReportKind::rkCheck, 0, QString(), 0);
}

// The action code is cast straight to TReportKind, so action codes and report kinds must share
// values. A tick reports kind only, with zero value, empty text and size 0.
void TZWCallbackDispatch::ReportLibraryProgress(qint32 Code, bool IsZip, ZipCallbackRec& Rec) {
    TZWWorker& w = Worker;
    qint64 size = 0;
    QString text;
    qint32 value = 0;
    switch (Code) {
    case ZL_ACT_NEW_ITEM:
    case ZL_ACT_PROGRESS:
    case ZL_ACT_END_BATCH:
        size = Rec.Size;
        if (Code == ZL_ACT_NEW_ITEM)
            text = FileName;
        if (IsZip)
            w.ProgDetails().SetWritten(Rec.Written);
        break;
    case ZL_ACT_MESSAGE:
        text = FileName;
        value = Rec.Arg;
        break;
    case ZL_ACT_TOTAL_FILES:
        // Arg is read as unsigned, so a file count at or above 2^31 is not reported as negative.
        size = quint32(Rec.Arg);
        break;
    case ZL_ACT_TOTAL_SIZE:
        size = Rec.Size;
        break;
    case ZL_ACT_NEW_EXTRA:
        size = Rec.Size;
        text = FileName;
        value = Rec.Arg;
        break;
    case ZL_ACT_EXTRA_PROGRESS:
        size = Rec.Size;
        value = Rec.Arg;
        break;
    default:
        break;
    }
    w.ReportProgress(TReportKind(Code), value, text, size);
}

void TZWCallbackDispatch::AddNameAction(ZipCallbackRec& Rec) {
    TZWWorker& w = Worker;
    TZWEvents& ev = w.Events();
    if (!ev.OnSetNewName && !ev.OnSetAddName)
        return;
    const QString& name = FileName;
    // Data is converted here, before either handler runs, because a written reply would overwrite
    // it.
    const auto* external = static_cast<const char*>(Rec.Data);
    const QString externalName = external ? NameText(external) : QString();
    bool changed = false;
    // Both handlers start from the library's name, not from each other's result. If both change
    // it, the add-name reply written last wins.
    if (ev.OnSetNewName) {
        QString s = name;
        FireEvent(ev.OnSetNewName, w.Master, s, changed);
        if (changed)
            WriteNameReply(Rec, s);
    }
    if (external && ev.OnSetAddName) {
        QString s = name;
        changed = false;
        FireEvent(ev.OnSetAddName, w.Master, s, externalName, changed);
        if (changed)
            WriteNameReply(Rec, s);
    }
}

// The password comes from the OnPasswordError handler, or else from the add or extract dialog. Its
// bytes go into Reply, and the button chosen can then override ActionCode or cancel the command.
void TZWCallbackDispatch::PasswordAction(bool IsZip, ZipCallbackRec& Rec) {
    TZWWorker& w = Worker;
    QString password;
    quint32 count = quint32(Rec.Arg);
    TMsgDlgBtn action = mbOK;
    if (w.Events().OnPasswordError) {
        FireEvent(w.Events().OnPasswordError, w.Master, IsZip, password, FileName, count, action);
        if (action != mbOK)
            password.clear();
    } else if (IsZip) {
        action = PromptAddPassword(password);
    } else {
        action = PromptExtractPassword(password);
        // The entry is remembered only when a non-empty password was given for it, so a later
        // bad-password skip or a second prompt for that entry can mark the password refused.
        w.PasswordGivenFor = action == mbOK && !password.isEmpty() ? FileName : QString();
    }
    QByteArray bytes = password.toUtf8();
    // Overwrites the QString's characters so the typed password does not linger once its bytes are
    // taken.
    password.fill(u'\0');
    // For example, an 81-byte password is wiped and refused outright, which leads to a NO reply
    // and a count of 0.
    if (bytes.size() > PasswordReplyMax) {
        // Never cut: a shortened password is another password.
        Wipe(bytes);
        bytes.clear();
        w.ReportProgress(
            TReportKind::rkMessage, 0,
            QStringLiteral("A password longer than %1 bytes was refused").arg(PasswordReplyMax), 0);
    }
    if (!bytes.isEmpty()) {
        std::memcpy(Rec.Reply, bytes.constData(), size_t(bytes.size()));
        Rec.Reply[bytes.size()] = '\0';
        Rec.ActionCode = ZL_REPLY_YES;
        Wipe(bytes);
    } else {
        count = 0;
        Rec.ActionCode = ZL_REPLY_NO;
    }
    // Arg was read as unsigned, so a count of 20 and a negative Arg are both sent back as 15.
    Rec.Arg = qint32(qMin(count, RepeatCountMax));
    // The button overrides the reply written above. Abort keeps whatever reply was written and
    // cancels the whole command instead.
    if (action == mbCancel)
        Rec.ActionCode = ZL_REPLY_NO;
    else if (action == mbNoToAll)
        Rec.ActionCode = ZL_REPLY_THIRD;
    else if (action == mbAbort)
        w.SetCancel(true);
}

void TZWCallbackDispatch::CrcErrorAction(ZipCallbackRec& Rec) {
    TZWWorker& w = Worker;
    if (!w.Events().OnCRC32Error)
        return;
    bool doExtract = true;
    // Extraction of the bad entry is the default. A handler that clears doExtract makes the reply
    // THIRD rather than NO.
    FireEvent(w.Events().OnCRC32Error, w.Master, FileName, quint32(Rec.Arg), Rec.Arg2, doExtract);
    Rec.ActionCode = doExtract ? ZL_REPLY_YES : ZL_REPLY_THIRD;
}

void TZWCallbackDispatch::OverwriteAction(ZipCallbackRec& Rec) {
    TZWWorker& w = Worker;
    if (!w.Events().OnExtractOverwrite)
        return;
    // Arg holds the library's own choice, which the handler may keep. Only Arg3 == 2 counts as
    // "not older".
    bool doOverwrite = Rec.Arg != 0;
    const bool isOlder = Rec.Arg3 != 2;
    FireEvent(w.Events().OnExtractOverwrite, w.Master, FileName, isOlder, doOverwrite,
              qint32(Rec.Arg2));
    Rec.ActionCode = doOverwrite ? ZL_REPLY_YES : ZL_REPLY_NO;
}

void TZWCallbackDispatch::SkippedAction(ZipCallbackRec& Rec) {
    TZWWorker& w = Worker;
    const qint32 error = Rec.Arg;
    // The low byte of Arg2 counts from 1, and anything outside the enum's range becomes the
    // general error. For example, a low byte of 0 gives -1, which maps to stGeneralExtractError.
    const int given = int(Rec.Arg2 & 0xFF) - 1;
    const int last = int(UnZipSkipTypes::stGeneralExtractError);
    const auto type = UnZipSkipTypes(given >= 0 && given <= last ? given : last);
    const auto* why = static_cast<const char*>(Rec.Data);
    const QString reason = why ? QString::fromUtf8(why) : QString();
    if (error != 0) {
        // ErrCode keeps only the low byte of the error; LastMsgCode keeps it whole.
        w.ErrCode = qint32(quint8(error & 0xFF));
        w.LastMsgCode = error;
    }
    // The password just typed for this entry did not open it: the next prompt says so.
    if (type == UnZipSkipTypes::stBadPassword && !FileName.isEmpty() &&
        FileName == w.PasswordGivenFor) {
        w.PasswordRefusedFor = FileName;
        w.PasswordGivenFor.clear();
    }
    if (w.Events().OnExtractSkipped) {
        // The entry's position from Arg3 is visible to the handler only while it runs.
        const TEntryInEvent entry(w, qint32(Rec.Arg3));
        FireEvent(w.Events().OnExtractSkipped, w.Master, FileName, type, error, reason);
    } else
        FireEvent(w.Events().OnMessage, w.Master, UnknownError,
                  ZipFmtLoadStr(SkippedMessage, FileName, int(type)));
}

void TZWCallbackDispatch::CommentAction(ZipCallbackRec& Rec) {
    TZWWorker& w = Worker;
    if (!w.Events().OnFileComment)
        return;
    // The current comment in Data is read before Reply is written over it.
    const auto* current = static_cast<const char*>(Rec.Data);
    QString comment = current ? QString::fromUtf8(current) : QString();
    bool changed = false;
    FireEvent(w.Events().OnFileComment, w.Master, FileName, comment, changed);
    if (!changed)
        return;
    const QByteArray bytes = comment.toUtf8();
    // Unlike names and passwords, a comment is cut, at a character boundary, to at most 511 bytes.
    // Arg carries the length actually sent.
    const qsizetype n = Utf8Prefix(bytes, CommentReplyMax);
    std::memcpy(Rec.Reply, bytes.constData(), size_t(n));
    Rec.Reply[n] = '\0';
    Rec.ActionCode = ZL_REPLY_YES;
    Rec.Arg = qint32(n);
}

void TZWCallbackDispatch::ExtraFieldAction(ZipCallbackRec& Rec) {
    TZWWorker& w = Worker;
    if (!w.Events().OnFileExtra)
        return;
    const qint32 length = Rec.Arg;
    // A negative length, one above 65535, or a non-zero length with no data is refused before
    // anything is copied.
    if (length < 0 || length > ExtraFieldMax || (length > 0 && !Rec.Data)) {
        Rec.ActionCode = ZL_REPLY_NO;
        return;
    }
    // The handler edits this worker-owned buffer in place.
    w.ExtraFieldBuffer = QByteArray(static_cast<const char*>(Rec.Data), length);
    bool changed = false;
    FireEvent(w.Events().OnFileExtra, w.Master, FileName, w.ExtraFieldBuffer, changed);
    if (!changed)
        return;
    const qsizetype m = w.ExtraFieldBuffer.size();
    // A field too long for Reply is handed back by pointing Data at the worker's buffer, which
    // stays alive after the callback returns. An empty result sends length 0 with YES.
    if (m > ExtraReplyMax)
        Rec.Data = w.ExtraFieldBuffer.data();
    else if (m > 0)
        std::memcpy(Rec.Reply, w.ExtraFieldBuffer.constData(), size_t(m));
    Rec.Arg = qint32(m);
    Rec.ActionCode = ZL_REPLY_YES;
}

void TZWCallbackDispatch::ExtractNameAction(ZipCallbackRec& Rec) {
    TZWWorker& w = Worker;
    if (!w.Events().OnSetExtName)
        return;
    const QString& name = FileName;
    QString s = name;
    bool changed = false;
    {
        // Arg is the entry's position, visible only while OnSetExtName runs.
        const TEntryInEvent entry(w, Rec.Arg);
        FireEvent(w.Events().OnSetExtName, w.Master, s, changed);
    }
    // An unchanged name sends no reply, so the library keeps the stored name.
    if (!changed || s == name)
        return;
    if (const std::optional<std::string> bytes = ExtractNameBytes(name, s)) {
        CopyNameReply(Rec, *bytes);
        return;
    }
    // Left alone, the library would write the entry under the very name the handler replaced:
    // it is told to leave the entry out instead, and reports it skipped.
    Rec.ActionCode = ZL_REPLY_NO;
}

TMsgDlgBtn TZWCallbackDispatch::PromptAddPassword(QString& Password) {
    TZWWorker& w = Worker;
    // When unattended, no dialog is shown and the password stays empty, so PasswordAction replies
    // NO.
    Password.clear();
    if (w.Unattended) {
        w.ShowZipMessage(NoAddPassword);
        return mbOK;
    }
    QString first;
    TMsgDlgBtn action = PasswordDialog(PasswordTitle, PasswordPrompt(EnterPassword, true),
                                       AddPasswordContext, {mbOK, mbCancel}, first);
    QString second;
    // The confirm dialog appears only after a non-empty first entry. Any cancel, an empty second
    // entry or a mismatch leaves second empty, so no password is used.
    if (action == mbOK && !first.isEmpty()) {
        action = PasswordDialog(PasswordTitle, PasswordPrompt(ConfirmPassword, true),
                                ConfirmPasswordContext, {mbOK, mbCancel}, second);
        if (action == mbOK && !second.isEmpty() && first != second) {
            w.ShowZipMessage(PasswordsDoNotMatch);
            second.clear();
        }
    }
    // Only the confirmed copy is returned; the first entry is wiped.
    first.fill(u'\0');
    Password = second;
    second.fill(u'\0');
    return action;
}

TMsgDlgBtn TZWCallbackDispatch::PromptExtractPassword(QString& Password) {
    TZWWorker& w = Worker;
    Password.clear();
    if (w.Unattended) {
        w.ShowZipMessage(NoExtractPassword);
        return mbOK;
    }
    // Asked again for the same entry, the password given for it was wrong.
    if (!FileName.isEmpty() && FileName == w.PasswordGivenFor)
        w.PasswordRefusedFor = FileName;
    // The prompt is built while PasswordRefusedFor is still set and is cleared just after, so the
    // "was wrong" line appears in one prompt only.
    const QString prompt = PasswordPrompt(EnterPassword, false);
    w.PasswordRefusedFor.clear();
    return PasswordDialog(PasswordTitle, prompt, ExtractPasswordContext, {mbOK, mbCancel, mbAll},
                          Password);
}

QString TZWCallbackDispatch::PasswordPrompt(qint32 PromptId, bool IsZip) const {
    const TZWWorker& w = Worker;
    const QString archive = QDir::toNativeSeparators(w.ZipFileName());
    QStringList lines;
    // The note about a refused password appears only in extract prompts.
    if (!IsZip && !w.PasswordRefusedFor.isEmpty())
        lines
            << QStringLiteral("The password given for \"%1\" was wrong.").arg(w.PasswordRefusedFor);
    if (IsZip)
        lines
            << QStringLiteral("The files added to the archive \"%1\" are encrypted.").arg(archive);
    else if (FileName.isEmpty())
        lines << QStringLiteral("The archive \"%1\" holds encrypted files.").arg(archive);
    else
        lines
            << QStringLiteral("The archive \"%1\" holds \"%2\" encrypted.").arg(archive, FileName);
    lines << LoadZipStr(PromptId);
    return lines.join(u'\n');
}

// Password carries the prompt into the dialog and the typed text out of it. Any result other than
// OK clears it, and any result other than OK, Cancel or All, such as closing the dialog, becomes
// mbAbort.
TMsgDlgBtn TZWCallbackDispatch::PasswordDialog(qint32 TitleId, const QString& Prompt,
                                               quint16 Context, TMsgDlgButtons Buttons,
                                               QString& Password) {
    TZWWorker& w = Worker;
    Password = Prompt;
    const qint32 result = w.ZipMessageDialog(LoadZipStr(TitleId), Password, Buttons,
                                             MakeDialogValue(dkPassword, Context));
    switch (result) {
    case mrOk:
        return mbOK;
    case mrCancel:
        Password.clear();
        return mbCancel;
    // The extract dialog's All button is reported to PasswordAction as mbNoToAll, which replies
    // THIRD.
    case mrAll:
        Password.clear();
        return mbNoToAll;
    default:
        Password.clear();
        return mbAbort;
    }
}

// The library's callbacks: progress, messages, names that may change,
// passwords, and the questions an extract asks. The record belongs to the
// library; its reply buffer overlays the size fields and Data, so everything
// an action needs is read before anything is written back.
#include "ZWCmdRec.h"
#include "ZWMsgIds.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"

#include <cstring>

namespace {

// ActionCode carries the action in its low six bits (63 = 0b111111); only those bits are compared
// with the ZL_ACT_ codes.
constexpr qint32 CodeMask = 63;
// Byte limits for replies. The terminating zero is written after the text, so a 512-byte name
// occupies Reply[0..512].
constexpr int NameReplyMax = 512;
constexpr int PasswordReplyMax = 80;
constexpr int CommentReplyMax = 511;
constexpr int ExtraReplyMax = 511;
// The largest extra-field length taken from Rec.Arg. A negative or larger length is answered with
// ZL_REPLY_NO and no event fires.
constexpr int ExtraFieldMax = 65535;
// The largest repeat count sent back in Rec.Arg. A count of 40 left by the handler goes back as
// 15.
constexpr quint32 RepeatCountMax = 15;
// Passed to MakeDialogValue so each of the three password dialogs has its own context.
constexpr quint16 ExtractPasswordContext = 10003;
constexpr quint16 AddPasswordContext = 10004;
constexpr quint16 ConfirmPasswordContext = 10005;

bool EndsWithPathDelimiter(const QString& Name) {
    return Name.endsWith(u'/') || Name.endsWith(u'\\');
}

// Writes through a volatile pointer so that the zeroing stores are not dropped as dead writes
// before the buffer is freed.
void Wipe(QByteArray& Bytes) {
    volatile char* p = Bytes.data();
    for (qsizetype i = 0; i < Bytes.size(); ++i)
        p[i] = 0;
}

// A name is never cut: a cut path is another path.
void WriteNameReply(ZipCallbackRec& Rec, const QString& Name) {
    // A name over the limit throws. Callback turns the throw into ExceptText and a cancel, so the
    // run stops and the name is not sent.
    const QByteArray bytes = Name.toUtf8();
    if (bytes.size() > NameReplyMax)
        throw EZipWright::Create(
            QStringLiteral("Name longer than %1 bytes: %2").arg(NameReplyMax).arg(Name), true);
    // ZL_REPLY_YES tells the library to use the text in Reply instead of the name it offered.
    std::memcpy(Rec.Reply, bytes.constData(), size_t(bytes.size()));
    Rec.Reply[bytes.size()] = '\0';
    Rec.ActionCode = ZL_REPLY_YES;
}

// The longest start of Bytes, at most Max bytes, that ends on a character boundary.
qsizetype Utf8Prefix(const QByteArray& Bytes, qsizetype Max) {
    // From index Max, steps back over continuation bytes (10xxxxxx) so that a split character is
    // dropped whole. With Max 511 and a 3-byte character starting at 510, Bytes[511] is a
    // continuation byte, so the result is 510.
    if (Bytes.size() <= Max)
        return Bytes.size();
    qsizetype n = Max;
    while (n > 0 && (quint8(Bytes[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

// The C entry point the library calls. It returns 0 to go on and 1 to stop, also for an unknown
// caller or a null record. It returns ZL_CALLBACK_HANDLER_ERROR when a handler failed. No
// exception crosses the C boundary.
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

// Compares Caller with the address of each worker in the executing bindings. A pointer that
// matches none gives null and is never dereferenced.
TZWWorker* TZWWorker::RunningWorker(const void* Caller) {
    for (TZWDynamicBind* binding : ExecutingBindings()) {
        auto* worker = dynamic_cast<TZWWorker*>(binding);
        if (worker && static_cast<const void*>(worker) == Caller)
            return worker;
    }
    return nullptr;
}

void TZWWorker::Callback(ZipCallbackRec& Rec) {
    // While closing, every action is ignored and the record goes back to the library untouched.
    if (Closing)
        return;
    const qint32 code = Rec.ActionCode & CodeMask;
    // The abort context is only stored; no progress report or event follows.
    if (code == ZL_ACT_ABORT_CONTEXT) {
        AbortContext = quint32(Rec.Arg);
        return;
    }
    try {
        // Every handler of this call reads the entry name from FCallbackFileName. A null EntryName
        // gives an empty name.
        FCallbackFileName = Rec.EntryName ? QString::fromUtf8(Rec.EntryName) : QString();
        DispatchAction(code, Rec.IsZip != 0, Rec);
    } catch (...) {
        // Rethrows to take the message from any exception type. Only the first failure is kept,
        // e.g. ` #12 "text"`; FailureDetail later appends it to the add's error. ZipCallback then
        // returns the handler-error code.
        QString what;
        try {
            throw;
        } catch (const EZipWright& e) {
            what = e.Message();
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
            what = QStringLiteral("unknown exception");
        }
        if (ExceptText.isEmpty())
            ExceptText = QStringLiteral(" #%1 \"%2\"").arg(code).arg(what);
        SetCancel(true);
    }
}

void TZWWorker::DispatchAction(qint32 Code, bool IsZip, ZipCallbackRec& Rec) {
    // Progress actions return at once. Every other code, unknown ones included, ends with an
    // rkCheck report.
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
    ReportProgress(TReportKind::rkCheck, 0, QString(), 0);
}

// The action code is cast straight to TReportKind, so each code maps to the kind with the same
// number. Per action, size, text and value take different record fields.
void TZWWorker::ReportLibraryProgress(qint32 Code, bool IsZip, ZipCallbackRec& Rec) {
    qint64 size = 0;
    QString text;
    qint32 value = 0;
    switch (Code) {
    case ZL_ACT_NEW_ITEM:
    case ZL_ACT_PROGRESS:
    case ZL_ACT_END_BATCH:
        size = Rec.Size;
        if (Code == ZL_ACT_NEW_ITEM)
            text = FCallbackFileName;
        // Written bytes are recorded only during a zip.
        if (IsZip)
            ProgDetails().SetWritten(Rec.Written);
        break;
    case ZL_ACT_MESSAGE:
        text = FCallbackFileName;
        value = Rec.Arg;
        break;
    case ZL_ACT_TOTAL_FILES:
        // The file count comes in Arg and is read as unsigned, so a count above 2^31-1 does not
        // turn negative.
        size = quint32(Rec.Arg);
        break;
    case ZL_ACT_TOTAL_SIZE:
        size = Rec.Size;
        break;
    case ZL_ACT_NEW_EXTRA:
        size = Rec.Size;
        text = FCallbackFileName;
        value = Rec.Arg;
        break;
    case ZL_ACT_EXTRA_PROGRESS:
        size = Rec.Size;
        value = Rec.Arg;
        break;
    default:
        break;
    }
    ReportProgress(TReportKind(Code), value, text, size);
}

// Without either handler, nothing is read or written. Each handler starts from the original name.
// If both change it, the second reply overwrites the first.
void TZWWorker::AddNameAction(ZipCallbackRec& Rec) {
    TZWEvents& ev = Events();
    if (!ev.OnSetNewName && !ev.OnSetAddName)
        return;
    const QString& name = FCallbackFileName;
    // Data is copied into locals before any reply, because reply bytes overwrite the Data field.
    // OnSetAddName runs only when the library supplied an external name.
    const auto* external = static_cast<const char*>(Rec.Data);
    const QString externalName = external ? QString::fromUtf8(external) : QString();
    bool changed = false;
    if (ev.OnSetNewName) {
        QString s = name;
        FireEvent(ev.OnSetNewName, Master, s, changed);
        if (changed)
            WriteNameReply(Rec, s);
    }
    if (external && ev.OnSetAddName) {
        QString s = name;
        changed = false;
        FireEvent(ev.OnSetAddName, Master, s, externalName, changed);
        if (changed)
            WriteNameReply(Rec, s);
    }
}

void TZWWorker::PasswordAction(bool IsZip, ZipCallbackRec& Rec) {
    QString password;
    // Read before Reply is written, which would overlay it.
    quint32 count = quint32(Rec.Arg);
    TMsgDlgBtn action = mbOK;
    if (Events().OnPasswordError) {
        FireEvent(Events().OnPasswordError, Master, IsZip, password, FCallbackFileName, count,
                  action);
        // Any answer from the handler other than mbOK discards the password it set.
        if (action != mbOK)
            password.clear();
    } else if (IsZip) {
        action = PromptAddPassword(password);
    } else {
        action = PromptExtractPassword(password);
    }
    QByteArray bytes = password.toUtf8();
    // The QString's characters are zeroed once the UTF-8 copy exists; the bytes are wiped after
    // they are copied into Reply.
    password.fill(u'\0');
    if (bytes.size() > PasswordReplyMax) {
        // Never cut: a shortened password is another password.
        Wipe(bytes);
        bytes.clear();
        ReportProgress(
            TReportKind::rkMessage, 0,
            QStringLiteral("A password longer than %1 bytes was refused").arg(PasswordReplyMax), 0);
    }
    if (!bytes.isEmpty()) {
        std::memcpy(Rec.Reply, bytes.constData(), size_t(bytes.size()));
        Rec.Reply[bytes.size()] = '\0';
        Rec.ActionCode = ZL_REPLY_YES;
        Wipe(bytes);
    } else {
        // An empty password is refused with ZL_REPLY_NO and a repeat count of 0.
        count = 0;
        Rec.ActionCode = ZL_REPLY_NO;
    }
    Rec.Arg = qint32(qMin(count, RepeatCountMax));
    // The button overrides the reply. Cancel sends NO even with a password, and NoToAll sends
    // THIRD. Abort keeps the reply but sets Cancel, so ZipCallback returns 1.
    if (action == mbCancel)
        Rec.ActionCode = ZL_REPLY_NO;
    else if (action == mbNoToAll)
        Rec.ActionCode = ZL_REPLY_THIRD;
    else if (action == mbAbort)
        SetCancel(true);
}

void TZWWorker::CrcErrorAction(ZipCallbackRec& Rec) {
    if (!Events().OnCRC32Error)
        return;
    bool doExtract = true;
    // Arg goes to the handler as unsigned and Arg2 as it is. Clearing doExtract answers
    // ZL_REPLY_THIRD.
    FireEvent(Events().OnCRC32Error, Master, FCallbackFileName, quint32(Rec.Arg), Rec.Arg2,
              doExtract);
    Rec.ActionCode = doExtract ? ZL_REPLY_YES : ZL_REPLY_THIRD;
}

void TZWWorker::OverwriteAction(ZipCallbackRec& Rec) {
    if (!Events().OnExtractOverwrite)
        return;
    // The library's default comes in Arg, where nonzero means overwrite. isOlder is true for every
    // Arg3 value except 2.
    bool doOverwrite = Rec.Arg != 0;
    const bool isOlder = Rec.Arg3 != 2;
    FireEvent(Events().OnExtractOverwrite, Master, FCallbackFileName, isOlder, doOverwrite,
              qint32(Rec.Arg2));
    Rec.ActionCode = doOverwrite ? ZL_REPLY_YES : ZL_REPLY_NO;
}

void TZWWorker::SkippedAction(ZipCallbackRec& Rec) {
    const qint32 error = Rec.Arg;
    // The low byte of Arg2 holds the skip type plus one. A byte of 0 or an out-of-range type maps
    // to stGeneralExtractError; a byte of 1 gives type 0.
    const int given = int(Rec.Arg2 & 0xFF) - 1;
    const int last = int(UnZipSkipTypes::stGeneralExtractError);
    const auto type = UnZipSkipTypes(given >= 0 && given <= last ? given : last);
    if (error != 0) {
        // ErrCode keeps only the low byte and LastMsgCode the whole value: 0x1234 gives ErrCode
        // 0x34.
        ErrCode = qint32(quint8(error & 0xFF));
        LastMsgCode = error;
    }
    if (Events().OnExtractSkipped)
        FireEvent(Events().OnExtractSkipped, Master, FCallbackFileName, type, error);
    else
        FireEvent(Events().OnMessage, Master, UnknownError,
                  ZipFmtLoadStr(SkippedMessage, FCallbackFileName, int(type)));
}

void TZWWorker::CommentAction(ZipCallbackRec& Rec) {
    if (!Events().OnFileComment)
        return;
    const auto* current = static_cast<const char*>(Rec.Data);
    QString comment = current ? QString::fromUtf8(current) : QString();
    bool changed = false;
    FireEvent(Events().OnFileComment, Master, FCallbackFileName, comment, changed);
    if (!changed)
        return;
    const QByteArray bytes = comment.toUtf8();
    // A comment may be cut where a name may not. At most 511 bytes are sent, cut on a character
    // boundary, and Arg reports the count sent.
    const qsizetype n = Utf8Prefix(bytes, CommentReplyMax);
    std::memcpy(Rec.Reply, bytes.constData(), size_t(n));
    Rec.Reply[n] = '\0';
    Rec.ActionCode = ZL_REPLY_YES;
    Rec.Arg = qint32(n);
}

void TZWWorker::ExtraFieldAction(ZipCallbackRec& Rec) {
    if (!Events().OnFileExtra)
        return;
    const qint32 length = Rec.Arg;
    // A positive length with null Data is refused. A zero length makes an empty buffer.
    if (length < 0 || length > ExtraFieldMax || (length > 0 && !Rec.Data)) {
        Rec.ActionCode = ZL_REPLY_NO;
        return;
    }
    // ExtraFieldBuffer is a member because a long result is handed back by pointer. It must
    // outlive the callback, and RunAdd clears it only after the add.
    ExtraFieldBuffer = QByteArray(static_cast<const char*>(Rec.Data), length);
    bool changed = false;
    FireEvent(Events().OnFileExtra, Master, FCallbackFileName, ExtraFieldBuffer, changed);
    if (!changed)
        return;
    const qsizetype m = ExtraFieldBuffer.size();
    // Up to 511 bytes are copied into Reply. A longer field is returned by pointing Data at the
    // buffer. Arg carries the length either way, 0 for an emptied field.
    if (m > ExtraReplyMax)
        Rec.Data = ExtraFieldBuffer.data();
    else if (m > 0)
        std::memcpy(Rec.Reply, ExtraFieldBuffer.constData(), size_t(m));
    Rec.Arg = qint32(m);
    Rec.ActionCode = ZL_REPLY_YES;
}

void TZWWorker::ExtractNameAction(ZipCallbackRec& Rec) {
    if (!Events().OnSetExtName)
        return;
    const QString& name = FCallbackFileName;
    QString s = name;
    bool changed = false;
    FireEvent(Events().OnSetExtName, Master, s, changed);
    // A change is sent only if it differs and keeps the name's folder or file form. Renaming "a/"
    // to "b" is ignored.
    if (changed && s != name && EndsWithPathDelimiter(s) == EndsWithPathDelimiter(name))
        WriteNameReply(Rec, s);
}

TMsgDlgBtn TZWWorker::PromptAddPassword(QString& Password) {
    Password.clear();
    // Unattended, the empty password with mbOK makes PasswordAction answer NO.
    if (Unattended) {
        ShowZipMessage(NoAddPassword);
        return mbOK;
    }
    QString first;
    TMsgDlgBtn action =
        PasswordDialog(PasswordTitle, EnterPassword, AddPasswordContext, {mbOK, mbCancel}, first);
    QString second;
    if (action == mbOK && !first.isEmpty()) {
        action = PasswordDialog(PasswordTitle, ConfirmPassword, ConfirmPasswordContext,
                                {mbOK, mbCancel}, second);
        if (action == mbOK && !second.isEmpty() && first != second) {
            ShowZipMessage(PasswordsDoNotMatch);
            second.clear();
        }
    }
    first.fill(u'\0');
    // The result is the second entry. An empty first entry, a cancel or a mismatch therefore all
    // give an empty password.
    Password = second;
    second.fill(u'\0');
    return action;
}

TMsgDlgBtn TZWWorker::PromptExtractPassword(QString& Password) {
    Password.clear();
    if (Unattended) {
        ShowZipMessage(NoExtractPassword);
        return mbOK;
    }
    // The All button comes back as mbNoToAll, which PasswordAction answers with ZL_REPLY_THIRD.
    return PasswordDialog(PasswordTitle, EnterPassword, ExtractPasswordContext,
                          {mbOK, mbCancel, mbAll}, Password);
}

TMsgDlgBtn TZWWorker::PasswordDialog(qint32 TitleId, qint32 PromptId, quint16 Context,
                                     TMsgDlgButtons Buttons, QString& Password) {
    // Password goes in holding the prompt text and comes back holding the typed text. Every result
    // but OK clears it, and any unlisted result becomes mbAbort, which cancels the run.
    Password = LoadZipStr(PromptId);
    const qint32 result = ZipMessageDialog(LoadZipStr(TitleId), Password, Buttons,
                                           MakeDialogValue(dkPassword, Context));
    switch (result) {
    case mrOk:
        return mbOK;
    case mrCancel:
        Password.clear();
        return mbCancel;
    case mrAll:
        Password.clear();
        return mbNoToAll;
    default:
        Password.clear();
        return mbAbort;
    }
}

#include "ZWCommentRewrite.h"

#include "ZWMsgIds.h"
#include "ZWUtils.h"
#include "ZWWholeWrite.h"
#include "ZWWrkr.h"
#include "ZWXcpt.h"

#include <QFile>
#include <QtEndian>

#include <new>

namespace {

constexpr int CommentLengthField = 20;
constexpr qint64 LargestArchiveEnd = 0xFFFFFFFE;

} // namespace

TZWCommentRewrite::TZWCommentRewrite(TZWWorker& Worker) : Worker(Worker) {
}

void TZWCommentRewrite::Write(const QString& Comment) {
    TZWWorker& w = Worker;
    w.Archive.CloseArchive();
    if (!w.Active) {
        w.PendingWork.Include(pwComment);
        w.ZipComment = Comment;
        return;
    }
    bool writeBegun = false;
    bool writeEnded = false;
    // While the end record still says the old length: the archive's size before the rewrite,
    // which a failed rewrite cuts it back to.
    qint64 cutBackTo = -1;
    try {
        TZWEndRecord record;
        if (!w.ZipFileName().isEmpty())
            w.Archive.FindLastVolume(w.ZipFileName(), record, true);
        w.ZipComment = Comment;
        if (!w.Archive.ArchiveHandle)
            return;
        w.Archive.CloseArchive();
        w.Directory.CodePage = w.CodePage;
        const QByteArray bytes = w.Directory.EncodeByHost(Comment);
        // The length field holds 16 bits: a longer comment cannot be stored at all.
        if (bytes.size() > 0xFFFF)
            throw EZipWright::CreateResDisp(CommentCopyError, true);
        const qint64 newEnd = qint64(w.Archive.EndRecordPos) + EndRecordSize + bytes.size();
        QFile file(w.Archive.OpenFileName);
        // Equal bytes that already end the file: nothing to change. Trailing garbage is cut.
        if (bytes == w.Archive.RawComment && file.size() == newEnd)
            return;
        if (newEnd > LargestArchiveEnd)
            throw EZipWright::CreateResDisp(FileTooLarge, true);
        // A file without write permission is read-only, also for a user who could override it.
        // Unbuffered: a write the disk takes only in part shows at once, and no buffer is
        // written behind the failure when the file closes.
        if (!(file.permissions() & QFileDevice::WriteOwner) ||
            !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
            throw EZipWright::CreateResDisp(ZipNotOpened, true);
        const qint64 oldEnd = file.size();
        if (Seek64(file, w.Archive.EndRecordPos, SeekFromStart) < 0)
            throw EZipWright::CreateResDisp(SeekErrorInInput, true);
        TZWEndRecord current;
        if (file.read(current.Bytes.data(), EndRecordSize) != EndRecordSize ||
            !current.HasSignature())
            throw EZipWright::CreateResDisp(EndRecordReadError, true);
        const TZWEndRecord old = current;
        qToLittleEndian<quint16>(quint16(bytes.size()), current.Bytes.data() + CommentLengthField);
        writeBegun = true;
        cutBackTo = oldEnd;
        // The comment first, then its length: a failure between the two leaves a length that
        // never points past the end of the file, and the comment is cut off again.
        if (const QString failure = ZWWriteWhole(file, bytes.constData(), bytes.size());
            !failure.isEmpty())
            throw EZipWright::CreateResDisp(WriteError, true).WithAppendedText(": " + failure);
        if (Seek64(file, w.Archive.EndRecordPos, SeekFromStart) < 0)
            throw EZipWright::CreateResDisp(SeekErrorInInput, true);
        if (const QString failure = ZWWriteWhole(file, current.Bytes.data(), EndRecordSize);
            !failure.isEmpty()) {
            // Part of the record may be the new one: the old one is put back before the cut.
            if (Seek64(file, w.Archive.EndRecordPos, SeekFromStart) < 0 ||
                !ZWWriteWhole(file, old.Bytes.data(), EndRecordSize).isEmpty())
                cutBackTo = -1;
            throw EZipWright::CreateResDisp(EndRecordWriteError, true)
                .WithAppendedText(": " + failure);
        }
        cutBackTo = -1;
        if (!file.resize(newEnd))
            throw EZipWright::CreateResDisp(WriteError, true)
                .WithAppendedText(": " + file.errorString());
        file.close();
        if (file.error() != QFileDevice::NoError)
            throw EZipWright::CreateResDisp(WriteError, true)
                .WithAppendedText(": " + file.errorString());
        writeEnded = true;
    } catch (const EZipWright& E) {
        w.ShowExceptionError(E);
        w.ZipComment.clear();
    } catch (const std::bad_alloc&) {
        w.ShowZipMessage(OutOfMemory);
        w.ZipComment.clear();
    }
    w.Archive.CloseArchive();
    if (!writeBegun || writeEnded)
        return;
    if (cutBackTo >= 0)
        QFile::resize(w.Archive.OpenFileName, cutBackTo);
    // Reading the archive again must not take the failure for a success.
    const qint32 code = w.ErrCode;
    const QString message = w.ErrMessage;
    w.ReadDirectory();
    w.ErrCode = code;
    w.ErrMessage = message;
}

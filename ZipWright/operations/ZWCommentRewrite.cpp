#include "ZWCommentRewrite.h"

#include "ZWMsgIds.h"
#include "ZWUtils.h"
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
        if (!(file.permissions() & QFileDevice::WriteOwner) ||
            !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            throw EZipWright::CreateResDisp(ZipNotOpened, true);
        if (Seek64(file, w.Archive.EndRecordPos, SeekFromStart) < 0)
            throw EZipWright::CreateResDisp(SeekErrorInInput, true);
        TZWEndRecord current;
        if (file.read(current.Bytes.data(), EndRecordSize) != EndRecordSize ||
            !current.HasSignature())
            throw EZipWright::CreateResDisp(EndRecordReadError, true);
        qToLittleEndian<quint16>(quint16(bytes.size()), current.Bytes.data() + CommentLengthField);
        writeBegun = true;
        // The comment first, then its length: a failure between the two leaves a length that
        // never points past the end of the file.
        if (file.write(bytes) != bytes.size())
            throw EZipWright::CreateResDisp(WriteError, true);
        if (Seek64(file, w.Archive.EndRecordPos, SeekFromStart) < 0)
            throw EZipWright::CreateResDisp(SeekErrorInInput, true);
        if (file.write(current.Bytes.data(), EndRecordSize) != EndRecordSize || !file.flush())
            throw EZipWright::CreateResDisp(EndRecordWriteError, true);
        if (!file.resize(newEnd))
            throw EZipWright::CreateResDisp(WriteError, true);
        writeEnded = true;
    } catch (const EZipWright& E) {
        w.ShowExceptionError(E);
        w.ZipComment.clear();
    } catch (const std::bad_alloc&) {
        w.ShowZipMessage(OutOfMemory);
        w.ZipComment.clear();
    }
    w.Archive.CloseArchive();
    if (writeBegun && !writeEnded)
        w.ReadDirectory();
}

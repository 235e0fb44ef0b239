// Rewriting the archive comment in place: the end record's comment length, the bytes after it,
// and the end of the file. The library is not involved.
#include "ZWWrkr.h"

#include "ZWMsgIds.h"
#include "ZWUtils.h"
#include "ZWXcpt.h"

#include <QFile>
#include <QtEndian>

#include <new>

namespace {

constexpr int CommentLengthField = 20;
constexpr qint64 LargestArchiveEnd = 0xFFFFFFFE;

} // namespace

void TZWWorker::WriteArchiveComment(const QString& Comment) {
    Archive.CloseArchive();
    if (!Active) {
        PendingWork.Include(pwComment);
        ZipComment = Comment;
        return;
    }
    bool writeBegun = false;
    bool writeEnded = false;
    try {
        TZWEndRecord record;
        if (!ZipFileName().isEmpty())
            Archive.FindLastVolume(ZipFileName(), record, true);
        ZipComment = Comment;
        if (!Archive.ArchiveHandle)
            return;
        Archive.CloseArchive();
        Directory.CodePage = CodePage;
        const QByteArray bytes = Directory.EncodeByHost(Comment);
        // The length field holds 16 bits: a longer comment cannot be stored at all.
        if (bytes.size() > 0xFFFF)
            throw EZipWright::CreateResDisp(CommentCopyError, true);
        const qint64 newEnd = qint64(Archive.EndRecordPos) + EndRecordSize + bytes.size();
        QFile file(Archive.OpenFileName);
        // Equal bytes that already end the file: nothing to change. Trailing garbage is cut.
        if (bytes == Archive.RawComment && file.size() == newEnd)
            return;
        if (newEnd > LargestArchiveEnd)
            throw EZipWright::CreateResDisp(FileTooLarge, true);
        // A file without write permission is read-only, also for a user who could override it.
        if (!(file.permissions() & QFileDevice::WriteOwner) ||
            !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            throw EZipWright::CreateResDisp(ZipNotOpened, true);
        if (Seek64(file, Archive.EndRecordPos, SeekFromStart) < 0)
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
        if (Seek64(file, Archive.EndRecordPos, SeekFromStart) < 0)
            throw EZipWright::CreateResDisp(SeekErrorInInput, true);
        if (file.write(current.Bytes.data(), EndRecordSize) != EndRecordSize || !file.flush())
            throw EZipWright::CreateResDisp(EndRecordWriteError, true);
        if (!file.resize(newEnd))
            throw EZipWright::CreateResDisp(WriteError, true);
        writeEnded = true;
    } catch (const EZipWright& E) {
        ShowExceptionError(E);
        ZipComment.clear();
    } catch (const std::bad_alloc&) {
        ShowZipMessage(OutOfMemory);
        ZipComment.clear();
    }
    Archive.CloseArchive();
    if (writeBegun && !writeEnded)
        ReadDirectory();
}

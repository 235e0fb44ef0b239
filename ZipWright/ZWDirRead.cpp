// Reading the archive's central directory into the worker.
#include "ZWWrkr.h"

qint32 TZWWorker::ReadDirectory() {
    const QString pendingComment = ZipComment;
    Directory.Reset();
    if (!Active) {
        // A comment that waits for the activation is not the stored one: keep it.
        if (PendingWork.Contains(pwComment))
            ZipComment = pendingComment;
        PendingWork.Include(pwDirectory);
        return 0;
    }
    Directory.CodePage = CodePage;
    Directory.UseDirOnlyEntries = UseDirOnlyEntries;
    return Directory.Read(FZipFileName);
}

void TZWWorker::ClearDirectory() {
    Directory.ClearDirectory();
}

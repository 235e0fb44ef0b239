// Reading the archive's central directory into the worker.
#include "ZWWrkr.h"

qint32 TZWWorker::ReadDirectory() {
    Directory.Reset();
    if (!Active) {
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

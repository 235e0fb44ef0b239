// Reading the archive's central directory into the worker.
#include "ZWWrkr.h"

void TZWWorker::ReadDirectory() {
    ClearDirectory();
    ZipComment.clear();
    ErrCode = 0;
    if (!Active) {
        PendingWork.Include(pwDirectory);
        return;
    }
}

void TZWWorker::ClearDirectory() {
    Directory.clear();
}

// Rewriting the archive comment in place: the end record's comment length, the bytes after it,
// and the end of the file. The library is not involved.
#pragma once

#include <QString>

class TZWWorker;

class TZWCommentRewrite {
public:
    explicit TZWCommentRewrite(TZWWorker& Worker);

    // Replaces the comment of the worker's ZipFileName. While the worker is inactive the
    // comment waits for its activation; without an archive file it waits for the next add.
    // Failures are shown and leave the worker's ZipComment empty.
    void Write(const QString& Comment);

private:
    TZWWorker& Worker;
};

#include "ZWWholeWrite.h"

#include <QFile>

#include <cerrno>
#include <system_error>
#include <unistd.h>

QString ZWWriteWhole(QFile& File, const char* Data, qint64 Size) {
    // Past Qt's buffer: the file is opened unbuffered, so nothing of it is left to follow.
    const int fd = File.handle();
    qint64 done = 0;
    while (done < Size) {
        const ssize_t n = ::write(fd, Data + done, size_t(Size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QString::fromStdString(std::generic_category().message(n == 0 ? ENOSPC : errno));
        done += n;
    }
    return {};
}

// Writing bytes to an open file so that a write the disk takes only in part is told, with the
// system's reason, and is the last: Qt's own write hides a failure that follows a partial one.
#pragma once

#include <QString>

class QFile;

// Writes all of the bytes at File's position. Empty when every byte was taken, else the system's
// reason ("No space left on device"); no byte is written after the write that failed.
QString ZWWriteWhole(QFile& File, const char* Data, qint64 Size);

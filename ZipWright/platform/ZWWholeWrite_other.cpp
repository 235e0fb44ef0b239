/*
 * Falls back to Qt's own write and gives its error text, or a fixed phrase when Qt reports no
 * error.
 */
#include "ZWWholeWrite.h"

#include <QFile>

QString ZWWriteWhole(QFile& File, const char* Data, qint64 Size) {
    if (File.write(Data, Size) == Size)
        return {};
    return File.error() != QFileDevice::NoError ? File.errorString()
                                                : QStringLiteral("the disk took only part of it");
}

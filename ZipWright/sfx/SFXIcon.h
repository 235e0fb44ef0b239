// Putting a chosen icon into a self-extractor stub, and reading a stub's icon back. The stub is
// a PE32 executable; its icon 1 is overwritten in place, so the new image must have exactly the
// old image's size.
#pragma once

#include <QByteArray>

class QIODevice;

// Replaces the image of icon 1 in the executable Target with IconFile (the bytes of an icon
// file) converted to the old image's width, height and colour depth. Raises EZipWright 10902,
// 10906 to 10912; every failure leaves Target unchanged.
void ReplaceIcon(QIODevice& Target, const QByteArray& IconFile);

// The image of IconFile that measures Width by Height, as a device-independent bitmap of BitCount
// bits per pixel (4, 8, 16 or 24) with its mask; empty when IconFile has no such image.
QByteArray IconToDIB(const QByteArray& IconFile, qint32 Width, qint32 Height, qint32 BitCount);

// Icon 1 of the executable File as an icon file, or empty.
QByteArray ReadIcon(QIODevice& File);

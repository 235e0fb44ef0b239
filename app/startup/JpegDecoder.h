#pragma once

#include <QByteArray>
#include <QImage>

// Decodes a JPEG (JFIF) picture with libjpeg. Gives a null image for data it cannot decode.
QImage decodeJpeg(const QByteArray& data);

/*
 * Decodes an in-memory JPEG into an RGB888 QImage through libjpeg and gives a null image on any
 * failure. decodeJpeg builds the decompressor with an error manager whose exit hook longjmps back
 * into decodeInto and whose message hook drops warnings. decodeInto reads the header, starts
 * decompression and copies rows. The decompressor is then destroyed on both the success and the
 * failure path.
 */
#include "JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

// libjpeg ends the process on an error unless the error handler jumps out of it.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
};

void leaveOnError(j_common_ptr info) {
    // The cast holds because base is the first member, so the err pointer is also the address of
    // the whole ErrorManager.
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->escape, 1);
}

void ignoreMessage(j_common_ptr) {
}

// Kept apart from decodeJpeg so that no object with a destructor lives across setjmp.
bool decodeInto(jpeg_decompress_struct& info, ErrorManager& errors, const QByteArray& data,
                QImage& image) {
    // A later libjpeg error comes back here with a nonzero value, and the function then returns
    // false.
    if (setjmp(errors.escape))
        return false;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK)
        return false;
    // Asking for RGB output gives three bytes per pixel, which is the row layout of Format_RGB888.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB888);
    if (image.isNull())
        return false;
    while (info.output_scanline < info.output_height) {
        // Each scanline is decoded straight into the image's row buffer, one row per call.
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

QImage decodeJpeg(const QByteArray& data) {
    if (data.isEmpty())
        return {};
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = leaveOnError;
    errors.base.output_message = ignoreMessage;
    jpeg_create_decompress(&info);
    QImage image;
    const bool decoded = decodeInto(info, errors, data, image);
    jpeg_destroy_decompress(&info);
    return decoded ? image : QImage();
}

#include "picture/save/jpeg_writer.h"

#include <cstdio> // jpeglib.h needs FILE
#include <csetjmp>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace picture {

namespace {

// libjpeg reports errors through error_exit, which must not return; ours
// jumps back to compress(). Only plain C data lives between the setjmp and
// a longjmp, so no destructor is ever skipped.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void noMessage(j_common_ptr) {}

// Compresses `rows` (height pointers to packed RGB rows) into a buffer that
// libjpeg allocates with malloc; false on any libjpeg error.
bool compress(unsigned char** rows, int width, int height, int quality, unsigned char** out, unsigned long* size)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = noMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = TRUE;
    for (int c = 0; c < cinfo.num_components; ++c) { // 4:4:4
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, rows + cinfo.next_scanline, cinfo.image_height - cinfo.next_scanline);
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

QByteArray encodeJpeg(const QImage& image, int quality)
{
    constexpr int kMaxJpegSide = 65500; // JPEG_MAX_DIMENSION
    if (image.isNull() || image.width() > kMaxJpegSide || image.height() > kMaxJpegSide)
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return {};
    std::vector<unsigned char*> rows(std::size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        rows[std::size_t(y)] = const_cast<unsigned char*>(rgb.constScanLine(y));

    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = compress(rows.data(), rgb.width(), rgb.height(), quality, &buffer, &size);
    QByteArray bytes;
    if (ok && buffer)
        bytes = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer); // jpeg_mem_dest's buffer is the caller's, also after an error
    return bytes;
}

} // namespace picture

#include "picture/save/jpeg_writer.h"

#include <cstdio> // jpeglib.h needs FILE
#include <algorithm>
#include <csetjmp>
#include <jpeglib.h>
#include <jerror.h>
#include <new>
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

// The output goes into a vector that the caller owns: libjpeg only ever
// sees its free space. It grows by doubling; a failed growth is reported
// to libjpeg as its own out-of-memory error, so it unwinds through
// error_exit, and the vector is freed by its owner exactly once.
struct Destination {
    jpeg_destination_mgr pub;
    std::vector<JOCTET>* out;
};

constexpr std::size_t kFirstBlock = 64 * 1024;

void initDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    try {
        d->out->resize(kFirstBlock);
    } catch (const std::bad_alloc&) {
        d->out->clear();
    }
    if (d->out->empty())
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0); // after the catch: nothing C++ is live here
    d->pub.next_output_byte = d->out->data();
    d->pub.free_in_buffer = d->out->size();
}

boolean emptyOutputBuffer(j_compress_ptr cinfo)
{
    // libjpeg calls this with the whole buffer full, whatever free_in_buffer says.
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    const std::size_t used = d->out->size();
    bool grown = true;
    try {
        d->out->resize(used * 2);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    if (!grown)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 1);
    d->pub.next_output_byte = d->out->data() + used;
    d->pub.free_in_buffer = d->out->size() - used;
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->out->resize(d->out->size() - d->pub.free_in_buffer);
}

// Rows go in bands, so a cancel is seen within one band's work.
constexpr int kBandRows = 64;

enum class Outcome { Done, Failed, Cancelled };

// Compresses `rows` (height pointers to packed RGB rows) into `out`.
Outcome compress(unsigned char** rows, int width, int height, int quality, std::vector<JOCTET>& out,
                 const EncodeControl& control)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    Destination dest{};
    dest.out = &out;
    dest.pub.init_destination = initDestination;
    dest.pub.empty_output_buffer = emptyOutputBuffer;
    dest.pub.term_destination = termDestination;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.output_message = noMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return Outcome::Failed;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.pub;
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
    while (cinfo.next_scanline < cinfo.image_height) {
        if (control.cancelled()) {
            jpeg_destroy_compress(&cinfo);
            return Outcome::Cancelled;
        }
        const JDIMENSION band = std::min<JDIMENSION>(kBandRows, cinfo.image_height - cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, rows + cinfo.next_scanline, band);
        control.bandDone(int(qint64(cinfo.next_scanline) * 100 / height));
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return Outcome::Done;
}

} // namespace

Encoded encodeJpeg(const QImage& image, int quality, const EncodeControl& control)
{
    if (image.isNull())
        return Encoded::failed(SaveError::OutOfMemory);
    if (image.width() > kMaxJpegSide || image.height() > kMaxJpegSide)
        return Encoded::failed(SaveError::TooLargeForFormat);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return Encoded::failed(SaveError::OutOfMemory);
    std::vector<unsigned char*> rows(std::size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y)
        rows[std::size_t(y)] = const_cast<unsigned char*>(rgb.constScanLine(y));

    std::vector<JOCTET> out;
    switch (compress(rows.data(), rgb.width(), rgb.height(), quality, out, control)) {
    case Outcome::Cancelled:
        return Encoded::failed(SaveError::Cancelled);
    case Outcome::Failed:
        return Encoded::failed(SaveError::OutOfMemory);
    case Outcome::Done:
        break;
    }
    return Encoded::of(QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size())));
}

} // namespace picture

#pragma once
// Encoding test pictures with libjpeg, for the JPEG decoder's tests: any
// colour space, baseline or progressive, with an APP1 block (an EXIF
// orientation made by exifBlock), and photograph-like samples to encode.

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <vector>

#include <jpeglib.h>

namespace testutil {

using JpegBytes = std::vector<std::uint8_t>;

struct EncodeError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

extern "C" inline void encodeFailed(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<EncodeError*>(cinfo->err)->jump, 1);
}

struct EncodeOptions {
    J_COLOR_SPACE space = JCS_RGB;
    int components = 3;
    bool progressive = false;
    bool adobeMarker = true; // libjpeg's default for CMYK
    int quality = 100;
    JpegBytes app1;          // written as an APP1 marker when not empty
};

// Encodes `samples` (rows of `components` bytes per pixel); libjpeg's
// defaults otherwise (4:2:0 for colour).
inline bool encodeRaw(int w, int h, const JpegBytes& samples, const EncodeOptions& o, unsigned char*& mem,
                      unsigned long& size)
{
    jpeg_compress_struct c;
    EncodeError err;
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = encodeFailed;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = o.components;
    c.in_color_space = o.space;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, o.quality, TRUE);
    if (o.progressive)
        jpeg_simple_progression(&c);
    c.write_Adobe_marker = o.adobeMarker;
    jpeg_start_compress(&c, TRUE);
    if (!o.app1.empty())
        jpeg_write_marker(&c, JPEG_APP0 + 1, o.app1.data(), unsigned(o.app1.size()));
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(samples.data()) + std::size_t(c.next_scanline) * w * o.components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

// The file, or nothing when libjpeg refused to encode it.
inline JpegBytes encode(int w, int h, const JpegBytes& samples, const EncodeOptions& o = {})
{
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    JpegBytes out;
    if (encodeRaw(w, h, samples, o, mem, size))
        out.assign(mem, mem + size);
    std::free(mem);
    return out;
}

// A TIFF block with one IFD0 entry: the orientation tag.
inline JpegBytes exifBlock(int orientation, bool bigEndian, std::uint16_t type = 3)
{
    JpegBytes b = {'E', 'x', 'i', 'f', 0, 0};
    auto put16 = [&](unsigned v) {
        if (bigEndian) b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
        else b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    auto put32 = [&](std::uint32_t v) {
        if (bigEndian) { put16(v >> 16); put16(v & 0xFFFF); }
        else { put16(v & 0xFFFF); put16(v >> 16); }
    };
    b.insert(b.end(), bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'} : std::initializer_list<std::uint8_t>{'I', 'I'});
    put16(42);
    put32(8);        // IFD0 right after the header
    put16(2);        // two entries: a harmless one, then the orientation
    put16(0x010F);   // Make, ASCII, 4 bytes inline
    put16(2); put32(4); b.insert(b.end(), {'a', 'b', 'c', 0});
    put16(0x0112);
    put16(type); put32(1); put16(orientation); put16(0);
    put32(0);        // no next IFD
    return b;
}

// RGB samples like a photograph's: gradients across the picture, a slow
// wave, and fine noise, so that a region shifted by a pixel no longer
// matches while a reduced scale, which averages the noise away, still does.
inline JpegBytes photoSamples(int w, int h, unsigned seed = 1)
{
    JpegBytes s(std::size_t(w) * h * 3);
    std::mt19937 noise(seed);
    // Slopes in 1/1024 of a level per pixel, steep enough to show a
    // misplaced region, gentle enough for a scale's rounding of its edges.
    const int slopeX = std::min(160 * 1024 / w, 400), slopeY = std::min(160 * 1024 / h, 400);
    std::uint8_t* p = s.data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int n = int(noise() % 9) - 4;
            const int wave = ((x + y) / 8) % 128;
            const int tri = wave < 64 ? wave : 127 - wave;
            *p++ = std::uint8_t(std::clamp(40 + x * slopeX / 1024 + n, 0, 255));
            *p++ = std::uint8_t(std::clamp(30 + y * slopeY / 1024 + n, 0, 255));
            *p++ = std::uint8_t(std::clamp(60 + 2 * tri + n, 0, 255));
        }
    return s;
}

} // namespace testutil

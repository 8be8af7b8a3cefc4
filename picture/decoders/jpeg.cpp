// JPEG through libjpeg-turbo's IJG interface, decoding from memory straight
// into the picture's own buffer. When only a part of the picture is wanted,
// only the rows and columns it covers are decoded (jpeg_crop_scanline,
// jpeg_skip_scanlines), at the smallest DCT scale that still covers what is
// shown of it, so time and memory follow the part rather than the picture.
//
// libjpeg reports errors by calling error_exit, which must not return; ours
// jumps back with longjmp. A longjmp must not skip C++ destructors, so the
// calls into the library live in small functions (readHeader,
// computeOutputSize, readPart) that hold no C++ objects: only plain C structs and raw
// pointers. Everything that owns memory lives in decodeJpeg, outside the
// jump's reach.

#include "picture/decoders/decoders.h"
#include "picture/decoders/bytes.h"
#include "picture/decoders/dib.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace picture {

using namespace detail;

namespace {

// A complete Huffman-coded stream spends at least one bit on every 8 x 8
// block of the full-resolution component, so no real file holds more than
// 512 pixels per byte. Anything far beyond that is mostly missing data that
// the library would pad with grey: refuse it before allocating. Arithmetic
// coding can squeeze flat areas much further, so it gets a wider bound.
constexpr std::uint64_t kMaxPixelsPerByteHuffman = 1024;
constexpr std::uint64_t kMaxPixelsPerByteArithmetic = 65536;
// What libjpeg may allocate for itself (the whole-image coefficient buffer
// of progressive files) besides our picture; it has no backing store, so
// beyond this it fails cleanly.
constexpr long kMaxLibraryMemory = 1536L * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr pub; // first, so the library's pointer converts to ours
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // Why the decode gave up (see libraryError and fail).
    DecodeError error = DecodeError::Damaged;
};

// The file, handed to the library from memory. While rows are skipped the
// library reads without calling the progress monitor, so the bytes are
// handed out in chunks and the cancel flag is looked at between them; once
// the wanted rows begin, the rest goes at once (the Huffman decoder's fast
// path wants a full buffer, and every row calls the monitor anyway).
struct Input {
    jpeg_source_mgr pub;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t given = 0; // bytes handed to the library so far
    std::size_t chunk = 0; // how many to hand out at a time
};

constexpr std::size_t kInputChunk = 64 * 1024;

struct Session {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    Input input;
    const DecodeLimits* limits = nullptr;
    // Blocks the scans read so far pass over, and how many they may.
    std::uint64_t blockWork = 0;
    std::uint64_t blockBudget = 0;
    int lastScan = 0;
};

// What kind of refusal an error of the library is.
DecodeError libraryError(int code)
{
    switch (code) {
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF:
        return DecodeError::Truncated;
    case JERR_BAD_PRECISION:
    case JERR_NOT_COMPILED:
    case JERR_NOTIMPL:
    case JERR_CCIR601_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
        return DecodeError::Unsupported;
    case JERR_OUT_OF_MEMORY:
        return DecodeError::TooMuchWork; // beyond kMaxLibraryMemory
    default:
        return DecodeError::Damaged;
    }
}

extern "C" void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->error = libraryError(cinfo->err->msg_code);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings (corrupt data the library can step over) are counted, not shown.
extern "C" void onMessage(j_common_ptr cinfo, int level)
{
    if (level < 0)
        ++cinfo->err->num_warnings;
}

extern "C" void onOutputMessage(j_common_ptr) {}

[[noreturn]] void fail(j_common_ptr cinfo, DecodeError error, const char* why)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->error = error;
    std::snprintf(err->message, sizeof err->message, "%s", why);
    std::longjmp(err->jump, 1);
}

// Called between scans and at every row of blocks while the library consumes
// the input, and at every output row. It abandons the decode once the caller
// cancels it, and bounds the work of multi-scan files: every scan makes the
// library pass over all blocks of its components, even when end-of-band runs
// leave them unchanged, so the blocks of all scans together are budgeted, as
// is their number.
extern "C" void onProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor)
        return;
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    auto* s = static_cast<Session*>(cinfo->client_data);
    if (s->limits && s->limits->cancelled())
        fail(cinfo, DecodeError::Cancelled, "decoding cancelled");
    if (d->input_scan_number > kMaxJpegScans) {
        char why[64];
        std::snprintf(why, sizeof why, "more than %d scans", kMaxJpegScans);
        fail(cinfo, DecodeError::TooMuchWork, why);
    }
    if (s->blockBudget > 0 && d->input_scan_number != s->lastScan) {
        s->lastScan = d->input_scan_number;
        for (int i = 0; i < d->comps_in_scan; ++i)
            if (const jpeg_component_info* comp = d->cur_comp_info[i])
                s->blockWork += std::uint64_t(comp->width_in_blocks) * comp->height_in_blocks;
        if (s->blockWork > s->blockBudget)
            fail(cinfo, DecodeError::TooMuchWork, "progressive scans exceed their work budget");
    }
}

extern "C" void onInitSource(j_decompress_ptr) {}
extern "C" void onTermSource(j_decompress_ptr) {}

// Hands the library the next chunk of the file. Past its end, a warning and
// an end-of-image marker, as libjpeg's own memory source does: the decoder
// then shows what it has and grey below it.
extern "C" boolean onFillInput(j_decompress_ptr cinfo)
{
    auto* s = static_cast<Session*>(cinfo->client_data);
    if (s->limits && s->limits->cancelled())
        fail(reinterpret_cast<j_common_ptr>(cinfo), DecodeError::Cancelled, "decoding cancelled");
    Input& in = s->input;
    if (in.given < in.size) {
        const std::size_t n = std::min(in.chunk, in.size - in.given);
        in.pub.next_input_byte = in.data + in.given;
        in.pub.bytes_in_buffer = n;
        in.given += n;
        return TRUE;
    }
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    WARNMS(cinfo, JWRN_JPEG_EOF);
    in.pub.next_input_byte = kEnd;
    in.pub.bytes_in_buffer = sizeof kEnd;
    return TRUE;
}

extern "C" void onSkipInput(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    std::size_t n = std::size_t(count);
    while (n > src->bytes_in_buffer) {
        n -= src->bytes_in_buffer;
        src->bytes_in_buffer = 0;
        onFillInput(cinfo);
    }
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
}

bool readHeader(Session& s, const std::uint8_t* data, std::size_t size)
{
    if (setjmp(s.err.jump))
        return false;
    jpeg_create_decompress(&s.cinfo);
    s.cinfo.client_data = &s;
    s.cinfo.mem->max_memory_to_use = kMaxLibraryMemory;
    s.progress.progress_monitor = onProgress;
    s.cinfo.progress = &s.progress;
    s.input.pub.init_source = onInitSource;
    s.input.pub.fill_input_buffer = onFillInput;
    s.input.pub.skip_input_data = onSkipInput;
    s.input.pub.resync_to_restart = jpeg_resync_to_restart;
    s.input.pub.term_source = onTermSource;
    s.input.data = data;
    s.input.size = size;
    s.input.chunk = kInputChunk;
    s.cinfo.src = &s.input.pub;
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&s.cinfo, TRUE);
    return true;
}

// The output size at the scale chosen in cinfo.scale_num / scale_denom.
bool computeOutputSize(Session& s)
{
    if (setjmp(s.err.jump))
        return false;
    jpeg_calc_output_dimensions(&s.cinfo);
    return true;
}

// The rows and columns of the scaled output that are wanted.
struct OutputPart {
    JDIMENSION x = 0, y = 0, width = 0, height = 0;
    JDIMENSION outputWidth = 0, outputHeight = 0; // of the whole picture at the scale
};

// Decodes the part's rows into `out`, four bytes per pixel, part.width
// pixels a row. The library decodes whole iMCU columns: when it widens the
// part to the left, each row goes through `scratch` (room for a whole
// output row) and the part is copied out of it.
bool readPart(Session& s, const OutputPart& part, std::uint8_t* out, std::uint8_t* scratch)
{
    if (setjmp(s.err.jump))
        return false;
    jpeg_decompress_struct& c = s.cinfo;
    jpeg_start_decompress(&c);
    if (c.output_width != part.outputWidth || c.output_height != part.outputHeight || c.output_components != 4)
        fail(reinterpret_cast<j_common_ptr>(&c), DecodeError::Damaged, "unexpected output size");
    JDIMENSION x = part.x, width = part.width;
    jpeg_crop_scanline(&c, &x, &width);
    const std::size_t lead = std::size_t(part.x - x) * 4, rowBytes = std::size_t(part.width) * 4;
    if (lead > 0 && !scratch)
        fail(reinterpret_cast<j_common_ptr>(&c), DecodeError::Damaged, "unexpected crop");
    if (part.y > 0)
        jpeg_skip_scanlines(&c, part.y);
    s.input.chunk = s.input.size; // the rows are read: the rest at once
    if (c.output_scanline != part.y)
        fail(reinterpret_cast<j_common_ptr>(&c), DecodeError::Damaged, "rows could not be skipped");
    for (JDIMENSION r = 0; r < part.height; ++r) {
        std::uint8_t* dest = out + std::size_t(r) * rowBytes;
        JSAMPROW row = lead > 0 ? scratch : dest;
        if (jpeg_read_scanlines(&c, &row, 1) != 1)
            fail(reinterpret_cast<j_common_ptr>(&c), DecodeError::Damaged, "no more rows");
        if (lead > 0)
            std::memcpy(dest, scratch + lead, rowBytes);
    }
    // Rows below the part are never decoded.
    if (c.output_scanline == c.output_height)
        jpeg_finish_decompress(&c);
    else
        jpeg_abort_decompress(&c);
    return true;
}

// The EXIF orientation (TIFF tag 0x0112 in IFD0) of an APP1 "Exif" block,
// or 1 when there is none or it cannot be read.
int exifOrientation(Bytes app1)
{
    static constexpr std::uint8_t kExif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (app1.size() < 6 || std::memcmp(app1.data(), kExif, 6) != 0)
        return 1;
    const Bytes t = app1.subspan(6);
    if (t.size() < 8)
        return 1;
    const bool little = t[0] == 'I' && t[1] == 'I';
    if (!little && !(t[0] == 'M' && t[1] == 'M'))
        return 1;
    auto u16 = [&](std::size_t at) {
        return little ? le16(t, at) : std::uint16_t((t[at] << 8) | t[at + 1]);
    };
    auto u32 = [&](std::size_t at) {
        return little ? le32(t, at)
                      : (std::uint32_t(t[at]) << 24) | (std::uint32_t(t[at + 1]) << 16)
                            | (std::uint32_t(t[at + 2]) << 8) | t[at + 3];
    };
    if (u16(2) != 42)
        return 1;
    const std::uint64_t ifd = u32(4);
    if (!holds(t, ifd, 2))
        return 1;
    const unsigned entries = u16(ifd);
    for (unsigned i = 0; i < entries; ++i) {
        const std::uint64_t e = ifd + 2 + 12 * std::uint64_t(i);
        if (!holds(t, e, 12))
            break;
        if (u16(e) != 0x0112)
            continue;
        const unsigned type = u16(e + 2), value = u16(e + 8);
        return type == 3 && u32(e + 4) == 1 && value >= 1 && value <= 8 ? int(value) : 1;
    }
    return 1;
}

int orientationOf(const jpeg_decompress_struct& cinfo)
{
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1)
            if (int o = exifOrientation(Bytes(m->data, m->data_length)); o != 1)
                return o;
    return 1;
}

// Turns the stored picture upright as its EXIF orientation says.
Image applyOrientation(Image img, int orientation)
{
    const std::size_t w = img.width, h = img.height;
    std::uint32_t* p = img.pixels.data();
    switch (orientation) {
    case 2: // mirrored left to right
        for (std::size_t y = 0; y < h; ++y)
            std::reverse(p + y * w, p + y * w + w);
        return img;
    case 3: // turned half round
        std::reverse(img.pixels.begin(), img.pixels.end());
        return img;
    case 4: // mirrored top to bottom
        for (std::size_t y = 0; y < h / 2; ++y)
            std::swap_ranges(p + y * w, p + y * w + w, p + (h - 1 - y) * w);
        return img;
    case 5: case 6: case 7: case 8:
        break;
    default:
        return img;
    }
    // The quarter turns swap width and height and need a second buffer.
    Image out = makeImage(img.height, img.width);
    std::uint32_t* q = out.pixels.data();
    const std::size_t ow = h; // new width
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            std::size_t ox, oy;
            switch (orientation) {
            case 5: ox = y; oy = x; break;                 // transposed
            case 6: ox = h - 1 - y; oy = x; break;         // turned right
            case 7: ox = h - 1 - y; oy = w - 1 - x; break; // transversed
            default: ox = y; oy = w - 1 - x; break;        // turned left
            }
            q[oy * ow + ox] = p[y * w + x];
        }
    out.hasAlpha = img.hasAlpha;
    return out;
}

// Rewrites rows of C, M, Y, K bytes in place as opaque 0xAARRGGBB words.
// Files with an Adobe marker store the inks inverted, as Photoshop does.
void cmykToRgb(Image& img, bool inverted)
{
    auto* bytes = reinterpret_cast<std::uint8_t*>(img.pixels.data());
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
        std::uint32_t c = bytes[4 * i], m = bytes[4 * i + 1], y = bytes[4 * i + 2], k = bytes[4 * i + 3];
        if (!inverted) {
            c = 255 - c; m = 255 - m; y = 255 - y; k = 255 - k;
        }
        img.pixels[i] = opaque((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
    }
}

// A span [from, to) of rows or columns.
struct Span {
    std::int64_t from = 0, to = 0;
    std::int64_t size() const { return to - from; }
};

// The part of the picture that is wanted, in the stored orientation and its
// full-size pixels: `region` (upright, EXIF applied) clipped to the picture
// and turned back; the whole picture without a region. Empty when the region
// misses the picture.
std::pair<Span, Span> storedPart(const std::optional<PixelRect>& region, int orientation, std::int64_t width,
                                 std::int64_t height)
{
    if (!region)
        return {{0, width}, {0, height}};
    const bool quarterTurn = orientation >= 5;
    const std::int64_t uprightW = quarterTurn ? height : width, uprightH = quarterTurn ? width : height;
    const PixelRect& r = *region;
    const Span ux{std::clamp<std::int64_t>(r.x, 0, uprightW),
                  std::clamp<std::int64_t>(std::int64_t(r.x) + std::max(r.width, 0), 0, uprightW)};
    const Span uy{std::clamp<std::int64_t>(r.y, 0, uprightH),
                  std::clamp<std::int64_t>(std::int64_t(r.y) + std::max(r.height, 0), 0, uprightH)};
    // How applyOrientation moves a stored pixel, undone: a mirrored span
    // counts from the other end.
    auto mirrored = [](Span s, std::int64_t size) { return Span{size - s.to, size - s.from}; };
    switch (orientation) {
    case 2: return {mirrored(ux, width), uy};
    case 3: return {mirrored(ux, width), mirrored(uy, height)};
    case 4: return {ux, mirrored(uy, height)};
    case 5: return {uy, ux};
    case 6: return {uy, mirrored(ux, height)};
    case 7: return {mirrored(uy, width), mirrored(ux, height)};
    case 8: return {mirrored(uy, width), ux};
    default: return {ux, uy};
    }
}

// The output rows or columns at the DCT scale m/8 that show the full-size
// span `s` of a picture `size` long: its ends rounded to the nearest output
// pixel, the picture's own far end to the output's, which libjpeg rounds up.
Span scaledSpan(Span s, std::int64_t size, int m)
{
    const std::int64_t out = (size * m + 7) / 8;
    return {(s.from * m + 4) / 8, s.to == size ? out : std::min(out, (s.to * m + 4) / 8)};
}

// The refusal of a step of the library that gave up.
DecodeResult refuseWith(const ErrorManager& err)
{
    return DecodeResult::refuse(err.error, std::string("JPEG: ") + err.message);
}

} // namespace

DecodeResult decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeLimits& limits)
{
    if (bytes.empty())
        return DecodeResult::refuse(DecodeError::Truncated, "JPEG: empty file");
    Session s{};
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = onError;
    s.err.pub.emit_message = onMessage;
    s.err.pub.output_message = onOutputMessage;
    struct Destroy {
        Session& s;
        ~Destroy() { jpeg_destroy_decompress(&s.cinfo); }
    } destroy{s};

    if (!readHeader(s, bytes.data(), bytes.size()))
        return refuseWith(s.err);

    jpeg_decompress_struct& c = s.cinfo;
    const std::int64_t width = c.image_width, height = c.image_height;
    if (!dimensionsAllowed(width, height))
        return DecodeResult::refuse(DecodeError::BadSize, "JPEG: picture too large");
    const std::uint64_t perByte = c.arith_code ? kMaxPixelsPerByteArithmetic : kMaxPixelsPerByteHuffman;
    if (std::uint64_t(width) * std::uint64_t(height) > perByte * bytes.size())
        return DecodeResult::refuse(DecodeError::Truncated, "JPEG: file too short for its picture size");

    bool cmyk = false;
    switch (c.jpeg_color_space) {
    case JCS_GRAYSCALE: case JCS_YCbCr: case JCS_RGB:
        // The library writes B, G, R, A bytes, which on a little-endian
        // machine are exactly our 0xAARRGGBB words.
        c.out_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRA : JCS_EXT_ARGB;
        break;
    case JCS_CMYK: case JCS_YCCK:
        c.out_color_space = JCS_CMYK;
        cmyk = true;
        break;
    default:
        return DecodeResult::refuse(DecodeError::Unsupported, "JPEG: colour space not supported");
    }
    const int orientation = orientationOf(c);
    const bool quarterTurn = orientation >= 5;
    const auto [partX, partY] = storedPart(limits.region, orientation, width, height);
    if (partX.size() <= 0 || partY.size() <= 0)
        return DecodeResult::refuse(DecodeError::BadSize, "JPEG: region outside the picture");

    // The smallest DCT scale M/8 whose output of the part still covers what
    // is asked for, in the stored orientation; full size when nothing
    // smaller does.
    const std::int64_t coverW = quarterTurn ? limits.coverHeight : limits.coverWidth;
    const std::int64_t coverH = quarterTurn ? limits.coverWidth : limits.coverHeight;
    int eighths = 8;
    if (coverW > 0 && coverH > 0) {
        for (int m = 1; m < 8; ++m)
            if (scaledSpan(partX, width, m).size() >= coverW && scaledSpan(partY, height, m).size() >= coverH) {
                eighths = m;
                break;
            }
    }
    c.scale_num = unsigned(eighths);
    c.scale_denom = 8;
    if (!computeOutputSize(s))
        return refuseWith(s.err);
    const Span outX = scaledSpan(partX, width, eighths), outY = scaledSpan(partY, height, eighths);
    if (outX.to > std::int64_t(c.output_width) || outY.to > std::int64_t(c.output_height)
        || !dimensionsAllowed(outX.size(), outY.size()))
        return DecodeResult::refuse(DecodeError::Damaged, "JPEG: unexpected output size");
    const OutputPart part{JDIMENSION(outX.from), JDIMENSION(outY.from), JDIMENSION(outX.size()),
                          JDIMENSION(outY.size()), c.output_width, c.output_height};

    // Multi-scan files may pass over every block kMaxJpegBlockPasses times.
    std::uint64_t blocks = 0;
    for (int i = 0; i < c.num_components; ++i)
        blocks += std::uint64_t(c.comp_info[i].width_in_blocks) * c.comp_info[i].height_in_blocks;
    s.blockBudget = blocks * kMaxJpegBlockPasses;
    s.limits = &limits;

    // Four bytes per pixel either way: BGRA, or CMYK rewritten in place.
    Image img = makeImage(int(part.width), int(part.height));
    std::vector<std::uint8_t> scratch(part.width < part.outputWidth ? std::size_t(part.outputWidth) * 4 : 0);
    if (!readPart(s, part, reinterpret_cast<std::uint8_t*>(img.pixels.data()), scratch.empty() ? nullptr : scratch.data()))
        return refuseWith(s.err);
    scratch = {};
    if (cmyk)
        cmykToRgb(img, c.saw_Adobe_marker);
    img = applyOrientation(std::move(img), orientation);
    if (eighths < 8) {
        // The part's own size, upright.
        img.fullWidth = int(quarterTurn ? partY.size() : partX.size());
        img.fullHeight = int(quarterTurn ? partX.size() : partY.size());
    }
    return DecodeResult::accept(std::move(img));
}

} // namespace picture

#pragma once
// A decoded picture as plain data, shared by every decoder, the GIF player
// and the picture box. No widget, no Qt.

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace picture {

// Pixels are 0xAARRGGBB words (straight, not premultiplied alpha), rows top
// down, `width` words per row. On little-endian machines this is the memory
// layout of QImage::Format_ARGB32, so the picture box wraps it without a copy.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    bool hasAlpha = false; // some pixel is not fully opaque (icons, GIF transparency)
    // The picture's own size when it was decoded smaller than that (a JPEG
    // at a reduced DCT scale); 0 x 0 when width x height is its own size.
    int fullWidth = 0;
    int fullHeight = 0;
};

// A rectangle of a picture in its upright orientation (EXIF applied), in
// the pixels of its own full size.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelRect&) const = default;
};

// The part `rect` of `image` (clipped to it); an empty image when nothing
// of it lies on the picture.
Image cropImage(const Image& image, const PixelRect& rect);

// Whether some pixel is not fully opaque: what hasAlpha records for the
// pictures that may have transparency (icons, GIF frames).
bool anyTransparent(const Image& image);

// Limits that every decoder checks, in 64-bit arithmetic, before allocating.
inline constexpr std::int64_t kMaxSide = 65535;
inline constexpr std::int64_t kMaxPixels = 128'000'000;

inline bool dimensionsAllowed(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide
        && width * height <= kMaxPixels;
}

// What a caller asks of a decode beyond the bytes.
struct DecodeLimits {
    // Set by another thread to abandon the decode; the decoders look at it
    // at least once per row (the JPEG decoder per row of blocks) and answer
    // with a refusal.
    const std::atomic<bool>* cancel = nullptr;
    // The size the picture must still cover in both directions once
    // decoded, in its upright orientation: a JPEG larger than twice this is
    // decoded at the smallest DCT scale (M/8) whose output still covers it.
    // 0 x 0 asks for the full size.
    int coverWidth = 0;
    int coverHeight = 0;
    // Only this part of the picture is wanted: the decode answers with just
    // that part (clipped to the picture; nothing left of it is a refusal),
    // and the cover above applies to the part. fullWidth x fullHeight of a
    // reduced answer are then the part's own size. A JPEG decodes only the
    // rows and columns the part covers; the other formats are cut after
    // they are decoded.
    std::optional<PixelRect> region;

    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// Why a file is refused: one value per kind of fault, so that tests and the
// fixtures' expectation files pin the reason, while the detail of a refusal
// says more in words, for a person reading a log.
enum class DecodeError {
    None = 0,
    NotRecognised, // no signature of the format, or the bytes of another one
    Truncated,     // the file ends before its headers, its image or its pixels
    Unsupported,   // a variant that is not read: header size, compression, depth,
                   // planes, colour space, an embedded PNG without a PNG decoder,
                   // a GIF handed to the still-picture decoders
    BadSize,       // a width or height of zero or less, or beyond dimensionsAllowed()
    Damaged,       // fields that contradict each other, or data the format's
                   // library cannot read
    NoImage,       // a container without a picture: an empty icon directory, a
                   // GIF without a readable image
    TooMuchWork,   // more JPEG scans, or scans passing over the blocks more
                   // often, than real files need (kMaxJpegScans,
                   // kMaxJpegBlockPasses), or more memory than the JPEG
                   // library may take
    Cancelled,     // the caller's cancel flag was set
};

// The enumerator's own name ("Truncated"), as the expectation files write it.
const char* decodeErrorName(DecodeError error);
// For test diagnostics and assertions.
std::ostream& operator<<(std::ostream& out, DecodeError error);

// A decoder's answer: a picture, or a refusal that says why.
struct DecodeResult {
    std::optional<Image> image;
    DecodeError error = DecodeError::None; // None when image holds a picture
    std::string detail;                    // a short reason for a refusal, for diagnostics

    static DecodeResult refuse(DecodeError why, std::string detail) { return {std::nullopt, why, std::move(detail)}; }
    static DecodeResult accept(Image img) { return {std::move(img), DecodeError::None, {}}; }
    bool ok() const { return image.has_value(); }
};

} // namespace picture

#pragma once
// A real JPEG of an image through libjpeg-turbo: baseline, YCbCr with every
// component at full resolution (no chroma subsampling, so thin coloured
// text keeps its edges), optimised Huffman tables. A plain function over an
// image, no widget.

#include "picture/save/encoded.h"

#include <QImage>

namespace picture {

inline constexpr int kJpegQuality = 92;
inline constexpr int kMaxJpegSide = 65500; // libjpeg's JPEG_MAX_DIMENSION

// The whole file for `image`; transparency is dropped as a conversion to
// RGB32 drops it. The output grows in a buffer of our own, so an error on
// the way (memory, a cancel) frees it once and never leaves it to libjpeg.
// Fails with TooLargeForFormat beyond kMaxJpegSide, OutOfMemory for a null
// image or any libjpeg error, Cancelled when asked to stop between bands.
Encoded encodeJpeg(const QImage& image, int quality = kJpegQuality, const EncodeControl& control = {});

} // namespace picture

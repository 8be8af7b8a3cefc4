#pragma once
// A real JPEG of an image through libjpeg-turbo: baseline, YCbCr with every
// component at full resolution (no chroma subsampling, so thin coloured
// text keeps its edges), optimised Huffman tables. A plain function over an
// image, no widget.

#include <QByteArray>
#include <QImage>

namespace picture {

inline constexpr int kJpegQuality = 92;

// The whole file for `image`; transparency is dropped as a conversion to
// RGB32 drops it. Empty for a null image, one wider or higher than JPEG's
// 65500 pixels, or when libjpeg reports an error.
QByteArray encodeJpeg(const QImage& image, int quality = kJpegQuality);

} // namespace picture

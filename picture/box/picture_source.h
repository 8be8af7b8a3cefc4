#pragma once
// The picture the box shows, as a value any thread can decode again: the
// bytes the box keeps and the part of them chosen as the avatar (a region
// of the picture, turned by quarter turns and mirrored). The box shows the
// region stretched over its client area; renders at any size and the crop
// dialog decode it from here, at the scale they need, never from the file.

#include "picture/decoders/image.h"

#include <span>

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <atomic>
#include <optional>

namespace picture {

// The bytes as the decoders take them.
inline std::span<const std::uint8_t> asSpan(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// PNG images inside icons, decoded by Qt within the decoders' limits.
DecodeResult decodePngWithQt(std::span<const std::uint8_t> data);

// The chosen square: the picture is first turned clockwise by
// `quarterTurns` quarter turns, then mirrored left to right when `mirrored`;
// `rect` lies in the pixels of the picture so turned and mirrored, at its
// own full size.
struct Region {
    int quarterTurns = 0; // 0..3
    bool mirrored = false;
    QRect rect;

    bool operator==(const Region&) const = default;
};

// The size of a picture of `upright` size once turned.
QSize turnedSize(QSize upright, int quarterTurns);

// Where `rect` (in the turned and mirrored picture) lies in the upright
// picture of `upright` size.
PixelRect uprightRect(const Region& region, QSize upright);

// The upright picture (or part of it) turned and mirrored as `region` says.
QImage turnAndMirror(const QImage& upright, const Region& region);

struct PictureSource {
    QByteArray bytes;            // the file the box keeps
    std::optional<Region> region; // none: the whole picture
    QSize uprightSize;           // the picture's own size, EXIF applied

    // The still picture, or its region turned and mirrored, decoded at the
    // smallest scale whose result still covers `cover` (0 x 0: its own
    // size); a GIF gives its first frame. Null, with the reason in
    // `error`, when it cannot be decoded or was cancelled. Any thread.
    QImage decode(QSize cover, const std::atomic<bool>* cancel = nullptr, QString* error = nullptr) const;

    // The size of what decode() gives at full scale.
    QSize shownSize() const;

    // What decode() asks of the decoders for `cover` (0 x 0: full scale):
    // only the region, as it lies upright, and the cover turned with it.
    DecodeLimits limitsFor(QSize cover, const std::atomic<bool>* cancel = nullptr) const;
};

} // namespace picture

#pragma once
// Pasting a picture: what the clipboard offers, and how it reaches the
// picture box. A copied local file opens as a dropped one; picture data
// (PNG, BMP or any other kind Qt reads, as other programs put it there)
// is decoded off the GUI thread under the decoders' size limits and handed
// to the box as a 24-bit BMP, which the box then shows stretched.

#include "picture/box/open_picture.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <atomic>

class QMimeData;

namespace picture {

// Pasted pictures larger than this on a side are scaled down to it,
// keeping their proportions: the box shows 183 x 183 pixels, so this keeps
// every pixel a high-density screen or a save could use.
inline constexpr int kPastedSide = 1024;

struct ClipboardPicture {
    QString file;       // a copied local file
    QByteArray encoded; // picture file bytes as another program offered them
    QImage image;       // a picture the platform has already decoded
    bool isEmpty() const { return file.isEmpty() && encoded.isEmpty() && image.isNull(); }
};

// What `data` offers to paste: a local file first (as a drop takes it),
// then picture bytes, PNG before other kinds, then a decoded picture.
ClipboardPicture clipboardPicture(const QMimeData* data);

// True when `data` offers something clipboardPicture() would take.
bool canPastePicture(const QMimeData* data);

// The picture as a 24-bit BMP file: decoded (bytes) or taken (image),
// refused beyond the decoders' limits, transparency laid over white,
// scaled down to kPastedSide. Empty when there is nothing to show or
// `cancel` was set. Runs on any thread.
QByteArray pastedPictureFile(const ClipboardPicture& picture, const std::atomic<bool>& cancel);

// "粘贴图片": a copied file opens as if dropped; a picture without a file
// empties the path box and goes to the picture box, stretched. Nothing on
// the clipboard to paste changes nothing.
void pastePicture(const OpenTargets& t, const QMimeData* data);

} // namespace picture

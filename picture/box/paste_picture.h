#pragma once
// Pasting a picture: what the clipboard offers, and how it reaches the
// picture box. A copied local file opens as a dropped one; picture data
// (PNG, BMP or any other kind Qt reads, as other programs put it there)
// is decoded off the GUI thread under the decoders' size limits and handed
// to the box as a 24-bit BMP, which the box then shows stretched.

#include "picture/box/open_picture.h"
#include "picture/box/picture_box.h"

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

// Qt's image readers refuse to allocate more than a fixed amount (128 MB
// by default, about 33 million pixels); raised here to what the decoders
// allow (kMaxPixels at up to 8 bytes a pixel), since a paste is checked
// against those limits before it is read. Called once at start, before any
// picture is read.
void allowPastedPictureSizes();

// The picture as a 24-bit BMP file: decoded (bytes) or taken (image),
// read within the decoders' limits at the scale it needs (the project's
// own decoders for the formats they know, a JPEG at a reduced DCT scale;
// Qt's readers for the others, scaled while read where they can),
// transparency laid over white, scaled down to kPastedSide. Otherwise the
// reason in words: too large, not decodable, out of memory; nothing when
// `cancel` was set. Runs on any thread.
PictureBox::MadePicture pastedPictureFile(const ClipboardPicture& picture, const std::atomic<bool>& cancel);

// Why a copied file cannot be pasted (not a regular file, unreadable, no
// picture), or nothing when it is one to open.
QString copiedFileRefusal(const QString& file);

// The message of a refused paste: "无法粘贴图片：" and the cause.
QString pasteErrorText(const QString& cause);

// "粘贴图片": a copied picture file opens as if dropped; a picture without
// a file is made on the picture box's worker and then shown stretched,
// with the path box emptied. A paste that cannot be shown is refused in a
// message box and changes nothing: the box, the path box and the filters
// painted on the box stay as they were. A second paste abandons the first.
// Nothing on the clipboard to paste changes nothing.
void pastePicture(const OpenTargets& t, const QMimeData* data);

} // namespace picture

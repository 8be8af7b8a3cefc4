#include "picture/box/paste_picture.h"

#include "picture/box/picture_box.h"
#include "picture/decoders/image.h"
#include "picture/save/bmp_writer.h"

#include <QBuffer>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <new>

namespace picture {

namespace {

// The first kind of picture bytes on offer that Qt reads, PNG first: other
// programs' screenshots and copied images come as PNG, and it is lossless.
QString pictureFormatOffered(const QMimeData* data)
{
    const QStringList formats = data->formats();
    if (formats.contains(QLatin1String("image/png")))
        return QStringLiteral("image/png");
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString& f : formats)
        if (f.startsWith(QLatin1String("image/")) && readable.contains(f.toLatin1()))
            return f;
    return {};
}

QString copiedFile(const QMimeData* data)
{
    return data->hasUrls() ? droppedPictureFile(data->urls()) : QString();
}

QImage decodeOffered(const QByteArray& encoded)
{
    QByteArray bytes = encoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer); // the content names its kind
    const QSize size = reader.size();
    if (!size.isValid() || !dimensionsAllowed(size.width(), size.height()))
        return {};
    return reader.read();
}

} // namespace

ClipboardPicture clipboardPicture(const QMimeData* data)
{
    ClipboardPicture picture;
    if (!data)
        return picture;
    picture.file = copiedFile(data);
    if (!picture.file.isEmpty())
        return picture;
    const QString format = pictureFormatOffered(data);
    if (!format.isEmpty())
        picture.encoded = data->data(format);
    if (picture.encoded.isEmpty() && data->hasImage())
        picture.image = qvariant_cast<QImage>(data->imageData());
    return picture;
}

bool canPastePicture(const QMimeData* data)
{
    return data && (!copiedFile(data).isEmpty() || !pictureFormatOffered(data).isEmpty() || data->hasImage());
}

QByteArray pastedPictureFile(const ClipboardPicture& picture, const std::atomic<bool>& cancel)
{
    try {
        QImage image = picture.image.isNull() ? decodeOffered(picture.encoded) : picture.image;
        if (image.isNull() || cancel || !dimensionsAllowed(image.width(), image.height()))
            return {};
        if (image.width() > kPastedSide || image.height() > kPastedSide)
            image = image.scaled(kPastedSide, kPastedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (image.isNull() || cancel)
            return {};
        if (image.hasAlphaChannel()) {
            QImage flat(image.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter(&flat).drawImage(0, 0, image);
            image = flat;
        }
        return cancel ? QByteArray() : encodeBmp24(image);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void pastePicture(const OpenTargets& t, const QMimeData* data)
{
    ClipboardPicture picture = clipboardPicture(data);
    if (!picture.file.isEmpty()) {
        openConfirmedFile(t, picture.file);
        return;
    }
    if (picture.isEmpty())
        return;
    rt::setText(t.pathEdit, QString()); // no file stands behind it
    auto* box = qobject_cast<PictureBox*>(t.pictureBox);
    if (!box)
        return;
    box->setPictureFrom([picture = std::move(picture)](const std::atomic<bool>& cancel) {
        return pastedPictureFile(picture, cancel);
    });
    rt::setDisplayMode(t.pictureBox, int(DisplayMode::Stretched));
}

} // namespace picture

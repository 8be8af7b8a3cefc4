#include "picture/box/paste_picture.h"

#include "picture/decoders/decoders.h"
#include "picture/decoders/image.h"
#include "picture/save/bmp_writer.h"
#include "picture/save/save_picture.h"
#include "runtime/files.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <new>
#include <optional>
#include <span>

namespace picture {

namespace {

// JPEG bytes on the clipboard: the MIME type, and the clipboard format
// Windows programs register for JPEG data ("JFIF"; Wine gives a JPEG from
// the X clipboard that name too), which Qt hands over under its own name.
// The program's own JPEG decoder reads them, so they need no JPEG plugin of
// Qt's (the Windows package has none).
bool isJpegFormat(const QString& format)
{
    return format == QLatin1String("image/jpeg") || format == QLatin1String("application/x-qt-windows-mime;value=\"JFIF\"");
}

// The first kind of picture bytes on offer that the program or Qt reads, PNG
// first: other programs' screenshots and copied images come as PNG, and it
// is lossless.
QString pictureFormatOffered(const QMimeData* data)
{
    const QStringList formats = data->formats();
    if (formats.contains(QLatin1String("image/png")))
        return QStringLiteral("image/png");
    const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
    for (const QString& f : formats)
        if (isJpegFormat(f) || (f.startsWith(QLatin1String("image/")) && readable.contains(f.toLatin1())))
            return f;
    return {};
}

QString copiedFile(const QMimeData* data)
{
    return data->hasUrls() ? droppedPictureFile(data->urls()) : QString();
}

QString tooLargeCause()
{
    return QStringLiteral("图片太大。每边最多%1像素，总共最多%2像素。").arg(kMaxSide).arg(kMaxPixels);
}

QString undecodableCause()
{
    return QStringLiteral("剪贴板上的图片数据已损坏或格式不受支持。");
}

// A decoded picture, or why there is none.
struct Decoded {
    QImage image;
    QString error;
};

// The formats the project decodes itself go through its own decoders, a
// JPEG at the DCT scale that still covers the pasted side: memory follows
// what is kept, and every limit is checked before the pixels.
std::optional<Decoded> decodeOwnFormat(const QByteArray& encoded, const std::atomic<bool>& cancel)
{
    const Format format = recognizeFormat(asSpan(encoded));
    if (format == Format::None || format == Format::Gif)
        return std::nullopt; // Qt reads the rest (PNG, GIF's first frame, ...)
    DecodeLimits limits;
    limits.cancel = &cancel;
    limits.coverWidth = kPastedSide;
    limits.coverHeight = kPastedSide;
    DecodeResult r = decodePicture(asSpan(encoded), {}, limits);
    if (!r.ok())
        return Decoded{{}, r.error == DecodeError::BadSize ? tooLargeCause() : undecodableCause()};
    return Decoded{toQImage(std::move(*r.image)), {}};
}

Decoded decodeOffered(const QByteArray& encoded, const std::atomic<bool>& cancel)
{
    if (std::optional<Decoded> own = decodeOwnFormat(encoded, cancel))
        return std::move(*own);
    QByteArray bytes = encoded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer); // the content names its kind
    const QSize size = reader.size();
    if (!size.isValid())
        return {{}, undecodableCause()};
    if (!dimensionsAllowed(size.width(), size.height()))
        return {{}, tooLargeCause()};
    // Readers that scale while they read (PNG among them) never hold more
    // than the pasted side.
    if (reader.supportsOption(QImageIOHandler::ScaledSize)
        && (size.width() > kPastedSide || size.height() > kPastedSide))
        reader.setScaledSize(size.scaled(kPastedSide, kPastedSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return {{}, undecodableCause()};
    return {std::move(image), {}};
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

void allowPastedPictureSizes()
{
    QImageReader::setAllocationLimit(int(kMaxPixels * 8 / (1024 * 1024)) + 1);
}

PictureBox::MadePicture pastedPictureFile(const ClipboardPicture& picture, const std::atomic<bool>& cancel)
{
    const QString outOfMemory = QStringLiteral("内存不足。");
    try {
        Decoded decoded;
        if (!picture.image.isNull())
            decoded.image = picture.image;
        else
            decoded = decodeOffered(picture.encoded, cancel);
        QImage& image = decoded.image;
        if (cancel)
            return {};
        if (image.isNull())
            return {{}, decoded.error.isEmpty() ? undecodableCause() : decoded.error};
        if (!dimensionsAllowed(image.width(), image.height()))
            return {{}, tooLargeCause()};
        if (image.width() > kPastedSide || image.height() > kPastedSide)
            image = image.scaled(kPastedSide, kPastedSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (image.isNull())
            return {{}, outOfMemory};
        if (image.hasAlphaChannel()) {
            QImage flat(image.size(), QImage::Format_RGB32);
            if (flat.isNull())
                return {{}, outOfMemory};
            flat.fill(Qt::white);
            QPainter(&flat).drawImage(0, 0, image);
            image = flat;
        }
        if (cancel)
            return {};
        QByteArray file = encodeBmp24(image);
        if (file.isEmpty())
            return {{}, outOfMemory};
        return {std::move(file), {}};
    } catch (const std::bad_alloc&) {
        return {{}, outOfMemory};
    }
}

QString copiedFileRefusal(const QString& file)
{
    const QString shown = QDir::toNativeSeparators(file);
    if (!QFileInfo(file).isFile())
        return QStringLiteral("“%1”不是一个普通文件。").arg(shown);
    const QByteArray head = rt::readFileHead(file, 16);
    if (head.isEmpty())
        return QStringLiteral("无法读取文件“%1”。").arg(shown);
    if (recognizeFormat(asSpan(head)) == Format::None)
        return QStringLiteral("文件“%1”不是可以打开的图片。").arg(shown);
    return {};
}

QString pasteErrorText(const QString& cause)
{
    return QStringLiteral("无法粘贴图片：") + cause;
}

void pastePicture(const OpenTargets& t, const QMimeData* data)
{
    ClipboardPicture picture = clipboardPicture(data);
    if (!picture.file.isEmpty()) {
        if (const QString refusal = copiedFileRefusal(picture.file); !refusal.isEmpty()) {
            showSaveError(pasteErrorText(refusal));
            return;
        }
        openConfirmedFile(t, picture.file);
        return;
    }
    auto* box = qobject_cast<PictureBox*>(t.pictureBox);
    if (picture.isEmpty() || !box)
        return;
    box->setPictureFrom(
        [picture = std::move(picture)](const std::atomic<bool>& cancel) { return pastedPictureFile(picture, cancel); },
        [t](const QString& error) {
            if (!error.isEmpty()) {
                showSaveError(pasteErrorText(error));
                return;
            }
            rt::setText(t.pathEdit, QString()); // no file stands behind it
            rt::setDisplayMode(t.pictureBox, int(DisplayMode::Stretched));
        });
}

} // namespace picture

/*
 * Turns the rendered avatar into file bytes in one of four formats and writes them, and runs the
 * save-as dialog that picks the name and format. resolveSaveAsChoice reconciles the dialog's
 * selected filter with the typed name's extension. saveAvatarAsChosen either asks the targets for
 * a producer or renders the avatar now and wraps encodeAvatar in one, then hands it with the path
 * to the save job. encodeAvatar dispatches to the PNG, JPEG, BMP or GIF encoder, all sharing one
 * EncodeControl for cancel and progress. writeEncoded maps file-writing failures to SaveError
 * values, and saveAsErrorText turns those into messages.
 */
#include "picture/save/save_as.h"

#include "picture/gif/gif_writer.h"
#include "picture/save/bmp_writer.h"
#include "picture/save/jpeg_writer.h"
#include "runtime/files.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageWriter>
#include <QMessageBox>
#include <new>
#include <span>

namespace picture {

namespace {

// One row per format; the order must match AvatarFormat's values, since infoOf indexes by them and
// saveAs turns a filter's position back into a format.
struct FormatInfo {
    AvatarFormat format;
    const char* extension; // the one added to a name without its own
    const char* filter;
};

// The first row's filter is the dialog's default selection.
const FormatInfo kFormats[] = {
    {AvatarFormat::Png, "png", "PNG 图片 (*.png)"},
    {AvatarFormat::Jpeg, "jpg", "JPEG 图片 (*.jpg *.jpeg)"},
    {AvatarFormat::Bmp, "bmp", "BMP 图片 (*.bmp)"},
    {AvatarFormat::Gif, "gif", "GIF 图片 (*.gif)"},
};

const FormatInfo& infoOf(AvatarFormat format)
{
    // Relies on AvatarFormat's values running 0..3 in the order of kFormats.
    return kFormats[int(format)];
}

// Qt's PNG writer hands its output to a device in blocks (the signature,
// then the compressed rows chunk by chunk). This device takes them until it
// is asked to stop and then refuses, which ends the writer at once (on
// Linux; see writeData for Windows).
class StoppableBuffer : public QIODevice {
public:
    // Holds references: both `out` and `control` must outlive the buffer.
    StoppableBuffer(QByteArray& out, const EncodeControl& control)
        : out_(out)
        , control_(control)
    {
    }
    bool outOfMemory() const { return outOfMemory_; }

protected:
    // Write-only; every read fails.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // Checked on every block, so a cancel takes effect at the next block the writer hands
        // over.
        if (control_.cancelled()) {
#ifdef Q_OS_WIN
            // Qt's PNG library on Windows does not survive the long jump
            // with which a refused write ends it: the rest of the output is
            // taken and dropped instead (the encoder runs to its end, its
            // bytes are never written).
            return size;
#else
            return -1;
#endif
        }
        try {
            // bad_alloc is caught here and turned into a failed write, so no C++ exception has to
            // cross the PNG library's C frames.
            out_.append(data, qsizetype(size));
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true; // never through the PNG library's C frames
            return -1;
        }
        // The PNG output's final size is not known ahead, so progress is reported without a
        // percent.
        control_.bandDone(-1);
        return size;
    }

private:
    QByteArray& out_;
    const EncodeControl& control_;
    bool outOfMemory_ = false;
};

Encoded encodePng(const QImage& image, const EncodeControl& control)
{
    if (image.isNull())
        return Encoded::failed(SaveError::OutOfMemory);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return Encoded::failed(SaveError::OutOfMemory);
    QByteArray bytes;
    StoppableBuffer buffer(bytes, control);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // A cancel before starting skips the writer altogether.
    const bool written = !control.cancelled() && writer.write(rgb);
    // Checked again after writing because on Windows the writer still succeeds after a cancel.
    if (control.cancelled()) // also when the writer went on to its end (Windows)
        return Encoded::failed(SaveError::Cancelled);
    if (!written)
        return Encoded::failed(SaveError::OutOfMemory);
    return Encoded::of(std::move(bytes));
}

Encoded encodeGif(const QImage& image, const EncodeControl& control)
{
    if (control.cancelled())
        return Encoded::failed(SaveError::Cancelled);
    // The writer gets the cancel flag itself; every band it reports reaches the control as -1.
    GifWriter writer(image.width(), image.height(), std::nullopt, control.cancel);
    writer.setBandObserver([&control] { control.bandDone(-1); });
    // A failed frame counts as a cancel if the flag is set by now, otherwise as a lack of memory.
    if (!addGifFrame(writer, image, 0))
        return Encoded::failed(control.cancelled() ? SaveError::Cancelled : SaveError::OutOfMemory);
    return finishGif(writer, control);
}

} // namespace

bool addGifFrame(GifWriter& writer, const QImage& image, int delayMs)
{
    // Any format goes to RGB32 first, so each pixel is one 32-bit word.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    if (rgb.isNull())
        return false;
    // 32-bit rows have no padding: the pixels lie one after another.
    const std::span<const std::uint32_t> pixels(reinterpret_cast<const std::uint32_t*>(rgb.constBits()),
                                                std::size_t(rgb.width()) * std::size_t(rgb.height()));
    return writer.addFrame(pixels, delayMs);
}

Encoded finishGif(GifWriter& writer, const EncodeControl& control)
{
    // finish runs even after a cancel; its bytes are then dropped.
    const std::vector<std::uint8_t> file = writer.finish();
    if (control.cancelled())
        return Encoded::failed(SaveError::Cancelled);
    return Encoded::of(QByteArray(reinterpret_cast<const char*>(file.data()), qsizetype(file.size())));
}

// Called from writeAvatar with a default control that never cancels and reports nothing, and from
// the save job's producer with the job's flag and progress.
Encoded encodeAvatar(const QImage& avatar, AvatarFormat format, const EncodeControl& control)
{
    switch (format) {
    case AvatarFormat::Png:
        return encodePng(avatar, control);
    case AvatarFormat::Jpeg:
        return encodeJpeg(avatar, kJpegQuality, control);
    case AvatarFormat::Bmp: {
        // encodeBmp24 returns only bytes, so a cancel is told apart by looking at the flag
        // afterwards; an empty result otherwise counts as out of memory through Encoded::of.
        QByteArray bmp = encodeBmp24(avatar, control);
        if (control.cancelled())
            return Encoded::failed(SaveError::Cancelled);
        return Encoded::of(std::move(bmp));
    }
    case AvatarFormat::Gif:
        return encodeGif(avatar, control);
    }
    // Reached only for a value outside the four cases.
    return Encoded::failed(SaveError::OutOfMemory);
}

// Built anew on each call; saveAs looks up the selected filter in a fresh list, so the strings
// must not change between calls.
QStringList saveAsNameFilters()
{
    QStringList filters;
    for (const FormatInfo& f : kFormats)
        filters << QString::fromUtf8(f.filter);
    return filters;
}

QString savedFileStem()
{
    // completeBaseName keeps everything before the last dot: "a.b.png" gives "a.b".
    return QFileInfo(savedFileName()).completeBaseName();
}

SaveAsChoice resolveSaveAsChoice(const QString& confirmed, AvatarFormat chosenType)
{
    QString path = confirmed;
    // For example, "photo.." becomes "photo", which then takes the chosen type's extension.
    while (path.endsWith(QLatin1Char('.')))
        path.chop(1); // "name." has no extension, and "name..png" is no better
    const QString suffix = QFileInfo(path).suffix().toLower();
    // A name without an extension takes the filter's format: "photo" with Jpeg chosen gives
    // "photo.jpg".
    if (suffix.isEmpty())
        return {path + QLatin1Char('.') + QLatin1String(infoOf(chosenType).extension), chosenType};
    if (suffix == QLatin1String("png"))
        return {path, AvatarFormat::Png};
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return {path, AvatarFormat::Jpeg};
    if (suffix == QLatin1String("bmp"))
        return {path, AvatarFormat::Bmp};
    if (suffix == QLatin1String("gif"))
        return {path, AvatarFormat::Gif};
    // An unknown extension is kept and ".png" added: "photo.tiff" becomes "photo.tiff.png", saved
    // as PNG.
    return {path + QLatin1String(".png"), AvatarFormat::Png};
}

SaveError writeEncoded(const QString& path, const Encoded& encoded)
{
    // An encoding failure, a cancel included, is passed on and nothing is written.
    if (!encoded.ok())
        return encoded.error;
    switch (rt::writeFileBytesWhy(path, {encoded.bytes})) {
    case rt::WriteFailure::None:
        return SaveError::None;
    case rt::WriteFailure::NoFolder:
        return SaveError::FolderMissing;
    case rt::WriteFailure::DiskFull:
        return SaveError::DiskFull;
    // Permission and other failures fall through to WriteFailed, whose message speaks of read-only
    // files and permissions.
    case rt::WriteFailure::NoPermission:
    case rt::WriteFailure::Other:
        break;
    }
    return SaveError::WriteFailed;
}

SaveError writeAvatar(const QImage& avatar, const SaveAsChoice& choice)
{
    Encoded encoded;
    // A bad_alloc from any encoder or Qt allocation becomes OutOfMemory instead of leaving this
    // function.
    try {
        encoded = encodeAvatar(avatar, choice.format);
    } catch (const std::bad_alloc&) {
        return SaveError::OutOfMemory;
    }
    return writeEncoded(choice.path, encoded);
}

SaveError saveAvatarAs(QWidget* pictureBox, int width, int height, const SaveAsChoice& choice)
{
    const Avatar avatar = renderAvatar(pictureBox, width, height);
    return avatar.ok() ? writeAvatar(avatar.image, choice) : avatar.error;
}

QString saveAsErrorText(SaveError error, const QString& path)
{
    // Messages show the path with the platform's separators.
    const QString shown = QDir::toNativeSeparators(path);
    switch (error) {
    case SaveError::WriteFailed:
        return QStringLiteral("无法写入文件“%1”，图片没有保存。文件可能是只读的，或者您没有写入权限。").arg(shown);
    case SaveError::FolderMissing:
        return QStringLiteral("无法写入文件“%1”，图片没有保存。文件夹“%2”不存在。")
            .arg(shown, QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    case SaveError::DiskFull:
        return QStringLiteral("无法写入文件“%1”，图片没有保存。磁盘空间不足。").arg(shown);
    default:
        // Errors with no path-specific text use the general save messages.
        return saveErrorText(error);
    }
}

void saveAs(const SaveAsTargets& targets)
{
    QFileDialog dialog(targets.owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog); // as the open dialog
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setNameFilters(saveAsNameFilters());
    // The PNG filter and a ".png" name are preselected so the default choice agrees with itself.
    dialog.selectNameFilter(saveAsNameFilters().first());
    const QString desktop = desktopFolder();
    // Falls back to the home folder when no desktop folder is known.
    dialog.setDirectory(desktop.isEmpty() ? QDir::homePath() : desktop);
    dialog.selectFile(savedFileStem() + QLatin1String(".png"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;

    // A filter's position in the list is its AvatarFormat value; an unmatched filter (-1) falls
    // back to PNG.
    const qsizetype type = saveAsNameFilters().indexOf(dialog.selectedNameFilter());
    const QString confirmed = dialog.selectedFiles().first();
    const SaveAsChoice choice = resolveSaveAsChoice(confirmed, type < 0 ? AvatarFormat::Png : AvatarFormat(type));
    // The dialog asked about replacing the name it was given; a name that
    // got its extension here is asked about once more.
    if (choice.path != confirmed && QFileInfo::exists(choice.path)
        && QMessageBox::question(targets.owner, QStringLiteral("另存为"),
                                 QStringLiteral("文件“%1”已经存在。要替换它吗？")
                                     .arg(QDir::toNativeSeparators(choice.path)))
               != QMessageBox::Yes)
        return;

    saveAvatarAsChosen(targets, choice);
}

void saveAvatarAsChosen(const SaveAsTargets& targets, const SaveAsChoice& choice)
{
    const auto [width, height] = typedSize(targets.save);
    SaveJob::Producer produce;
    // With a producer from the targets, only the size is resolved here and the rest is left to
    // what it returns; otherwise the avatar is rendered now and the producer only encodes.
    if (targets.produce) {
        const SaveSize size = resolveSaveSize(targets.save.pictureBox, width, height);
        if (size.error != SaveError::None) {
            // Errors found before the job starts are shown at once, and no job is started.
            showSaveError(saveAsErrorText(size.error, choice.path));
            return;
        }
        produce = targets.produce(size.size, choice.format);
    } else {
        const Avatar avatar = renderAvatar(targets.save.pictureBox, width, height);
        if (!avatar.ok()) {
            showSaveError(saveAsErrorText(avatar.error, choice.path));
            return;
        }
        // The image is captured by value, so the producer does not use the picture box once this
        // returns.
        produce = [image = avatar.image, format = choice.format](const std::atomic<bool>& cancel,
                                                                 const std::function<void(int)>& progress) {
            return encodeAvatar(image, format, {&cancel, progress});
        };
    }
    if (targets.job)
        targets.job->start(std::move(produce), choice.path);
}

} // namespace picture

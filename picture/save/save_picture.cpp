/*
 * Carries out the fixed save and what the copy and "另存为…" share. resolveSaveSide and
 * resolveSaveSize turn the typed numbers into a checked size; renderAvatar captures the box and
 * stretches it; snapshotWindow encodes the result as a 24-bit BMP; writeSavedBytes writes it
 * atomically to desktopFolder() plus the fixed name. savePicture chains these and tells the
 * outcome in a message box, while copyAvatar shares the render and puts the image on the clipboard
 * instead. Each step reports a SaveError rather than throwing: bad_alloc is caught and becomes
 * OutOfMemory, and saveErrorText maps each value to exactly one message.
 */
#include "picture/save/save_picture.h"

#include "picture/decoders/image.h"
#include "picture/save/bmp_writer.h"
#include "runtime/controls.h"
#include "runtime/files.h"
#include "runtime/surface.h"
#include "runtime/text.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QStandardPaths>
#include <QWidget>
#include <algorithm>
#include <new>

namespace picture {

QString savedFileName() { return QStringLiteral("处理后的图片(TamselPelorin).jpg"); }

QString savedMessage() { return QStringLiteral("图片已保存到您的电脑桌面,赶快换到QQ上看看效果吧!"); }

QString defaultMessageCaption() { return QStringLiteral("信息："); }

QString saveErrorText(SaveError error)
{
    // Cancelled gets an empty text because nothing is told for it; the return after the switch
    // covers any value outside the enum.
    switch (error) {
    case SaveError::None:
        return savedMessage();
    case SaveError::NoPictureBox:
        return QStringLiteral("找不到图片框，图片没有保存。");
    case SaveError::NoDesktopFolder:
        return QStringLiteral("找不到您的电脑桌面文件夹，图片没有保存。");
    case SaveError::SizeNotPositive:
        return QStringLiteral("保存尺寸太小，图片没有保存。");
    case SaveError::SizeTooLarge:
        return QStringLiteral("保存尺寸太大，图片没有保存。每边最多65535像素，总共最多128000000像素。");
    case SaveError::OutOfMemory:
        return QStringLiteral("内存不足，无法生成图片，图片没有保存。");
    case SaveError::WriteFailed:
        return QStringLiteral("无法写入桌面上的文件“%1”，图片没有保存。文件可能是只读的，或者您没有写入权限。")
            .arg(savedFileName());
    case SaveError::FolderMissing:
        return QStringLiteral("保存的文件夹不存在，图片没有保存。");
    case SaveError::DiskFull:
        return QStringLiteral("磁盘空间不足，图片没有保存。");
    case SaveError::TooManyFrames:
        return QStringLiteral("动画的帧数太多，图片没有保存。GIF 动画最多保存%1帧。").arg(kMaxGifFrames);
    case SaveError::TooLargeForFormat:
        return QStringLiteral("保存尺寸超过了这种图片格式的上限，图片没有保存。");
    case SaveError::Cancelled:
        return {};
    }
    return {};
}

QString desktopFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // A relative answer would name a folder under the current directory,
    // not the desktop; a missing folder is not made, so nothing is written
    // anywhere else.
    if (dir.isEmpty() || QDir::isRelativePath(dir) || !QFileInfo(dir).isDir())
        return {};
    // The trailing slash lets callers append a file name directly.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

qint64 resolveSaveSide(int requested, int side)
{
    // 0 keeps the box's own side and a positive request is taken exactly; the range is checked by
    // resolveSaveSize.
    if (requested == 0)
        return side;
    if (requested > 0)
        return requested;
    // A negative request is a percentage: -15 is 15 percent and -3 is raised to 10 percent.
    const qint64 percent = std::max<qint64>(-qint64(requested), 10); // -INT_MIN fits in 64 bits
    // side x percent / 100 to the nearest integer, halves away from zero, in
    // exact integer arithmetic (both factors are at most 2^31, so no overflow).
    const qint64 scaled = qint64(std::max(side, 0)) * percent;
    // scaled is never negative, so adding 50 before the truncating division rounds halves up. For
    // side 333 at -15: 333 × 15 = 4995, and (4995 + 50) / 100 = 50. For side 5 at -10: (50 + 50) /
    // 100 = 1.
    return (scaled + 50) / 100;
}

qint64 saveSideFromText(const QString& text, int side)
{
    return resolveSaveSide(rt::textToInteger(text), side);
}

SaveSize resolveSaveSize(QWidget* window, int width, int height)
{
    if (!window)
        return {{}, SaveError::NoPictureBox};
    const QSize own = window->size();
    const qint64 w = resolveSaveSide(width, own.width());
    const qint64 h = resolveSaveSide(height, own.height());
    // For example, a box of width 0 with a request of 0 or any percentage gives 0 here.
    if (w <= 0 || h <= 0)
        return {{}, SaveError::SizeNotPositive};
    // The box's own size is checked as well because the capture is made at that size before any
    // stretching.
    if (!dimensionsAllowed(w, h) || !dimensionsAllowed(own.width(), own.height()))
        return {{}, SaveError::SizeTooLarge};
    return {QSize(int(w), int(h)), SaveError::None};
}

Avatar renderAvatar(QWidget* window, int width, int height)
{
    const SaveSize size = resolveSaveSize(window, width, height);
    if (size.error != SaveError::None)
        return {{}, size.error};
    try {
        QImage shot = rt::captureSurface(window);
        if (shot.isNull())
            return {{}, SaveError::OutOfMemory};
        // When the capture already has the requested size, no second full-size image is allocated.
        if (shot.size() != size.size) {
            shot = shot.scaled(size.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (shot.isNull())
                return {{}, SaveError::OutOfMemory};
        }
        return {std::move(shot), SaveError::None};
    } catch (const std::bad_alloc&) {
        return {{}, SaveError::OutOfMemory};
    }
}

Snapshot snapshotWindow(QWidget* window, int width, int height)
{
    Avatar avatar = renderAvatar(window, width, height);
    if (!avatar.ok())
        return {{}, avatar.error};
    try {
        QByteArray bytes = encodeBmp24(avatar.image);
        if (bytes.isEmpty())
            return {{}, SaveError::OutOfMemory};
        return {std::move(bytes), SaveError::None};
    } catch (const std::bad_alloc&) {
        return {{}, SaveError::OutOfMemory};
    }
}

SaveError writeSavedBytes(const QString& path, const QByteArray& bytes)
{
    // Empty bytes mean nothing could be made, so this is reported as OutOfMemory rather than a
    // write failure, and no file is touched.
    if (bytes.isEmpty())
        return SaveError::OutOfMemory;
    // Atomic: the old file is replaced only once every byte is written.
    return rt::writeFileBytes(path, {bytes}) ? SaveError::None : SaveError::WriteFailed;
}

SaveError savePictureTo(QWidget* pictureBox, int width, int height, const QString& folder)
{
    if (folder.isEmpty())
        return SaveError::NoDesktopFolder;
    QString path = folder;
    // Callers may pass a folder without the slash that desktopFolder adds.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += savedFileName();

    // Rendering happens only after the folder check, so a missing desktop costs no capture.
    const Snapshot shot = snapshotWindow(pictureBox, width, height);
    if (!shot.ok())
        return shot.error;
    return writeSavedBytes(path, shot.bytes);
}

void showMessage(const QString& text, MessageStyle style, const QString& caption)
{
    QMessageBox box(style == MessageStyle::Error ? QMessageBox::Critical : QMessageBox::Information,
                    caption.isEmpty() ? defaultMessageCaption() : caption, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

TypedSize typedSize(const SaveTargets& targets)
{
    // A missing edit is read as empty text instead of being dereferenced.
    return {rt::textToInteger(targets.widthEdit ? rt::textOf(targets.widthEdit) : QString()),
            rt::textToInteger(targets.heightEdit ? rt::textOf(targets.heightEdit) : QString())};
}

void showSaveError(const QString& text)
{
    showMessage(text, MessageStyle::Error, QStringLiteral("错误"));
}

SaveError savePicture(const SaveTargets& targets)
{
    // The desktop is looked up on every click, so a folder that appears or disappears later is
    // noticed.
    const QString folder = desktopFolder();
    const auto [width, height] = typedSize(targets);
    const SaveError error = savePictureTo(targets.pictureBox, width, height, folder);
    if (error == SaveError::None)
        showMessage(savedMessage());
    else
        showSaveError(saveErrorText(error));
    return error;
}

SaveError copyAvatar(const SaveTargets& targets)
{
    const auto [width, height] = typedSize(targets);
    // The same render as the save, without the BMP step; on failure the clipboard is left alone.
    const Avatar avatar = renderAvatar(targets.pictureBox, width, height);
    if (!avatar.ok()) {
        showSaveError(saveErrorText(avatar.error));
        return avatar.error;
    }
    copyAvatarImage(avatar.image);
    return SaveError::None;
}

void copyAvatarImage(const QImage& avatar)
{
    QGuiApplication::clipboard()->setImage(avatar);
}

} // namespace picture

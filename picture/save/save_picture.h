#pragma once
// Saving what the picture box shows: its whole frame as rendered (border,
// picture, overlay and whatever a filter painted onto it), stretched to the
// typed size and written as a 24-bit BMP to a file of fixed name on the
// user's desktop. Every failure is told to the user as what it is; a failed
// save leaves the previous file untouched.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>

class QLineEdit;
class QWidget;

namespace picture {

// Always this name, whatever the format: each save replaces the last one.
QString savedFileName();

// The success message and the caption a message box gets when none is given.
QString savedMessage();
QString defaultMessageCaption();

// The longest animation a GIF export takes: each frame costs its own pass
// of the encoder.
inline constexpr int kMaxGifFrames = 5000;

// What went wrong, if anything. One value per distinct message.
enum class SaveError {
    None,
    NoPictureBox,    // the picture box is gone
    NoDesktopFolder, // the system names no desktop folder, or it does not exist
    SizeNotPositive, // the requested size resolves to 0 or less in a direction
    SizeTooLarge,    // above 65535 a side or 128 million pixels
    OutOfMemory,     // the stretched picture or the file bytes could not be had
    WriteFailed,     // the file could not be written (read-only, no permission)
    // Told by "另存为…" only; the fixed save counts every write failure as
    // WriteFailed and its texts stay as they are.
    FolderMissing,     // the file's folder does not exist
    DiskFull,          // the disk has no room for the file
    TooManyFrames,     // an animation longer than a GIF export takes
    TooLargeForFormat, // a side beyond what the chosen format stores
    Cancelled,         // asked to stop; nothing is told
};

// The message that tells the user what failed (or the success message).
QString saveErrorText(SaveError error);

// The current user's desktop folder, ending in '/'; empty when the system
// names none or it does not exist. Never created.
QString desktopFolder();

// One direction of the requested size against the box's side: 0 is the
// box's own side, -n is n percent of it (n below 10 counts as 10, halves
// rounded away from zero), a positive value is taken as it is. 64-bit, so
// any 32-bit request gives its exact answer; the caller checks the range.
qint64 resolveSaveSide(int requested, int side);

// The size rules applied to the text of a size box: rt::textToInteger, then
// resolveSaveSide.
qint64 saveSideFromText(const QString& text, int side);

// The requested size resolved against the window's own by the fixed save's
// rules, or why it cannot be saved.
struct SaveSize {
    QSize size;
    SaveError error = SaveError::None;
};
SaveSize resolveSaveSize(QWidget* window, int width, int height);

// The avatar as a save writes it, before it is encoded, or the reason there
// is none.
struct Avatar {
    QImage image;
    SaveError error = SaveError::None;
    bool ok() const { return error == SaveError::None; }
};

// The window as shown, at a device-pixel ratio of 1, stretched smoothly to
// the requested size (raw values, resolved by resolveSaveSide). Sizes are
// checked before anything is allocated.
Avatar renderAvatar(QWidget* window, int width, int height);

// A snapshot as a BMP file, or the reason there is none.
struct Snapshot {
    QByteArray bytes;
    SaveError error = SaveError::None;
    bool ok() const { return error == SaveError::None; }
};

// renderAvatar encoded as a BMP.
Snapshot snapshotWindow(QWidget* window, int width, int height);

// Writes the bytes a save made, atomically: OutOfMemory when there are none
// (nothing could be made), WriteFailed when the file cannot be written.
SaveError writeSavedBytes(const QString& path, const QByteArray& bytes);

// Snapshot and write to `folder` + savedFileName(), atomically: the old file
// stays as it was on any failure. An empty folder writes nothing.
SaveError savePictureTo(QWidget* pictureBox, int width, int height, const QString& folder);

enum class MessageStyle { Information, Error };

// An application-modal message box without an owner, a single OK button;
// waits until the user closes it. An empty caption gives "信息：".
void showMessage(const QString& text, MessageStyle style = MessageStyle::Information,
                 const QString& caption = QString());

// The controls the save button's handler reads, handed in by the main window.
struct SaveTargets {
    QWidget* pictureBox = nullptr; // 图片框1: the whole frame, border included
    QLineEdit* widthEdit = nullptr;  // 编辑框3
    QLineEdit* heightEdit = nullptr; // 编辑框4
};

// The raw numbers typed in the two size boxes (rt::textToInteger).
struct TypedSize {
    int width = 0;
    int height = 0;
};
TypedSize typedSize(const SaveTargets& targets);

// Tells the user what failed, in an error box captioned "错误".
void showSaveError(const QString& text);

// The click handler of "保存图片": saves to the desktop folder and shows
// either the success message or what failed. The result is for tests; the
// handler needs nothing from it.
SaveError savePicture(const SaveTargets& targets);

// "复制头像": the avatar the save would write, at the typed size, onto the
// clipboard as an image. A size the save refuses gets the save's message
// and leaves the clipboard alone.
SaveError copyAvatar(const SaveTargets& targets);

// "复制头像" with the avatar made elsewhere (drawn at the typed size): the
// image onto the clipboard.
void copyAvatarImage(const QImage& avatar);

} // namespace picture

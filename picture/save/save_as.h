#pragma once
// "另存为…": the avatar the fixed save would write, at the same size rules,
// into a file the user names, as PNG, JPEG or BMP. It never touches the
// fixed save's file, and a failure keeps whatever file was there before.

#include "picture/save/save_picture.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace picture {

// In the order of the dialog's file types.
enum class AvatarFormat { Png, Jpeg, Bmp };

// The file's bytes: PNG through Qt, a real JPEG through libjpeg-turbo
// (quality 92, no chroma subsampling), or the fixed save's very BMP. Empty
// when the image cannot be encoded.
QByteArray encodeAvatar(const QImage& avatar, AvatarFormat format);

// The dialog's file types, one per AvatarFormat in its order.
QStringList saveAsNameFilters();

// The fixed save's name without its extension: where the dialog starts.
QString savedFileStem();

// Where and how a confirmed name is written. The extension decides the
// format (png; jpg, jpeg; bmp, in any case); a name without one takes the
// chosen type's and gets its extension; any other extension gets PNG and
// ".png" added, so a file's name never lies about its content.
struct SaveAsChoice {
    QString path;
    AvatarFormat format = AvatarFormat::Png;
};
SaveAsChoice resolveSaveAsChoice(const QString& confirmed, AvatarFormat chosenType);

// Encodes and writes atomically, on any thread: OutOfMemory when the image
// cannot be encoded, WriteFailed when the file cannot be written.
SaveError writeAvatar(const QImage& avatar, const SaveAsChoice& choice);

// Renders, encodes and writes atomically; the same failures as the fixed
// save, WriteFailed when the file cannot be written.
SaveError saveAvatarAs(QWidget* pictureBox, int width, int height, const SaveAsChoice& choice);

// The message for a failed save as: the fixed save's texts, with the file
// that could not be written named by its own path.
QString saveAsErrorText(SaveError error, const QString& path);

struct SaveAsTargets {
    SaveTargets save;            // the picture box and the two size boxes
    QWidget* owner = nullptr;    // the main window: the dialog is modal to it
    QWidget* statusBar = nullptr; // 状态条1: says where the file went
};

// The handler of "另存为…": a save dialog opening in the desktop folder on
// the fixed save's name with ".png", then the save: the avatar is rendered
// at once, encoded and written on a worker (a large PNG takes half a
// second), so the window answers meanwhile; a failure is told in an error
// box, progress and success in the status bar. Cancelling does nothing.
// A write under way when the window closes is finished before the program
// ends (the application waits for Qt's global thread pool).
void saveAs(const SaveAsTargets& targets);

} // namespace picture

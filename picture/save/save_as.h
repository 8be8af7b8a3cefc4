#pragma once
// "另存为…": the avatar the fixed save would write, at the same size rules,
// into a file the user names, as PNG, JPEG, BMP or GIF (an animation the
// box plays as a whole animation, see render/animation_export.h). It
// never touches the fixed save's file, and a failure keeps whatever file
// was there before.

#include "picture/save/encoded.h"
#include "picture/save/save_job.h"
#include "picture/save/save_picture.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace picture {

class GifWriter;

// A GIF frame from an image (made RGB32 first), and the finished file as
// bytes: what the still and the animated GIF share. False, or empty, when
// the writer fails.
bool addGifFrame(GifWriter& writer, const QImage& image, int delayMs);
Encoded finishGif(GifWriter& writer, const EncodeControl& control);

// In the order of the dialog's file types.
enum class AvatarFormat { Png, Jpeg, Bmp, Gif };

// The file's bytes: PNG through Qt, a real JPEG through libjpeg-turbo
// (quality 92, no chroma subsampling), the fixed save's very BMP, or a GIF
// of one frame; or why there are none. Every encoder stops between bands
// when `control` asks it to.
Encoded encodeAvatar(const QImage& avatar, AvatarFormat format, const EncodeControl& control = {});

// The dialog's file types, one per AvatarFormat in its order.
QStringList saveAsNameFilters();

// The fixed save's name without its extension: where the dialog starts.
QString savedFileStem();

// Where and how a confirmed name is written. The extension decides the
// format (png; jpg, jpeg; bmp; gif, in any case); a name without one takes the
// chosen type's and gets its extension; any other extension gets PNG and
// ".png" added, so a file's name never lies about its content.
struct SaveAsChoice {
    QString path;
    AvatarFormat format = AvatarFormat::Png;
};
SaveAsChoice resolveSaveAsChoice(const QString& confirmed, AvatarFormat chosenType);

// Writes what an encoder made, atomically, telling why it failed: the
// encoder's own reason, or FolderMissing, WriteFailed (read-only, no
// permission), DiskFull.
SaveError writeEncoded(const QString& path, const Encoded& encoded);

// Encodes and writes atomically, on any thread, with the failures of
// encodeAvatar and writeEncoded.
SaveError writeAvatar(const QImage& avatar, const SaveAsChoice& choice);

// Renders, encodes and writes atomically; the failures of the fixed save's
// rendering and of writeAvatar.
SaveError saveAvatarAs(QWidget* pictureBox, int width, int height, const SaveAsChoice& choice);

// The message for a failed save as: the fixed save's texts, with the file
// that could not be written (or its missing folder) named by its own path.
QString saveAsErrorText(SaveError error, const QString& path);

struct SaveAsTargets {
    SaveTargets save;          // the picture box and the two size boxes
    QWidget* owner = nullptr;  // the main window: the dialog is modal to it
    SaveJob* job = nullptr;    // encodes and writes off the GUI thread
    // The producer of the file at the size the save's rules resolved, in
    // the chosen format: the avatar drawn at that size (an animation the
    // box plays saved whole as a GIF). Without it the box as shown is
    // stretched to the size.
    std::function<SaveJob::Producer(QSize size, AvatarFormat format)> produce;
};

// The handler of "另存为…": a save dialog opening in the desktop folder on
// the fixed save's name with ".png", then the save. The size is resolved at
// once and what the avatar needs gathered, then it is rendered, encoded and
// written by the job on a worker, so the window answers meanwhile (a large PNG takes
// half a second, an animation longer); a failure is told in an error box,
// progress and success in the status bar. Cancelling the dialog does
// nothing.
void saveAs(const SaveAsTargets& targets);

// The save after the dialog, for `confirmed` and the chosen type.
void saveAvatarAsChosen(const SaveAsTargets& targets, const SaveAsChoice& choice);

} // namespace picture

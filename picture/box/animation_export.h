#pragma once
// An animation saved as the box shows it: every frame of one pass of the
// animated GIF in the picture box, drawn as the box draws it (the frame
// fitted to the display mode over the box's background, the text lying on
// it, the border), the filters the user asked for over each frame in the
// order they were asked for, stretched to the saved size, into an animated
// GIF with the source's delays and loop count. What the box shows besides
// the frames is gathered on the GUI thread; the frames are composed and
// encoded on any thread, within the bounds of the player (one canvas, one
// frame at a time).

#include "picture/box/picture_box.h"
#include "picture/save/encoded.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <atomic>
#include <functional>

namespace picture {

// What the box shows besides the animation's frames.
struct BoxLook {
    QImage box;          // the whole box as shown now: its border goes into every frame
    QRect client;        // where the client area lies in it
    QColor background;   // what shows where a frame is transparent
    QImage overlay;      // what lies on the client area (the text), over transparency
    DisplayMode mode = DisplayMode::Stretched;
};

// Taken from the box as it stands, on the GUI thread; the painted-on layer
// is not part of it (the filters are applied anew to every frame).
BoxLook boxLookOf(PictureBox& box);

struct AnimationRequest {
    QByteArray gif; // the animation's file
    BoxLook look;
    // The filters asked for, over one frame's client area (RGB32).
    std::function<void(QImage&)> filters;
    QSize size; // the saved size
};

// Longer animations are refused, before any frame is encoded.
inline constexpr int kMaxExportedFrames = kMaxGifFrames;

// The box's frame for one composed canvas, before it is stretched.
QImage composeBoxFrame(const Image& canvas, const BoxLook& look, const std::function<void(QImage&)>& filters);

// The animated GIF, or why there is none: Cancelled, TooManyFrames (more
// than kMaxExportedFrames, told before any frame is encoded when the file
// shows it), OutOfMemory when there is no frame or the encoder fails.
// `progress` gets 0..99 as frames are done, on the calling thread.
Encoded exportAnimation(const AnimationRequest& request, const std::atomic<bool>& cancel,
                           const std::function<void(int)>& progress);

} // namespace picture

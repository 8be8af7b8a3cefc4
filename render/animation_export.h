#pragma once
// An animation saved as the box shows it, drawn at the saved size: every
// frame of one pass of the animated GIF in the box rendered as a still
// avatar is (the frame, or its chosen region, fitted to the client area,
// the text lying on it, the filters clicked over it, the border), into an
// animated GIF with the source's delays and loop count. Any thread; one
// canvas and one frame at a time.

#include "picture/save/encoded.h"
#include "picture/save/save_picture.h"
#include "render/avatar_scene.h"

#include <QSize>
#include <atomic>
#include <functional>

namespace render {

// Longer animations are refused, before any frame is encoded.
inline constexpr int kMaxExportedFrames = picture::kMaxGifFrames;

// The animated GIF of the scene's animation at `size`, or why there is
// none: Cancelled, TooManyFrames (more than kMaxExportedFrames, told before
// any frame is encoded when the file shows it), OutOfMemory when there is
// no frame or the encoder fails. `progress` gets 0..99 as frames are done,
// on the calling thread.
picture::Encoded exportAnimation(const AvatarScene& scene, QSize size, const std::atomic<bool>& cancel,
                                 const std::function<void(int)>& progress);

} // namespace render

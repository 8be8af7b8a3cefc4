#pragma once
// The avatar drawn at any size from its scene: what the fixed save shows
// stretched to that size (the border, the text, its shadows and gradient
// scaled with the same factors, across and down), but drawn there: the
// picture resampled from its own pixels, the text replayed under a scaled
// painter, then the filters over the client area. At the box's own size
// it is the box's capture, pixel for pixel. Any thread.

#include "picture/decoders/image.h"
#include "picture/save/save_picture.h"
#include "render/avatar_scene.h"

#include <QImage>
#include <QPainter>
#include <QSize>
#include <atomic>
#include <functional>

namespace render {

// The avatar at `size` (a size the save's rules allowed), or why there is
// none: Cancelled, OutOfMemory, SizeNotPositive or SizeTooLarge for a size
// no save takes. The picture is decoded at the smallest scale that still
// covers what it shows, and only that is resampled.
picture::Avatar renderAvatar(const AvatarScene& scene, QSize size, const std::atomic<bool>* cancel = nullptr);

// The parts of a render, for the animated export that draws many.

// The box's border and background at the layout's size: the box's own
// pixels, each stretched to a block (nearest neighbour), so the border
// stays a solid line. Null when there is no memory for it.
QImage frameAt(const AvatarScene& scene, const SceneLayout& layout);

// The client area at the layout's size: the background, `paintPicture`
// (on a painter whose origin is the client area's corner), the widgets
// lying on it, then the filters. Null when cancelled or out of memory.
QImage drawClient(const AvatarScene& scene, const SceneLayout& layout,
                  const std::function<void(QPainter&)>& paintPicture, const std::atomic<bool>* cancel);

// An animation's composed canvas in the client area as the box shows it
// (its region, when one is chosen, stretched over the area).
void paintCanvas(QPainter& painter, const AvatarScene& scene, const SceneLayout& layout, const picture::Image& canvas);

} // namespace render

#pragma once
// The filters over a client area drawn larger than the box shows it. The
// per-pixel filters (darken, yellow, gray) are the same at any size. The
// blur reads a 3 x 3 neighbourhood in place, column by column: drawn k
// times larger, its neighbours lie k pixels apart, so every pixel is
// blurred as the box blurs the pixel it came from (the same in-place
// order, the same white beyond the edges, the same darkening), and a box
// average of k x k pixels after it makes the 3 x 3 neighbourhood a
// 3k x 3k one instead of leaving steps k pixels wide. At the box's own
// size this is exactly filters::applyFilter.

#include "filters/filter_canvas.h"

#include <QImage>
#include <atomic>

namespace render {

// `kx` and `ky`: render pixels per box pixel, across and down (below 1.5
// the neighbours stay 1 pixel apart). False when `cancel` was set; the
// image is then left half done.
bool applyFilterScaled(filters::FilterKind kind, QImage& image, double kx, double ky,
                       const std::atomic<bool>* cancel = nullptr);

} // namespace render

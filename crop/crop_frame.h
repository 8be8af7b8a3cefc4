#pragma once
// The rules of the frame that chooses the avatar's square on a picture:
// plain geometry over picture pixels, no widget. The frame always has the
// aspect of the sizes the save would write, lies wholly on the picture, is
// at least kMinSide picture pixels on its short side (or as much as the
// picture has), and its long side is at most kMaxAspect times the short.

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QtGlobal>

namespace crop {

inline constexpr double kMinSide = 16.0;
inline constexpr double kMaxAspect = 16.0;

// Width over height of the frame for sizes the save resolved (anything not
// positive counts as square), held within 1:16 and 16:1.
double frameAspect(qint64 width, qint64 height);

// The largest frame of that aspect on the picture, centred.
QRectF largestFrame(QSize picture, double aspect);

// The frame's smallest width at that aspect on the picture.
double smallestWidth(QSize picture, double aspect);

// `frame` made to follow the rules: its aspect (keeping its centre and
// area as far as the picture allows), its size within the smallest and
// the largest frame, then moved wholly onto the picture.
QRectF fitFrame(const QRectF& frame, QSize picture, double aspect);

// Moved by `delta` picture pixels, stopping at the picture's edges.
QRectF moveFrame(const QRectF& frame, QPointF delta, QSize picture);

// Zoomed by `factor` (above 1 the frame grows, so the avatar shows more of
// the picture) about `about`, a point that stays where it is on the picture
// as far as the rules allow.
QRectF zoomFrame(const QRectF& frame, double factor, QPointF about, QSize picture, double aspect);

// The frame resized by dragging an edge or a corner to `to`: the opposite
// edge or corner stays, the aspect holds (a side edge keeps its middle).
enum class Handle { None, Move, Left, Right, Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight };
QRectF resizeFrame(const QRectF& frame, Handle handle, QPointF to, QSize picture, double aspect);

// The frame in whole picture pixels, as a region keeps it.
QRect roundedFrame(const QRectF& frame, QSize picture);

// The zoom slider's position for a frame (0: the largest frame, 100: the
// smallest), and the width a position stands for; logarithmic, so every
// step zooms by the same factor.
int zoomPosition(double width, QSize picture, double aspect);
double widthAtZoom(int position, QSize picture, double aspect);

// Where a picture turned by a quarter turn (clockwise when `clockwise`)
// or mirrored left to right puts a frame: the same part of the picture,
// then fitted to the aspect again.
QRectF turnFrame(const QRectF& frame, QSize picture, bool clockwise, double aspect);
QRectF mirrorFrame(const QRectF& frame, QSize picture);

} // namespace crop

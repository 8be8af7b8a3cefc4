#pragma once
// The avatar as a value: everything the picture box shows, gathered on the
// GUI thread, so that any thread can draw it again at any size. The picture
// is kept as its bytes (decoded again at the scale a size needs), the
// widgets lying on the client area (the text) as recorded paint commands
// that replay sharp under a scaled painter, and the filters as the list the
// user clicked, to be run again over the drawn client area.

#include "filters/filter_canvas.h"
#include "picture/box/picture_box.h"
#include "picture/box/picture_source.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <vector>

namespace render {

// A widget lying on the client area, as it paints itself.
struct OverlayPiece {
    QRect place;      // in the client area
    QByteArray paint; // a QPicture's data, drawn from the widget's own origin
};

struct AvatarScene {
    QSize boxSize;    // the whole box, border included
    QRect client;     // the client area within it
    QImage frame;     // the box as shown, at its own size: its border (and background) in every render
    QColor background; // the client area where no picture covers it
    picture::DisplayMode mode = picture::DisplayMode::Stretched;
    // The picture: its bytes and the region chosen of it. Empty bytes: none.
    picture::PictureSource source;
    // The box holds the still picture at its own size (not at a reduced
    // DCT scale): at the box's own size the render decodes it so too, to
    // give the very pixels the box shows.
    bool heldFullSize = false;
    // An animation: the source's bytes are its GIF; a still render shows the
    // frame the box showed last (its place in the file).
    bool animated = false;
    int shownFrame = 0;
    std::vector<OverlayPiece> overlay; // bottom to top
    std::vector<filters::FilterKind> filters; // in the order clicked

    bool hasPicture() const { return !source.bytes.isEmpty(); }
};

// The box as it stands, with the filters clicked since the last cancel.
// GUI thread; a few milliseconds whatever the picture (the box's own size
// is captured once, and the text is recorded, not drawn).
AvatarScene sceneOf(picture::PictureBox& box, std::vector<filters::FilterKind> filters);

// Where the scene's parts land in a render of `size`: the box stretched, the
// client area on whole pixels, and the factors that map the client area's
// own pixels onto it.
struct SceneLayout {
    QSize size;
    QRect client;  // in the render
    double kx = 1, ky = 1; // client pixels per box pixel, across and down
    bool ownSize() const { return kx == 1 && ky == 1; }
};
SceneLayout layoutAt(const AvatarScene& scene, QSize size);

// A rectangle of the client area (box pixels) in the client area of a
// render laid out as `layout`: its edges rounded to whole pixels.
QRect scaledRect(const QRect& rect, const SceneLayout& layout);

} // namespace render

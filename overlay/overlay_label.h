#pragma once
// The overlay's settings as a plain value, and the arithmetic on them that
// needs no widget: clamping, the angle and size conversions, and the colour
// of a gradient pixel.

#include "runtime/text.h"

#include <QString>

namespace overlay {

// Where the caption sits in its layout box, on one axis.
enum class Align { Near, Centre, Far };

// The caption's shadow effects. The field holds any integer a handler
// gives; values other than these draw no shadow.
enum Effect : int { NoShadow = 0, WhiteCopyBehind = 1, WhiteCopyInFront = 2 };

// How the background is filled: the solid background colour, or the three
// gradient colours along one of four directions. Other values fill solid.
enum GradientMode : int {
    SolidBackground = 0,
    TopToBottom = 1,
    LeftToRight = 2,
    TopLeftToBottomRight = 3,
    TopRightToBottomLeft = 4,
};

// The overlay's colours, as the member of its Color property.
enum ColorSlot : int { BackColor = 0, TextColor = 1, GradientColor1 = 2, GradientColor2 = 3, GradientColor3 = 4 };

// The font fields that setFontField changes one at a time.
enum class FontField { Angle, Bold, Italic, Strikeout, Underline, Size };

// Geometry bounds: left and top stay within -kMaxCoordinate..kMaxCoordinate,
// width and height within 0..kMaxCoordinate.
inline constexpr int kMaxCoordinate = 32627;

// Gradient tiles are at most this many pixels on each side.
inline constexpr int kGradientTile = 50;

struct OverlayLabel {
    QString caption = QStringLiteral("Tamsel");
    int left = 0;
    int top = 140;
    int width = 183;
    int height = 32;
    rt::Rgb textColor = rt::composeRgb(0, 0, 0);
    rt::Rgb backColor = rt::composeRgb(0, 128, 128);
    int effect = NoShadow; // an Effect
    int fontAngle = 0;  // tenths of a degree, counter-clockwise, 0..3599
    bool fontBold = true;
    bool fontItalic = false;
    bool fontStrikeout = false;
    bool fontUnderline = false;
    int fontHeight = 16; // em height in pixels; 0 asks for the default height
    QString fontFace;    // empty: the default typeface
    int gradientMode = SolidBackground; // a GradientMode
    rt::Rgb gradientColor1 = rt::composeRgb(128, 128, 128);
    rt::Rgb gradientColor2 = rt::composeRgb(255, 255, 255);
    rt::Rgb gradientColor3 = rt::composeRgb(128, 128, 128);
    Align horizontalAlign = Align::Centre;
    Align verticalAlign = Align::Centre;
    bool wordWrap = false;

    bool operator==(const OverlayLabel&) const = default;
};

int clampCoordinate(int value); // into -kMaxCoordinate..kMaxCoordinate
int clampExtent(int value);     // into 0..kMaxCoordinate

// value mod 3600, made non-negative.
int normaliseAngle(int tenths);

// Points to pixels at `dotsPerInch`: negative sizes count as 0, halves round
// away from zero, and results beyond the integer range saturate.
int fontHeightForPoints(int points, double dotsPerInch);

// Changes one font field of `label`, keeping the others; `dotsPerInch` is
// used by the size field only.
void applyFontField(OverlayLabel& label, FontField field, int value, double dotsPerInch);

// The gradient colour of column x, row y of the box (`label.width` x
// `label.height`) in `label.gradientMode`; modes other than 1..4 give
// backColor.
rt::Rgb gradientColorAt(const OverlayLabel& label, int x, int y);

} // namespace overlay

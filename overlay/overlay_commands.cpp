/*
 * Implements the overlay command handlers. Each reads one control through rt's accessors and
 * writes one setting on c_.label, so nothing is stored between calls. Colour pickers write one
 * ColorSlot member; check boxes write a font field as 1 or 0, or pick a shadow effect; sliders
 * write the angle or size; the four nudges step one geometry field by one.
 */
#include "overlay/overlay_commands.h"

#include "overlay/overlay_label.h"
#include "runtime/controls.h"
#include "runtime/text.h"

namespace overlay {

// The value becomes a number, gets delta added, and is written as text and read back. For value
// 140 and delta -1, the number 139 is formed, turned into text and read back as the integer 139.
int stepInteger(int value, int delta)
{
    return rt::textToInteger(rt::numberToText(rt::integerToNumber(value) + delta));
}

void OverlayCommands::pickBackColor() { rt::setColour(c_.label, rt::colourOf(c_.backPicker), BackColor); }
void OverlayCommands::pickTextColor() { rt::setColour(c_.label, rt::colourOf(c_.textPicker), TextColor); }
void OverlayCommands::pickGradientColor1() { rt::setColour(c_.label, rt::colourOf(c_.gradientPicker1), GradientColor1); }
void OverlayCommands::pickGradientColor2() { rt::setColour(c_.label, rt::colourOf(c_.gradientPicker2), GradientColor2); }
void OverlayCommands::pickGradientColor3() { rt::setColour(c_.label, rt::colourOf(c_.gradientPicker3), GradientColor3); }

void OverlayCommands::toggleFontField(FontField field, const QWidget* box)
{
    // Checked gives 1 and unchecked 0. applyFontField treats any non-zero value as on.
    rt::setFontField(c_.label, int(field), rt::isChecked(box) ? 1 : 0);
}
void OverlayCommands::toggleBold() { toggleFontField(FontField::Bold, c_.boldBox); }
void OverlayCommands::toggleItalic() { toggleFontField(FontField::Italic, c_.italicBox); }
void OverlayCommands::toggleUnderline() { toggleFontField(FontField::Underline, c_.underlineBox); }
void OverlayCommands::toggleStrikeout() { toggleFontField(FontField::Strikeout, c_.strikeoutBox); }
// Both shadow boxes write the same single effect field. Whichever box was clicked last decides,
// and unchecking either box sets NoShadow.
void OverlayCommands::toggleShadow1() { rt::setEffect(c_.label, rt::isChecked(c_.shadow1Box) ? WhiteCopyBehind : NoShadow); }
void OverlayCommands::toggleShadow2() { rt::setEffect(c_.label, rt::isChecked(c_.shadow2Box) ? WhiteCopyInFront : NoShadow); }

// Slider positions go through unchanged. The angle is in tenths of a degree and is wrapped into
// 0..3599, and the size is in points and becomes a pixel height.
void OverlayCommands::changeAngle() { rt::setFontField(c_.label, int(FontField::Angle), rt::position(c_.angleSlider)); }
void OverlayCommands::changeSize() { rt::setFontField(c_.label, int(FontField::Size), rt::position(c_.sizeSlider)); }

void OverlayCommands::chooseGradient()
{
    const int k = rt::selectedIndex(c_.gradientCombo);
    // The list's items are the gradient modes in order.
    if (k >= SolidBackground && k <= TopRightToBottomLeft)
        rt::setGradientMode(c_.label, k);
}

// Replaces the whole caption with the edit box's current text.
void OverlayCommands::addText() { rt::setText(c_.label, rt::textOf(c_.captionEdit)); }

// Size mode while 单选框1 is selected, position mode otherwise; the radio
// button and the current value are read afresh on every click.
void OverlayCommands::nudge(Axis axis, int delta)
{
    const bool sizeMode = rt::isChecked(c_.sizeModeRadio);
    const bool vertical = axis == Axis::Vertical;
    // With the radio button unchecked, nudgeUp picks Top. A top of 140 then becomes 139, moving
    // the overlay up one pixel.
    const rt::Property field = sizeMode ? (vertical ? rt::Property::Height : rt::Property::Width)
                                        : (vertical ? rt::Property::Top : rt::Property::Left);
    rt::setGeometryField(c_.label, field, stepInteger(rt::geometryField(c_.label, field), delta));
}

// Up and left subtract because y and x grow downward and rightward. In size mode, up therefore
// shrinks the height and left shrinks the width.
void OverlayCommands::nudgeUp() { nudge(Axis::Vertical, -1); }
void OverlayCommands::nudgeDown() { nudge(Axis::Vertical, +1); }
void OverlayCommands::nudgeRight() { nudge(Axis::Horizontal, +1); }
void OverlayCommands::nudgeLeft() { nudge(Axis::Horizontal, -1); }

} // namespace overlay

#pragma once
// Reading and changing controls. A control is a real widget, a property a
// member of the enumeration below, and a value an integer, a text or bytes.
// Handlers reach controls only through the typed accessors at the end of
// this file, each one property operation with its type spelt out; a
// control's own setters are what stands behind the operations.

#include "runtime/text.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <optional>
#include <variant>

namespace rt {

enum class Property {
    Left, Top, Width, Height, // outer geometry in the parent's client area
    Visible,                  // 1 shown, 0 hidden (the control's own flag)
    Enabled,
    Text,          // caption, edit text, title; a member selects a part
    Checked,       // 1 checked or selected, 0 not
    Position,      // slider or progress position
    SelectedIndex, // combo box selection, -1 for none
    Color,         // colour pickers (rt::Rgb); on the overlay a member selects which colour
    FontField,     // overlay font fields, member selects which
    Effect,        // overlay shadow effect
    GradientMode,  // overlay background mode
    Picture,       // picture box bytes (set only)
    DisplayMode,   // picture box placement
    Filter,        // file dialog filter text
    FileName,      // file dialog's last confirmed path
};

using Value = std::variant<std::monostate, int, QString, QByteArray>;

int toInt(const Value& v);
QString toText(const Value& v);

// Controls that hold values Qt has no property for implement this; the
// operations ask it first and fall back to the standard widget kinds.
class PropertyHost {
public:
    virtual ~PropertyHost() = default;
    // An empty optional means "not a property of mine".
    virtual std::optional<Value> hostProperty(Property p, int member) const = 0;
    // False means "not a property of mine".
    virtual bool setHostProperty(Property p, int member, const Value& v) = 0;
};

Value readProperty(const QWidget* control, Property p, int member = -1);
void writeProperty(QWidget* control, Property p, int member, const Value& v);
inline void writeProperty(QWidget* control, Property p, const Value& v) { writeProperty(control, p, -1, v); }

inline int readInt(const QWidget* c, Property p, int member = -1) { return toInt(readProperty(c, p, member)); }
inline QString readText(const QWidget* c, Property p = Property::Text, int member = -1)
{
    return toText(readProperty(c, p, member));
}

WId nativeHandle(QWidget* control);

// Omitted values (and a width or height of -1) keep the current ones; a
// move to where the control already is does nothing.
void moveControl(QWidget* control, std::optional<int> left, std::optional<int> top,
                 std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt);

// The control becomes a child of the new parent, keeping its numbers, which
// now count in the new parent's client area.
void reparentControl(QWidget* control, QWidget* newParent);

// Marks the whole client area for repaint at the next paint cycle; this
// erases whatever was painted onto the control's surface.
void redrawControl(QWidget* control);

// Dispatches what is queued, repaints included, without waiting.
void processPendingEvents();

// At the end of the process, once the event loop has ended: waits a short
// while for Qt's helper threads (thread pool, D-Bus) and delivers what they
// still queue, so no queued call is left behind unfreed when the
// application object goes.
void settleBeforeExit(int milliseconds = 50);

// Stores and shows a status-bar part's text; an index outside the parts
// does nothing.
void setStatusText(QWidget* statusBar, int part, const QString& text);

// Constant opacity over the window; out of range counts as 255.
void setWindowAlpha(QWidget* window, std::optional<int> alpha);

// Typed accessors: what handlers use to read and change controls.

inline bool isChecked(const QWidget* c) { return readInt(c, Property::Checked) == 1; }
inline void setChecked(QWidget* c, bool on) { writeProperty(c, Property::Checked, on ? 1 : 0); }

inline Rgb colourOf(const QWidget* c, int member = -1) { return Rgb(readInt(c, Property::Color, member)); }
inline void setColour(QWidget* c, Rgb colour, int member = -1) { writeProperty(c, Property::Color, member, int(colour)); }

// A slider's thumb or a progress bar's value.
inline int position(const QWidget* c) { return readInt(c, Property::Position); }
inline void setPosition(QWidget* c, int position) { writeProperty(c, Property::Position, position); }

inline int selectedIndex(const QWidget* c) { return readInt(c, Property::SelectedIndex); }

inline QString textOf(const QWidget* c) { return readText(c, Property::Text); }
inline void setText(QWidget* c, const QString& text) { writeProperty(c, Property::Text, text); }

inline void setVisible(QWidget* c, bool visible) { writeProperty(c, Property::Visible, visible ? 1 : 0); }

// One edge or extent of the outer geometry: Left, Top, Width or Height.
inline int geometryField(const QWidget* c, Property field) { return readInt(c, field); }
inline void setGeometryField(QWidget* c, Property field, int value) { writeProperty(c, field, value); }

// The picture box: its picture as file bytes, and where the picture lies.
inline void setPicture(QWidget* c, const QByteArray& bytes) { writeProperty(c, Property::Picture, bytes); }
inline int displayMode(const QWidget* c) { return readInt(c, Property::DisplayMode); }
inline void setDisplayMode(QWidget* c, int mode) { writeProperty(c, Property::DisplayMode, mode); }

// The file dialog component: its filter text and last confirmed path.
inline void setFilter(QWidget* c, const QString& filter) { writeProperty(c, Property::Filter, filter); }
inline QString fileName(const QWidget* c) { return readText(c, Property::FileName); }
inline void setFileName(QWidget* c, const QString& path) { writeProperty(c, Property::FileName, path); }

// The overlay's font fields, effect and background mode.
inline int fontField(const QWidget* c, int field) { return readInt(c, Property::FontField, field); }
inline void setFontField(QWidget* c, int field, int value) { writeProperty(c, Property::FontField, field, value); }
inline void setEffect(QWidget* c, int effect) { writeProperty(c, Property::Effect, effect); }
inline void setGradientMode(QWidget* c, int mode) { writeProperty(c, Property::GradientMode, mode); }

} // namespace rt

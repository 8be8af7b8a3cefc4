// Writes the 33 built-in skins as blocks 1.she .. 33.she into a folder.
//
// Each look is given by a handful of seed colours (window, field, text,
// accent), a corner radius and a finish for raised controls; every other
// colour of the palette and the style sheet is derived here, and every
// pair of text and background is pushed apart until it reads well (WCAG
// contrast ratio 7 for body text, 4.5 for the rest), so a skin cannot come
// out unreadable however its seeds are chosen.

#include "app/skin/skin_format.h"
#include "app/skin/skin_theme.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>
#include <vector>

namespace {

// Decides how far deriveButtonFaces pulls the button's top and bottom gradient stops apart: Flat
// keeps both equal to the button colour, Soft lightens the top and darkens the bottom a little,
// and Glossy lightens the top much more and tints the bottom toward the accent.
enum class Finish { Flat, Soft, Glossy };

// The seeds of one look, from which deriveColours computes every colour the skin writes; window,
// base, text and accent are #rrggbb strings given to QColor, while name and title go into the
// payload text as they stand.
struct Design {
    const char* name;
    const char* title;
    const char* window;
    const char* base;
    const char* text;
    const char* accent;
    // Written out as the radius key; payloadFor also caps field-radius at 3 from it, and a radius
    // of 0 makes the slider handle square.
    int radius;
    Finish finish;
    // When null, deriveColours uses the accent mixed 35% toward white as the gradient end instead.
    const char* secondAccent = nullptr; // end colour of accent gradients
};

// Skin 11 is the one the program attaches at start-up.
const Design kDesigns[] = {
    {"porcelain", "白瓷", "#f4f5f7", "#ffffff", "#1e2329", "#3b6fd4", 3, Finish::Soft},
    {"graphite", "石墨", "#2b2d31", "#1f2124", "#e6e8eb", "#5b9cf0", 3, Finish::Soft},
    {"ocean", "海洋", "#e3eef8", "#ffffff", "#0f2a44", "#1768ac", 4, Finish::Glossy},
    {"forest", "森林", "#e7efe3", "#fbfdf9", "#1d3320", "#3f7d3a", 3, Finish::Soft},
    {"sunset", "落日", "#fbeee2", "#fffaf5", "#3d2312", "#d9622b", 5, Finish::Soft, "#e8a13a"},
    {"midnight", "午夜", "#141b2d", "#0d1322", "#dbe4f5", "#39b6e0", 4, Finish::Soft},
    {"sakura", "樱花", "#fbeef2", "#fffafb", "#40202b", "#d45583", 6, Finish::Soft},
    {"lavender", "薰衣草", "#efeaf7", "#fdfbff", "#2c2240", "#7b5bc4", 5, Finish::Soft},
    {"amber", "琥珀", "#231d16", "#1a1510", "#f1e6d6", "#f0a830", 3, Finish::Soft},
    {"mint", "薄荷", "#e6f6ef", "#fbfffd", "#173a2c", "#22a06b", 4, Finish::Flat},
    {"celadon", "青瓷", "#e8f0ed", "#fcfefd", "#1a332e", "#23897b", 4, Finish::Glossy, "#3fb39a"},
    {"ink", "水墨", "#f2f2f0", "#ffffff", "#111111", "#444444", 0, Finish::Flat},
    {"crimson", "胭脂", "#f7eceb", "#fffbfb", "#3a1514", "#b8322e", 3, Finish::Soft},
    {"desert", "沙漠", "#efe4cf", "#fbf6ec", "#3b2e1a", "#b07a2a", 2, Finish::Soft},
    {"glacier", "冰川", "#eef5fb", "#ffffff", "#1b2f42", "#4a90c8", 6, Finish::Glossy},
    {"obsidian", "黑曜", "#121114", "#0a090c", "#e8e4ee", "#a06cf0", 3, Finish::Flat},
    {"olive", "橄榄", "#ecebdc", "#fbfbf4", "#2b2c15", "#6f7a1f", 2, Finish::Soft},
    {"coral", "珊瑚", "#fdf0eb", "#fffaf8", "#3f1f17", "#e8674a", 5, Finish::Glossy},
    {"slate", "青石", "#3a4452", "#2e3642", "#e8edf3", "#7fb2e5", 3, Finish::Soft},
    {"bamboo", "翠竹", "#eef5e4", "#fbfef6", "#20331a", "#5a9a2c", 4, Finish::Glossy},
    {"plum", "紫檀", "#2a1d2e", "#201623", "#f0e3f2", "#c878d8", 4, Finish::Soft},
    {"honey", "蜂蜜", "#fbf3d9", "#fffdf4", "#3a2e0b", "#c99412", 4, Finish::Glossy},
    {"steel", "钢蓝", "#dfe6ee", "#f7f9fb", "#1a2633", "#4b6f96", 2, Finish::Flat},
    {"rose", "玫瑰", "#2e1a20", "#241418", "#f6e4ea", "#f0708f", 5, Finish::Soft},
    {"peacock", "孔雀", "#10292c", "#0a1f22", "#dff3f1", "#2fc4b2", 4, Finish::Glossy},
    {"autumn", "秋叶", "#f4e8dc", "#fffaf4", "#3a2314", "#b9541f", 3, Finish::Glossy, "#d9962b"},
    {"sky", "晴空", "#e4f1fd", "#ffffff", "#10304d", "#2b8ae6", 8, Finish::Soft},
    {"charcoal", "炭黑", "#262826", "#1b1d1b", "#e4eae4", "#5cc36a", 2, Finish::Flat},
    {"lilac", "丁香", "#f3eef9", "#fefcff", "#2e2640", "#9a6fd0", 6, Finish::Glossy},
    {"jade", "碧玉", "#15281f", "#0e1d16", "#dff0e6", "#3fbf7f", 3, Finish::Soft},
    {"paper", "宣纸", "#f5efe1", "#fffcf4", "#2d2418", "#8a5a2b", 1, Finish::Flat},
    {"aurora", "极光", "#161a2e", "#0e1122", "#e3e9ff", "#6a7cff", 6, Finish::Glossy, "#2fd3b5"},
    {"contrast", "高对比", "#000000", "#000000", "#ffffff", "#ffd400", 0, Finish::Flat},
};
// main numbers the files by position in this array, so reordering the rows changes which look each
// numbered file holds.
static_assert(std::size(kDesigns) == 33);

// The style sheet every skin carries. It names only the control kinds of
// the main window, so frames, the picture box and the overlay keep the
// geometry and colours the program gives them; labels follow the palette.
const char kStyleTemplate[] = R"QSS(
QPushButton {
    color: ${button-text};
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 ${button-top}, stop:1 ${button-bottom});
    border: 1px solid ${button-border};
    border-radius: ${radius}px;
    padding: 1px 3px;
}
QPushButton:hover {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 ${button-hover-top}, stop:1 ${button-hover-bottom});
    border-color: ${accent};
}
QPushButton:pressed {
    background-color: ${button-pressed};
    border-color: ${accent-dark};
}
QPushButton:focus { border-color: ${accent}; }
QPushButton:disabled {
    color: ${disabled-text};
    background-color: ${button-disabled};
    border-color: ${border};
}
QMessageBox QPushButton, QDialogButtonBox QPushButton { min-width: 64px; min-height: 20px; }

QCheckBox, QRadioButton { color: ${window-text}; spacing: 4px; }
QCheckBox:disabled, QRadioButton:disabled { color: ${disabled-text}; }

QLineEdit {
    color: ${text};
    background-color: ${base};
    border: 1px solid ${field-border};
    border-radius: ${field-radius}px;
    padding: 0px 3px;
    selection-color: ${highlighted-text};
    selection-background-color: ${highlight};
}
QLineEdit:hover { border-color: ${accent-light}; }
QLineEdit:focus { border-color: ${accent}; }
QLineEdit:disabled { color: ${disabled-text}; background-color: ${window}; border-color: ${border}; }

QComboBox {
    color: ${text};
    background-color: ${base};
    border: 1px solid ${field-border};
    border-radius: ${field-radius}px;
    padding: 0px 3px;
    selection-color: ${highlighted-text};
    selection-background-color: ${highlight};
}
QComboBox:hover { border-color: ${accent-light}; }
QComboBox:focus, QComboBox:on { border-color: ${accent}; }
QComboBox:disabled { color: ${disabled-text}; background-color: ${window}; border-color: ${border}; }
QComboBox QAbstractItemView {
    color: ${text};
    background-color: ${base};
    border: 1px solid ${accent};
    selection-color: ${highlighted-text};
    selection-background-color: ${highlight};
    outline: 0px;
}

QSlider::groove:horizontal { height: 4px; background-color: ${groove}; border-radius: 2px; }
QSlider::sub-page:horizontal {
    background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 ${accent}, stop:1 ${accent-2});
    border-radius: 2px;
}
QSlider::handle:horizontal {
    width: 10px;
    margin: -5px 0px;
    border-radius: ${handle-radius}px;
    border: 1px solid ${accent-dark};
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 ${button-top}, stop:1 ${button-bottom});
}
QSlider::groove:vertical { width: 4px; background-color: ${groove}; border-radius: 2px; }
QSlider::add-page:vertical {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 ${accent-2}, stop:1 ${accent});
    border-radius: 2px;
}
QSlider::handle:vertical {
    height: 10px;
    margin: 0px -5px;
    border-radius: ${handle-radius}px;
    border: 1px solid ${accent-dark};
    background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 ${button-top}, stop:1 ${button-bottom});
}
QSlider::handle:hover { border-color: ${accent}; }

QProgressBar {
    color: ${text};
    background-color: ${base};
    border: 1px solid ${field-border};
    border-radius: ${field-radius}px;
    text-align: center;
}
QProgressBar::chunk {
    background-color: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 ${accent}, stop:1 ${accent-2});
    border-radius: ${chunk-radius}px;
}

QGroupBox {
    color: ${group-title};
    border: 1px solid ${border};
    border-radius: ${radius}px;
    margin-top: 7px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 8px;
    padding: 0px 3px;
    color: ${group-title};
}

app--StatusBar {
    color: ${status-text};
    background-color: ${status-bg};
    border-top: 1px solid ${border};
}
app--ColorPicker {
    color: ${text};
    background-color: ${base};
    border: 1px solid ${field-border};
    border-radius: ${field-radius}px;
}
app--ColorPicker:hover { border-color: ${accent}; }
app--PictureButton { background-color: transparent; border: none; }

QToolTip {
    color: ${tooltip-text};
    background-color: ${tooltip-base};
    border: 1px solid ${accent};
    padding: 2px;
}
)QSS";

// Linear blend of the red, green and blue channels, where t = 0 gives a and t = 1 gives b, with
// each channel rounded to nearest; for example channels 0 and 255 at t = 0.5 give int(127.5 + 0.5)
// = 128. The result is built from three channels only, so it is always opaque.
QColor mix(const QColor& a, const QColor& b, double t)
{
    auto ch = [t](int x, int y) { return int(x + (y - x) * t + 0.5); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()));
}

// For example graphite's window #2b2d31 is dark (about 1.5 against black, about 14 against white),
// while porcelain's #f4f5f7 is not.
bool isDark(const QColor& c)
{
    return app::contrastRatio(c, Qt::black) < app::contrastRatio(c, Qt::white);
}

// fg moved toward black or white (whichever lies further from bg) until it
// reaches `target` against every colour of `backgrounds`.
QColor readable(QColor fg, const std::vector<QColor>& backgrounds, double target)
{
    // Gives the lowest contrast of c against all backgrounds; it starts at 21, the highest ratio
    // the formula can give (white on black), so an empty list counts as fully readable.
    auto worst = [&](const QColor& c) {
        double w = 21;
        for (const QColor& bg : backgrounds)
            w = std::min(w, app::contrastRatio(c, bg));
        return w;
    };
    if (worst(fg) >= target)
        return fg;
    // The extreme is whichever of white or black does better against the backgrounds, judged by
    // its worst case; fg plays no part in the choice.
    const QColor extreme = worst(Qt::white) > worst(Qt::black) ? QColor(Qt::white) : QColor(Qt::black);
    // Twenty steps of 5%, returning the first mix that reaches the target, so fg moves only as far
    // as needed. Step 20 is the extreme itself, so the final return is reached only when even the
    // extreme misses the target.
    for (int step = 1; step <= 20; ++step) {
        const QColor c = mix(fg, extreme, step / 20.0);
        if (worst(c) >= target)
            return c;
    }
    return extreme;
}

// bg moved away from fg (toward black under light text, toward white under
// dark text) until fg reaches `target` on it.
QColor readableBackground(const QColor& bg, const QColor& fg, double target)
{
    // The direction depends on fg alone: a background under dark text is lightened and a
    // background under light text is darkened.
    const QColor away = app::contrastRatio(fg, Qt::white) > app::contrastRatio(fg, Qt::black) ? QColor(Qt::white)
                                                                                                : QColor(Qt::black);
    // Step 0 tries bg unchanged, so a background that already reads well comes back as it is; each
    // later step moves 5% further away.
    for (int step = 0; step <= 20; ++step) {
        const QColor c = mix(bg, away, step / 20.0);
        if (app::contrastRatio(fg, c) >= target)
            return c;
    }
    return away;
}

// A fill for white or black text: white when the accent is dark enough to
// come close, the accent darkened until white reads on it; black on light
// accents (yellow, for instance), lightened if need be.
std::pair<QColor, QColor> accentFill(const QColor& accent)
{
    const QColor white(Qt::white), black(Qt::black);
    // Decides the text colour before any adjustment. Where white already reaches 3 on the accent,
    // the text is white and the fill is darkened; otherwise, as with the contrast skin's #ffd400
    // (about 1.4 against white), the text is black and the fill is lightened.
    const bool whiteText = app::contrastRatio(accent, white) >= 3.0;
    const QColor onFill = whiteText ? white : black;
    const QColor away = whiteText ? black : white;
    // Steps of 5% until the text reaches 4.5 on the fill; an accent that already passes, such as
    // ink's #444444 under white text, is kept unchanged at step 0.
    for (int step = 0; step <= 20; ++step) {
        const QColor fill = mix(accent, away, step / 20.0);
        if (app::contrastRatio(fill, onFill) >= 4.5)
            return {fill, onFill};
    }
    return {away, onFill};
}

QString hex(const QColor& c)
{
    // Qt's HexRgb name is '#' followed by six hexadecimal digits, the #rrggbb form the format
    // expects for colour values.
    return c.name(QColor::HexRgb);
}

// Every colour a skin gives, derived from the few of its design.
struct SkinColours {
    // Palette roles, written under the '# palette' heading with the keys that payloadFor pairs
    // them with.
    QColor window, windowText, base, alternateBase, text, button, buttonText, highlight, highlightedText,
        tooltipBase, tooltipText, placeholder, link, disabledText, light, midlight, mid, dark, shadow;
    // Style-sheet colours: top, bottom, hoverTop and hoverBottom are the button gradient stops,
    // and accent, field-border and accent-dark are also read back by the theme for its indicator
    // colours.
    QColor accent, accent2, accentLight, accentDark, border, fieldBorder, groove, top, bottom, hoverTop,
        hoverBottom, pressed, buttonBorder, buttonDisabled, statusBg, statusText, groupTitle;
};

// The button faces of the design's finish, each readable under the button text.
void deriveButtonFaces(const Design& d, bool dark, const QColor& seedText, SkinColours& k)
{
    const QColor white(Qt::white), black(Qt::black);
    // Reads k.button, k.accent and k.window, so deriveColours must set those before calling; it
    // writes buttonText and all the button faces.
    const QColor& button = k.button;
    QColor top = button, bottom = button;
    switch (d.finish) {
    case Finish::Flat:
        break;
    case Finish::Soft:
        // On a light window a Soft top sits 45% of the way to white and its bottom only 4% toward
        // black; dark windows get a much smaller lift.
        top = mix(button, white, dark ? 0.06 : 0.45);
        bottom = mix(button, black, dark ? 0.10 : 0.04);
        break;
    case Finish::Glossy:
        top = mix(button, white, dark ? 0.12 : 0.75);
        bottom = mix(mix(button, k.accent, 0.14), black, dark ? 0.08 : 0.02);
        break;
    }
    // The text is chosen against both stops at once, and only then is each face adjusted against
    // that final text; in the other order a face could pass against the seed text and fail against
    // the adjusted one.
    k.buttonText = readable(seedText, {top, bottom}, 7.0);
    k.top = readableBackground(top, k.buttonText, 7.0);
    k.bottom = readableBackground(bottom, k.buttonText, 7.0);
    // Hover faces start from the already corrected stops, are tinted toward the accent, and are
    // checked again, because the tint can lower the contrast.
    k.hoverTop = readableBackground(mix(k.top, k.accent, 0.10), k.buttonText, 7.0);
    k.hoverBottom = readableBackground(mix(k.bottom, k.accent, 0.18), k.buttonText, 7.0);
    // The pressed face starts from the raw button colour, not from either gradient stop.
    k.pressed = readableBackground(mix(button, k.accent, dark ? 0.30 : 0.24), k.buttonText, 7.0);
    // The border is not checked for contrast: it is the button lightened 22% on dark windows, or
    // pulled 32% toward the seed text on light ones.
    k.buttonBorder = dark ? mix(button, white, 0.22) : mix(button, seedText, 0.32);
    k.buttonDisabled = mix(button, k.window, 0.5);
}

SkinColours deriveColours(const Design& d)
{
    SkinColours k;
    const QColor seedText(d.text), white(Qt::white), black(Qt::black);
    k.window = QColor(d.window);
    k.base = QColor(d.base);
    k.accent = QColor(d.accent);
    const QColor &window = k.window, &base = k.base, &accent = k.accent;
    // dark sets the direction and strength of most shades below, so a window on the wrong side of
    // the threshold flips many derived colours at once.
    const bool dark = isDark(window);

    k.windowText = readable(seedText, {window}, 7.0);
    k.text = readable(seedText, {base}, 7.0);
    k.alternateBase = mix(base, accent, dark ? 0.08 : 0.05);
    // The button is the window lifted toward white, 10% on dark windows and 55% on light ones.
    k.button = dark ? mix(window, white, 0.10) : mix(window, white, 0.55);
    deriveButtonFaces(d, dark, seedText, k);

    const auto [highlight, highlightedText] = accentFill(accent);
    k.highlight = highlight;
    k.highlightedText = highlightedText;
    // Designs without a second accent get the accent 35% toward white as the end of the slider and
    // progress gradients.
    k.accent2 = d.secondAccent ? QColor(d.secondAccent) : mix(accent, white, 0.35);
    // On dark windows the directions swap: accent-light mixes 35% toward black and accent-dark 25%
    // toward white.
    k.accentLight = mix(accent, dark ? black : white, 0.35);
    k.accentDark = mix(accent, dark ? white : black, 0.25);

    k.border = mix(window, seedText, dark ? 0.28 : 0.22);
    k.fieldBorder = mix(base, seedText, dark ? 0.35 : 0.30);
    k.groove = mix(window, seedText, 0.18);

    // The window is tinted 10% with the accent, then moved 15% toward black or white; the status
    // text is checked against that final colour on the next line.
    k.statusBg = mix(mix(window, accent, 0.10), dark ? black : white, 0.15);
    k.statusText = readable(seedText, {k.statusBg}, 7.0);
    // A blend of the seed text and the accent that needs only 4.5 against the window, the lower
    // target used for text other than body text.
    k.groupTitle = readable(mix(seedText, accent, 0.55), {window}, 4.5);
    k.tooltipBase = mix(base, accent, dark ? 0.16 : 0.07);
    k.tooltipText = readable(seedText, {k.tooltipBase}, 7.0);
    // Starts halfway between the text and the base, then is pulled back until it reaches 4.5 on
    // the base.
    k.placeholder = readable(mix(k.text, base, 0.5), {base}, 4.5);
    // Checked against base and window at once, so the same link colour reads on both.
    k.link = readable(accent, {base, window}, 4.5);
    // Disabled text is meant to look dim, but it must still be made out.
    k.disabledText = readable(mix(k.windowText, window, 0.5), {window, k.buttonDisabled}, 2.6);

    // These bevel shades are written out for every skin, so the theme's lighter and darker
    // fallbacks for them never apply to built-in skins.
    k.light = dark ? mix(k.button, white, 0.18) : white;
    k.midlight = mix(k.button, dark ? white : window, 0.3);
    k.mid = mix(k.button, seedText, 0.3);
    k.dark = mix(k.button, black, dark ? 0.5 : 0.35);
    k.shadow = mix(k.button, black, 0.7);
    return k;
}

// Lays out the payload in order: a comment line, then name, title and style, then the palette
// keys, the style-sheet colours and the four integer radii, and finally '[style]' followed
// directly by the template. The template text starts with a newline, so '[style]' ends up alone on
// its line.
QByteArray payloadFor(int number, const Design& d)
{
    const SkinColours k = deriveColours(d);
    const int radius = d.radius;
    // For example, sky's radius 8 gives a field-radius of 3, a handle-radius of 5 and a
    // chunk-radius of 2, and ink's radius 0 gives 0 for all of them.
    const int fieldRadius = std::min(radius, 3);
    const int handleRadius = radius == 0 ? 0 : 5;
    const int chunkRadius = std::max(0, fieldRadius - 1);

    QString out;
    auto put = [&out](const char* key, const QString& value) {
        // One 'key = value' line per entry; the title is read as UTF-8, and toUtf8 at the end
        // turns the whole text back into UTF-8.
        out += QString::fromLatin1(key) + QStringLiteral(" = ") + value + u'\n';
    };
    auto colours = [&put](std::initializer_list<std::pair<const char*, QColor>> list) {
        for (const auto& [key, c] : list)
            put(key, hex(c));
    };
    // Begins with '#', so the parser treats it as a comment line and skips it.
    out += QStringLiteral("# skin %1: %2 (%3)\n").arg(number).arg(QString::fromUtf8(d.title), QString::fromLatin1(d.name));
    put("name", QString::fromLatin1(d.name));
    put("title", QString::fromUtf8(d.title));
    // The theme's readBaseStyle accepts at most 32 ASCII letters or digits here.
    put("style", QStringLiteral("Fusion"));
    out += QStringLiteral("\n# palette\n");
    colours({{"window", k.window}, {"window-text", k.windowText}, {"base", k.base},
             {"alternate-base", k.alternateBase}, {"text", k.text}, {"button", k.button},
             {"button-text", k.buttonText}, {"highlight", k.highlight}, {"highlighted-text", k.highlightedText},
             {"tooltip-base", k.tooltipBase}, {"tooltip-text", k.tooltipText}, {"placeholder-text", k.placeholder},
             {"link", k.link}, {"disabled-text", k.disabledText}, {"light", k.light}, {"midlight", k.midlight},
             {"mid", k.mid}, {"dark", k.dark}, {"shadow", k.shadow}});
    out += QStringLiteral("\n# style sheet colours\n");
    colours({{"accent", k.accent}, {"accent-2", k.accent2}, {"accent-light", k.accentLight},
             {"accent-dark", k.accentDark}, {"border", k.border}, {"field-border", k.fieldBorder},
             {"groove", k.groove}, {"button-top", k.top}, {"button-bottom", k.bottom},
             {"button-hover-top", k.hoverTop}, {"button-hover-bottom", k.hoverBottom},
             {"button-pressed", k.pressed}, {"button-border", k.buttonBorder},
             {"button-disabled", k.buttonDisabled}, {"status-bg", k.statusBg}, {"status-text", k.statusText},
             {"group-title", k.groupTitle}});
    // Small integers are the only values besides colours that the template may substitute.
    put("radius", QString::number(radius));
    put("field-radius", QString::number(fieldRadius));
    put("handle-radius", QString::number(handleRadius));
    put("chunk-radius", QString::number(chunkRadius));
    out += QStringLiteral("\n[style]");
    out += QString::fromLatin1(kStyleTemplate);
    return out.toUtf8();
}

} // namespace

// Returns 2 on wrong arguments and 1 at the first failure; any files written before that failure
// stay in place.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    // The argument is decoded with the local 8-bit encoding, and mkpath also succeeds when the
    // folder already exists.
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    int number = 0;
    for (const Design& d : kDesigns) {
        // Counting starts at 1, so kDesigns[0] becomes 1.she.
        ++number;
        const QByteArray block = app::encodeSkin(payloadFor(number, d));
        // A skin the engine would refuse must never be built in.
        if (const app::SkinThemeResult t = app::buildTheme(block.constData(), block.size()); !t) {
            std::fprintf(stderr, "skin %d refused: %s\n", number, qPrintable(t.detail));
            return 1;
        }
        // Truncate lets a rerun replace older files, and a write shorter than the block is treated
        // as a failure.
        QFile file(dir.filePath(QStringLiteral("%1.she").arg(number)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(block) != block.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return 0;
}

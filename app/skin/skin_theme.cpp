/*
 * Turns a parsed skin into a SkinTheme holding a palette, indicator colours, a base style name and
 * an expanded style sheet. buildTheme first checks that every required colour key parses. It then
 * runs four steps in a fixed order: base style, palette, indicators and style sheet. The first
 * step that finds a fault stops the build with a BadContent reason. The raw-bytes overload parses
 * the block first and passes any parse refusal through unchanged, and contrastRatio, the WCAG
 * contrast formula over sRGB luminance, is also used by the skin generator.
 */
#include "app/skin/skin_theme.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

SkinThemeResult refuse(SkinRefusal why, const QString& detail)
{
    SkinThemeResult r;
    r.refusal = why;
    r.detail = detail;
    return r;
}

struct RoleKey {
    QPalette::ColorRole role;
    const char* key;
};

// Palette roles the skin must give; the same colour serves the active and
// the inactive group.
constexpr RoleKey kRoles[] = {
    {QPalette::Window, "window"},
    {QPalette::WindowText, "window-text"},
    {QPalette::Base, "base"},
    {QPalette::AlternateBase, "alternate-base"},
    {QPalette::Text, "text"},
    {QPalette::Button, "button"},
    {QPalette::ButtonText, "button-text"},
    {QPalette::Highlight, "highlight"},
    {QPalette::HighlightedText, "highlighted-text"},
    {QPalette::ToolTipBase, "tooltip-base"},
    {QPalette::ToolTipText, "tooltip-text"},
    {QPalette::PlaceholderText, "placeholder-text"},
    {QPalette::Link, "link"},
};

// Bevel shades; a skin may give them, otherwise they follow its button colour.
struct ShadeKey {
    QPalette::ColorRole role;
    const char* key;
    int factor; // QColor::lighter (> 100) or darker (< 0, negated)
};
// Fallbacks when a key is absent: Light and Midlight are the button lightened 150 and 120, while
// Mid, Dark and Shadow are the button darkened 150, 200 and 300.
constexpr ShadeKey kShades[] = {
    {QPalette::Light, "light", 150},
    {QPalette::Midlight, "midlight", 120},
    {QPalette::Mid, "mid", -150},
    {QPalette::Dark, "dark", -200},
    {QPalette::Shadow, "shadow", -300},
};

std::optional<QColor> colourOf(const SkinData& skin, const char* key)
{
    return parseColour(skin.value(QString::fromLatin1(key)));
}

// The text a template placeholder may become: validated colours and small
// integers only.
std::optional<QString> substitutable(const SkinData& skin, const QString& key)
{
    if (!skin.has(key))
        return std::nullopt;
    const QString v = skin.value(key);
    // A value that is neither a colour nor a small integer, such as a name or a title, is refused
    // as a placeholder.
    if (parseColour(v) || parseSmallInteger(v))
        return v;
    return std::nullopt;
}

double linear(double channel)
{
    const double c = channel / 255.0;
    // Converts an sRGB channel to linear light; for example 255 gives 1.0, and channels up to
    // 0.04045 of full scale use the straight-line part.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c)
{
    // Relative luminance, from 0 for black to 1 for white.
    return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

} // namespace

const QStringList& requiredColourKeys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (const RoleKey& r : kRoles)
            k << QString::fromLatin1(r.key);
        k << QStringLiteral("disabled-text");
        return k;
    }();
    return keys;
}

double contrastRatio(const QColor& a, const QColor& b)
{
    double la = luminance(a), lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    // The 0.05 terms keep a black colour from giving a zero divisor; the ratio runs from 1 for
    // equal luminance to 21 for white on black.
    return (la + 0.05) / (lb + 0.05);
}

namespace {

// Each step below fills one part of the theme and gives the reason for a
// refusal, or nothing when the skin's keys for that part are sound.
using Fault = std::optional<QString>;

Fault readBaseStyle(const SkinData& skin, SkinTheme& theme)
{
    theme.baseStyle = QStringLiteral("Fusion");
    if (!skin.has(QStringLiteral("style")))
        return std::nullopt;
    const QString style = skin.value(QStringLiteral("style"));
    // A missing key keeps Fusion, but a key that is present and not plain is a refusal.
    const bool plain = !style.isEmpty() && style.size() <= 32
        && std::all_of(style.begin(), style.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; });
    if (!plain)
        return QStringLiteral("malformed style name");
    theme.baseStyle = style;
    return std::nullopt;
}

// An optional colour key: the fallback when absent, nothing when malformed.
std::optional<QColor> optionalColour(const SkinData& skin, const char* key, const QColor& fallback)
{
    if (!skin.has(QString::fromLatin1(key)))
        return fallback;
    return colourOf(skin, key);
}

// The required colours are known to parse when this runs.
Fault fillPalette(const SkinData& skin, QPalette& pal)
{
    for (const RoleKey& r : kRoles) {
        // Dereferenced without a check because buildTheme has already refused any skin whose
        // required colours fail to parse; the Disabled group gets the same colour here, and the
        // overrides below replace some of those entries.
        const QColor c = *colourOf(skin, r.key);
        pal.setColor(QPalette::Active, r.role, c);
        pal.setColor(QPalette::Inactive, r.role, c);
        pal.setColor(QPalette::Disabled, r.role, c);
    }
    const QColor button = *colourOf(skin, "button");
    for (const ShadeKey& s : kShades) {
        const auto c = optionalColour(skin, s.key, s.factor > 0 ? button.lighter(s.factor) : button.darker(-s.factor));
        // A shade key that is present but malformed is a refusal, not a reason to fall back.
        if (!c)
            return QStringLiteral("malformed colour: ") + QString::fromLatin1(s.key);
        pal.setColor(QPalette::All, s.role, *c);
    }
    const auto bright = optionalColour(skin, "bright-text", Qt::red);
    if (!bright)
        return QStringLiteral("malformed colour: bright-text");
    pal.setColor(QPalette::All, QPalette::BrightText, *bright);
    pal.setColor(QPalette::All, QPalette::LinkVisited, *colourOf(skin, "link"));
    const QColor disabled = *colourOf(skin, "disabled-text");
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::PlaceholderText, QPalette::HighlightedText})
        pal.setColor(QPalette::Disabled, role, disabled);
    pal.setColor(QPalette::Disabled, QPalette::Base, *colourOf(skin, "window"));
    // Uses the Active Mid colour set from kShades above, so the shades must be filled before this
    // line.
    pal.setColor(QPalette::Disabled, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Mid));
    return std::nullopt;
}

// Optional keys of the marks; they follow the palette when absent.
Fault readIndicators(const SkinData& skin, const QPalette& pal, IndicatorColours& ind)
{
    const auto accent = optionalColour(skin, "accent", pal.color(QPalette::Highlight));
    const auto fieldBorder = optionalColour(skin, "field-border", pal.color(QPalette::Mid));
    // Falls back to the accent darkened 130; if the accent itself is malformed this stays empty,
    // and the check below refuses the skin.
    const auto accentDark = accent ? optionalColour(skin, "accent-dark", accent->darker(130)) : std::nullopt;
    const auto radius = skin.has(QStringLiteral("field-radius"))
        ? parseSmallInteger(skin.value(QStringLiteral("field-radius"))) : std::optional<int>(2);
    if (!accent || !fieldBorder || !accentDark || !radius)
        return QStringLiteral("malformed accent, field-border, accent-dark or field-radius");
    ind.fill = pal.color(QPalette::Active, QPalette::Base);
    ind.border = *fieldBorder;
    ind.hoverBorder = *accent;
    ind.onFill = pal.color(QPalette::Active, QPalette::Highlight);
    ind.onBorder = *accentDark;
    ind.mark = pal.color(QPalette::Active, QPalette::HighlightedText);
    // Capped at 4 whatever the skin gives; a missing field-radius means 2.
    ind.radius = std::min(*radius, 4);
    return std::nullopt;
}

// Expands ${key} placeholders. Each expansion is at most seven characters
// long, so the result stays within a small multiple of the template.
Fault expandStyleSheet(const SkinData& skin, QString& out)
{
    const QString& tpl = skin.styleTemplate;
    out.reserve(tpl.size());
    qsizetype i = 0;
    while (i < tpl.size()) {
        const qsizetype open = tpl.indexOf(QStringLiteral("${"), i);
        if (open < 0) {
            out += QStringView(tpl).mid(i);
            break;
        }
        out += QStringView(tpl).mid(i, open - i);
        const qsizetype close = tpl.indexOf(u'}', open + 2);
        // A key longer than kMaxSkinKeyLength is refused as unterminated, so the key copied on the
        // next line never exceeds that length.
        if (close < 0 || close - open - 2 > kMaxSkinKeyLength)
            return QStringLiteral("unterminated placeholder");
        const QString key = tpl.mid(open + 2, close - open - 2);
        const auto value = substitutable(skin, key);
        if (!value)
            return QStringLiteral("unknown placeholder: ") + key.left(kMaxSkinKeyLength);
        out += *value;
        // The size is checked after each substitution, so growth stops at kMaxStyleSheet.
        if (out.size() > kMaxStyleSheet)
            return QStringLiteral("style sheet too large");
        // Scanning resumes after the brace, so text inserted by a substitution is never scanned
        // again.
        i = close + 1;
    }
    return std::nullopt;
}

} // namespace

SkinThemeResult buildTheme(const SkinData& skin)
{
    // Runs before any step so that fillPalette can dereference the required colours without
    // checks.
    for (const QString& key : requiredColourKeys()) {
        if (!parseColour(skin.value(key)))
            return refuse(SkinRefusal::BadContent, QStringLiteral("missing or malformed colour: ") + key);
    }
    SkinTheme theme;
    Fault fault = readBaseStyle(skin, theme);
    if (!fault)
        fault = fillPalette(skin, theme.palette);
    if (!fault)
        fault = readIndicators(skin, theme.palette, theme.indicator);
    if (!fault)
        fault = expandStyleSheet(skin, theme.styleSheet);
    if (fault)
        return refuse(SkinRefusal::BadContent, *fault);
    SkinThemeResult r;
    r.theme = std::move(theme);
    return r;
}

SkinThemeResult buildTheme(const char* data, qsizetype size)
{
    SkinParseResult parsed = parseSkin(data, size);
    // Parse refusals keep their own kind and detail instead of becoming BadContent.
    if (!parsed)
        return refuse(parsed.refusal, parsed.detail);
    return buildTheme(*parsed.skin);
}

} // namespace app

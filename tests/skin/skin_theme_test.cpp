/*
 * Tests the second stage, buildTheme, on top of a parsed skin: ${key} placeholders in the style
 * template are replaced by entry values, colours and the style name are validated, and a QPalette
 * is filled from the colour keys. contrastRatio and every embedded skin, numbered 1 to kSkinCount,
 * are checked too: count, text readability, how distinct the skins are from each other, a Chinese
 * title, and style sheets that Qt parses without warnings and that name every control kind.
 * skinWith builds a minimal payload that passes, and skinTheme, valueOf and colourOf read built-in
 * skins by number. collectWarnings, installed as the Qt message handler, gathers style sheet
 * warnings into the shared styleSheetWarnings list.
 */
#include "app/skin/skin_library.h"
#include "app/skin/skin_theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <gtest/gtest.h>
#include <cmath>

using app::SkinRefusal;

namespace {

// A minimal sound skin: every required colour, then the given extra lines.
QByteArray skinWith(const QByteArray& extra, const QByteArray& style = QByteArray())
{
    // Sets every required colour key to #102030, then adds the extra lines. The [style] section is
    // written only when style is non-null: the default null QByteArray leaves the section out,
    // while an empty but non-null one writes an empty section.
    QByteArray payload;
    for (const QString& key : app::requiredColourKeys())
        payload += key.toLatin1() + " = #102030\n";
    payload += extra;
    if (!style.isNull())
        payload += "[style]\n" + style;
    return app::encodeSkin(payload);
}

app::SkinThemeResult themeOf(const QByteArray& block)
{
    return app::buildTheme(block.constData(), block.size());
}

app::SkinTheme skinTheme(int number)
{
    const QByteArray block = app::embeddedSkin(number);
    const app::SkinThemeResult t = themeOf(block);
    EXPECT_TRUE(t) << "skin " << number << ": " << qPrintable(t.detail);
    // On failure it returns a default SkinTheme so the caller can carry on; the EXPECT above has
    // already marked the test failed.
    return t ? *t.theme : app::SkinTheme{};
}

QString valueOf(int number, const char* key)
{
    // Reads the raw entry text from parseSkin, before any theme is built, so checks can compare
    // the palette against the skin's own values.
    return app::parseSkin(app::embeddedSkin(number)).skin->value(QString::fromLatin1(key));
}

QColor colourOf(int number, const char* key)
{
    const auto c = app::parseColour(valueOf(number, key));
    EXPECT_TRUE(c) << "skin " << number << " key " << key;
    // An unparsable colour records a failure and yields an invalid QColor.
    return c.value_or(QColor());
}

// Shared by collectWarnings and the style sheet test, which clears it before each skin.
QStringList styleSheetWarnings;
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Keeps only warnings; debug, info, critical and fatal messages are dropped.
    if (type == QtWarningMsg)
        styleSheetWarnings << message;
}

} // namespace

TEST(SkinTheme, PlaceholdersBecomeTheirValues)
{
    // ${accent} and ${radius} are replaced, while "$5", which has no braces, is left as it is.
    // With no style key, baseStyle comes out as Fusion, and the palette's Window colour is the
    // #102030 from skinWith.
    const app::SkinThemeResult t = themeOf(skinWith("accent = #a0b0c0\nradius = 4\n",
                                                 "QPushButton { color: ${accent}; border-radius: ${radius}px; width: $5; }\n"));
    ASSERT_TRUE(t) << qPrintable(t.detail);
    EXPECT_EQ(t.theme->styleSheet, "QPushButton { color: #a0b0c0; border-radius: 4px; width: $5; }\n");
    EXPECT_EQ(t.theme->baseStyle, "Fusion");
    EXPECT_EQ(t.theme->palette.color(QPalette::Active, QPalette::Window), QColor(0x10, 0x20, 0x30));
}

TEST(SkinTheme, RefusesBadColoursPlaceholdersAndStyles)
{
    struct Case {
        const char* what;
        QByteArray block;
    };
    // Writes every required key except highlight, which gives the "missing required colour" case.
    QByteArray missing;
    for (const QString& key : app::requiredColourKeys())
        if (key != "highlight")
            missing += key.toLatin1() + "=#102030\n";
    // Each case is refused as BadContent. A colour must be "#" followed by exactly six hex digits,
    // so "#1234", "#1234567" and the name "red" all fail. A placeholder must be non-empty, closed
    // and name a known key. A free text value, or an integer as large as 1000, cannot be
    // substituted, whereas 4 can, as the test above shows. The style name must be a single word
    // with no punctuation or spaces.
    const Case cases[] = {
        {"missing required colour", app::encodeSkin(missing)},
        {"colour with a non-hex digit", skinWith("window = #12345g\n")},
        {"colour too short", skinWith("mid = #1234\n")},
        {"colour too long", skinWith("dark = #1234567\n")},
        {"colour by name", skinWith("light = red\n")},
        {"bright text malformed", skinWith("bright-text = #xyzxyz\n")},
        {"unknown placeholder", skinWith("", "a { color: ${nothing}; }")},
        {"empty placeholder", skinWith("", "a { color: ${}; }")},
        {"unterminated placeholder", skinWith("", "a { color: ${window")},
        {"placeholder of a text value", skinWith("title = }* { color: red\n", "a { x: ${title}; }")},
        {"placeholder of a large integer", skinWith("big = 1000\n", "a { x: ${big}px; }")},
        {"style name with punctuation", skinWith("style = Fusion;\n")},
        {"style name with spaces", skinWith("style = Fu sion\n")},
    };
    for (const Case& c : cases) {
        const app::SkinThemeResult t = themeOf(c.block);
        EXPECT_FALSE(t) << c.what;
        EXPECT_EQ(int(t.refusal), int(SkinRefusal::BadContent)) << c.what;
    }
    // Refusals of the block itself come through unchanged.
    EXPECT_EQ(themeOf(QByteArray("nonsense")).refusal, SkinRefusal::NotASkin);
}

TEST(SkinTheme, ContrastRatio)
{
    // The ratio runs from 1 for identical colours to 21 for black on white.
    EXPECT_NEAR(app::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(app::contrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0, 1e-9);
    // #767676 on white is the well-known grey that just passes 4.5.
    EXPECT_NEAR(app::contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
}

TEST(BuiltInSkins, ThereAreExactlyThirtyThreeAndNothingOutsideThem)
{
    // 0, negative numbers, 34 and the int extremes all give an empty block, so only 1 to
    // kSkinCount exist.
    for (int n : {0, -1, 34, 1000, INT_MIN, INT_MAX})
        EXPECT_TRUE(app::embeddedSkin(n).isEmpty()) << n;
    for (int n = 1; n <= app::kSkinCount; ++n) {
        const QByteArray block = app::embeddedSkin(n);
        // Being longer than the header means each built-in skin has a non-empty payload.
        ASSERT_GT(block.size(), app::kSkinHeaderSize) << n;
        EXPECT_EQ(block.left(4), ".SHE") << n;
    }
}

// Every text colour against every background it is drawn on. Body text
// asks for 7:1, the rest for the 4.5:1 of ordinary readable text.
TEST(BuiltInSkins, EveryTextIsReadableOnItsBackground)
{
    struct Pair {
        const char* text;
        const char* background;
        double minimum;
    };
    // Each row pairs a text colour with a background it is drawn on, and gives the minimum
    // contrast required.
    const Pair pairs[] = {
        {"window-text", "window", 7.0},
        {"text", "base", 7.0},
        {"button-text", "button-top", 7.0},
        {"button-text", "button-bottom", 7.0},
        {"button-text", "button-hover-top", 7.0},
        {"button-text", "button-hover-bottom", 7.0},
        {"button-text", "button-pressed", 7.0},
        {"status-text", "status-bg", 7.0},
        {"tooltip-text", "tooltip-base", 7.0},
        {"highlighted-text", "highlight", 4.5},
        {"group-title", "window", 4.5},
        {"placeholder-text", "base", 4.5},
        {"link", "base", 4.5},
        {"link", "window", 4.5},
        {"window-text", "status-bg", 4.5},
        {"disabled-text", "window", 2.5},
        {"disabled-text", "button-disabled", 2.5},
    };
    for (int n = 1; n <= app::kSkinCount; ++n) {
        for (const Pair& p : pairs) {
            // colourOf also fails the test if either key is missing or unparsable in that skin.
            const double ratio = app::contrastRatio(colourOf(n, p.text), colourOf(n, p.background));
            EXPECT_GE(ratio, p.minimum) << "skin " << n << ": " << p.text << " on " << p.background;
        }
    }
}

TEST(BuiltInSkins, LooksAreDistinctAndRangeFromLightToDark)
{
    // A skin counts as dark when its window colour contrasts less with black than with white.
    int dark = 0, light = 0;
    for (int a = 1; a <= app::kSkinCount; ++a) {
        const QColor wa = colourOf(a, "window"), aa = colourOf(a, "accent");
        (app::contrastRatio(wa, Qt::black) < app::contrastRatio(wa, Qt::white) ? dark : light)++;
        for (int b = a + 1; b <= app::kSkinCount; ++b) {
            const QColor wb = colourOf(b, "window"), ab = colourOf(b, "accent");
            auto distance = [](const QColor& x, const QColor& y) {
                // Sum of absolute channel differences; for example #000000 against #0a0a0a gives
                // 30. Any two skins must differ by more than 40 across window and accent together.
                return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) + std::abs(x.blue() - y.blue());
            };
            EXPECT_GT(distance(wa, wb) + distance(aa, ab), 40) << "skins " << a << " and " << b << " look alike";
        }
    }
    // At least 8 of the skins must be dark and at least 8 light.
    EXPECT_GE(dark, 8);
    EXPECT_GE(light, 8);
}

TEST(BuiltInSkins, EachHasAChineseTitle)
{
    for (int n = 1; n <= app::kSkinCount; ++n) {
        const QString title = valueOf(n, "title");
        ASSERT_FALSE(title.isEmpty()) << n;
        // Every character must fall in U+4E00 to U+9FFF, the CJK Unified Ideographs block, so a
        // title holds no Latin letters, digits, spaces or punctuation.
        EXPECT_TRUE(std::all_of(title.begin(), title.end(), [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; }))
            << n << " " << qPrintable(title);
    }
}

// Qt reads every skin's style sheet without a complaint, and each styles
// every control kind of the main window.
TEST(BuiltInSkins, StyleSheetsParseAndCoverEveryControlKind)
{
    // Qt style sheets write a namespaced class such as app::StatusBar as app--StatusBar.
    const char* selectors[] = {"QPushButton", "QCheckBox", "QRadioButton", "QLineEdit", "QComboBox", "QSlider",
                               "QProgressBar", "QGroupBox", "app--StatusBar", "app--ColorPicker", "app--PictureButton"};
    for (int n = 1; n <= app::kSkinCount; ++n) {
        const app::SkinTheme theme = skinTheme(n);
        for (const char* s : selectors)
            EXPECT_TRUE(theme.styleSheet.contains(QString::fromLatin1(s))) << "skin " << n << " lacks " << s;

        styleSheetWarnings.clear();
        // The previous handler is restored after the widget scope, so later tests log as usual.
        const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        {
            // The widgets live in an inner scope, so they are destroyed before the handler is
            // swapped back; grab() forces the polish and paint that make Qt parse the sheet.
            QWidget host;
            host.setStyleSheet(theme.styleSheet);
            new QPushButton("按钮", &host);
            new QCheckBox("粗体", &host);
            new QRadioButton("单选", &host);
            new QLineEdit("文字", &host);
            (new QComboBox(&host))->addItem("宋体");
            new QSlider(Qt::Horizontal, &host);
            new QProgressBar(&host);
            new QGroupBox("分组", &host);
            host.resize(300, 200);
            host.grab();
        }
        qInstallMessageHandler(previous);
        EXPECT_TRUE(styleSheetWarnings.isEmpty()) << "skin " << n << ": " << qPrintable(styleSheetWarnings.join('\n'));
    }
}

TEST(BuiltInSkins, PaletteFollowsTheSkin)
{
    const app::SkinTheme theme = skinTheme(app::kStartupSkin);
    const QPalette& pal = theme.palette;
    // The palette maps skin keys into specific groups: window to Active Window, text to Inactive
    // Text, and disabled-text to Disabled ButtonText.
    EXPECT_EQ(pal.color(QPalette::Active, QPalette::Window), colourOf(app::kStartupSkin, "window"));
    EXPECT_EQ(pal.color(QPalette::Inactive, QPalette::Text), colourOf(app::kStartupSkin, "text"));
    EXPECT_EQ(pal.color(QPalette::Active, QPalette::Mid), colourOf(app::kStartupSkin, "mid"));
    EXPECT_EQ(pal.color(QPalette::Disabled, QPalette::ButtonText), colourOf(app::kStartupSkin, "disabled-text"));
    EXPECT_EQ(pal.color(QPalette::Active, QPalette::ButtonText), colourOf(app::kStartupSkin, "button-text"));
}

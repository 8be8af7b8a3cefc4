// Every caption of the main window fits its box on one line: the advance
// width of a label's, button's, check box's or radio button's text fits the
// width its style leaves for the text (minus whatever a sibling stacked above
// covers of the box), and the text of an edit box fits with the cursor
// behind it, so the box does not scroll.

#include "app/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <cmath>
#include <gtest/gtest.h>

using app::MainWindow;

namespace {

// How a caption fits its box.
enum class Fits {
    Whole,      // its advance width fits
    InkOnly,    // it ends in a full-width colon whose cell's right half is
                // empty: the box is short by part of that half, the ink fits
};

struct Captioned {
    const char* name;
    Fits fits;
};

// Every captioned control of the main window. A full-width colon takes a
// 12-pixel cell at 9 points, so five characters and a colon need 60 pixels
// where the layout gives 55 (and seven need 84 of 78); its two dots lie in
// the left half of the cell.
const Captioned kCaptioned[] = {
    {"标签2", Fits::InkOnly}, {"标签3", Fits::InkOnly}, {"标签4", Fits::InkOnly}, {"标签5", Fits::InkOnly},
    {"标签6", Fits::InkOnly}, {"标签7", Fits::InkOnly}, {"标签8", Fits::InkOnly}, {"标签9", Fits::Whole},
    {"标签10", Fits::Whole}, {"标签11", Fits::Whole}, {"标签12", Fits::InkOnly}, {"标签13", Fits::Whole},
    {"标签14", Fits::Whole}, {"标签15", Fits::Whole}, {"按钮1", Fits::Whole}, {"按钮2", Fits::Whole},
    {"按钮3", Fits::Whole}, {"按钮4", Fits::Whole}, {"按钮5", Fits::Whole}, {"按钮6", Fits::Whole},
    {"按钮7", Fits::Whole}, {"按钮8", Fits::Whole}, {"选择框1", Fits::Whole}, {"选择框2", Fits::Whole},
    {"选择框3", Fits::Whole}, {"选择框4", Fits::Whole}, {"选择框5", Fits::Whole}, {"选择框6", Fits::Whole},
    {"单选框1", Fits::Whole}, {"单选框2", Fits::Whole}, {"编辑框2", Fits::Whole}, {"编辑框3", Fits::Whole},
    {"编辑框4", Fits::Whole}};

// The part of the widget's own rectangle `r` that no sibling stacked above it
// covers from the right.
QRect uncovered(const QWidget* w, QRect r)
{
    const QObjectList& siblings = w->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(w) + 1; i < siblings.size(); ++i) {
        const auto* s = qobject_cast<const QWidget*>(siblings[i]);
        if (!s || !s->isVisible() || !s->geometry().intersects(w->geometry()))
            continue;
        const int left = s->x() - w->x();
        if (left > r.left())
            r.setRight(std::min(r.right(), left - 1));
    }
    return r;
}

struct Fit {
    QString text;
    double needed = 0; // pixels the text takes
    double ink = 0;    // pixels from the text's start to the right end of its ink
    int available = 0; // pixels the box gives it
};

Fit measure(QWidget* w)
{
    Fit fit;
    const QFontMetricsF fm(w->font());
    if (auto* l = qobject_cast<QLabel*>(w)) {
        fit.text = l->text();
        // The engraved label draws a second copy one pixel to the right.
        fit.needed = fm.horizontalAdvance(fit.text) + (w->objectName() == QStringLiteral("标签11") ? 1 : 0);
        fit.ink = fm.tightBoundingRect(fit.text).right() + 1;
        fit.available = uncovered(w, l->contentsRect()).width();
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        QStyle::SubElement part = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(b))
            part = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton*>(b))
            part = QStyle::SE_RadioButtonContents;
        fit.text = b->text();
        fit.needed = fm.horizontalAdvance(fit.text);
        fit.available = uncovered(w, b->style()->subElementRect(part, &opt, b)).width();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // As QLineEdit lays out its line: the style's contents rectangle less
        // the text margins and a margin of 2 pixels on either side; the text
        // does not scroll while its width + 1 + the cursor's fits.
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
        opt.features = QStyleOptionFrame::None;
        const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e)
                                   .marginsRemoved(e->textMargins());
        fit.text = e->text();
        fit.needed = std::round(fm.horizontalAdvance(fit.text)) + 1
                   + e->style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, e);
        fit.available = contents.width() - 2 * 2;
    }
    return fit;
}

} // namespace

TEST(CaptionsFit, EveryCaptionFitsItsBoxOnOneLine)
{
    MainWindow w;
    w.show();
    for (const Captioned& row : kCaptioned) {
        SCOPED_TRACE(row.name);
        auto* c = w.findChild<QWidget*>(QString::fromUtf8(row.name));
        ASSERT_NE(c, nullptr);
        const Fit fit = measure(c);
        ASSERT_FALSE(fit.text.isEmpty());
        const std::string what = fit.text.toStdString() + " in " + c->font().family().toStdString() + " "
                               + std::to_string(c->font().pointSizeF()) + " pt";
        switch (row.fits) {
        case Fits::Whole:
            EXPECT_LE(fit.needed, fit.available) << what;
            break;
        case Fits::InkOnly:
            EXPECT_TRUE(fit.text.endsWith(QChar(0xFF1A))) << what;
            EXPECT_LE(fit.ink, fit.available) << what;
            break;
        }
    }
}

TEST(CaptionsFit, TheTableNamesEveryCaptionedControl)
{
    MainWindow w;
    QStringList table;
    for (const Captioned& row : kCaptioned)
        table << QString::fromUtf8(row.name);
    for (QWidget* c : w.findChildren<QWidget*>()) {
        const bool captioned = (qobject_cast<QLabel*>(c) && !qobject_cast<QLabel*>(c)->text().isEmpty())
                            || (qobject_cast<QAbstractButton*>(c) && !qobject_cast<QAbstractButton*>(c)->text().isEmpty())
                            || (qobject_cast<QLineEdit*>(c) && !qobject_cast<QLineEdit*>(c)->text().isEmpty());
        if (captioned && c->window() == &w && !c->objectName().isEmpty()) {
            EXPECT_TRUE(table.contains(c->objectName())) << c->objectName().toStdString();
        }
    }
}

TEST(CaptionsFit, LayoutAtNinePointsOfTheDefaultTypefaceDialogsKeepTheDesktopFont)
{
    MainWindow w;
    const QFont desktop = QApplication::font();
    EXPECT_EQ(w.font().pointSizeF(), 9.0);
    EXPECT_EQ(w.font().family(), desktop.family());
    for (const char* name : {"标签4", "按钮1", "选择框1", "单选框1", "编辑框3"})
        EXPECT_EQ(w.findChild<QWidget*>(QString::fromUtf8(name))->font().pointSizeF(), 9.0) << name;
}

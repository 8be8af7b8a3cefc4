// Qt's own words follow the language: the about box's button and the labels
// of Qt's file dialog read Chinese under a Chinese locale, stay English where
// Qt has no translation, and the program's own texts stay as they are.

#include "app/main_window.h"
#include "app/qt_translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

struct Language {
    const char* locale;
    const char* ok; // the about box's button
    bool translated;
};

const Language kLanguages[] = {
    {"zh_CN", "确定", true},  // Simplified Chinese
    {"zh_TW", "確定", true},  // Traditional Chinese
    {"is_IS", "OK", false},   // Icelandic: Qt has no translation of its own words
};

// The modal message box the about command shows: its title and the texts of
// its buttons, read from inside its event loop before it is closed.
struct AboutBox {
    QString title;
    QStringList buttons;
};

AboutBox showAbout(app::MainWindow& window)
{
    AboutBox seen;
    int triesLeft = 3000;
    std::function<void()> look = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (--triesLeft > 0)
                QTimer::singleShot(10, look);
            return;
        }
        seen.title = box->windowTitle();
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        box->close();
    };
    QTimer::singleShot(10, look);
    window.menuCommands().about->trigger();
    return seen;
}

bool hasChinese(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

class QtTranslation : public ::testing::Test {
protected:
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST_F(QtTranslation, AboutBoxButtonFollowsTheLanguageAndTheProgramsTextsStay)
{
    app::MainWindow window;
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(language.locale)));
        const std::unique_ptr<QTranslator> translator(app::installQtTranslation());
        EXPECT_EQ(translator != nullptr, language.translated) << app::qtTranslationFolders().join(u';').toStdString();
        const AboutBox box = showAbout(window);
        EXPECT_EQ(box.buttons.join(u'|').toStdString(), language.ok);
        EXPECT_EQ(box.title, QStringLiteral("关于 TamselPelorin"));
        EXPECT_EQ(window.menuCommands().about->text(), QStringLiteral("关于…"));
    }
}

// Qt's own file dialog (the one Linux desktops without a platform dialog
// get): every label in Chinese under a Chinese locale, none where Qt has no
// translation.
TEST_F(QtTranslation, FileDialogLabelsFollowTheLanguage)
{
    for (const Language& language : kLanguages) {
        SCOPED_TRACE(language.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(language.locale)));
        const std::unique_ptr<QTranslator> translator(app::installQtTranslation());
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QStringList texts;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        for (const QPushButton* button : dialog.findChildren<QPushButton*>())
            if (!button->text().isEmpty())
                texts << button->text();
        ASSERT_GE(texts.size(), 3) << texts.join(u'|').toStdString();
        for (const QString& text : texts)
            EXPECT_EQ(hasChinese(text), language.translated) << text.toStdString();
    }
}

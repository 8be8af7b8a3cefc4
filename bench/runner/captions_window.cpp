// The second yardstick of the start-up figure: the bare window with the main
// window's captions on it as plain labels in the layout font (the default
// typeface at 9 points), and nothing else: no style sheet, no skin, no
// picture. What it needs beyond the bare window is what drawing these texts
// costs a fresh process (font configuration, font database, the Latin and
// the Han face, shaping, glyphs), the floor under any window that shows them.
// Like the program, it reads the font configuration on a second core while
// the application object connects to the display.

#include "app/font_configuration.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv)
{
    app::FontConfigurationReader fontConfiguration;
    QApplication application(argc, argv);
    fontConfiguration.wait();
    QWidget window;
    window.setWindowTitle(QStringLiteral("captions window"));
    window.setFixedSize(633, 434);
    QFont font = QApplication::font();
    font.setPointSize(9);
    window.setFont(font);
    // The captions of the main window's labels, buttons, check boxes, radio
    // buttons, group boxes, edit boxes, combo box and status bar.
    const char* const captions[] = {
        "基础设置：", "文字移动", "字体设置：", "渐变色Ⅲ", "渐变色Ⅱ", "渐变色Ⅰ", "渐变颜色：", "无渐变颜色",
        "如果不填默认大小185*185", "185", "高度:", "185", "宽度:", "保存尺寸：", "保存图片", "文字颜色：",
        "背景颜色：", "加入文字", "加入文字：", "图片位置：", "Tamsel", "打开图片", "调整框位置", "调整框大小",
        "取消所有滤镜", "滤镜黑白", "滤镜变黄", "滤镜变暗", "滤镜模糊", "字体阴影Ⅱ", "字体阴影Ⅰ",
        "字体大小调整：", "字体角度调整：", "字体删除线", "字体下划线", "字体斜体", "字体加粗",
        "TamselPelorinV1.0测试版  如果有更好的建议请投递给我!"};
    int i = 0;
    for (const char* caption : captions) {
        auto* label = new QLabel(QString::fromUtf8(caption), &window);
        label->setGeometry(8 + (i % 4) * 155, 8 + (i / 4) * 32, 150, 24);
        ++i;
    }
    window.show();
    return application.exec();
}

/*
 * Tests opening a picture from the file dialog and from the command line. DialogDriver answers the
 * modal dialog from timers while openPicture blocks in it. The OpenRig fixture holds a window with
 * the box, edit box and dialog control, and its open() arms the driver before openPicture runs,
 * then waits for the box to settle. The tests check what the box shows, the edit text and the path
 * the dialog remembers after a confirm, a cancel or unreadable content. The last test checks how
 * commandLinePicture turns the first argument into an absolute path.
 */
#include "picture/box/open_picture.h"
#include "picture/box/picture_box.h"
#include "tests/picture/settle.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace picture;

TEST(FilterText, BecomesOneQtNameFilter)
{
    EXPECT_EQ(nameFiltersFromFilterText(kPictureFilter),
              QStringList{"图片文件(*.bmp;*.jpg;*.gif;*.ico) (*.bmp *.jpg *.gif *.ico)"});
    // Description and pattern alternate between bars, semicolons in a pattern become spaces, and
    // the empty pair and blanks at the end yield nothing, so two filters come out.
    EXPECT_EQ(nameFiltersFromFilterText("A|*.a|B|*.b;*.c||  "), (QStringList{"A (*.a)", "B (*.b *.c)"}));
    EXPECT_TRUE(nameFiltersFromFilterText("").isEmpty());
}

namespace {

// Answers the next open dialog: picks `path` and confirms, or cancels when
// `path` is empty. Records the file name the dialog opened with.
struct DialogDriver {
    QString openedWith;
    QStringList filters;
    void answer(const QString& path)
    {
        // Must be armed before the dialog opens: openPicture blocks in the modal dialog, so this
        // timer only fires inside the dialog's own event loop.
        QTimer::singleShot(0, [this, path] { poll(path, 200); });
    }
    void poll(const QString& path, int triesLeft)
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // Retries every 10 ms, 200 times (about two seconds), then gives up silently and
            // leaves the dialog open.
            if (triesLeft > 0)
                QTimer::singleShot(10, [this, path, triesLeft] { poll(path, triesLeft - 1); });
            return;
        }
        // Only Qt's own widget dialog has the child line edit looked up below.
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        filters = dialog->nameFilters();
        EXPECT_TRUE(dialog->testOption(QFileDialog::HideNameFilterDetails));
        auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Stays empty when no line edit of that object name is found.
        openedWith = nameEdit ? nameEdit->text() : QString();
        if (path.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }
};

struct OpenRig : ::testing::Test {
    QWidget window;
    // The box, edit box and dialog control are children of the window and are deleted with it, so
    // they are kept as raw pointers.
    PictureBox* box = new PictureBox(&window);
    QLineEdit* edit = new QLineEdit(&window);
    FileDialogControl* dialog = new FileDialogControl(&window);
    QTemporaryDir dir;
    DialogDriver driver;

    QString writePicture(const QString& name, QColor colour, const char* format)
    {
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = dir.filePath(name);
        // The format is chosen apart from the name's extension, so a test can give a file
        // misleading content.
        img.save(path, format);
        return path;
    }
    void open(const QString& answer)
    {
        driver.answer(answer);
        openPicture({dialog, edit, box, &window});
        EXPECT_TRUE(picture::test::settled(*box));
    }
    // Gives 0 when nothing is shown; (8, 8) lies inside the 16 x 16 pictures written above.
    QRgb centre() { return box->decodedPicture().isNull() ? 0 : box->decodedPicture().pixel(8, 8); }
};

} // namespace

TEST_F(OpenRig, ConfirmedFileIsShownAndItsPathKept)
{
    // BMP bytes under a .jpg name: a red centre shows the file is read by its content.
    const QString path = writePicture("a picture.png.jpg", Qt::red, "BMP"); // content decides
    open(path);
    EXPECT_EQ(edit->text(), path);
    EXPECT_EQ(dialog->fileName, path);
    EXPECT_EQ(centre(), qRgb(255, 0, 0));
    EXPECT_EQ(box->displayMode(), 1);
    EXPECT_EQ(driver.filters.value(0), "图片文件(*.bmp;*.jpg;*.gif;*.ico) (*.bmp *.jpg *.gif *.ico)");
    EXPECT_EQ(dialog->filter, kPictureFilter);

    // The next showing opens on the last confirmed file.
    const QString second = writePicture("b.bmp", Qt::blue, "BMP");
    open(second);
    // Holds only the file name, without the directory.
    EXPECT_EQ(driver.openedWith, QStringLiteral("a picture.png.jpg"));
    EXPECT_EQ(centre(), qRgb(0, 0, 255));
}

TEST_F(OpenRig, CancelChangesNothing)
{
    // Before any file was confirmed: the start picture stays, the edit box
    // stays empty.
    writePicture("start.bmp", Qt::yellow, "BMP");
    {
        QFile start(dir.filePath("start.bmp"));
        ASSERT_TRUE(start.open(QIODevice::ReadOnly));
        box->setPicture(start.readAll());
        ASSERT_TRUE(picture::test::settled(*box));
    }
    // An empty answer makes the driver reject the dialog.
    open(QString());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(centre(), qRgb(255, 255, 0));

    const QString path = writePicture("c.bmp", Qt::green, "BMP");
    open(path);
    ASSERT_EQ(centre(), qRgb(0, 255, 0));
    // The file changes on disk, then the user opens the dialog and cancels:
    // nothing is reloaded, the box keeps what it shows.
    writePicture("c.bmp", Qt::black, "BMP");
    edit->setText(QStringLiteral("typed by hand"));
    open(QString());
    EXPECT_EQ(centre(), qRgb(0, 255, 0));
    EXPECT_EQ(edit->text(), QStringLiteral("typed by hand"));
    EXPECT_EQ(dialog->fileName, path);
}

TEST_F(OpenRig, UnreadableOrUnknownContentLeavesAnEmptyBox)
{
    // PNG content is not shown, yet its path still goes into the edit box.
    const QString png = writePicture("d.jpg", Qt::red, "PNG");
    open(png);
    EXPECT_EQ(edit->text(), png);
    EXPECT_TRUE(box->decodedPicture().isNull());
    const QString empty = dir.filePath("empty.bmp");
    // Opening for writing creates a file of zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    open(empty);
    EXPECT_TRUE(box->decodedPicture().isNull());
    EXPECT_EQ(edit->text(), empty);
}

TEST(CommandLinePicture, FirstArgumentAsAnAbsolutePath)
{
    const QString here = QDir::currentPath();
    // An absolute path as this system spells it (on Windows with the drive).
    const QString spaced = QFileInfo(QStringLiteral("/pictures/a b.gif")).absoluteFilePath();
    const struct {
        QStringList arguments;
        QString expected;
    } cases[] = {
        {{QStringLiteral("tamselpelorin")}, {}},
        {{QStringLiteral("tamselpelorin"), QString()}, {}},
        {{QStringLiteral("tamselpelorin"), QStringLiteral("photo.jpg")}, here + QStringLiteral("/photo.jpg")},
        {{QStringLiteral("tamselpelorin"), QStringLiteral("/pictures/a b.gif"), QStringLiteral("second.bmp")}, spaced},
        {{QStringLiteral("tamselpelorin"), QStringLiteral("file:///pictures/a%20b.gif")}, spaced},
    };
    // Only the argument after the program name counts: a missing or empty one gives an empty path,
    // a relative one resolves against the current directory, and a file URL is decoded.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.arguments.join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(picture::commandLinePicture(k.arguments), k.expected);
    }
}

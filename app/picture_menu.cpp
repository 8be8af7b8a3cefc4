/*
 * Builds the picture box's context menu and the window-wide commands behind it, and passes each
 * command on to the picture, render and crop helpers through the Context the window lends. The
 * constructor creates every action through command(), which also adds it to the window so its key
 * works wherever the focus is. Copy, save as and choose region first go through
 * whenSnapshotPossible, and their work runs only when that hands it back. Showing and hiding the
 * menu switch paste on and off, and signals from the box keep choose region in step with whether a
 * picture shows. The class also handles Ctrl+V in line edits, the file named at start and the
 * about box.
 */
#include "app/picture_menu.h"

#include "crop/crop_dialog.h"
#include "filters/filter_canvas.h"
#include "picture/box/paste_picture.h"
#include "picture/box/picture_box.h"
#include "picture/save/save_as.h"
#include "picture/save/save_job.h"
#include "render/avatar_jobs.h"
#include "runtime/controls.h"
#include "runtime/files.h"

#include <QAction>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

namespace app {

PictureMenu::~PictureMenu() = default;

// The QObject base takes its parent from context.window before c_ takes the context by move,
// because the base is initialised first; the menu then dies with the window.
PictureMenu::PictureMenu(Context context)
    : QObject(context.window)
    , c_(std::move(context))
{
    Commands& m = commands_;
    m.open = command("打开图片…", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { picture::openPicture(c_.open); });
    m.paste = command("粘贴图片", QKeySequence(Qt::CTRL | Qt::Key_V),
                      [this] { picture::pastePicture(c_.open, QGuiApplication::clipboard()->mimeData()); });
    // One job is made here and every copy reuses it; the copy command below dereferences it when
    // triggered.
    copyJob_ = std::make_unique<render::CopyJob>();
    m.copy = command("复制头像", QKeySequence(Qt::CTRL | Qt::Key_C), [this] {
        // The scene is handed over as a callable rather than a value, so what the box shows is
        // read when the copy job asks for it.
        c_.whenSnapshotPossible([this] { render::copyAvatar(*copyJob_, c_.save, [this] { return scene(); }); });
    });
    m.saveAs = command("另存为…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                       [this] { c_.whenSnapshotPossible([this] { saveAs(); }); });
    m.chooseRegion = command("选取区域…", QKeySequence(Qt::CTRL | Qt::Key_R),
                             [this] { c_.whenSnapshotPossible([this] { chooseRegion(); }); });
    // triggered fires after a checkable action has flipped, so isChecked already gives the new
    // state.
    m.roundPreview = command("圆形预览", QKeySequence(), [this] { c_.box->setRoundPreview(commands_.roundPreview->isChecked()); });
    m.roundPreview->setCheckable(true);
    m.about = command("关于…", QKeySequence(), [this] { about(); });

    menu_ = new QMenu(c_.window);
    menu_->setObjectName(QStringLiteral("图片框1.menu"));
    menu_->addAction(m.open);
    menu_->addSeparator();
    menu_->addActions({m.paste, m.copy, m.saveAs});
    menu_->addSeparator();
    menu_->addActions({m.chooseRegion, m.roundPreview});
    menu_->addSeparator();
    menu_->addAction(m.about);
    // Only the menu shows that there is nothing to paste: the key stays
    // live and simply finds nothing.
    connect(menu_, &QMenu::aboutToShow, this,
            [this] { commands_.paste->setEnabled(picture::canPastePicture(QGuiApplication::clipboard()->mimeData())); });
    // A disabled action's shortcut does not fire, so paste is switched back on once the menu
    // closes or Ctrl+V would stay dead.
    connect(menu_, &QMenu::aboutToHide, this, [this] { commands_.paste->setEnabled(true); });
    // The square can be chosen whenever a picture shows.
    connect(c_.box, &picture::PictureBox::settled, this, &PictureMenu::updateChooseRegion);
    // Both signals feed the same update, and the call after them sets the state before either has
    // fired.
    connect(c_.box, &picture::PictureBox::pictureAssigned, this, &PictureMenu::updateChooseRegion);
    updateChooseRegion();
}

QAction* PictureMenu::command(const char* text, const QKeySequence& keys, std::function<void()> handler)
{
    auto* a = new QAction(QString::fromUtf8(text), c_.window);
    a->setShortcut(keys);
    // WindowShortcut lets a key fire while any widget of the window has focus, and not while
    // another window has it.
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, std::move(handler));
    c_.window->addAction(a); // the keys work wherever the focus is in the window
    return a;
}

void PictureMenu::updateChooseRegion() { commands_.chooseRegion->setEnabled(c_.box->hasPicture()); }

void PictureMenu::show(const QPoint& globalPos) { menu_->popup(globalPos); }

// The box's picture and region together with the filters now applied, so a render elsewhere
// matches the preview.
render::AvatarScene PictureMenu::scene() const { return render::sceneOf(*c_.box, c_.filters->applied()); }

void PictureMenu::saveAs()
{
    // The avatar drawn at the typed size; an animation the box plays is
    // saved whole as a GIF, every frame with the filters asked for since
    // the picture came or the last cancel.
    picture::saveAs({c_.save, c_.window, c_.job, [this](QSize size, picture::AvatarFormat format) {
                         // The save dialog calls this with the size and format it settled on, so
                         // the scene is gathered at that moment, not when the menu was used.
                         return render::avatarProducer(scene(), size, format);
                     }});
}

void PictureMenu::chooseRegion()
{
    picture::PictureBox* box = c_.box;
    // The command reaches here through whenSnapshotPossible, so the box is checked again when this
    // actually runs.
    if (!box->hasPicture())
        return;
    crop::CropDialog::Setup setup;
    setup.pictureSize = box->pictureSize();
    setup.picture = box->wholePicture();
    if (setup.picture.isNull()) // an animation: its first frame
        setup.picture = picture::PictureSource{box->picture(), std::nullopt, box->pictureSize()}.decode(QSize(1024, 1024));
    const auto [width, height] = picture::typedSize(c_.save);
    const picture::SaveSize size = picture::resolveSaveSize(box, width, height);
    // The crop frame takes the shape the save would produce, so the chosen square matches the
    // typed output size.
    setup.aspect = crop::frameAspect(size.size.width(), size.size.height());
    setup.region = box->region();
    setup.roundPreview = box->roundPreview();

    crop::CropDialog dialog(std::move(setup), c_.window);
    // The error callback may come after exec has returned and the stack dialog is gone; alive is
    // then null and the report is dropped.
    QPointer<crop::CropDialog> alive(&dialog);
    dialog.apply = [box, alive](const std::optional<picture::Region>& region) {
        // The box is put into stretched mode before the region is set.
        rt::setDisplayMode(box, int(picture::DisplayMode::Stretched));
        box->setRegion(region, [alive](const QString& error) {
            if (alive)
                alive->applied(error);
        });
    };
    dialog.abandon = [box] { box->abandonRegion(); };
    // Modal: this blocks until the dialog closes, and the dialog is destroyed on return.
    dialog.exec();
}

bool PictureMenu::pasteIntoEditBox(QObject* watched, QKeyEvent* key)
{
    // Only line edits and the platform's paste key are taken over; everything else goes on to the
    // watched object.
    if (!qobject_cast<QLineEdit*>(watched) || !key->matches(QKeySequence::Paste))
        return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // Text on the clipboard always wins, even beside a picture, so ordinary text paste is left
    // alone.
    if (!data || data->hasText() || !picture::canPastePicture(data))
        return false; // the edit box pastes its text
    picture::pastePicture(c_.open, data);
    return true;
}

void PictureMenu::openStartFile(const QString& path)
{
    // The path goes through the same check as a dropped file; an empty result means it was not a
    // picture file, and nothing happens.
    const QString file = picture::droppedPictureFile({QUrl::fromLocalFile(path)});
    if (!file.isEmpty())
        picture::openConfirmedFile(c_.open, file);
}

QString PictureMenu::aboutText()
{
#ifdef Q_OS_WIN
    // On Windows the notices are looked for in the run directory's licenses folder, elsewhere in a
    // path built from the program's folder.
    const QString notices = rt::joinPath(rt::runDirectory(), QStringLiteral("licenses"));
#else
    const QString notices =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" TP_COPYRIGHT_FROM_PROGRAM));
#endif
    return QStringLiteral("TamselPelorin %1\n\n本程序以 MIT 许可证发布。\n"
                          "所用第三方组件（Qt、libjpeg-turbo、giflib 等）的许可声明见：\n%2")
        .arg(QStringLiteral(TP_VERSION), notices);
}

void PictureMenu::about()
{
    QMessageBox::about(c_.window, QStringLiteral("关于 TamselPelorin"), aboutText());
}

} // namespace app

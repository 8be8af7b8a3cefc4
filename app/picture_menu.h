#pragma once
// What lives beside the window's own controls: the picture box's context
// menu and its commands with their keys (open, paste, copy, save as, the
// square chosen of the picture, the round preview, about), the paste of a
// picture into an edit box and the picture named on the command line. The
// window builds it once its controls are there and lends it what they are.

#include "picture/box/open_picture.h"
#include "picture/save/save_picture.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QKeyEvent;
class QMenu;
class QWidget;

namespace filters { class FilterRunner; }
namespace picture { class PictureBox; class SaveJob; }
namespace render { class CopyJob; struct AvatarScene; }

namespace app {

class PictureMenu : public QObject {
    Q_OBJECT
public:
    struct Commands {
        QAction* open = nullptr;   // "打开图片…", Ctrl+O: the command of 按钮1
        QAction* paste = nullptr;  // "粘贴图片", Ctrl+V
        QAction* copy = nullptr;   // "复制头像", Ctrl+C
        QAction* saveAs = nullptr; // "另存为…", Ctrl+Shift+S
        QAction* chooseRegion = nullptr; // "选取区域…", Ctrl+R: the square of the picture that is the avatar
        QAction* roundPreview = nullptr; // "圆形预览", checkable: the round crop shown on the box
        QAction* about = nullptr;  // "关于…"
    };

    struct Context {
        QWidget* window = nullptr; // holds the actions (their keys work wherever the focus is in it)
        picture::PictureBox* box = nullptr;
        picture::OpenTargets open;
        picture::SaveTargets save;
        filters::FilterRunner* filters = nullptr;
        picture::SaveJob* job = nullptr;
        // Runs an action once the box holds what it shows and no filter runs.
        std::function<void(std::function<void()>)> whenSnapshotPossible;
    };

    explicit PictureMenu(Context context);
    ~PictureMenu() override; // cancels a copy under way and waits for it

    const Commands& commands() const { return commands_; }
    render::CopyJob& copyJob() const { return *copyJob_; }
    QMenu* menu() const { return menu_; }
    void show(const QPoint& globalPos);

    // Ctrl+V in an edit box: true when it pasted a picture, which it does
    // only when the clipboard holds a picture and no text.
    bool pasteIntoEditBox(QObject* watched, QKeyEvent* key);

    // A picture named when the program was started opens as if dropped on
    // the window; a missing file or a folder changes nothing.
    void openStartFile(const QString& path);

    // The about box's text: version, licence, where the notices are.
    static QString aboutText();

private:
    QAction* command(const char* text, const QKeySequence& keys, std::function<void()> handler);
    // What the box shows, gathered for a render at another size.
    render::AvatarScene scene() const;
    void saveAs();
    void chooseRegion();
    void about();
    void updateChooseRegion();

    Context c_;
    Commands commands_;
    QMenu* menu_ = nullptr;
    std::unique_ptr<render::CopyJob> copyJob_; // renders a copy off the GUI thread
};

} // namespace app

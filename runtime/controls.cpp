/*
 * Carries out the generic property operations behind the typed control accessors, plus a few
 * window and event-loop helpers. readProperty and writeProperty first offer a property to a
 * control that implements PropertyHost. Failing that, they fall back to the standard Qt widget
 * kinds, then to a per-property default. Values travel as the Value variant and are converted by
 * toInt and toText. Geometry writes go through moveControl, which keeps any field left out.
 */
#include "runtime/controls.h"

#include "runtime/surface.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThreadPool>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

namespace rt {

int toInt(const Value& v)
{
    // Anything other than an int, a text included, reads as 0. Text is not parsed.
    if (auto i = std::get_if<int>(&v))
        return *i;
    return 0;
}

QString toText(const Value& v)
{
    if (auto s = std::get_if<QString>(&v))
        return *s;
    // An int becomes its decimal text. Bytes or an empty value give an empty string.
    if (auto i = std::get_if<int>(&v))
        return QString::number(*i);
    return {};
}

Value readProperty(const QWidget* control, Property p, int member)
{
    if (!control)
        return {};
    // The host answers first. Only an empty optional falls through to the standard widget kinds.
    if (auto host = dynamic_cast<const PropertyHost*>(control))
        if (auto v = host->hostProperty(p, member))
            return *v;

    switch (p) {
    case Property::Left: return control->x();
    case Property::Top: return control->y();
    case Property::Width: return control->width();
    case Property::Height: return control->height();
    // This reads the control's own hidden flag, so a shown control inside a hidden parent still
    // reads 1.
    case Property::Visible: return control->isHidden() ? 0 : 1;
    case Property::Enabled: return control->isEnabled() ? 1 : 0;
    case Property::Text:
        // The first matching kind wins. A window's title is read only when it is none of the kinds
        // above.
        if (auto e = qobject_cast<const QLineEdit*>(control)) return e->text();
        if (auto b = qobject_cast<const QAbstractButton*>(control)) return b->text();
        if (auto l = qobject_cast<const QLabel*>(control)) return l->text();
        if (auto g = qobject_cast<const QGroupBox*>(control)) return g->title();
        if (auto c = qobject_cast<const QComboBox*>(control)) return c->currentText();
        if (control->isWindow()) return control->windowTitle();
        return QString();
    case Property::Checked:
        if (auto b = qobject_cast<const QAbstractButton*>(control)) return b->isChecked() ? 1 : 0;
        return 0;
    case Property::Position:
        // The thumb's position: during a step or drag it is already the
        // new one, before the slider's value follows.
        if (auto s = qobject_cast<const QAbstractSlider*>(control)) return s->sliderPosition();
        if (auto b = qobject_cast<const QProgressBar*>(control)) return b->value();
        return 0;
    case Property::SelectedIndex:
        if (auto c = qobject_cast<const QComboBox*>(control)) return c->currentIndex();
        return -1;
    // Other properties read as an empty value, which toInt turns into 0.
    default:
        return {};
    }
}

void writeProperty(QWidget* control, Property p, int member, const Value& v)
{
    if (!control)
        return;
    // A host that returns false leaves the write to the standard kinds below.
    if (auto host = dynamic_cast<PropertyHost*>(control))
        if (host->setHostProperty(p, member, v))
            return;

    switch (p) {
    // Only the given field is passed; moveControl keeps the rest.
    case Property::Left: moveControl(control, toInt(v), std::nullopt); return;
    case Property::Top: moveControl(control, std::nullopt, toInt(v)); return;
    case Property::Width: moveControl(control, std::nullopt, std::nullopt, toInt(v)); return;
    case Property::Height: moveControl(control, std::nullopt, std::nullopt, std::nullopt, toInt(v)); return;
    case Property::Visible: control->setVisible(toInt(v) != 0); return;
    case Property::Enabled: control->setEnabled(toInt(v) != 0); return;
    case Property::Text:
        if (auto e = qobject_cast<QLineEdit*>(control)) e->setText(toText(v));
        else if (auto b = qobject_cast<QAbstractButton*>(control)) b->setText(toText(v));
        else if (auto l = qobject_cast<QLabel*>(control)) l->setText(toText(v));
        else if (auto g = qobject_cast<QGroupBox*>(control)) g->setTitle(toText(v));
        else if (control->isWindow()) control->setWindowTitle(toText(v));
        return;
    case Property::Checked:
        if (auto b = qobject_cast<QAbstractButton*>(control)) b->setChecked(toInt(v) != 0);
        return;
    case Property::Position:
        // The write sets the slider's value, which also moves its thumb.
        if (auto s = qobject_cast<QAbstractSlider*>(control)) s->setValue(toInt(v));
        else if (auto b = qobject_cast<QProgressBar*>(control)) b->setValue(toInt(v));
        return;
    case Property::SelectedIndex:
        if (auto c = qobject_cast<QComboBox*>(control)) c->setCurrentIndex(toInt(v));
        return;
    default:
        return;
    }
}

// winId() gives the widget a native window when it has none yet.
WId nativeHandle(QWidget* control) { return control ? control->winId() : WId(0); }

void moveControl(QWidget* control, std::optional<int> left, std::optional<int> top,
                 std::optional<int> width, std::optional<int> height)
{
    if (!control)
        return;
    const QRect old = control->geometry();
    // Only width and height treat −1 as "keep". A left or top of −1 is a real position. A negative
    // size becomes 0.
    auto keep = [](std::optional<int> v, int current) { return (v && *v != -1) ? *v : current; };
    const int l = left.value_or(old.x());
    const int t = top.value_or(old.y());
    const QRect next(l, t, std::max(0, keep(width, old.width())), std::max(0, keep(height, old.height())));
    // Writing the same geometry again does nothing.
    if (next != old)
        control->setGeometry(next);
}

void reparentControl(QWidget* control, QWidget* newParent)
{
    if (!control || !newParent || control == newParent)
        return;
    const QPoint place = control->pos();
    const bool shown = !control->isHidden();
    // A widget is hidden once it is given a new parent, so its position and visibility are saved
    // first and restored after.
    control->setParent(newParent);
    control->move(place);
    if (shown)
        control->show();
}

void redrawControl(QWidget* control)
{
    if (!control)
        return;
    // The surface is erased before the repaint is scheduled, so painted-on content does not
    // survive it.
    eraseSurface(control);
    control->update();
}

void processPendingEvents()
{
    // Posted events go out first, so processEvents can handle what they trigger.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void settleBeforeExit(int milliseconds)
{
    // The pool wait and the delivery loop each take up to the given time. Each round delivers
    // deferred deletes, then up to 5 ms of other events. The loop runs at least once, even with a
    // time of 0.
    QThreadPool::globalInstance()->waitForDone(milliseconds);
    const QDeadlineTimer deadline(milliseconds);
    do {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (!deadline.hasExpired());
    QCoreApplication::sendPostedEvents();
}

void setStatusText(QWidget* statusBar, int part, const QString& text)
{
    // Here a negative index is a part that does not exist, not the
    // "no member" default of the generic property call.
    if (part < 0)
        return;
    // Only a status bar implementing PropertyHost gets the text; for any other widget the call
    // does nothing.
    if (auto host = dynamic_cast<PropertyHost*>(statusBar))
        host->setHostProperty(Property::Text, part, text);
}

void setWindowAlpha(QWidget* window, std::optional<int> alpha)
{
    if (!window)
        return;
    // A missing or out-of-range alpha is fully opaque. Example: 128 gives an opacity of about
    // 0.502.
    const int a = (alpha && *alpha >= 0 && *alpha <= 255) ? *alpha : 255;
    window->setWindowOpacity(a / 255.0);
}

} // namespace rt

// Where the keyboard and the mouse reach the window: the knob keys and the
// Alt latch of the key handler, the Esc menu, the wheel that is swallowed,
// and the routing of pointer moves, presses and double clicks over the
// picture to the window modes' handlers. Shortcuts of the commands are the
// actions' own (actions.cpp).
#include "app/vindaro1form.h"

#include "app/application.h"
#include "app/fullscreen.h"
#include "app/logging.h"
#include "controls/dstrackbar.h"
#include "controls/tsumami.h"
#include "engine/videowindow.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

namespace vindaro::app {

namespace {

constexpr Qt::KeyboardModifiers kShiftCtrlAlt =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

// The Shift, Ctrl and Alt keys held as the key went down. A modifier key
// counts itself as held, whatever the window system reports for its own press.
Qt::KeyboardModifiers modifierState(const QKeyEvent& event)
{
    Qt::KeyboardModifiers held = event.modifiers() & kShiftCtrlAlt;
    switch (event.key()) {
    case Qt::Key_Alt: held |= Qt::AltModifier; break;
    case Qt::Key_Shift: held |= Qt::ShiftModifier; break;
    case Qt::Key_Control: held |= Qt::ControlModifier; break;
    default: break;
    }
    return held;
}

void stepKnob(controls::TTsumami* knob, int step)
{
    if (knob)
        knob->setPosition(qBound(controls::TTsumami::MinPosition, knob->Position() + step,
                                 controls::TTsumami::MaxPosition));
}

}  // namespace

// Moves, presses and double clicks taken here end with the picture or the
// bare window: they are not passed on to the parents as further events.
//
// Watches the application's events for those the window binds: a key that
// goes down on the window, the picture or the seek bar (and not on any other
// control); pointer moves, presses and double clicks on the picture, the
// bare window and the cover panel; and every wheel turn inside the window.
class InputRouter : public QObject {
public:
    explicit InputRouter(TVindaro1Form* form) : QObject(form), form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            break;
        default:
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !inPlayerWindow(widget))
            return false;
        bool taken = false;
        runGuarded([&] { taken = route(widget, event); });
        return taken;
    }

private:
    bool inPlayerWindow(QWidget* widget) const
    {
        QWidget* window = widget->window();
        return window == form_ || window == form_->FullScreen1;
    }

    // The key's first receiver: the focus widget, or the window itself when
    // nothing in it has the focus. Later receivers see it only as it is
    // passed on to the parents.
    static bool firstReceiver(QWidget* widget)
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus == widget : widget->isWindow();
    }

    bool bindsKeys(QWidget* widget) const
    {
        return widget == form_ || widget == form_->VideoWindow
               || widget == static_cast<QWidget*>(form_->DSTrackBar1) || widget == form_->FullScreen1;
    }

    bool isPicture(QWidget* widget) const
    {
        return widget == form_->VideoWindow || widget == form_;
    }

    QPoint inPicture(QWidget* widget, const QPointF& local) const
    {
        return widget->mapTo(widget->window(), local.toPoint())
               - form_->VideoWindow->mapTo(widget->window(), QPoint(0, 0));
    }

    bool route(QWidget* widget, QEvent* event)
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            if (!bindsKeys(widget) || !firstReceiver(widget))
                return false;
            const auto* key = static_cast<QKeyEvent*>(event);
            form_->FormKeyDown(key->key(), modifierState(*key));
            return false;
        }
        case QEvent::MouseMove: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (widget == form_->HidePanel1) {
                form_->pointerActivity();
                form_->HidePanel1MouseMove();
                return true;
            }
            if (!isPicture(widget))
                return false;
            if (widget == form_->VideoWindow)
                form_->pointerActivity();
            const QPoint p = inPicture(widget, mouse->position());
            form_->VideoWindowMouseMove(p.x(), p.y());
            return true;   // not passed on to the window as a second move
        }
        case QEvent::MouseButtonPress: {
            if (!isPicture(widget))
                return false;
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (widget == form_->VideoWindow)
                form_->pointerActivity();
            const QPoint p = inPicture(widget, mouse->position());
            form_->VideoWindowMouseDown(mouse->button(), p.x(), p.y());
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (widget != form_->VideoWindow)
                return false;
            if (mouse->button() == Qt::LeftButton)
                form_->ActionFullScreeen1->trigger();
            return true;
        }
        case QEvent::Wheel: {
            bool handled = false;
            form_->FormMouseWheel(handled);
            event->setAccepted(handled);
            return handled;
        }
        default:
            return false;
        }
    }

    TVindaro1Form* form_;
};

void TVindaro1Form::setUpInput()
{
    // The picture takes the keyboard focus when clicked, as the seek bar
    // does; the knobs and buttons never take it.
    VideoWindow->setFocusPolicy(Qt::ClickFocus);
    qApp->installEventFilter(new InputRouter(this));
}

controls::TTsumami* TVindaro1Form::activeVolumeKnob() const
{
    return activePath().volumeKnob();
}

void TVindaro1Form::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers held = modifiers & kShiftCtrlAlt;
    const bool altAlone = held == Qt::AltModifier;
    if (altAlone && key == Qt::Key_Alt)
        S.AltLatch = true;
    else if (altAlone && key == Qt::Key_Left && S.AltLatch)
        DvdPlayBackwards();
    else if (altAlone && key == Qt::Key_Right && S.AltLatch)
        DvdPlayForwards();
    else
        S.AltLatch = false;

    int step = 0;
    if (held == Qt::NoModifier)
        step = 1;
    else if (held == Qt::ShiftModifier)
        step = -1;
    switch (key) {
    case Qt::Key_V: stepKnob(activeVolumeKnob(), step); break;
    case Qt::Key_R:
        stepKnob(TsumamiRate1, step);
        TsumamiRate1->update();
        break;
    case Qt::Key_B: stepKnob(TsumamiBright1, step); break;
    case Qt::Key_C: stepKnob(TsumamiContrast1, step); break;
    case Qt::Key_H: stepKnob(TsumamiHue1, step); break;
    case Qt::Key_S: stepKnob(TsumamiSaturation1, step); break;
    default: break;
    }
}

// The menu opens at the window's top-left corner; in full screen the hidden
// window keeps its last place, which is used.
void TVindaro1Form::ActionESC1Execute()
{
    PopupMenu1->popup(frameGeometry().topLeft());
}

// No control scrolls or changes with the wheel.
void TVindaro1Form::FormMouseWheel(bool& handled)
{
    handled = true;
}

}  // namespace vindaro::app

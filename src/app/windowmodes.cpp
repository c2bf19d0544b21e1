// The window's modes: the control bar shown or hidden, always on top, full
// screen, and the check marks of the context menu that follow them. Also the
// cover panel that hides the control bar while the pointer is over the
// full-screen picture, and the pointer over the picture (hidden at rest).
#include "app/vindaro1form.h"

#include "app/application.h"
#include "app/fullscreen.h"
#include "app/logging.h"
#include "engine/filtergraph.h"
#include "engine/videowindow.h"
#include "platform/x11frame.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <QToolButton>
#include <QWindow>
#include <functional>
#include <utility>

namespace vindaro::app {

namespace {

// The pointer hides after resting this long over the picture.
constexpr int kCursorHideMs = 5000;

// Sets or clears the stay-on-top flag of a shown window without re-creating
// it (setWindowFlag would hide and show it again): the widget keeps the flag
// for any later re-creation, the window system gets it at once. Hidden
// windows are left alone: changing the flags of a hidden window makes Qt
// replace its native window on the next show, behind the widget's back.
void setStaysOnTop(QWidget* window, bool onTop)
{
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    window->overrideWindowFlags(flags);
    if (QWindow* handle = window->windowHandle()) {
        // Cleared first, so that setting it again re-asserts it even when the
        // window system dropped it behind our back.
        if (onTop)
            handle->setFlags(flags & ~Qt::WindowStaysOnTopHint);
        handle->setFlags(flags);
    }
}

// Hands each top-level window of the process to `shown` just before it is
// mapped, while its flags still reach the window system with the map.
class WindowShowWatch : public QObject {
public:
    WindowShowWatch(QObject* parent, std::function<void(QWidget*)> shown)
        : QObject(parent), shown_(std::move(shown))
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow())
                shown_(widget);
        }
        return false;
    }

private:
    std::function<void(QWidget*)> shown_;
};

}  // namespace

// This window, the full-screen window, the snapshot windows and the windows
// any of them owns, their dialogs among them (menus and tool tips stand above
// everything anyway).
bool TVindaro1Form::isPlayerWindow(const QWidget* w) const
{
    const Qt::WindowType type = w->windowType();
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    for (; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
        if (w == this || w == FullScreen1 || snapForms_.contains(w))
            return true;
    return false;
}

// A window of the player shown after always on top was set or cleared takes
// that state as it appears. This window and the full-screen window are
// placed by the full-screen command.
void TVindaro1Form::placeShownWindow(QWidget* w)
{
    if (w == this || w == FullScreen1 || !isPlayerWindow(w))
        return;
    const bool onTop = ActionTopMost1->isChecked();
    if (bool(w->windowFlags() & Qt::WindowStaysOnTopHint) != onTop)
        setStaysOnTop(w, onTop);
}

void TVindaro1Form::setUpWindowModes()
{
    FullScreen1 = new FullScreenWindow();
    FullScreen1->setWindowTitle(windowTitle());
    // The commands' shortcuts act in full screen too, where this window is
    // hidden.
    FullScreen1->addActions(actions());
    connect(FullScreen1, &FullScreenWindow::closeRequested, this, [this] {
        runGuarded([this] {
            if (fullScreen())
                ActionFullScreeen1->trigger();
        });
    });

    new WindowShowWatch(this, [this](QWidget* w) { runGuarded([this, w] { placeShownWindow(w); }); });

    CursorTimer1 = new QTimer(this);
    CursorTimer1->setSingleShot(true);
    CursorTimer1->setInterval(kCursorHideMs);
    connectHandler(CursorTimer1, &QTimer::timeout, &TVindaro1Form::hideRestingPointer);

    setMouseTracking(true);
    VideoWindow->setMouseTracking(true);
    HidePanel1->setMouseTracking(true);
    // Moves and presses over the control bar and the cover panel are theirs:
    // they never count as moves over the picture beneath.
    PanelAll1->setAttribute(Qt::WA_NoMousePropagation);
    HidePanel1->setAttribute(Qt::WA_NoMousePropagation);
    // In full screen the bar lies in the picture, whose black it must not
    // take: its colours are fixed to the window's own.
    QPalette own = PanelAll1->palette();
    for (auto role : {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText,
                      QPalette::Base, QPalette::Text})
        own.setColor(role, own.color(role));
    PanelAll1->setPalette(own);
    PanelAll1->setAutoFillBackground(true);
    PanelAll1->setCursor(Qt::ArrowCursor);   // never hidden with the picture's
}

bool TVindaro1Form::fullScreen() const
{
    return FullScreen1 && FullScreen1->active();
}

// Only shown windows change; a window shown later is placed by whoever shows
// it (the full-screen command, the settings before the first show).
void TVindaro1Form::placeOnTop(bool onTop)
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (isPlayerWindow(w) && w->isVisible())
            setStaysOnTop(w, onTop);
    qCDebug(lcWindow) << "on top:" << onTop;
}

void TVindaro1Form::ActionControl1Execute()
{
    PanelAll1->setVisible(PanelAll1->isHidden());
    ActionControl1->setChecked(!PanelAll1->isHidden());
    HidePanel1->hide();
    SaveSettings();
}

// The action has toggled its check mark already (the full-screen command
// calls this without toggling).
void TVindaro1Form::ActionTopMost1Execute()
{
    const bool on = ActionTopMost1->isChecked();
    SpeedButtonTopMost1->setChecked(on);
    placeOnTop(on);
    MenuTopMost1->setChecked(on);
    SaveSettings();
}

void TVindaro1Form::MenuTopMost1Click()
{
    ActionTopMost1->trigger();
}

// The control bar goes with the picture: at the bottom of the full-screen
// picture under the cover panel, or back at the bottom of this window.
void TVindaro1Form::moveControlBar(bool intoPicture)
{
    const bool shown = !PanelAll1->isHidden();
    if (intoPicture) {
        PanelAll1->setParent(VideoWindow);
        placeControlBarInPicture();
    } else if (auto* column = qobject_cast<QBoxLayout*>(layout())) {
        column->addWidget(PanelAll1);
    }
    PanelAll1->setVisible(shown);
}

void TVindaro1Form::placeControlBarInPicture()
{
    if (PanelAll1->parentWidget() != VideoWindow)
        return;
    const int h = PanelAll1->sizeHint().height();
    PanelAll1->setGeometry(0, VideoWindow->height() - h, VideoWindow->width(), h);
}

void TVindaro1Form::ActionFullScreeen1Execute()
{
    placeOnTop(false);
    // A path with a window of its own over the picture is closed here and
    // opened again in the new place, from its start.
    Name realName;
    if (activePath().playsInOwnWindow()) {
        realName = S.CurrentFile;
        CloseMedia();
    }
    if (fullScreen()) {
        FullScreen1->stop();
        moveControlBar(false);
    } else {
        if (!windowed_.isValid()) {
            windowed_ = geometry();
            windowedFrame_ = frameGeometry().topLeft();
        }
        moveControlBar(true);
        FullScreen1->start(VideoWindow);
    }
    if (!realName.isEmpty()) {
        HidePanel1->hide();
    } else {
        HidePanel1->show();
        HidePanel1->raise();
    }
    ActionFullScreeen1->setChecked(fullScreen());
    SpeedButtonFullScreen1->setChecked(ActionFullScreeen1->isChecked());
    if (!realName.isEmpty())
        OpenURL(realName);
    ActionTopMost1Execute();
    if (fullScreen()) {
        hide();
    } else {
        // Back where it stood. Without a place of its own the window manager
        // would place it anew, not where the user had moved it. The place
        // goes to the widget, which may still believe in a maximised size
        // the manager took back while it hid (the show would restore that),
        // and to the window's handle: the widget takes a place it believes
        // it has already as no move.
        if (QWindow* handle = windowHandle(); handle && windowed_.isValid()) {
            const QRect place = std::exchange(windowed_, QRect());
            setGeometry(place);
            handle->setGeometry(place);
        }
        show();
        placeOnTop(ActionTopMost1->isChecked());   // it was hidden in the step above
        activateWindow();
    }
    PanelAll1Resize();
    qCInfo(lcWindow) << (fullScreen() ? "full screen on" : "full screen off");
}

void TVindaro1Form::toggleFullScreen()
{
    ActionFullScreeen1->trigger();
}

// The two items with check marks of their own follow their commands.
void TVindaro1Form::PopupMenu1Popup()
{
    MenuTopMost1->setChecked(ActionTopMost1->isChecked());
    MenuLoop1->setChecked(ActionLoop1->isChecked());
    EnableTrackMenus();
}

// The cover panel takes the control bar's place and size. In full screen
// both lie in the picture and the panel covers the bar exactly; in the
// window the bar's place counts in window coordinates, which puts the panel
// below the picture (out of sight) while the bar shows.
void TVindaro1Form::PanelAll1Resize()
{
    if (activePath().playsInOwnWindow()) {
        HidePanel1->hide();
        return;
    }
    const QRect bar = PanelAll1->geometry();
    HidePanel1->setGeometry(bar.left(), bar.top(), qMax(10, bar.width()), qMax(10, bar.height()));
}

void TVindaro1Form::VideoWindowMouseMove(int x, int y)
{
    HidePanel1->setVisible(FilterGraph1->active() || PanelAll1->isHidden());
    DvdSelectAtPosition(QPoint(x, y));
}

void TVindaro1Form::VideoWindowMouseDown(Qt::MouseButton button, int x, int y)
{
    if (button == Qt::LeftButton)
        DvdActivateAtPosition(QPoint(x, y));
    if (button == Qt::MiddleButton)
        ActionControl1->trigger();
}

void TVindaro1Form::pointerMovedOverPicture(QPoint at)
{
    VideoWindowMouseMove(at.x(), at.y());
}

// Moving onto the covered control bar uncovers it.
void TVindaro1Form::HidePanel1MouseMove()
{
    HidePanel1->hide();
}

// Any move or press over the picture shows the pointer again and starts the
// wait after which it hides.
void TVindaro1Form::pointerActivity()
{
    if (VideoWindow->testAttribute(Qt::WA_SetCursor))
        VideoWindow->unsetCursor();
    CursorTimer1->start();
}

void TVindaro1Form::hideRestingPointer()
{
    // The control bar in the full-screen picture keeps a pointer of its own.
    if (VideoWindow->isVisible() && VideoWindow->underMouse())
        VideoWindow->setCursor(Qt::BlankCursor);
}

// Whether the manager has the window back in its frame as a normal window
// (the frame's edges those it had when normal), at the size it had.
std::optional<QRect> TVindaro1Form::settledNormalPlace(QSize size, QPoint* frameCorner) const
{
    if (windowState() != Qt::WindowNoState || normalFrameMargins_.isNull() || geometry().size() != size)
        return std::nullopt;
    const std::optional<QPoint> frame = platform::managerFrameCorner(windowHandle());
    if (!frame || *frame + QPoint(normalFrameMargins_.left(), normalFrameMargins_.top()) != geometry().topLeft())
        return std::nullopt;
    *frameCorner = *frame;
    return geometry();
}

// The manager's maximise becomes full screen from the normal window's own
// place. The manager moves the window inside its frame and the frame itself
// while it maximises, and those moves reach the toolkit in no fixed order, so
// the place read when the maximise is reported can be off. The window is
// first given back to the manager's normal state, which restores the exact
// place it kept, and goes full screen once it stands there.
void TVindaro1Form::fullScreenFromMaximise(QRect seen, QPoint seenFrame, int looksLeft)
{
    QPoint frame;
    if (const std::optional<QRect> place = settledNormalPlace(seen.size(), &frame)) {
        seen = *place;
        seenFrame = frame;
    } else if (looksLeft > 0) {
        QTimer::singleShot(10, this, [=, this] {
            runGuarded([&] { fullScreenFromMaximise(seen, seenFrame, looksLeft - 1); });
        });
        return;
    } else {
        qCInfo(lcWindow) << "the window manager did not give the normal place back; keeping" << seen;
    }
    if (!fullScreen()) {
        windowed_ = seen;
        windowedFrame_ = seenFrame;
        ActionFullScreeen1->trigger();
    }
}

// Under load the manager's new frame edges for a maximise can arrive before
// the maximise itself: the corner comes from the edges the normal window had.
QPoint TVindaro1Form::normalFrameCorner(const QRect& client) const
{
    if (normalFrameMargins_.isNull())
        return frameGeometry().topLeft();
    return client.topLeft() - QPoint(normalFrameMargins_.left(), normalFrameMargins_.top());
}

bool TVindaro1Form::WndProc(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ActivationChange:
        if (isActiveWindow() && windowState() == Qt::WindowNoState && !fullScreen()) {
            const QRect frame = frameGeometry();
            const QRect client = geometry();
            const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
                                   frame.right() - client.right(), frame.bottom() - client.bottom());
            if (!margins.isNull())
                normalFrameMargins_ = margins;
        }
        if (ActionTopMost1->isChecked())
            placeOnTop(true);
        return false;
    case QEvent::WindowStateChange: {
        // A maximise from the window manager (its button, its keys) becomes
        // full screen and the window stays unmaximised. The manager does not
        // say which of its controls asked, so a double click on the title
        // bar does the same. A maximise made by the player itself stays.
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // The rectangle saved at the hide is the one from before the
        // maximise: the manager's maximised size follows this change, and
        // the window is hidden before the manager gives the old one back.
        if (event->spontaneous() && (windowState() & Qt::WindowMaximized)
            && !(change->oldState() & Qt::WindowMaximized)) {
            const QRect normal = geometry();
            const QPoint normalFrame = normalFrameCorner(normal);
            QTimer::singleShot(0, this, [this, normal, normalFrame] {
                runGuarded([this, normal, normalFrame] {
                    setWindowState(windowState() & ~Qt::WindowMaximized);
                    if (fullScreen())
                        ActionFullScreeen1->trigger();
                    else
                        fullScreenFromMaximise(normal, normalFrame, kNormalPlaceLooks);
                });
            });
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void TVindaro1Form::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        runGuarded([&] { ApplySubtitleFont(); });
    bool taken = false;
    runGuarded([&] { taken = WndProc(event); });
    if (!taken)
        QWidget::changeEvent(event);
}

}  // namespace vindaro::app

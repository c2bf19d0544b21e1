/*
 * Moves a widget into a frameless, black top-level window that covers a whole monitor, and later
 * puts it back. start records the widget's parent, its box layout, its index and stretch there. It
 * then picks the monitor from where the widget stands now, using screenHolding, and reparents the
 * widget into this window. stop reinserts the widget from those records. active() only tests
 * whether content_ is set, so repeated start or stop calls do nothing.
 */
#include "app/fullscreen.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <limits>

namespace vindaro::app {

FullScreenWindow::FullScreenWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FullScreenWindow"));
    // The black palette with autofill paints any part of the monitor that the content does not
    // cover.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->setSpacing(0);
}

FullScreenWindow::~FullScreenWindow() = default;

QScreen* FullScreenWindow::screenHolding(const QRect& area)
{
    QScreen* best = nullptr;
    qint64 bestOverlap = 0;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    QScreen* nearest = nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const QRect common = g.intersected(area);
        // Overlap is an area kept in 64 bits. For example, if area covers 100x50 of screen A and
        // 200x50 of screen B, then A scores 5000 and B scores 10000, so B wins. An empty
        // intersection scores 0 and never wins.
        const qint64 overlap = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = screen;
        }
        // This is the squared distance between centres, compared without a square root. It decides
        // the result only when no screen overlaps the area at all.
        const QPoint d = g.center() - area.center();
        const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
        if (distance < bestDistance) {
            bestDistance = distance;
            nearest = screen;
        }
    }
    if (best)
        return best;
    // This falls back to the primary screen when the screen list is empty.
    return nearest ? nearest : QGuiApplication::primaryScreen();
}

void FullScreenWindow::start(QWidget* content)
{
    if (active() || !content)
        return;
    homeParent_ = content->parentWidget();
    homeLayout_ = homeParent_ ? qobject_cast<QBoxLayout*>(homeParent_->layout()) : nullptr;
    // The index is -1 when the parent has no box layout; stop then reparents without a layout.
    homeIndex_ = homeLayout_ ? homeLayout_->indexOf(content) : -1;
    homeStretch_ = homeIndex_ >= 0 ? homeLayout_->stretch(homeIndex_) : 0;

    // The monitor is the one that holds most of the picture where it stands
    // now, before it moves.
    QScreen* screen = screenHolding(QRect(content->mapToGlobal(QPoint(0, 0)), content->size()));
    content_ = content;
    layout()->addWidget(content);
    content->show();
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    // Also marked as full screen for the window manager, which then keeps
    // panels and docks of the desktop from standing over it.
    setWindowState(Qt::WindowFullScreen);
    show();
    raise();
    activateWindow();
}

void FullScreenWindow::stop()
{
    if (!active())
        return;
    QWidget* content = content_;
    // content_ is cleared before the widget moves, so active() already reports false while stop
    // runs.
    content_ = nullptr;
    layout()->removeWidget(content);
    if (homeLayout_) {
        // The index is clamped to the layout's current count. If homeIndex_ is 3 but only 2 items
        // remain, the widget goes in at 2, the end.
        homeLayout_->insertWidget(qMin(homeIndex_ < 0 ? homeLayout_->count() : homeIndex_,
                                       homeLayout_->count()),
                                  content, homeStretch_);
    } else {
        // If the parent was deleted meanwhile, the QPointer is null and setParent leaves the
        // widget without a parent.
        content->setParent(homeParent_);
    }
    content->show();
    hide();
    setWindowState(Qt::WindowNoState);
}

void FullScreenWindow::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps this window open; ending full screen is left to whoever handles
    // closeRequested.
    event->ignore();
    Q_EMIT closeRequested();
}

}  // namespace vindaro::app

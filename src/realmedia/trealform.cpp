/*
 * Hosts the RealMedia component in a frameless child window that fills its parent and appears only
 * while a clip plays or holds a paused picture. The constructor builds the component, a 1 x 1
 * pointer panel and a hidden volume knob, then applies the component's settings in a set sequence.
 * One event filter serves three watched objects: the component, whose pointer and menu events are
 * passed up to this window; the parent, whose resizes re-fit the window; and the panel, whose
 * double clicks and moves go to handlers the host supplies.
 */
#include "realmedia/trealform.h"

#include "controls/tsumami.h"
#include "realmedia/trealaudio.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QUuid>

namespace vindaro::realmedia {

TRealForm::TRealForm(QWidget* parent) : QWidget(parent)
{
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowFlag(Qt::FramelessWindowHint);
    setAutoFillBackground(false);
    hide();

    RealAudio1 = new TRealAudio(this);   // raises when the component cannot be made
    RealAudio1->setGeometry(rect());
    RealAudio1->OnPlayStateChange = [this](qint32 state) { RealAudio1PlayStateChange(state); };
    RealAudio1->OnMouseMove = [this](qint16 flags, qint16 x, qint16 y) { RealAudio1MouseMove(flags, x, y); };

    CapPanel1 = new QFrame(this);
    CapPanel1->setFrameShape(QFrame::NoFrame);
    CapPanel1->setMouseTracking(true);
    CapPanel1->installEventFilter(this);
    CapPanel1->raise();   // above the component

    TsumamiVol1 = new controls::TTsumami(this);
    TsumamiVol1->setToolTip(QStringLiteral("Volume"));
    TsumamiVol1->setPosition(100);
    TsumamiVol1->hide();   // shown where the host places it

    // The component's set-up, in its fixed order.
    ConsoleGuid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    RealAudio1->SetConsole(ConsoleGuid);
    // Places 92 off so right clicks reach this window's contextMenuEvent; 84 on below makes the
    // component raise OnMouseMove, which drives the panel.
    for (int slot : {104, 112, 106, 108, 110, 92})
        RealAudio1->setBooleanSetting(slot, false);
    for (int slot : {119, 86, 84})
        RealAudio1->setBooleanSetting(slot, true);
    RealAudio1->SetLoop(false);
    RealAudio1->installEventFilter(this);   // RealAudio1WindowProc
    RealAudio1->setBooleanSetting(104, false);
    CapPanel1->setGeometry(0, 0, 1, 1);

    if (parent) {
        parent->installEventFilter(this);
        followParent();
    }
}

TRealForm::~TRealForm()
{
    // The knob may live in the host's knob panel by now; it goes with the window.
    if (TsumamiVol1 && TsumamiVol1->parent() != this)
        delete TsumamiVol1;
}

void TRealForm::followParent()
{
    setGeometry(parentWidget()->rect());
    RealAudio1->setGeometry(rect());
}

void TRealForm::TsumamiVol1Change()
{
    // The knob starts at 100, the component's own default volume, so the two agree until the first
    // turn.
    RealAudio1->SetVolume(quint16(TsumamiVol1->Position()));
}

void TRealForm::RealAudio1PlayStateChange(qint32 state)
{
    // States 0 (stopped) and 1 (contacting) hide the window, so nothing covers the host's video
    // area then.
    setVisible(state == TRealAudio::psPlaying || state == TRealAudio::psPaused);
}

void TRealForm::RealAudio1MouseMove(qint16, qint16 x, qint16 y)
{
    // The component fills this window, so its x and y serve directly as window coordinates for the
    // panel.
    CapPanel1->move(x, y);
}

void TRealForm::placeCapPanelAt(QPoint globalPos)
{
    // Example: window at screen (200, 100), pointer at (250, 130), so the panel lands at (50, 30).
    const QPoint topLeft = mapToGlobal(QPoint(0, 0));
    CapPanel1->setGeometry(globalPos.x() - topLeft.x(), globalPos.y() - topLeft.y(), 1, 1);
    CapPanel1->update();
}

bool TRealForm::RealAudio1WindowProc(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
        // Kept from the component and left unaccepted, so the event goes on
        // to this window, its parent.
        event->ignore();
        return true;
    default:
        return false;
    }
}

bool TRealForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == RealAudio1)
        return RealAudio1WindowProc(event);
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        followParent();
    if (watched == CapPanel1) {
        // Consumed only when a handler is set; otherwise it passes on to the panel.
        if (event->type() == QEvent::MouseButtonDblClick && CapPanel1DblClick) {
            CapPanel1DblClick();
            return true;
        }
        // Not consumed: the panel still receives the move after the handler runs.
        if (event->type() == QEvent::MouseMove && CapPanel1MouseMove)
            CapPanel1MouseMove(static_cast<QMouseEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void TRealForm::contextMenuEvent(QContextMenuEvent* event)
{
    // Without a menu the event is left unaccepted, so it travels on to the parent.
    if (!PopupMenu) {
        event->ignore();
        return;
    }
    PopupMenu->popup(event->globalPos());
    event->accept();
}

}  // namespace vindaro::realmedia

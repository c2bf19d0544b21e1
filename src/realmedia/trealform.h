#pragma once
// TRealForm: the borderless window that hosts the RealMedia component over
// the main window's video area while RealMedia plays. It fills its parent,
// shows itself while the component plays or holds a paused picture, keeps a
// 1 x 1 panel under the pointer (so a double click on the picture lands on a
// widget the host can give a handler), and carries its own volume knob that
// the host places in its knob panel.
#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>

class QMenu;

namespace vindaro::controls {
class TTsumami;
}

namespace vindaro::realmedia {

class TRealAudio;

class TRealForm : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "RealForm";   // never shown

    // Creates the component inside and sets it up in its fixed order; raises
    // RealAudioError when the component cannot be created.
    explicit TRealForm(QWidget* parent);
    ~TRealForm() override;

    TRealAudio* RealAudio1 = nullptr;
    QFrame* CapPanel1 = nullptr;
    // Lives in the host's knob panel while a clip plays, so either side may go first.
    QPointer<controls::TTsumami> TsumamiVol1;
    QString ConsoleGuid;        // braces form, made at creation
    QMenu* PopupMenu = nullptr; // the context menu of the window and the component

    // Handlers the host gives the pointer-tracking panel.
    std::function<void()> CapPanel1DblClick;
    std::function<void(QMouseEvent*)> CapPanel1MouseMove;

    // The knob was turned: the component's volume follows it.
    void TsumamiVol1Change();

    // Component events.
    void RealAudio1PlayStateChange(qint32 state);
    void RealAudio1MouseMove(qint16 flags, qint16 x, qint16 y);

    // Moves the pointer panel under the pointer (screen position).
    void placeCapPanelAt(QPoint globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Mouse messages addressed to the component act on this window.
    bool RealAudio1WindowProc(QEvent* event);
    void followParent();
};

}  // namespace vindaro::realmedia

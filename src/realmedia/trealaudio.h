#pragma once
// TRealAudio: the RealMedia player component. It plays through an engine
// graph of its own into a video area of its own that fills the component;
// .ram and SMIL lists are followed to their first playable entry first.
//
// Play states raised by OnPlayStateChange:
//   0 stopped (nothing open, stopped at the start, or at the end of the clip)
//   1 contacting (following a list, opening the clip)
//   3 playing
//   4 paused, the picture of the paused position still shown
//
// The boolean settings, by their place in the component's table (the
// hosting window calls them through setBooleanSetting in a fixed order):
//   84  WantMouseEvents   true: the component follows the pointer and raises OnMouseMove
//   86  AutoRewind        true: a clip that ends without loop goes back to its start
//   92  OwnContextMenu    true: right clicks stay in the component (it has no
//                         menu, so they do nothing); false: they reach the host
//   104 AutoStart         true: the clip starts playing as soon as it is open
//   106 WantKeyboard      true: a click gives the component the keyboard focus
//   108 Mute              true: silent; the volume is kept for when it is cleared
//   110 KeepLastFrame     true: Stop leaves the last picture; false: it clears to black
//   112 ErrorDialogs      true: a clip that fails to open after SetSource has
//                         returned is also reported in a message box
//   119 TrackPosition     true: OnPositionChange is raised while a clip is open
#include "engine/filtergraph.h"
#include "realmedia/realaudio.h"
#include "realmedia/sourcelist.h"

#include <QWidget>

class QTimer;

namespace vindaro::engine {
class TVideoWindow;
}

namespace vindaro::realmedia {

class TRealAudio : public QWidget, public IRealAudio {
    Q_OBJECT
public:
    enum PlayState : qint32 { psStopped = 0, psContacting = 1, psPlaying = 3, psPaused = 4 };

    enum Setting : int {
        WantMouseEvents = 84,
        AutoRewind = 86,
        OwnContextMenu = 92,
        AutoStart = 104,
        WantKeyboard = 106,
        Mute = 108,
        KeepLastFrame = 110,
        ErrorDialogs = 112,
        TrackPosition = 119,
    };

    // Raises RealAudioError when the component's engine elements are missing
    // (the RealMedia demuxer or the libav decoders).
    explicit TRealAudio(QWidget* parent = nullptr);
    ~TRealAudio() override;

    // Whether this machine has what the component needs to play RealMedia.
    static bool elementsAvailable();

    void SetSource(const QString& source) override;
    void SetConsole(const QString& console) override;
    void SetVolume(quint16 level) override;
    void SetLoop(bool loop) override;
    void Play() override;
    void Stop() override;
    void Pause() override;
    qint32 GetPosition() override;
    qint32 GetLength() override;
    qint32 GetClipWidth() override;
    qint32 GetClipHeight() override;
    bool CanPause() override;
    void SetPosition(qint32 positionMs) override;

    // One boolean setting by its place (see above); an unknown place is an error.
    void setBooleanSetting(int slot, bool on);
    bool booleanSetting(Setting setting) const;

    QString console() const { return Console; }
    bool loop() const { return Loop; }
    int volume() const { return Volume; }
    qint32 playState() const { return State; }
    QString media() const { return Resolver.media(); }   // what the engine plays

    // How long opening a clip may take (the engine's bound) and how lists are read.
    void setOpenTimeoutMs(int ms);
    void setListLimits(const ListLimits& limits) { Resolver.setLimits(limits); }

    engine::TFilterGraph* graph() const { return Graph; }
    engine::TVideoWindow* videoArea() const { return Video; }

Q_SIGNALS:
    // Opening a clip never waits: SetSource returns while the engine opens
    // it, and the outcome comes once, here, on the GUI thread (a newer
    // source cancels the open under way, which then reports nothing).
    void openFinished(vindaro::engine::RenderOutcome outcome, const QString& reason);
    // A source that fails once SetSource has returned (a list fetched from
    // the network, a clip that does not open or stops playing): the reason,
    // in Japanese, for the user.
    void failed(const QString& why);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void openMedia(const QString& media);
    void openFailed(const QString& why);
    void setState(qint32 state);
    void graphRendered(engine::RenderOutcome outcome, const QString& reason);
    void graphComplete();
    void rewind(bool play);
    void reportPosition();
    void applyVolume();
    void applyFocusPolicy();

    engine::TFilterGraph* Graph = nullptr;
    engine::TVideoWindow* Video = nullptr;
    QTimer* PositionTimer = nullptr;
    SourceResolver Resolver;
    QString Console;
    bool Loop = false;
    int Volume = 100;
    bool Open = false;        // a clip is rendered and can play
    bool PlayWanted = false;  // Play arrived while contacting
    qint32 State = psStopped;
    quint64 OpenSerial = 0;   // each source; a scan for an older one is dropped
    int ClipWidth = 0;
    int ClipHeight = 0;
    QMap<int, bool> Settings;
};

}  // namespace vindaro::realmedia

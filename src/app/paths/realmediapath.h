#pragma once
// RealMedia names through the RealMedia window: a borderless window over the
// picture with its own component, made for each open and gone at the close.
// Its knob stands in for the main volume knob; its timer moves the seek bar,
// which counts whole seconds here.
#include "app/paths/playbackpath.h"

#include <QPointer>

class QTimer;

namespace vindaro::realmedia {
class IRealAudio;
class TRealForm;
}

namespace vindaro::app {

struct RealMediaState {
    bool RealAvailable = false;   // the start-up test could make the RealMedia window
    bool RealActive = false;      // the current media plays through it
    int RealVolume = 100;         // its knob's position, kept between sessions
    int RealPosition = 0;         // whole seconds, as the component last reported
    int RealLength = 0;
    QByteArray RealExtensions = ".ram.ra.rm.swf.smi.smil.";
};

class RealMediaPath : public PlaybackPath {
public:
    RealMediaPath(PathHost& host, const PathControls& controls);
    ~RealMediaPath() override;

    const char* name() const override { return "RealMedia"; }
    bool isOpen() const override { return S.RealActive; }

    RealMediaState& state() { return S; }
    const RealMediaState& state() const { return S; }
    realmedia::TRealForm* realForm() const;
    // The component of the open clip, or null.
    realmedia::IRealAudio* component() const { return RealAudio1; }
    // Plays through `component` from now on (a stand-in where no RealMedia
    // window is wanted).
    void adopt(realmedia::IRealAudio* component);
    QTimer* timer() const { return RealTimer1; }

    // A name of the extension list, while RealMedia is available.
    bool IsRealExtension(const Name& name) const;
    // The start-up test: sets RealAvailable.
    void TestRealMedia();
    bool CreateRealForm();
    // Opens `name` (nothing else open); an error of the component goes on to
    // the caller with the connecting mark gone.
    void OpenReal(const Name& name, bool enterHistory);
    void RealPositionChange(qint32 positionMs, qint32 lengthMs);
    void RealTimer1Timer();

    void playOrPause() override;
    void stop() override;
    void setLoop(bool loop) override;
    void seekBarMoved(int position) override;
    void setRate(double) override {}
    controls::TTsumami* volumeKnob() const override;
    void close() override;
    Status status() const override;
    bool playsInOwnWindow() const override { return true; }

    PlayState playState() const override;
    qint64 lengthMs() const override { return qint64(S.RealLength) * 1000; }
    qint64 positionMs() const override { return qint64(S.RealPosition) * 1000; }
    bool secondStopRewinds() const override { return false; }

private:
    void StartReal(bool enterHistory);
    void takeMainKnobsPlace();

    RealMediaState S;
    QPointer<realmedia::TRealForm> RealForm;   // the RealMedia window, or none
    realmedia::IRealAudio* RealAudio1 = nullptr;
    QTimer* RealTimer1 = nullptr;
};

}  // namespace vindaro::app

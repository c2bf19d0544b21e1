#pragma once
// IRealAudio: the operations and events of the RealMedia player component that
// the RealMedia window hosts. Every operation reports a failure by throwing
// RealAudioError, which ends the running command.
#include <QString>
#include <functional>
#include <stdexcept>

namespace vindaro::realmedia {

class RealAudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IRealAudio {
public:
    virtual ~IRealAudio() = default;

    virtual void SetSource(const QString& source) = 0;   // the file or stream to open
    virtual void SetConsole(const QString& console) = 0; // set once, at creation
    virtual void SetVolume(quint16 level) = 0;           // 0..100, the knob's position
    virtual void SetLoop(bool loop) = 0;                 // the clip repeats while true
    virtual void Play() = 0;                             // starts or resumes
    virtual void Stop() = 0;
    virtual void Pause() = 0;                            // halts; Play resumes
    virtual qint32 GetPosition() = 0;                    // ms
    virtual qint32 GetLength() = 0;                      // ms
    virtual qint32 GetClipWidth() = 0;                   // pixels; 0 while unknown
    virtual qint32 GetClipHeight() = 0;
    virtual bool CanPause() = 0;                         // true: stop pauses; false: stops
    virtual void SetPosition(qint32 positionMs) = 0;

    // Events, delivered on the GUI thread. Unset handlers are skipped.
    std::function<void(qint32 newState)> OnPlayStateChange;
    std::function<void(qint32 positionMs, qint32 lengthMs)> OnPositionChange;
    std::function<void(qint16 flags, qint16 x, qint16 y)> OnMouseMove;

protected:
    // For implementations: raise an event if someone listens.
    void firePlayStateChange(qint32 newState)
    {
        if (OnPlayStateChange)
            OnPlayStateChange(newState);
    }
    void firePositionChange(qint32 positionMs, qint32 lengthMs)
    {
        if (OnPositionChange)
            OnPositionChange(positionMs, lengthMs);
    }
    void fireMouseMove(qint16 flags, qint16 x, qint16 y)
    {
        if (OnMouseMove)
            OnMouseMove(flags, x, y);
    }
};

}  // namespace vindaro::realmedia

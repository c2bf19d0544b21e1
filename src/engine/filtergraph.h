#pragma once
// TFilterGraph: the player's media engine, a GStreamer playbin behind the
// operations the rest of the player asks of a filter graph. Only files under
// src/engine include GStreamer headers; this header does not.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace vindaro::engine {

class TVideoWindow;

enum class GraphMode { gmNormal, gmDVD };

// Graph state as the player reads it.
enum GraphState : int { gsUninitialised = 0, gsStopped = 1, gsPaused = 2, gsPlaying = 3 };

class TFilterGraph : public QObject {
    Q_OBJECT
public:
    explicit TFilterGraph(QObject* parent = nullptr);
    ~TFilterGraph() override;

    // Active: a graph exists. Making it active creates an empty graph in the
    // present Mode and raises OnActivate; making it inactive releases it.
    bool active() const;
    void setActive(bool on);

    // Changing the mode while a graph exists recreates it empty.
    GraphMode mode() const;
    void setMode(GraphMode mode);

    // 0 uninitialised, 1 stopped, 2 paused, 3 playing.
    int state() const;

    // Renders a local file name (bytes, as the file system spells it) or a URI
    // ("scheme://..."): waits until the graph has prerolled, failed, or the
    // bound has passed, handling the Qt events that arrive meanwhile. The graph
    // is left stopped at its start. Returns whether the render succeeded.
    bool renderFile(const QByteArray& name);
    // How long renderFile waits at most (15 s unless set).
    void setRenderTimeoutMs(int ms);
    int renderTimeoutMs() const;
    // Why the last render failed, for the log and diagnostics; empty after success.
    QString lastError() const;

    void run();
    void pause();
    void stop();   // held prerolled at the start
    void clear();  // stop and drop everything rendered; stays active

    qint64 durationMs() const;                         // 0 when unknown
    bool rendered() const;   // the last render succeeded (also for streams without a length)
    std::optional<qint64> currentPositionMs() const;   // nullopt when unreadable
    std::optional<qint64> stopPositionMs() const;
    void seekToStart();
    void seekMs(qint64 positionMs);

    void setRate(double rate);
    double rate() const;                               // 0 without a graph

    // Volume on the 0..10000 scale (10000 full, each step 1/100 dB, 0 silence).
    void setVolume(int volume);
    int volume() const;                                // 0 without a graph

    // Where the picture goes; may be set at any time, also to nullptr.
    void setVideoWindow(TVideoWindow* window);
    TVideoWindow* videoWindow() const;

Q_SIGNALS:
    void OnActivate();
    void OnGraphComplete();
    void OnGraphPaused();
    void OnGraphVideoSizeChanged(quint16 width, quint16 height);
    void stateChanged(int state);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace vindaro::engine

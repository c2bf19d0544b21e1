#pragma once
// TFilterGraph: the player's media engine, a GStreamer playbin behind the
// operations the rest of the player asks of a filter graph. Only files under
// src/engine include GStreamer headers; this header does not.
//
// How the engine is laid out:
// - TFilterGraph is a small front: the graph's life, render, transport,
//   seeking, and the switch that hands bus messages to the part they concern.
// - Each further capability (DVD navigation, picture controls, frame
//   grabbing, inspection, media detection, file chapters) is a class in a file of its own
//   under src/engine, which the graph hands out through an accessor; one that
//   only applies in a mode (the DVD navigator) is handed out only in that
//   mode and is null otherwise. Add a capability in this pattern, not inside
//   the graph's Impl.
// - Whatever must outlive one pipeline lives in GraphSettings
//   (graphsettings.h); every new pipeline applies it, so a value set before a
//   render holds after it.
// - GStreamer runtime helpers live in gstruntime.h, the bus delivery in
//   busobserver.h; neither knows TFilterGraph.
#include "engine/graphsettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace vindaro::engine {

class TVideoWindow;
class TMediaDetector;
class TMediaContent;
class TGraphInspector;
class PictureControls;
class TSampleGrabber;
class TSubtitles;
class TTracks;
class TFileChapters;
class TDvdNavigator;
struct DvdTimeCode;

enum class GraphMode { gmNormal, gmDVD };

// Graph state as the player reads it; the numbers are those a filter graph
// reports (0 uninitialised .. 3 playing).
enum class GraphState : int { gsUninitialised = 0, gsStopped = 1, gsPaused = 2, gsPlaying = 3 };

// How a render ended.
enum class RenderOutcome { Prerolled, Failed, TimedOut };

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

    GraphState state() const;

    // Starts rendering a local file name (bytes, as the file system spells
    // it) or a URI ("scheme://...") into a new pipeline and returns at once.
    // The outcome comes once, later, as renderFinished on the GUI thread: the
    // graph prerolled and stopped at its start, the render failed, or no
    // answer came within the bound. A render that is cancelled first reports
    // nothing: a newer render, clear(), setActive(false), setMode() and the
    // graph's destruction each cancel the render under way.
    void renderFile(const QByteArray& name);
    bool renderPending() const;
    // How long a render may take at most (15 s unless set).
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

    // What outlives each pipeline (volume, rate, and the capabilities' values).
    const GraphSettings& settings() const;

    // Capabilities, each a file of its own: the media detector (reads a name
    // apart from the pipeline), the present pipeline's content tags, and the
    // inspector of the present pipeline's elements.
    TMediaDetector& mediaDetector();
    TMediaContent& mediaContent();
    TGraphInspector& inspector();
    // The colour controls and the digital zoom; they work on the stored
    // values while no pipeline exists and hold across renders.
    PictureControls& pictureControls();
    // The newest decoded frame at the clip's own size, kept while frame
    // grabbing is on (a graph setting, off by default).
    TSampleGrabber& sampleGrabber();
    // Subtitles: shown or not, their font, the medium's text tracks and the
    // subtitle file found beside a local medium (settings hold across renders).
    TSubtitles& subtitles();
    // The medium's audio and text tracks and the choice among them.
    TTracks& tracks();
    // The chapters the rendered file declares, and seeks between them (a
    // DVD's chapters are its navigator's).
    TFileChapters& fileChapters();

    // The DVD navigator: only while a DVD volume is rendered in DVD mode,
    // null otherwise (whether the graph gives one tells DVD mode apart).
    TDvdNavigator* dvdNavigator() const;
    // Watch the default drive for an inserted disc (OnDVDDiscInserted)
    // while no DVD is rendered.
    void setWatchingForDiscs(bool on);

    // Where the picture goes; may be set at any time, also to nullptr.
    void setVideoWindow(TVideoWindow* window);
    TVideoWindow* videoWindow() const;

Q_SIGNALS:
    void renderFinished(vindaro::engine::RenderOutcome outcome, const QString& reason);
    void OnActivate();
    void OnGraphComplete();
    void OnGraphPaused();
    void OnGraphVideoSizeChanged(quint16 width, quint16 height);
    // Playback of a rendered medium stopped on an error (outside DVD mode).
    void OnErrorAbort(const QString& reason);
    void stateChanged(vindaro::engine::GraphState state);
    // The DVD navigator's events (see dvdnavigator.h).
    void OnDVDTitleChange(int title);
    void OnDVDChapterStart(int chapter);
    void OnDVDCurrentHMSFTime(vindaro::engine::DvdTimeCode time);
    void OnDVDDiscEjected();
    void OnDVDDiscInserted();
    void OnDVDErrorUnexpected();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace vindaro::engine

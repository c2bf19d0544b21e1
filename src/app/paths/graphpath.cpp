#include "app/paths/graphpath.h"

#include "app/knobmapping.h"
#include "app/logging.h"
#include "app/statustext.h"
#include "controls/dstrackbar.h"
#include "controls/tsumami.h"
#include "engine/filechapters.h"
#include "engine/filtergraph.h"
#include "engine/mediacontent.h"
#include "engine/samplegrabber.h"

#include <QScopeGuard>

namespace vindaro::app {

using engine::GraphState;

bool GraphPath::isOpen() const
{
    return c_.graph.active();
}

// Starts building the graph; meanwhile the event loop runs: the status text
// paints "接続中...", and ticks, commands and hand-offs go on.
void GraphPath::open(const Name& name, bool snapshotMode, bool enterHistory)
{
    c_.graph.setActive(true);
    host_.shared().Connecting = true;
    host_.UpdateDigiLabel();
    c_.graph.sampleGrabber().setEnabled(snapshotMode);
    pendingOpen_ = PathHost::OpenEnd{.engineDefaults = true, .enterHistory = enterHistory,
                                     .saveSettings = true, .mediaInfo = true};
    c_.graph.renderFile(name);
}

// The render's outcome is not examined here: a name the engine cannot render
// still counts as open. A render that a close or another open cancelled
// reports nothing, so whatever arrives here belongs to the open in progress.
void GraphPath::renderFinished()
{
    const auto end = std::exchange(pendingOpen_, std::nullopt);
    if (!end)
        return;
    // Whatever happens below, the connecting mark goes away with the open.
    const auto connected = qScopeGuard([this] {
        host_.shared().Connecting = false;
        host_.UpdateDigiLabel();
    });
    qCInfo(lcOpen) << (c_.graph.rendered() ? "rendered:" : "render failed (still counts as open):")
                   << host_.shared().CurrentFile;
    c_.graph.stop();
    finishRender(*end);
}

void GraphPath::finishRender(const PathHost::OpenEnd& end)
{
    c_.seekBar.setValue(0);
    c_.seekBar.setEnabled(true);
    host_.finishOpen(end);
}

void GraphPath::runOrPause()
{
    const bool playing = c_.graph.state() == GraphState::gsPlaying;
    qCDebug(lcTransport) << "play on the" << name() << "path:" << (playing ? "pause" : "run");
    playing ? c_.graph.pause() : c_.graph.run();
}

void GraphPath::playOrPause()
{
    if (!c_.graph.active()) {
        qCDebug(lcTransport) << "play with nothing open: looking for a DVD";
        host_.OpenDVD(Name());
    } else if (c_.graph.durationMs() > 0 || c_.graph.rendered()) {
        // A stream without a length (live, or endless over HTTP) that rendered
        // plays all the same; a failed render has neither and starts nothing.
        runOrPause();
    } else {
        qCDebug(lcTransport) << "play ignored: no duration";
    }
}

// A first stop while playing pauses where it stands; the next one rewinds.
void GraphPath::stop()
{
    if (!c_.graph.active())
        return;
    if (c_.graph.state() == GraphState::gsPlaying) {
        qCDebug(lcTransport) << "stop while playing: pause";
        c_.graph.pause();
        return;
    }
    qCDebug(lcTransport) << "stop: rewind and stop";
    c_.graph.seekToStart();
    c_.seekBar.setPosition(0);
    c_.graph.stop();
}

void GraphPath::endOfClip(bool loop)
{
    if (!c_.graph.active())
        return;
    if (loop) {
        qCDebug(lcTransport) << "end of clip: repeat from the start";
        c_.graph.seekToStart();
        c_.seekBar.setPosition(0);
        return;
    }
    qCDebug(lcTransport) << "end of clip: rewind and stop";
    c_.graph.pause();
    stop();
}

// The seek itself is made by the bar on mouse release; here only the status
// text follows while not playing.
void GraphPath::seekBarMoved(int)
{
    if (c_.graph.active() && c_.graph.state() != GraphState::gsPlaying)
        host_.UpdateDigiLabel();
}

void GraphPath::setRate(double rate)
{
    if (c_.graph.active())
        c_.graph.setRate(rate);
}

void GraphPath::syncTransportKnobs()
{
    if (!c_.graph.active())
        return;
    c_.rateKnob.setPosition(knobForRate(c_.graph.rate()));
    const int volumeKnob = knobForVolume(c_.graph.volume());
    if (volumeKnob >= 0)
        c_.volumeKnob.setPosition(volumeKnob);
}

void GraphPath::close()
{
    pendingOpen_.reset();
    c_.graph.clear();
    c_.graph.setActive(false);
}

PlaybackPath::Status GraphPath::status() const
{
    if (!c_.graph.active())
        return {QString(), QString()};
    if (c_.graph.state() == GraphState::gsUninitialised)
        return {QStringLiteral("????"), QString()};
    const PlayerState& s = host_.shared();
    const qint64 position = c_.graph.currentPositionMs().value_or(0);
    // A file with chapters shows the chapter of the position before its name.
    const engine::TFileChapters& chapters = c_.graph.fileChapters();
    const QString chapter = chapters.count() > 0
                                ? chapterOfCount(chapters.chapterAt(position), chapters.count()) + QLatin1Char(' ')
                                : QString();
    return {positionAndName(position / 1000, c_.graph.durationMs() / 1000, s.CurrentFile, chapter)
                + statusMarks(s),
            shownName(s.CurrentFile)};
}

PlayState GraphPath::playState() const
{
    switch (c_.graph.state()) {
    case GraphState::gsPlaying: return PlayState::Playing;
    case GraphState::gsPaused: return PlayState::Paused;
    default: return PlayState::Stopped;
    }
}

qint64 GraphPath::lengthMs() const
{
    return c_.graph.durationMs();
}

qint64 GraphPath::positionMs() const
{
    return c_.graph.currentPositionMs().value_or(0);
}

bool GraphPath::canPlay() const
{
    return c_.graph.durationMs() > 0 || c_.graph.rendered();
}

bool GraphPath::hasChapters() const
{
    return c_.graph.active() && c_.graph.fileChapters().count() > 0;
}

void GraphPath::playNextChapter()
{
    if (c_.graph.active())
        followChapterSeek(c_.graph.fileChapters().playNextChapter());
}

void GraphPath::playPrevChapter()
{
    if (c_.graph.active())
        followChapterSeek(c_.graph.fileChapters().playPrevChapter());
}

void GraphPath::followChapterSeek(bool sought)
{
    qCDebug(lcTransport) << "chapter seek on the" << name() << "path:" << (sought ? "done" : "none");
    if (!sought)
        return;
    c_.seekBar.followGraph();
    host_.UpdateDigiLabel();
}

const engine::TMediaContent* GraphPath::content() const
{
    return &c_.graph.mediaContent();
}

}  // namespace vindaro::app

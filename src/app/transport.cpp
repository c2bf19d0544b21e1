// Transport: play and pause, stop and rewind, repeat, the end of a clip, the
// seek bar, the rate and volume knobs, and closing whatever is open. Every
// command first looks at which path plays: the DVD navigator, the RealMedia
// component or the filter graph.
#include "app/vindaro1form.h"

#include "dvd/dvdmapping.h"
#include "engine/dvdnavigator.h"

#include "controls/dstrackbar.h"
#include "engine/filtergraph.h"
#include "app/logging.h"
#include "realmedia/realaudio.h"
#include "controls/tsumami.h"

#include <QToolButton>
#include <QToolTip>
#include <algorithm>

namespace vindaro::app {

using engine::GraphMode;
using engine::GraphState;

namespace {

// Play toggles: a playing graph pauses, any other state runs.
void runOrPause(engine::TFilterGraph& graph, const char* path)
{
    const bool playing = graph.state() == GraphState::gsPlaying;
    qCDebug(lcTransport) << "play on the" << path << "path:" << (playing ? "pause" : "run");
    playing ? graph.pause() : graph.run();
}

}  // namespace

// The DVD path is open while the graph is active in DVD mode, where the graph
// gives the DVD navigator.
bool TVindaro1Form::DvdPathOpen() const
{
    return FilterGraph1 && FilterGraph1->active() && FilterGraph1->mode() == GraphMode::gmDVD;
}

void TVindaro1Form::ActionPlay1Execute()
{
    if (DvdPathOpen()) {
        runOrPause(*FilterGraph1, "DVD");
    } else if (S.RealActive) {
        qCDebug(lcTransport) << "play (RealMedia)";
        if (RealAudio1)
            RealAudio1->Play();
    } else if (!FilterGraph1->active()) {
        qCDebug(lcTransport) << "play with nothing open: looking for a DVD";
        OpenDVD(Name());
    } else if (FilterGraph1->durationMs() > 0 || FilterGraph1->rendered()) {
        // A stream without a length (live, or endless over HTTP) that rendered
        // plays all the same; a failed render has neither and starts nothing.
        runOrPause(*FilterGraph1, "graph");
    } else {
        qCDebug(lcTransport) << "play ignored: no duration";
    }
}

void TVindaro1Form::ActionStop1Execute()
{
    if (S.RealActive) {
        if (!RealAudio1)
            return;
        const bool canPause = RealAudio1->CanPause();
        qCDebug(lcTransport) << "stop (RealMedia):" << (canPause ? "pause" : "stop");
        canPause ? RealAudio1->Pause() : RealAudio1->Stop();
    } else if (FilterGraph1->active()) {
        if (FilterGraph1->state() == GraphState::gsPlaying) {
            qCDebug(lcTransport) << "stop while playing: pause";
            FilterGraph1->pause();
            return;
        }
        qCDebug(lcTransport) << "stop: rewind and stop";
        FilterGraph1->seekToStart();
        DSTrackBar1->setPosition(0);
        FilterGraph1->stop();
    }
}

void TVindaro1Form::ActionLoop1Execute()
{
    const bool loop = ActionLoop1->isChecked();
    qCDebug(lcTransport) << "repeat:" << loop;
    if (S.RealActive && RealAudio1)
        RealAudio1->SetLoop(loop);
    if (SpeedButtonLoop1)
        SpeedButtonLoop1->setChecked(loop);
    if (MenuLoop1)
        MenuLoop1->setChecked(loop);
    SaveSettings();
}

void TVindaro1Form::SpeedButtonLoop1Click()
{
    ActionLoop1->trigger();
}

void TVindaro1Form::FilterGraph1GraphComplete()
{
    if (!FilterGraph1->active())
        return;
    if (ActionLoop1->isChecked()) {
        qCDebug(lcTransport) << "end of clip: repeat from the start";
        FilterGraph1->seekToStart();
        DSTrackBar1->setPosition(0);
        return;
    }
    qCDebug(lcTransport) << "end of clip: rewind and stop";
    FilterGraph1->pause();
    ActionStop1Execute();
}

void TVindaro1Form::FilterGraph1GraphPaused()
{
    ApplyVolume();
}

void TVindaro1Form::FilterGraph1Activate()
{
    if (ActionInfo1)
        ActionInfo1->setEnabled(true);
}

void TVindaro1Form::FilterGraph1GraphVideoSizeChanged(quint16 width, quint16 height)
{
    qCDebug(lcTransport) << "picture size" << width << "x" << height;
    S.VideoWidth = width;
    S.VideoHeight = height;
}

// The seek bar moved. On the graph path the seek itself is made by the bar on
// mouse release; here only the status text follows while not playing.
void TVindaro1Form::DSTrackBar1Change()
{
    if (DSTrackBar1->maximum() <= 0)
        return;
    const int position = DSTrackBar1->position();
    if (S.RealActive) {
        qCDebug(lcTransport) << "seek (RealMedia) to" << position << "s";
        if (RealAudio1) {
            RealAudio1->Pause();
            RealAudio1->SetPosition(position * 1000);
        }
        UpdateDigiLabel();
    } else if (DvdPathOpen()) {
        qCDebug(lcTransport) << "seek (DVD) to" << position << "s, at the next time event";
        // The navigator holds the picture until the jump is made.
        if (auto* navigator = DvdControl())
            navigator->pause(true);
        S.DvdPosition = position;
        UpdateDigiLabel();
        S.DvdSeekPending = true;
    } else if (FilterGraph1->active() && FilterGraph1->state() != GraphState::gsPlaying) {
        UpdateDigiLabel();
    }
}

void TVindaro1Form::TsumamiRate1Change()
{
    const int position = TsumamiRate1->Position();
    const double rate = dvd::speedForKnob(position);
    qCDebug(lcTransport) << "rate knob" << position << "-> rate" << rate;
    if (DvdPathOpen()) {
        if (auto* navigator = DvdControl())
            navigator->playForwards(rate);
        return;
    }
    if (FilterGraph1->active())
        FilterGraph1->setRate(rate);
}

void TVindaro1Form::TsumamiVol1Change()
{
    ApplyVolume();
    // The hint shows at once, as if the pointer rested on the knob's corner.
    QToolTip::showText(TsumamiVol1->mapToGlobal(QPoint(0, 0)), TsumamiVol1->toolTip(),
                       TsumamiVol1);
    SaveSettings();
}

// Sends two values so that the renderer always sees a change; the second stays.
void TVindaro1Form::ApplyVolume()
{
    const int position = TsumamiVol1->Position();
    const int volume = volumeForKnob(position);
    qCDebug(lcTransport) << "volume knob" << position << "-> volume"
                         << (volume > 5000 ? volume : 0);
    if (volume > 5000) {
        FilterGraph1->setVolume(0);
        FilterGraph1->setVolume(volume);
    } else {
        FilterGraph1->setVolume(1);
        FilterGraph1->setVolume(0);
    }
}

// Back to "nothing open" from every path; safe on a player that is closed already.
void TVindaro1Form::CloseMedia()
{
    qCDebug(lcTransport) << "close media" << S.CurrentFile;
    S.Connecting = false;
    S.DvdPosition = S.DvdTitleLength = S.DvdTitle = S.DvdChapter = S.DvdChapterCount = 0;
    S.DvdSeekPending = false;
    if (TsumamiVol1)
        TsumamiVol1->show();
    if (RealTimer1)
        RealTimer1->stop();
    if (S.RealActive) {
        CloseRealMedia();
    } else {
        FilterGraph1->clear();
        FilterGraph1->setActive(false);
    }
    FilterGraph1->setMode(GraphMode::gmNormal);
    if (ActionInfo1)
        ActionInfo1->setEnabled(false);
    S.CurrentFile.clear();
    StreamInfo();
    S.VideoWidth = 0;
    S.VideoHeight = 0;
    DSTrackBar1->setMaximum(0);
    DSTrackBar1->setPosition(0);
    DSTrackBar1->setEnabled(false);
    UpdateDigiLabel();
    AttachSampleGrabber(false);
    RestoreNormalPriority();
}

}  // namespace vindaro::app

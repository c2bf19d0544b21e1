// Transport: play and pause, stop and rewind, repeat, the end of a clip, the
// seek bar, the rate and volume knobs, and closing whatever is open. Each
// command goes to the path that plays now (paths/).
#include "app/vindaro1form.h"

#include "app/knobmapping.h"
#include "app/logging.h"
#include "controls/dstrackbar.h"
#include "controls/tsumami.h"
#include "engine/filtergraph.h"

#include <QToolButton>
#include <QToolTip>

namespace vindaro::app {

void TVindaro1Form::ActionPlay1Execute()
{
    activePath().playOrPause();
}

void TVindaro1Form::ActionStop1Execute()
{
    activePath().stop();
}

void TVindaro1Form::ActionLoop1Execute()
{
    const bool loop = ActionLoop1->isChecked();
    qCDebug(lcTransport) << "repeat:" << loop;
    activePath().setLoop(loop);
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

bool TVindaro1Form::repeatOn() const
{
    return ActionLoop1->isChecked();
}

void TVindaro1Form::FilterGraph1GraphComplete()
{
    activePath().endOfClip(ActionLoop1->isChecked());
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

void TVindaro1Form::DSTrackBar1Change()
{
    if (DSTrackBar1->maximum() > 0)
        activePath().seekBarMoved(DSTrackBar1->position());
}

void TVindaro1Form::TsumamiRate1Change()
{
    const int position = TsumamiRate1->Position();
    const double rate = rateForKnob(position);
    qCDebug(lcTransport) << "rate knob" << position << "-> rate" << rate;
    activePath().setRate(rate);
}

void TVindaro1Form::TsumamiVol1Change()
{
    ApplyVolume();
    // The hint shows at once, as if the pointer rested on the knob's corner.
    QToolTip::showText(TsumamiVol1->mapToGlobal(QPoint(0, 0)), TsumamiVol1->toolTip(),
                       TsumamiVol1);
    ScheduleSave();
}

// Sends two values so that the renderer always sees a change; the second stays.
void TVindaro1Form::ApplyVolume()
{
    const int position = TsumamiVol1->Position();
    const int volume = audibleVolumeForKnob(position);
    qCDebug(lcTransport) << "volume knob" << position << "-> volume" << volume;
    FilterGraph1->setVolume(volume > 0 ? 0 : 1);
    FilterGraph1->setVolume(volume);
}

// Back to "nothing open" from every path; safe on a player that is closed already.
void TVindaro1Form::CloseMedia()
{
    qCDebug(lcTransport) << "close media" << S.CurrentFile;
    RecordResumePoint();
    EndResumeNotice();
    S.Connecting = false;
    activePath().close();
    // Whatever mode an open left the graph in, the next one starts normal.
    FilterGraph1->setMode(engine::GraphMode::gmNormal);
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

#include "app/paths/realmediapath.h"

#include "app/application.h"
#include "app/logging.h"
#include "app/statustext.h"
#include "controls/dstrackbar.h"
#include "controls/tsumami.h"
#include "engine/videowindow.h"
#include "func/func.h"
#include "realmedia/realnames.h"
#include "realmedia/trealaudio.h"
#include "realmedia/trealform.h"

#include <QCursor>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>

namespace vindaro::app {

using realmedia::TRealAudio;
using realmedia::TRealForm;

RealMediaPath::RealMediaPath(PathHost& host, const PathControls& controls)
    : PlaybackPath(host, controls), RealTimer1(new QTimer())
{
    RealTimer1->setInterval(500);
    QObject::connect(RealTimer1, &QTimer::timeout, RealTimer1,
                     [this] { runGuarded([this] { RealTimer1Timer(); }); });
}

RealMediaPath::~RealMediaPath()
{
    // The RealMedia window goes with the picture, after this path.
    if (RealForm)
        RealForm->RealAudio1->OnPositionChange = nullptr;
    delete RealTimer1;
}

realmedia::TRealForm* RealMediaPath::realForm() const
{
    return RealForm;
}

void RealMediaPath::adopt(realmedia::IRealAudio* component)
{
    RealAudio1 = component;
    S.RealActive = component != nullptr;
}

bool RealMediaPath::IsRealExtension(const Name& name) const
{
    return S.RealAvailable && realmedia::isRealExtension(name, S.RealExtensions);
}

bool RealMediaPath::CreateRealForm()
{
    try {
        auto* form = new TRealForm(&c_.videoWindow);
        RealForm = form;
        RealAudio1 = form->RealAudio1;
        QObject::connect(form->RealAudio1, &TRealAudio::openFinished, form,
                         [name = host_.shared().CurrentFile](engine::RenderOutcome outcome,
                                                             const QString& reason) {
                             if (outcome == engine::RenderOutcome::Prerolled)
                                 qCInfo(lcOpen) << "RealMedia opened:" << name;
                             else
                                 qCWarning(lcOpen) << "RealMedia cannot open" << name << ":" << reason;
                         });
        // A clip that fails once SetSource has returned tells the user why.
        QObject::connect(form->RealAudio1, &TRealAudio::failed, form, [](const QString& why) {
            showErrorLater(std::make_exception_ptr(realmedia::RealAudioError(why.toStdString())));
        });
        return true;
    } catch (const std::exception& error) {
        qCInfo(lcOpen) << "no RealMedia window:" << error.what();
        return false;
    }
}

// RealMedia is available when its window can be made.
void RealMediaPath::TestRealMedia()
{
    S.RealAvailable = CreateRealForm();
    if (S.RealAvailable)
        delete RealForm.data();
    RealForm = nullptr;
    RealAudio1 = nullptr;
}

// The component opens the name without waiting: SetSource returns while the
// engine builds its graph, and StartReal readies the window at once; the
// seek bar's length and the picture size follow from the timer once known.
void RealMediaPath::OpenReal(const Name& name, bool enterHistory)
{
    S.RealActive = true;
    CreateRealForm();
    PlayerState& shared = host_.shared();
    shared.Connecting = true;
    host_.UpdateDigiLabel();
    host_.repaintStatus();   // the connecting mark shows before anything else happens

    const auto connected = qScopeGuard([this] {
        host_.shared().Connecting = false;
        host_.UpdateDigiLabel();
    });
    if (!RealForm) {
        // The window could not be made although the start-up test made one:
        // nothing can play the name, and nothing is left open.
        S.RealActive = false;
        RealAudio1 = nullptr;
        throw realmedia::RealAudioError("The RealMedia window cannot be created");
    }
    RealForm->RealAudio1->SetSource(func::AnsiToWide(name));
    StartReal(enterHistory);
}

void RealMediaPath::StartReal(bool enterHistory)
{
    {
        const QSignalBlocker noSeek(&c_.seekBar);
        c_.seekBar.setMaximum(RealAudio1->GetLength() / 1000);
        c_.seekBar.setPosition(0);
        c_.seekBar.setEnabled(true);
    }
    RealAudio1->OnPositionChange = [this](qint32 position, qint32 length) {
        runGuarded([&] { RealPositionChange(position, length); });
    };
    RealForm->CapPanel1DblClick = [this] { runGuarded([this] { host_.toggleFullScreen(); }); };
    RealForm->CapPanel1MouseMove = [this](QMouseEvent* event) {
        const QPoint at = event->position().toPoint();
        runGuarded([this, at] { host_.pointerMovedOverPicture(at); });
    };
    takeMainKnobsPlace();

    RealForm->show();
    RealForm->hide();   // from now on it shows itself while the clip plays
    // Below the other widgets in the picture: in full screen the control bar
    // lies at the picture's bottom and must stay reachable over the clip.
    RealForm->lower();
    RealForm->PopupMenu = host_.contextMenu();
    RealAudio1->SetLoop(host_.repeatOn());
    RealForm->RealAudio1->setBooleanSetting(TRealAudio::AutoRewind, true);
    RealTimer1->start();
    // A name opened here is neither a graph nor media information to gather.
    host_.finishOpen({.engineDefaults = false, .enterHistory = enterHistory,
                      .saveSettings = enterHistory, .mediaInfo = false});
}

// The window's knob stands in for the main volume knob, at RealVolume.
void RealMediaPath::takeMainKnobsPlace()
{
    controls::TTsumami& main = c_.volumeKnob;
    controls::TTsumami* knob = RealForm->TsumamiVol1;
    knob->setPosition(S.RealVolume);
    RealAudio1->SetVolume(quint16(knob->Position()));
    knob->setParent(main.parentWidget());
    knob->setGeometry(main.geometry());
    knob->setPopupmenu(main.Popupmenu());
    QObject::connect(knob, &controls::TTsumami::OnChange, RealForm, [this] {
        runGuarded([this] {
            if (RealForm)
                RealForm->TsumamiVol1Change();
        });
    });
    knob->show();
    main.hide();
}

void RealMediaPath::RealPositionChange(qint32 positionMs, qint32 lengthMs)
{
    S.RealLength = lengthMs / 1000;
    S.RealPosition = positionMs / 1000;
    if (RealForm)
        RealForm->placeCapPanelAt(QCursor::pos());
}

void RealMediaPath::RealTimer1Timer()
{
    {
        const QSignalBlocker noSeek(&c_.seekBar);   // these writes never seek
        c_.seekBar.setMaximum(S.RealLength);
        c_.seekBar.setPosition(S.RealPosition);
    }
    if (RealAudio1) {
        host_.shared().VideoWidth = RealAudio1->GetClipWidth();
        host_.shared().VideoHeight = RealAudio1->GetClipHeight();
    }
    host_.UpdateDigiLabel();
}

void RealMediaPath::playOrPause()
{
    qCDebug(lcTransport) << "play (RealMedia)";
    if (RealAudio1)
        RealAudio1->Play();
}

void RealMediaPath::stop()
{
    if (!RealAudio1)
        return;
    const bool canPause = RealAudio1->CanPause();
    qCDebug(lcTransport) << "stop (RealMedia):" << (canPause ? "pause" : "stop");
    canPause ? RealAudio1->Pause() : RealAudio1->Stop();
}

void RealMediaPath::setLoop(bool loop)
{
    if (RealAudio1)
        RealAudio1->SetLoop(loop);
}

void RealMediaPath::seekBarMoved(int position)
{
    qCDebug(lcTransport) << "seek (RealMedia) to" << position << "s";
    if (RealAudio1) {
        RealAudio1->Pause();
        RealAudio1->SetPosition(position * 1000);
    }
    host_.UpdateDigiLabel();
}

controls::TTsumami* RealMediaPath::volumeKnob() const
{
    return S.RealActive && RealForm ? RealForm->TsumamiVol1.data() : &c_.volumeKnob;
}

// The knob's position is kept for the next open; the window goes.
void RealMediaPath::close()
{
    c_.volumeKnob.show();
    RealTimer1->stop();
    if (RealForm) {
        S.RealVolume = RealForm->TsumamiVol1->Position();
        RealForm->TsumamiVol1->hide();
        RealForm->hide();
        RealForm->RealAudio1->Stop();   // silent at once, not when the window goes
        RealForm->deleteLater();
        RealForm = nullptr;
    }
    RealAudio1 = nullptr;
    S.RealActive = false;
}

PlaybackPath::Status RealMediaPath::status() const
{
    const PlayerState& shared = host_.shared();
    const qint64 position = RealAudio1 ? RealAudio1->GetPosition() : 0;
    const qint64 length = RealAudio1 ? RealAudio1->GetLength() : 0;
    return {positionAndName(position / 1000, length / 1000, shared.CurrentFile) + statusMarks(shared),
            shownName(shared.CurrentFile)};
}

PlayState RealMediaPath::playState() const
{
    if (!RealForm || !RealForm->RealAudio1)
        return PlayState::Stopped;
    switch (RealForm->RealAudio1->playState()) {
    case TRealAudio::psPlaying: return PlayState::Playing;
    case TRealAudio::psPaused: return PlayState::Paused;
    default: return PlayState::Stopped;
    }
}

}  // namespace vindaro::app

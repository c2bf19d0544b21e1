// DVD playback: opening a volume, the DVD submenu's commands, the
// navigator's events, the seek in two halves, the pointer on menu buttons
// and the scan keys.
#include "app/vindaro1form.h"

#include "app/logging.h"
#include "controls/dstrackbar.h"
#include "controls/tsumami.h"
#include "dvd/dvdmapping.h"
#include "engine/dvdnavigator.h"
#include "engine/filtergraph.h"
#include "engine/videowindow.h"
#include "platform/screensaver.h"

#include <QSignalBlocker>

namespace vindaro::app {

using engine::DvdTimeCode;
using engine::GraphMode;
using engine::TDvdNavigator;

void TVindaro1Form::setUpDvd()
{
    using engine::TFilterGraph;
    connect(FilterGraph1, &TFilterGraph::OnDVDTitleChange, this,
            [this](int title) { runGuarded([&] { FilterGraph1DVDTitleChange(title); }); });
    connect(FilterGraph1, &TFilterGraph::OnDVDChapterStart, this,
            [this](int chapter) { runGuarded([&] { FilterGraph1DVDChapterStart(chapter); }); });
    connect(FilterGraph1, &TFilterGraph::OnDVDCurrentHMSFTime, this,
            [this](DvdTimeCode time) { runGuarded([&] { FilterGraph1DVDCurrentHMSFTime(time); }); });
    connectHandler(FilterGraph1, &TFilterGraph::OnDVDDiscEjected, &TVindaro1Form::FilterGraph1DVDDiscEjected);
    connectHandler(FilterGraph1, &TFilterGraph::OnDVDDiscInserted, &TVindaro1Form::FilterGraph1DVDDiscInserted);
    connectHandler(FilterGraph1, &TFilterGraph::OnDVDErrorUnexpected,
                   &TVindaro1Form::FilterGraph1DVDErrorUnexpected);
    FilterGraph1->setWatchingForDiscs(true);
    screenSaver_ = std::make_shared<platform::ScreenSaverInhibitor>(QStringLiteral("Vindaro"));
    connectHandler(FilterGraph1, &TFilterGraph::stateChanged, &TVindaro1Form::HoldOffScreenSaver);
}

engine::TDvdNavigator* TVindaro1Form::DvdControl() const
{
    return FilterGraph1 ? FilterGraph1->dvdNavigator() : nullptr;
}

// Opening a DVD volume: `name` is a folder, an .IFO of one, or empty for the
// default drive. Every failure closes silently; the open goes on in
// FinishOpenDVD once the graph has reported on the render.
void TVindaro1Form::OpenDVD(const Name& name)
{
    try {
        if (FilterGraph1->active() || S.RealActive)
            CloseMedia();
        ApplyPriority();
        S.CurrentFile = name;
        qCInfo(lcOpen) << "open DVD:" << (name.isEmpty() ? Name("(default drive)") : name);
        FilterGraph1->setMode(GraphMode::gmDVD);
        FilterGraph1->setActive(true);
        S.Connecting = true;
        UpdateDigiLabel();
        pendingFinish_ = &TVindaro1Form::FinishOpenDVD;
        FilterGraph1->renderFile(name);
    } catch (...) {
        pendingFinish_ = nullptr;
        CloseMedia();
    }
}

void TVindaro1Form::FinishOpenDVD()
{
    try {
        if (!FilterGraph1->rendered()) {
            qCInfo(lcOpen) << "no DVD volume to play:" << S.CurrentFile;
            CloseMedia();
            return;
        }
        RestoreColorDefaults();
        FilterGraph1->setRate(1.0);
        const int volume = volumeForKnob(TsumamiVol1 ? TsumamiVol1->Position() : 100);
        FilterGraph1->setVolume(volume > 5000 ? volume : 0);
        SyncKnobs();
        DSTrackBar1->setPosition(0);
        if (S.SkipAutoPlay) {
            S.SkipAutoPlay = false;
        } else {
            bringToFront();
            FilterGraph1->run();
        }
        S.Connecting = false;
        TDvdNavigator* navigator = DvdControl();
        if (!navigator) {
            CloseMedia();
            return;
        }
        navigator->setOption(TDvdNavigator::Option::NotifyParentalLevelChange, false);
        navigator->setOption(TDvdNavigator::Option::HMSFTimeCodeEvents, true);
        navigator->setOption(TDvdNavigator::Option::AudioDuringFFwdRew, true);
        AddHistory(S.CurrentFile);
        SaveSettings();
        qCInfo(lcOpen) << "DVD opened:" << navigator->device();
    } catch (...) {
        CloseMedia();
    }
}

void TVindaro1Form::ActionDVDPlay1Execute()
{
    OpenDVD(Name());
}

void TVindaro1Form::ActionDVDMenu1Execute()
{
    if (auto* navigator = DvdControl())
        navigator->showRootMenu();
}

void TVindaro1Form::ActionDVDNext1Execute()
{
    if (auto* navigator = DvdControl())
        navigator->playNextChapter();
}

void TVindaro1Form::ActionDVDPrev1Execute()
{
    if (auto* navigator = DvdControl())
        navigator->playPrevChapter();
}

void TVindaro1Form::FilterGraph1DVDTitleChange(int title)
{
    S.DvdTitle = title;
    TsumamiRate1Change();
    UpdateDigiLabel();
}

void TVindaro1Form::FilterGraph1DVDChapterStart(int chapter)
{
    S.DvdChapter = chapter;
    TsumamiRate1Change();
    UpdateDigiLabel();
}

void TVindaro1Form::FilterGraph1DVDCurrentHMSFTime(DvdTimeCode time)
{
    if (S.DvdSeekPending) {
        DvdSeek();
        return;
    }
    S.DvdPosition = TDvdNavigator::secondsForTimeCode(time);
    if (auto* navigator = DvdControl()) {
        // A menu has no title length: 0 keeps the seek bar disabled there.
        const auto length = navigator->totalTitleTime();
        S.DvdTitleLength = length ? TDvdNavigator::secondsForTimeCode(*length) : 0;
        S.DvdChapterCount = navigator->numberOfChapters();
    }
    {
        // These updates never start a seek.
        const QSignalBlocker quiet(DSTrackBar1);
        DSTrackBar1->setMaximum(S.DvdTitleLength);
        DSTrackBar1->setPosition(S.DvdPosition);
        DSTrackBar1->setEnabled(DSTrackBar1->maximum() >= 1);
    }
    UpdateDigiLabel();
}

// The second half of a seek-bar move: jump to DvdPosition in the title.
void TVindaro1Form::DvdSeek()
{
    if (auto* navigator = DvdControl()) {
        navigator->pause(true);
        navigator->playAtTimeInTitle(S.DvdTitle, TDvdNavigator::timeCodeForSeconds(S.DvdPosition));
        const int knob = TsumamiRate1->Position();
        if (knob != 50)
            navigator->playForwards(dvd::speedForKnob(knob));
    }
    S.DvdSeekPending = false;
}

void TVindaro1Form::FilterGraph1DVDDiscEjected()
{
    qCInfo(lcOpen) << "DVD volume ejected";
    CloseMedia();
}

void TVindaro1Form::FilterGraph1DVDDiscInserted()
{
    OpenDVD(Name());
}

void TVindaro1Form::FilterGraph1DVDErrorUnexpected()
{
    qCInfo(lcOpen) << "DVD error: closing";
    CloseMedia();
}

// Any active graph, files and URLs too, holds the screen saver off; the
// inhibit goes when the graph does.
void TVindaro1Form::HoldOffScreenSaver()
{
    if (screenSaver_)
        screenSaver_->setInhibited(FilterGraph1->active(), QStringLiteral("playing media"));
}

// Where the pointer is on the picture the video path delivers, through the
// letter-box. The video path maps that point back onto the DVD's stored
// frame itself (its scaling and cropping translate pointer events).
std::optional<QPoint> TVindaro1Form::dvdFramePoint(QPointF widgetPoint) const
{
    if (!DvdControl() || !VideoWindow || !VideoWindow->hasVideo())
        return std::nullopt;
    const QSize delivered = VideoWindow->shownFrameSize();
    const QRectF picture = dvd::centredPicture(QSizeF(delivered) / VideoWindow->devicePixelRatioF(),
                                               QSizeF(VideoWindow->size()));
    return dvd::framePointFor(widgetPoint, picture, delivered);
}

void TVindaro1Form::DvdSelectAtPosition(const QPoint& at)
{
    if (const auto point = dvdFramePoint(at))
        DvdControl()->selectAtPosition(*point);
}

void TVindaro1Form::DvdActivateAtPosition(const QPoint& at)
{
    if (const auto point = dvdFramePoint(at))
        DvdControl()->activateAtPosition(*point);
}

void TVindaro1Form::DvdPlayForwards()
{
    if (auto* navigator = DvdControl())
        navigator->playForwards(dvd::speedForKnob(TsumamiRate1->Position()));
}

void TVindaro1Form::DvdPlayBackwards()
{
    if (auto* navigator = DvdControl())
        navigator->playBackwards(dvd::speedForKnob(TsumamiRate1->Position()));
}

}  // namespace vindaro::app

#include "app/paths/dvdpath.h"

#include "app/logging.h"
#include "app/statustext.h"
#include "controls/dstrackbar.h"
#include "controls/tsumami.h"
#include "dvd/dvdmapping.h"
#include "engine/dvdnavigator.h"
#include "engine/filtergraph.h"
#include "engine/videowindow.h"

#include <QSignalBlocker>

namespace vindaro::app {

using engine::GraphMode;
using engine::TDvdNavigator;

// The DVD path is open while the graph is active in DVD mode, where the graph
// gives the DVD navigator.
bool DvdPath::isOpen() const
{
    return c_.graph.active() && c_.graph.mode() == GraphMode::gmDVD;
}

TDvdNavigator* DvdPath::DvdControl() const
{
    return c_.graph.dvdNavigator();
}

void DvdPath::OpenDVD(const Name& name)
{
    qCInfo(lcOpen) << "open DVD:" << (name.isEmpty() ? Name("(default drive)") : name);
    c_.graph.setMode(GraphMode::gmDVD);
    c_.graph.setActive(true);
    host_.shared().Connecting = true;
    host_.UpdateDigiLabel();
    // The media information is not gathered for a disc.
    pendingOpen_ = PathHost::OpenEnd{.engineDefaults = true, .enterHistory = true,
                                     .saveSettings = true, .mediaInfo = false};
    c_.graph.renderFile(name);
}

void DvdPath::finishRender(const PathHost::OpenEnd& end)
{
    try {
        TDvdNavigator* navigator = c_.graph.rendered() ? DvdControl() : nullptr;
        if (!navigator) {
            qCInfo(lcOpen) << "no DVD volume to play:" << host_.shared().CurrentFile;
            host_.CloseMedia();
            return;
        }
        navigator->setOption(TDvdNavigator::Option::NotifyParentalLevelChange, false);
        navigator->setOption(TDvdNavigator::Option::HMSFTimeCodeEvents, true);
        navigator->setOption(TDvdNavigator::Option::AudioDuringFFwdRew, true);
        // The first time event enables the bar once a title length is known.
        c_.seekBar.setPosition(0);
        qCInfo(lcOpen) << "DVD opened:" << navigator->device();
        host_.finishOpen(end);
    } catch (...) {
        host_.CloseMedia();
    }
}

void DvdPath::showRootMenu()
{
    if (auto* navigator = DvdControl())
        navigator->showRootMenu();
}

void DvdPath::playNextChapter()
{
    if (auto* navigator = DvdControl())
        navigator->playNextChapter();
}

void DvdPath::playPrevChapter()
{
    if (auto* navigator = DvdControl())
        navigator->playPrevChapter();
}

double DvdPath::knobSpeed() const
{
    return dvd::speedForKnob(c_.rateKnob.Position());
}

// The chosen speed survives a change of title or chapter.
void DvdPath::titleChange(int title)
{
    S.DvdTitle = title;
    setRate(knobSpeed());
    host_.UpdateDigiLabel();
}

void DvdPath::chapterStart(int chapter)
{
    S.DvdChapter = chapter;
    setRate(knobSpeed());
    host_.UpdateDigiLabel();
}

void DvdPath::currentTime(engine::DvdTimeCode time)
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
        const QSignalBlocker quiet(&c_.seekBar);
        c_.seekBar.setMaximum(S.DvdTitleLength);
        c_.seekBar.setPosition(S.DvdPosition);
        c_.seekBar.setEnabled(c_.seekBar.maximum() >= 1);
    }
    host_.UpdateDigiLabel();
}

void DvdPath::DvdSeek()
{
    if (auto* navigator = DvdControl()) {
        navigator->pause(true);
        navigator->playAtTimeInTitle(S.DvdTitle, TDvdNavigator::timeCodeForSeconds(S.DvdPosition));
        if (c_.rateKnob.Position() != 50)
            navigator->playForwards(knobSpeed());
    }
    S.DvdSeekPending = false;
}

void DvdPath::DvdPlayForwards()
{
    if (auto* navigator = DvdControl())
        navigator->playForwards(knobSpeed());
}

void DvdPath::DvdPlayBackwards()
{
    if (auto* navigator = DvdControl())
        navigator->playBackwards(knobSpeed());
}

// Where the pointer is on the DVD's stored frame, through the letter-box the
// picture is painted in now. A still menu delivers no new frame after a
// resize, so the last frame's size says nothing of where the picture stands.
std::optional<QPoint> DvdPath::framePoint(QPointF widgetPoint) const
{
    const engine::TVideoWindow& video = c_.videoWindow;
    engine::TDvdNavigator* navigator = DvdControl();
    if (!navigator || !video.hasVideo())
        return std::nullopt;
    const QSizeF shown = QSizeF(video.shownFrameSize()) / video.devicePixelRatioF();
    const QRectF picture = engine::TVideoWindow::letterBox(shown, video.rect());
    return dvd::framePointFor(widgetPoint, picture, navigator->frameSize());
}

void DvdPath::DvdSelectAtPosition(const QPoint& at)
{
    if (const auto point = framePoint(at))
        DvdControl()->selectAtStoredPoint(*point);
}

void DvdPath::DvdActivateAtPosition(const QPoint& at)
{
    if (const auto point = framePoint(at))
        DvdControl()->activateAtStoredPoint(*point);
}

void DvdPath::playOrPause()
{
    runOrPause();
}

// The navigator holds the picture until the next time event makes the jump.
void DvdPath::seekBarMoved(int position)
{
    qCDebug(lcTransport) << "seek (DVD) to" << position << "s, at the next time event";
    if (auto* navigator = DvdControl())
        navigator->pause(true);
    S.DvdPosition = position;
    host_.UpdateDigiLabel();
    S.DvdSeekPending = true;
}

void DvdPath::setRate(double rate)
{
    if (auto* navigator = DvdControl())
        navigator->playForwards(rate);
}

void DvdPath::close()
{
    S = DvdState();
    GraphPath::close();
}

PlaybackPath::Status DvdPath::status() const
{
    if (!isOpen() || c_.graph.state() == engine::GraphState::gsUninitialised)
        return GraphPath::status();
    // The hint stays as it was: nothing names the disc.
    return {statusTime(S.DvdPosition) + QStringLiteral(" / ") + statusTime(S.DvdTitleLength)
                + QLatin1Char(' ') + kStatusLineBreak + chapterOfCount(S.DvdChapter, S.DvdChapterCount)
                + kStatusLineBreak
                + statusMarks(host_.shared()),
            std::nullopt};
}

qint64 DvdPath::lengthMs() const
{
    return qint64(S.DvdTitleLength) * 1000;
}

qint64 DvdPath::positionMs() const
{
    return qint64(S.DvdPosition) * 1000;
}

}  // namespace vindaro::app

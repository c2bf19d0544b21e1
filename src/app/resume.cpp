// Playing a file of the history from where the user left it: the position is
// recorded whenever the file stops being open (a close, another open in its
// place, the exit), and an open of the same file starts there and says so
// once on the status panel. Only files on the graph take part: a DVD and
// RealMedia start as they always do.
#include "app/vindaro1form.h"

#include "app/application.h"
#include "app/logging.h"
#include "app/paths/graphpath.h"
#include "app/statustext.h"
#include "controls/dstrackbar.h"
#include "engine/filtergraph.h"
#include "settings/resume.h"
#include "settings/settingsstore.h"

#include <QTimer>

namespace vindaro::app {

namespace {

// How long the status panel tells that playback resumed before the normal
// text takes over again.
constexpr int kResumeNoticeMs = 3000;

}  // namespace

// A file that the graph has rendered and that no open is still building.
bool TVindaro1Form::fileTakesPartInResume() const
{
    return &activePath() == graph_.get() && graph_->isOpen() && !graph_->openPending()
           && FilterGraph1->rendered();
}

// The settings side keeps the point only for a name of the history, and
// drops it for a position near either end (an ended clip stands at its start).
void TVindaro1Form::RecordResumePoint()
{
    if (!fileTakesPartInResume())
        return;
    const std::optional<qint64> position = FilterGraph1->currentPositionMs();
    if (!position)
        return;
    try {
        settings::storeResumePoint(settingsStore(), S.CurrentFile, *position, FilterGraph1->durationMs());
    } catch (const settings::SettingsWriteError&) {
        showErrorLater(std::current_exception());
    }
}

void TVindaro1Form::ResumeWhereLeft()
{
    if (!fileTakesPartInResume())
        return;
    const std::optional<qint64> position =
        settings::resumePosition(settingsStore().load(), S.CurrentFile);
    if (!position || !settings::worthResuming(*position, FilterGraph1->durationMs()))
        return;
    qCInfo(lcOpen) << "resumed at" << *position << "ms:" << S.CurrentFile;
    DSTrackBar1->seekGraphTo(*position);
    ShowResumeNotice(*position);
}

void TVindaro1Form::ShowResumeNotice(qint64 positionMs)
{
    if (!ResumeNoticeTimer1) {
        ResumeNoticeTimer1 = new QTimer(this);
        ResumeNoticeTimer1->setSingleShot(true);
        ResumeNoticeTimer1->setInterval(kResumeNoticeMs);
        connect(ResumeNoticeTimer1, &QTimer::timeout, this, [this] { runGuarded([this] { UpdateDigiLabel(); }); });
    }
    resumeNotice_ = QStringLiteral("続きから再生") + kStatusLineBreak + statusTime(positionMs / 1000)
                    + QStringLiteral(" から") + kStatusLineBreak;
    ResumeNoticeTimer1->start();
    UpdateDigiLabel();
}

void TVindaro1Form::EndResumeNotice()
{
    if (ResumeNoticeTimer1)
        ResumeNoticeTimer1->stop();
}

std::optional<QString> TVindaro1Form::resumeNotice() const
{
    if (ResumeNoticeTimer1 && ResumeNoticeTimer1->isActive())
        return resumeNotice_;
    return std::nullopt;
}

}  // namespace vindaro::app

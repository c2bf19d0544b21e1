// The window's three playback paths and the one place that picks the path
// that plays now; every command of the window goes to activePath().
#include "app/vindaro1form.h"

#include "app/paths/dvdpath.h"
#include "app/paths/graphpath.h"
#include "app/paths/realmediapath.h"

namespace vindaro::app {

void TVindaro1Form::setUpPaths()
{
    PathHost& host = *this;
    const PathControls controls{*FilterGraph1, *VideoWindow, *DSTrackBar1, *TsumamiRate1, *TsumamiVol1};
    graph_ = std::make_unique<GraphPath>(host, controls);
    dvd_ = std::make_unique<DvdPath>(host, controls);
    real_ = std::make_unique<RealMediaPath>(host, controls);
}

// RealMedia plays in its own window, apart from the graph; the graph plays a
// DVD in its DVD mode; otherwise the graph path answers, also while nothing
// is open (its play looks for a DVD).
PlaybackPath& TVindaro1Form::activePath() const
{
    if (real_->isOpen())
        return *real_;
    if (dvd_->isOpen())
        return *dvd_;
    return *graph_;
}

bool TVindaro1Form::mediaOpen() const
{
    return activePath().isOpen();
}

// Each graph path finishes only the open it started.
void TVindaro1Form::FilterGraph1RenderFinished()
{
    graph_->renderFinished();
    dvd_->renderFinished();
}

}  // namespace vindaro::app

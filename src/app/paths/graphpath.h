#pragma once
// Files and URLs through the filter graph. The seek bar follows the graph by
// itself in 500 ms steps and seeks it when the button is let go.
#include "app/paths/playbackpath.h"

namespace vindaro::app {

class GraphPath : public PlaybackPath {
public:
    using PlaybackPath::PlaybackPath;

    const char* name() const override { return "graph"; }
    bool isOpen() const override;

    // Starts building the graph for `name`; the open ends in renderFinished
    // once the graph reports on the render. `enterHistory` for files.
    void open(const Name& name, bool snapshotMode, bool enterHistory);
    // The graph reported on the render that an open of this path started.
    virtual void renderFinished();
    // An open of this path waits for the graph's render.
    bool openPending() const { return pendingOpen_.has_value(); }
    void cancelPendingOpen() { pendingOpen_.reset(); }

    void playOrPause() override;
    void stop() override;
    void endOfClip(bool loop) override;
    void seekBarMoved(int position) override;
    void setRate(double rate) override;
    void syncTransportKnobs() override;
    void close() override;
    Status status() const override;

    PlayState playState() const override;
    qint64 lengthMs() const override;
    qint64 positionMs() const override;
    bool canPlay() const override;
    bool seekBarCountsSeconds() const override { return false; }
    const engine::TMediaContent* content() const override;
    // The chapters the file declares (Matroska, MP4).
    bool hasChapters() const override;
    void playNextChapter() override;
    void playPrevChapter() override;

protected:
    // Play toggles: a playing graph pauses, any other state runs.
    void runOrPause();
    // After a chapter seek: the bar and the status text follow at once,
    // also while paused.
    void followChapterSeek(bool sought);
    // The graph is stopped at the start of what it rendered.
    virtual void finishRender(const PathHost::OpenEnd& end);
    // What the open in progress does once the render is done.
    std::optional<PathHost::OpenEnd> pendingOpen_;
};

}  // namespace vindaro::app

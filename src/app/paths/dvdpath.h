#pragma once
// A DVD-Video volume on the filter graph in its DVD mode: the navigator's
// commands and events, the seek in two halves, the menu buttons under the
// pointer and the scans. The seek bar counts whole seconds of the title.
#include "app/paths/graphpath.h"

#include <optional>

namespace vindaro::engine {
class TDvdNavigator;
struct DvdTimeCode;
}

namespace vindaro::app {

// What the DVD path knows of the disc; all 0 (false) while no DVD is open.
struct DvdState {
    int DvdPosition = 0;       // whole seconds into the title; also a pending seek's target
    int DvdTitleLength = 0;    // whole seconds
    int DvdTitle = 0;
    int DvdChapter = 0;
    int DvdChapterCount = 0;
    bool DvdSeekPending = false;   // a seek to DvdPosition waits for the next time event
};

class DvdPath : public GraphPath {
public:
    using GraphPath::GraphPath;

    const char* name() const override { return "DVD"; }
    bool isOpen() const override;

    DvdState& state() { return S; }
    const DvdState& state() const { return S; }

    // The navigator while a DVD volume is open, else null.
    engine::TDvdNavigator* DvdControl() const;

    // Renders `name` (a folder, an .IFO of one, or empty for the default
    // drive) in DVD mode; the graph must be closed. Every failure closes
    // silently.
    void OpenDVD(const Name& name);

    // The DVD submenu.
    void showRootMenu();
    void playNextChapter() override;
    void playPrevChapter() override;

    // The navigator's events.
    void titleChange(int title);
    void chapterStart(int chapter);
    void currentTime(engine::DvdTimeCode time);
    // The second half of a seek-bar move: jump to DvdPosition in the title.
    void DvdSeek();

    // Scans at the rate knob's speed.
    void DvdPlayForwards();
    void DvdPlayBackwards();
    // The menu button under a point of the picture (video window coordinates).
    void DvdSelectAtPosition(const QPoint& at);
    void DvdActivateAtPosition(const QPoint& at);

    void playOrPause() override;
    void seekBarMoved(int position) override;
    void setRate(double rate) override;
    void close() override;
    Status status() const override;

    qint64 lengthMs() const override;
    qint64 positionMs() const override;
    bool canPlay() const override { return true; }
    bool hasChapters() const override { return true; }
    bool seekBarCountsSeconds() const override { return true; }
    QString unnamedTitle() const override { return QStringLiteral("DVD"); }
    QString unnamedUrl() const override { return QStringLiteral("dvd://"); }

protected:
    void finishRender(const PathHost::OpenEnd& end) override;

private:
    double knobSpeed() const;
    std::optional<QPoint> framePoint(QPointF widgetPoint) const;

    DvdState S;
};

}  // namespace vindaro::app

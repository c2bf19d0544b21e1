#pragma once
// What plays now. Three paths stand side by side: the filter graph (files
// and URLs), the DVD navigator (a DVD-Video volume, on the same graph in its
// DVD mode) and the RealMedia window (its own component over the picture).
// The window holds one of each, asks activePath() which one plays, and
// hands each command to it; each path keeps the state only it needs.
#include "app/playerstate.h"

#include <QPoint>
#include <QString>
#include <optional>

class QMenu;

namespace vindaro::engine {
class TFilterGraph;
class TMediaContent;
class TVideoWindow;
}
namespace vindaro::controls {
class TDSTrackBar;
class TTsumami;
}

namespace vindaro::app {

// What a path needs of the window around it: its shared state and the few
// window operations a path starts. The window is one; a test may stand in.
class PathHost {
public:
    virtual PlayerState& shared() = 0;
    virtual void UpdateDigiLabel() = 0;
    // Paints the status text at once, before a step that holds the thread.
    virtual void repaintStatus() = 0;
    virtual void CloseMedia() = 0;
    // Play while nothing is open looks for a DVD.
    virtual void OpenDVD(const Name& name) = 0;
    // The end of every open, the same on each path (history, knobs and
    // colours, settings, SkipAutoPlay, raise and play).
    struct OpenEnd {
        bool engineDefaults;   // rate 1.0 and the volume knob sent to the graph
        bool enterHistory;     // CurrentFile enters the history
        bool saveSettings;
        bool mediaInfo;        // stream and content texts gathered
    };
    virtual void finishOpen(const OpenEnd& end) = 0;
    // For the RealMedia window: the repeat option, the context menu, the
    // full-screen command and pointer moves over the picture.
    virtual bool repeatOn() const = 0;
    virtual QMenu* contextMenu() const = 0;
    virtual void toggleFullScreen() = 0;
    virtual void pointerMovedOverPicture(QPoint at) = 0;

protected:
    ~PathHost() = default;
};

// The window's components a path drives.
struct PathControls {
    engine::TFilterGraph& graph;
    engine::TVideoWindow& videoWindow;
    controls::TDSTrackBar& seekBar;
    controls::TTsumami& rateKnob;
    controls::TTsumami& volumeKnob;
};

enum class PlayState { Stopped, Paused, Playing };

class PlaybackPath {
public:
    PlaybackPath(PathHost& host, const PathControls& controls) : host_(host), c_(controls) {}
    virtual ~PlaybackPath() = default;
    PlaybackPath(const PlaybackPath&) = delete;
    PlaybackPath& operator=(const PlaybackPath&) = delete;

    virtual const char* name() const = 0;
    // Something is open on this path.
    virtual bool isOpen() const = 0;

    // Transport.
    virtual void playOrPause() = 0;
    virtual void stop() = 0;
    virtual void setLoop(bool) {}
    virtual void endOfClip(bool) {}
    // The user moved the seek bar to `position` (maximum above 0).
    virtual void seekBarMoved(int position) = 0;
    virtual void setRate(double rate) = 0;
    // The knob that holds the volume while this path plays.
    virtual controls::TTsumami* volumeKnob() const { return &c_.volumeKnob; }
    // The rate and volume knobs follow the engine (after the colour knobs).
    virtual void syncTransportKnobs() {}

    // Back to nothing open; safe when nothing is open on this path.
    virtual void close() = 0;

    // The status panel's text; a hint of nullopt leaves the hint as it is.
    struct Status {
        QString text;
        std::optional<QString> hint;
    };
    virtual Status status() const = 0;

    // The path plays in a window of its own over the picture: full screen
    // closes and reopens it there, and the cover panel stays away.
    virtual bool playsInOwnWindow() const { return false; }

    // What the desktop's player controls show and do.
    virtual PlayState playState() const = 0;
    virtual qint64 lengthMs() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual bool canPlay() const { return true; }
    // Chapters: the next and previous chapter commands, and whether the
    // medium has chapters to move between.
    virtual bool hasChapters() const { return false; }
    virtual void playNextChapter() {}
    virtual void playPrevChapter() {}
    virtual bool seekBarCountsSeconds() const { return true; }
    // A second stop rewinds and stops (the first one pauses).
    virtual bool secondStopRewinds() const { return true; }
    // The medium's own tags; null on a path whose media carry none.
    virtual const engine::TMediaContent* content() const { return nullptr; }
    // Title and address shown for a medium opened without a name.
    virtual QString unnamedTitle() const { return {}; }
    virtual QString unnamedUrl() const { return {}; }

protected:
    PathHost& host_;
    PathControls c_;
};

}  // namespace vindaro::app

#pragma once
// TDvdNavigator: menus, chapters, time jumps, scanning and the navigator's
// events of a DVD-Video volume played through playbin's dvd:// source. The
// graph owns one for its whole life and hands it out only while a DVD volume
// is rendered in DVD mode.
//
// Where the answers come from: title, chapter and chapter count are asked in
// the source's "title" and "chapter" formats. Those queries wait on the disc,
// so a worker thread makes them twice a second (and at once after each cell
// change or change of the menu's buttons) and the answers come back to the
// GUI thread, which raises the events when the values change.
//
// Guards against faults of the DVD source that must never be triggered:
// - seeks (chapter or time) and pauses happen only while a title plays: on a
//   menu a chapter seek hangs, and a pause on a still never completes;
// - seeks are clamped to the title: one beyond it freezes playback;
// - no negative rate is ever sent: backward scanning steps back with time
//   jumps instead;
// - the volume is looked at before every command and query, and four times
//   a second while nothing is asked: once it has gone nothing more reaches
//   the source (navigation on a vanished volume crashes inside libdvdnav),
//   and OnDVDDiscEjected is raised so that the player closes.
#include "engine/graphsettings.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

typedef struct _GstElement GstElement;

namespace vindaro::engine {

// A DVD time code: hours, minutes, seconds and frames, one byte each.
struct DvdTimeCode {
    quint8 hours = 0;
    quint8 minutes = 0;
    quint8 seconds = 0;
    quint8 frames = 0;
    bool operator==(const DvdTimeCode&) const = default;
};

// The device the dvd:// source reads for a name: the default drive for an
// empty name, the folder holding a VIDEO_TS.IFO (or any .IFO) named directly,
// otherwise the name itself (a folder, an image or a device).
QByteArray dvdDeviceForName(const QByteArray& name);
// The default DVD volume: the drive when it holds a disc, else the DVD-Video
// volume mounted last under the usual mount points (/media, /run/media,
// /mnt), else the drive.
QByteArray defaultDvdDevice();
// DVD-Video volumes (folders holding VIDEO_TS) mounted under the usual mount
// points, in the order of the mount table.
QList<QByteArray> mountedDvdVolumes();
// Whether a DVD volume is readable there now: a folder with its VIDEO_TS, an
// image file, or a drive holding a disc.
bool dvdVolumePresent(const QByteArray& device);

class TDvdNavigator : public QObject {
    Q_OBJECT
public:
    // `settings` holds the navigator's options; `wantsPlaying` tells whether
    // the graph is meant to play (a navigator pause ends into that state).
    TDvdNavigator(GraphSettings& settings, std::function<bool()> wantsPlaying,
                  QObject* parent = nullptr);
    ~TDvdNavigator() override;

    // The navigator's commands. Each does nothing where the disc (or a guard
    // above) does not allow it; none waits for a result.
    void showRootMenu();
    void playNextChapter();
    void playPrevChapter();
    void playAtTimeInTitle(int title, DvdTimeCode time);
    // Plays forwards at `speed` (1.0 normal); ends a backward scan.
    void playForwards(double speed);
    // Scans backwards at `speed` times normal speed until the title's start
    // or the next command.
    void playBackwards(double speed);
    bool scanningBackwards() const;
    // Holds the picture (true) or goes on into the graph's own state (false).
    void pause(bool on);
    // Menu buttons under a point of the picture as the video path delivers
    // it (the stored frame's pixels while nothing scales it): the scaling
    // and cropping on the way translate the point back onto the stored frame.
    void selectAtPosition(QPoint framePoint);
    void activateAtPosition(QPoint framePoint);
    // The same for a point of the stored frame itself (frameSize() pixels),
    // whatever size the picture was delivered at.
    void selectAtStoredPoint(QPoint storedPoint);
    void activateAtStoredPoint(QPoint storedPoint);

    enum class Option { NotifyParentalLevelChange = 2, HMSFTimeCodeEvents = 3, AudioDuringFFwdRew = 4 };
    void setOption(Option option, bool value);

    // What the navigator last learnt of the disc (GUI thread).
    int currentTitle() const;          // 0 in a menu
    int currentChapter() const;
    int numberOfChapters() const;      // of the current title; 0 in a menu
    bool inMenu() const;
    // A menu shows and its buttons answer the pointer and the keys. The menu
    // is reported a moment before: its buttons come with its picture.
    bool menuButtonsAnswer() const;
    // The current title's length; nullopt in a menu or before the first answer.
    std::optional<DvdTimeCode> totalTitleTime() const;
    // Size of the stored frame (720x576 or 720x480), empty before the first picture.
    QSize frameSize() const;
    QByteArray device() const;

    // Seconds to a time code (frames 0) and back (frames ignored).
    static DvdTimeCode timeCodeForSeconds(int seconds);
    static int secondsForTimeCode(const DvdTimeCode& time);

Q_SIGNALS:
    void OnDVDTitleChange(int title);
    void OnDVDChapterStart(int chapter);
    void OnDVDCurrentHMSFTime(vindaro::engine::DvdTimeCode time);
    void OnDVDDiscEjected();
    void OnDVDDiscInserted();
    void OnDVDErrorUnexpected();

private:
    friend class TFilterGraph;
    // Called by the graph: a DVD volume rendered into `playbin` / the
    // pipeline goes; a bus message the navigator cares for.
    void attach(GstElement* playbin, const QByteArray& device);
    void detach();
    bool attached() const;
    void cellChanged();
    void pipelineError();
    void setWatchingForDiscs(bool on);

    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace vindaro::engine

Q_DECLARE_METATYPE(vindaro::engine::DvdTimeCode)

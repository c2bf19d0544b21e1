#pragma once
// TTracks: the audio and text tracks of the rendered medium, as the graph
// hands them out (TFilterGraph::tracks()), and the choice among them.
//
// A choice belongs to the medium at hand: each render starts on its first
// tracks. Choosing no text track switches subtitles off, and choosing one
// switches them on (TSubtitles::setShown, a graph setting). A newly chosen
// text track shows from its next cue: a seek made at once to send its present
// cue anew can lock playbin's stream switch against the text overlay.
#include <QList>
#include <QString>

typedef struct _GstElement GstElement;

namespace vindaro::engine {

class TSubtitles;

enum class TrackKind { Audio, Text };

// One track, named as its tags name it (the medium's own title is no track's).
struct MediaTrack {
    int index = 0;
    QString language;   // ISO 639 code or language name from the tags; empty when untold
    QString codec;      // e.g. "MPEG-4 AAC", "SubRip (SRT)"; empty when untold
    QString title;      // the track's own name, e.g. "Commentary"; empty when untold
};

class TTracks {
public:
    explicit TTracks(TSubtitles& subtitles);
    TTracks(const TTracks&) = delete;
    TTracks& operator=(const TTracks&) = delete;

    // The medium's tracks of a kind; the subtitle file beside it is the last
    // text track.
    QList<MediaTrack> tracks(TrackKind kind) const;
    // The track played or shown; -1 for none (no track, or subtitles off).
    int current(TrackKind kind) const;
    // Plays or shows track `index`; for text, -1 switches subtitles off.
    // False, and nothing changes, when the medium has no such track.
    bool select(TrackKind kind, int index);

    // --- for TFilterGraph ---
    void attach(GstElement* playbin);

private:
    int count(TrackKind kind) const;
    int playbinCurrent(TrackKind kind) const;

    TSubtitles& subtitles_;
    GstElement* playbin_ = nullptr;
};

}  // namespace vindaro::engine

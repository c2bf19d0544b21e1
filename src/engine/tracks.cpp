/*
 * Maps each TrackKind to playbin's property and signal names, then reads and sets the track
 * properties on the attached playbin. tracks() lists the indices below the track count, with
 * language and codec from playbin's per-track tag lists and the title from the track pad's
 * stream-scope tags only. Text selection also drives TSubtitles: -1 switches subtitles off, a
 * valid text index switches them on, and current() reports -1 for text while they are off. With no
 * playbin attached, counts are 0 and current indices -1.
 */
#include "engine/tracks.h"

#include "engine/enginelog.h"
#include "engine/subtitles.h"

#include <gst/gst.h>

namespace vindaro::engine {

namespace {

// playbin's names for each kind of track.
struct KindNames {
    const char* count;
    const char* current;
    const char* tagsSignal;
    const char* padSignal;
    const char* codecTag;
};

KindNames namesOf(TrackKind kind)
{
    if (kind == TrackKind::Audio)
        return {"n-audio", "current-audio", "get-audio-tags", "get-audio-pad", GST_TAG_AUDIO_CODEC};
    return {"n-text", "current-text", "get-text-tags", "get-text-pad", GST_TAG_SUBTITLE_CODEC};
}

QString tagText(const GstTagList* tags, const char* tag)
{
    gchar* value = nullptr;
    if (!tags || !gst_tag_list_get_string(tags, tag, &value))
        return {};
    const QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

// The title among the track's own tags. The tags playbin lists for a track
// hold the medium's global tags too, and with them the medium's title; the
// track's pad keeps the two apart, one tag event for each scope.
QString ownTitle(GstElement* playbin, const char* padSignal, int index)
{
    GstPad* pad = nullptr;
    g_signal_emit_by_name(playbin, padSignal, gint(index), &pad);
    if (!pad)
        return {};
    QString title;
    // Walks the pad's sticky tag events by index; global-scope events, which carry the medium's
    // title, are passed over, and the loop stops at the first stream-scope title or when no event
    // is left.
    for (guint i = 0; title.isEmpty(); ++i) {
        GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_TAG, i);
        if (!event)
            break;
        GstTagList* tags = nullptr;
        gst_event_parse_tag(event, &tags);
        if (gst_tag_list_get_scope(tags) == GST_TAG_SCOPE_STREAM)
            title = tagText(tags, GST_TAG_TITLE);
        gst_event_unref(event);
    }
    gst_object_unref(pad);
    return title;
}

}  // namespace

TTracks::TTracks(TSubtitles& subtitles) : subtitles_(subtitles)
{
}

void TTracks::attach(GstElement* playbin)
{
    playbin_ = playbin;
}

int TTracks::count(TrackKind kind) const
{
    gint n = 0;
    if (playbin_)
        g_object_get(playbin_, namesOf(kind).count, &n, nullptr);
    return n;
}

int TTracks::playbinCurrent(TrackKind kind) const
{
    gint index = -1;
    if (playbin_)
        g_object_get(playbin_, namesOf(kind).current, &index, nullptr);
    return index;
}

QList<MediaTrack> TTracks::tracks(TrackKind kind) const
{
    const KindNames names = namesOf(kind);
    QList<MediaTrack> list;
    const int n = count(kind);
    for (int i = 0; i < n; ++i) {
        GstTagList* tags = nullptr;
        g_signal_emit_by_name(playbin_, names.tagsSignal, gint(i), &tags);
        MediaTrack track;
        track.index = i;
        track.language = tagText(tags, GST_TAG_LANGUAGE_CODE);
        // The code is preferred; the language name is the fallback, so either may end up in
        // `language`.
        if (track.language.isEmpty())
            track.language = tagText(tags, GST_TAG_LANGUAGE_NAME);
        track.codec = tagText(tags, names.codecTag);
        track.title = ownTitle(playbin_, names.padSignal, i);
        if (tags)
            gst_tag_list_unref(tags);
        list.append(track);
    }
    return list;
}

int TTracks::current(TrackKind kind) const
{
    if (kind == TrackKind::Text && !subtitles_.shown())
        return -1;
    const int index = playbinCurrent(kind);
    // An index at or past the count reads as none: with 2 tracks, a stale index 2 gives -1, and
    // playbin's own -1 stays -1.
    return index < count(kind) ? index : -1;
}

bool TTracks::select(TrackKind kind, int index)
{
    if (kind == TrackKind::Text && index == -1) {
        qCDebug(lcEngine) << "subtitles off";
        subtitles_.setShown(false);
        return true;
    }
    const int n = count(kind);
    // The range check runs before any change, so a refused index leaves both playbin and the
    // subtitle setting as they were.
    if (index < 0 || index >= n) {
        qCWarning(lcEngine) << (kind == TrackKind::Audio ? "audio" : "text") << "track" << index
                            << "refused: the medium has" << n;
        return false;
    }
    qCDebug(lcEngine) << (kind == TrackKind::Audio ? "audio" : "text") << "track" << index;
    // Only a different index is written, so reselecting the playing track leaves playbin's current
    // track untouched.
    if (index != playbinCurrent(kind))
        g_object_set(playbin_, namesOf(kind).current, gint(index), nullptr);
    // A valid text choice also turns subtitles back on, even when the track was already current.
    if (kind == TrackKind::Text)
        subtitles_.setShown(true);
    return true;
}

}  // namespace vindaro::engine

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
    const char* codecTag;
};

KindNames namesOf(TrackKind kind)
{
    if (kind == TrackKind::Audio)
        return {"n-audio", "current-audio", "get-audio-tags", GST_TAG_AUDIO_CODEC};
    return {"n-text", "current-text", "get-text-tags", GST_TAG_SUBTITLE_CODEC};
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
        if (track.language.isEmpty())
            track.language = tagText(tags, GST_TAG_LANGUAGE_NAME);
        track.codec = tagText(tags, names.codecTag);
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
    if (index < 0 || index >= n) {
        qCWarning(lcEngine) << (kind == TrackKind::Audio ? "audio" : "text") << "track" << index
                            << "refused: the medium has" << n;
        return false;
    }
    qCDebug(lcEngine) << (kind == TrackKind::Audio ? "audio" : "text") << "track" << index;
    if (index != playbinCurrent(kind))
        g_object_set(playbin_, namesOf(kind).current, gint(index), nullptr);
    if (kind == TrackKind::Text)
        subtitles_.setShown(true);
    return true;
}

}  // namespace vindaro::engine

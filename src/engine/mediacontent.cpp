/*
 * Gathers the global tags of the tag messages it is fed into one GStreamer tag list and answers
 * every getter from that list. onTagMessage drops tags scoped to a single stream and merges the
 * rest, newer values replacing older ones. It emits changed only when one of the eleven exposed
 * items reads differently after the merge. reset empties the list so the next pipeline starts from
 * nothing.
 */
#include "engine/mediacontent.h"

#include "engine/enginelog.h"

#include <gst/gst.h>

#include <tuple>

namespace vindaro::engine {

struct TMediaContent::Lists {
    GstTagList* global = nullptr;   // about the whole medium

    ~Lists() { clear(); }
    // The pointer is nulled after the unref, so reset followed by destruction unrefs once, and the
    // next merge starts from a copy.
    void clear()
    {
        if (global)
            gst_tag_list_unref(global);
        global = nullptr;
    }
};

namespace {

// Merges `from` into `*into`, later values replacing earlier ones.
void mergeInto(GstTagList** into, const GstTagList* from)
{
    // The first list is copied rather than adopted, because onTagMessage unrefs the message's list
    // right after this call.
    if (!*into) {
        *into = gst_tag_list_copy(from);
        return;
    }
    // The merge returns a new list, so the old one is released and only the merged list stays
    // referenced.
    GstTagList* merged = gst_tag_list_merge(*into, from, GST_TAG_MERGE_REPLACE);
    gst_tag_list_unref(*into);
    *into = merged;
}

std::optional<QString> stringTag(const GstTagList* list, const char* tag)
{
    gchar* value = nullptr;
    // A missing list or tag gives nullopt; the string GStreamer hands back is an allocated copy,
    // hence the g_free after converting it.
    if (!list || !gst_tag_list_get_string(list, tag, &value))
        return std::nullopt;
    QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

std::optional<unsigned> numberTag(const GstTagList* list, const char* tag)
{
    guint value = 0;
    if (!list || !gst_tag_list_get_uint(list, tag, &value))
        return std::nullopt;
    return value;
}

// GStreamer's date and time tag, else its date tag, as ISO 8601 text.
std::optional<QString> dateTag(const GstTagList* list)
{
    if (!list)
        return std::nullopt;
    GstDateTime* dateTime = nullptr;
    // A date and time wins over a plain date; its ISO text holds only the fields it has, so it can
    // be as short as a year.
    if (gst_tag_list_get_date_time(list, GST_TAG_DATE_TIME, &dateTime)) {
        gchar* text = gst_date_time_to_iso8601_string(dateTime);
        gst_date_time_unref(dateTime);
        if (text) {
            QString iso = QString::fromUtf8(text);
            g_free(text);
            return iso;
        }
    }
    GDate* date = nullptr;
    if (gst_tag_list_get_date(list, GST_TAG_DATE, &date)) {
        // Fields are zero-padded to four, two and two digits, so a month of 3 becomes 03.
        const QString iso = QStringLiteral("%1-%2-%3")
                                .arg(g_date_get_year(date), 4, 10, QLatin1Char('0'))
                                .arg(int(g_date_get_month(date)), 2, 10, QLatin1Char('0'))
                                .arg(int(g_date_get_day(date)), 2, 10, QLatin1Char('0'));
        g_date_free(date);
        return iso;
    }
    return std::nullopt;
}

}  // namespace

// Lists is made here, so lists_ is never null and every getter can dereference it.
TMediaContent::TMediaContent(QObject* parent) : QObject(parent), lists_(std::make_unique<Lists>()) {}

TMediaContent::~TMediaContent() = default;

bool TMediaContent::available() const
{
    return lists_->global;
}

std::optional<QString> TMediaContent::item(const char* tag) const
{
    return stringTag(lists_->global, tag);
}

std::optional<QString> TMediaContent::AuthorName() const { return item(GST_TAG_ARTIST); }
std::optional<QString> TMediaContent::Title() const { return item(GST_TAG_TITLE); }
std::optional<QString> TMediaContent::Copyright() const { return item(GST_TAG_COPYRIGHT); }

std::optional<QString> TMediaContent::Description() const
{
    // The description tag wins; a comment tag is used only when no description is present.
    if (auto v = item(GST_TAG_DESCRIPTION))
        return v;
    return item(GST_TAG_COMMENT);
}

std::optional<QString> TMediaContent::Album() const { return item(GST_TAG_ALBUM); }
std::optional<QString> TMediaContent::AlbumArtist() const { return item(GST_TAG_ALBUM_ARTIST); }
std::optional<QString> TMediaContent::Genre() const { return item(GST_TAG_GENRE); }
std::optional<QString> TMediaContent::Composer() const { return item(GST_TAG_COMPOSER); }
std::optional<unsigned> TMediaContent::TrackNumber() const
{
    return numberTag(lists_->global, GST_TAG_TRACK_NUMBER);
}
std::optional<unsigned> TMediaContent::DiscNumber() const
{
    return numberTag(lists_->global, GST_TAG_ALBUM_VOLUME_NUMBER);
}
std::optional<QString> TMediaContent::Date() const
{
    return dateTag(lists_->global);
}

void TMediaContent::onTagMessage(GstMessage* message)
{
    GstTagList* tags = nullptr;
    gst_message_parse_tag(message, &tags);
    if (!tags)
        return;
    // A stream's tags name that stream (a track called "Commentary"), not
    // the medium: only tags about the whole medium are its content.
    if (gst_tag_list_get_scope(tags) != GST_TAG_SCOPE_GLOBAL) {
        gst_tag_list_unref(tags);
        return;
    }
    // A snapshot of every exposed item, so a merge that only repeats known values or touches
    // unexposed tags emits nothing.
    const auto items = [this] {
        return std::tuple{AuthorName(), Title(), Copyright(), Description(), Album(), AlbumArtist(),
                          Genre(),      Composer(), TrackNumber(), DiscNumber(), Date()};
    };
    const auto before = items();
    mergeInto(&lists_->global, tags);
    // The message's list was only copied or merged, so its reference is released on this path as
    // on the scope path.
    gst_tag_list_unref(tags);
    if (items() != before)
        Q_EMIT changed();
}

// Drops the list without emitting changed; available stays false until the next global tag
// message.
void TMediaContent::reset()
{
    lists_->clear();
}

}  // namespace vindaro::engine

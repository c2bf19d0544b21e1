#include "engine/mediacontent.h"

#include "engine/enginelog.h"

#include <gst/gst.h>

#include <array>

namespace vindaro::engine {

struct TMediaContent::Lists {
    GstTagList* global = nullptr;   // about the whole medium

    ~Lists() { clear(); }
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
    if (!*into) {
        *into = gst_tag_list_copy(from);
        return;
    }
    GstTagList* merged = gst_tag_list_merge(*into, from, GST_TAG_MERGE_REPLACE);
    gst_tag_list_unref(*into);
    *into = merged;
}

std::optional<QString> stringTag(const GstTagList* list, const char* tag)
{
    gchar* value = nullptr;
    if (!list || !gst_tag_list_get_string(list, tag, &value))
        return std::nullopt;
    QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

}  // namespace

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
    if (auto v = item(GST_TAG_DESCRIPTION))
        return v;
    return item(GST_TAG_COMMENT);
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
    const auto items = [this] { return std::array{AuthorName(), Title(), Copyright(), Description()}; };
    const auto before = items();
    mergeInto(&lists_->global, tags);
    gst_tag_list_unref(tags);
    if (items() != before)
        Q_EMIT changed();
}

void TMediaContent::reset()
{
    lists_->clear();
}

}  // namespace vindaro::engine

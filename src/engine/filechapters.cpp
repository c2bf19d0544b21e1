#include "engine/filechapters.h"

#include "engine/enginelog.h"
#include "engine/mp4chapters.h"

#include <QFile>

#include <gst/gst.h>

#include <algorithm>

namespace vindaro::engine {

namespace {

// A position this little short of a chapter's start already counts as that
// chapter: a seek to the start may settle on the frame just before it, and
// "next" must not then go to the same chapter again.
constexpr qint64 kStartSlackMs = 500;

constexpr qint64 kNsPerMs = 1000000;

QString entryTitle(const GstTocEntry* entry)
{
    const GstTagList* tags = gst_toc_entry_get_tags(entry);
    gchar* title = nullptr;
    if (!tags || !gst_tag_list_get_string(tags, GST_TAG_TITLE, &title))
        return {};
    const QString text = QString::fromUtf8(title);
    g_free(title);
    return text;
}

// The chapters of one level: a chapter with a start becomes one entry (its
// sub-chapters are parts of it); editions are alternative cuts of the whole
// medium, and the first edition that holds chapters is the one played.
QList<FileChapter> chaptersOf(GList* entries)
{
    QList<FileChapter> found;
    for (GList* item = entries; item; item = item->next) {
        const auto* entry = static_cast<const GstTocEntry*>(item->data);
        const GstTocEntryType type = gst_toc_entry_get_entry_type(entry);
        if (type == GST_TOC_ENTRY_TYPE_EDITION) {
            if (found.isEmpty())
                found = chaptersOf(gst_toc_entry_get_sub_entries(entry));
            continue;
        }
        gint64 start = -1, stop = -1;
        if (!gst_toc_entry_get_start_stop_times(entry, &start, &stop) || start < 0)
            continue;
        found.append({start / kNsPerMs, entryTitle(entry)});
    }
    return found;
}

}  // namespace

TFileChapters::TFileChapters(PositionFn position, SeekFn seek, QObject* parent)
    : QObject(parent), position_(std::move(position)), seek_(std::move(seek))
{
}

int TFileChapters::chapterAt(qint64 positionMs) const
{
    const qint64 reach = positionMs + kStartSlackMs;
    const auto after = std::upper_bound(chapters_.cbegin(), chapters_.cend(), reach,
                                        [](qint64 ms, const FileChapter& c) { return ms < c.startMs; });
    return int(after - chapters_.cbegin());
}

int TFileChapters::chapterHere() const
{
    const std::optional<qint64> position = position_ ? position_() : std::nullopt;
    return chapterAt(position.value_or(0));
}

int TFileChapters::current() const
{
    if (chapters_.isEmpty())
        return 0;
    const std::optional<qint64> position = position_ ? position_() : std::nullopt;
    return position ? chapterAt(*position) : 0;
}

bool TFileChapters::playNextChapter()
{
    const int here = chapterHere();
    if (here >= count()) {
        qCDebug(lcEngine) << "next chapter: none after" << here << "of" << count();
        return false;
    }
    qCDebug(lcEngine) << "next chapter:" << here + 1 << "of" << count();
    return seek_(chapters_[here].startMs);
}

bool TFileChapters::playPrevChapter()
{
    if (chapters_.isEmpty())
        return false;
    const int target = std::max(1, chapterHere() - 1);
    qCDebug(lcEngine) << "previous chapter:" << target << "of" << count();
    return seek_(chapters_[target - 1].startMs);
}

void TFileChapters::onTocMessage(GstMessage* message)
{
    GstToc* toc = nullptr;
    gboolean updated = FALSE;
    gst_message_parse_toc(message, &toc, &updated);
    if (!toc)
        return;
    QList<FileChapter> found = chaptersOf(gst_toc_get_entries(toc));
    gst_toc_unref(toc);
    setChapters(std::move(found));
}

void TFileChapters::prepareRender(const QByteArray& localFile)
{
    localFile_ = localFile;
}

// GStreamer's MP4 demuxer declares no table of contents; the file's own
// chapter list stands in for it.
void TFileChapters::onRendered()
{
    if (!chapters_.isEmpty() || localFile_.isEmpty())
        return;
    QFile file(QFile::decodeName(localFile_));
    if (file.open(QIODevice::ReadOnly))
        setChapters(readMp4ChapterList(file));
}

void TFileChapters::reset()
{
    setChapters({});
}

void TFileChapters::setChapters(QList<FileChapter> chapters)
{
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const FileChapter& a, const FileChapter& b) { return a.startMs < b.startMs; });
    // Two chapters that start together are one place to go to.
    chapters.erase(std::unique(chapters.begin(), chapters.end(),
                               [](const FileChapter& a, const FileChapter& b) { return a.startMs == b.startMs; }),
                   chapters.end());
    if (chapters == chapters_)
        return;
    chapters_ = std::move(chapters);
    qCDebug(lcEngine) << "chapters:" << chapters_.size();
    Q_EMIT changed();
}

}  // namespace vindaro::engine

#include "engine/subtitles.h"

#include "engine/enginelog.h"
#include "engine/gstruntime.h"
#include "subtitles/sidefile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <gst/gst.h>

#include <atomic>
#include <mutex>

namespace vindaro::engine {

namespace {

constexpr guint kTextFlag = 0x4;   // playbin's GST_PLAY_FLAG_TEXT
// Points at a picture 640 pixels wide; the overlay scales them with the picture.
constexpr int kFontPoints = 18;
// A side file larger than this gets no marked copy (subtitles are far smaller).
constexpr qint64 kMaxCopiedBytes = 16 * 1024 * 1024;

// `file` with `mark` before its bytes, in a private temporary file; null
// when it cannot be made.
std::unique_ptr<QTemporaryFile> copyWithMark(const QByteArray& file, const std::string& mark)
{
    QFile source(QFile::decodeName(file));
    if (source.size() > kMaxCopiedBytes || !source.open(QIODevice::ReadOnly))
        return nullptr;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    auto copy = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/vindaro-subtitles-XXXXXX.srt"));
    const QByteArray bytes = QByteArray::fromStdString(mark) + source.readAll();
    if (!copy->open() || copy->write(bytes) != bytes.size() || !copy->flush())
        return nullptr;
    return copy;
}

}  // namespace

// Watches the text input of each renderer that the pipeline plugs, keeping the
// last text that passed. Streaming threads write it; a new pipeline's
// renderers write into the same watch; it also knows whether they draw.
struct TSubtitles::TextWatch {
    mutable std::mutex mutex;
    QString last;
    std::atomic<bool> shown{true};

    static bool isOverlay(GstElement* element)
    {
        GstElementFactory* factory = element ? gst_element_get_factory(element) : nullptr;
        return factory && g_str_equal(GST_OBJECT_NAME(factory), "subtitleoverlay");
    }

    // A renderer: the element inside an overlay that draws the decoded text it
    // takes on its text input.
    static bool isRenderer(GstElement* element)
    {
        GstObject* parent = gst_object_get_parent(GST_OBJECT(element));
        const bool inOverlay = parent && isOverlay(GST_ELEMENT(parent));
        if (parent)
            gst_object_unref(parent);
        GstPad* pad = inOverlay ? gst_element_get_static_pad(element, "text_sink") : nullptr;
        if (pad)
            gst_object_unref(pad);
        return pad != nullptr;
    }

    // Off, a renderer passes the picture untouched but goes on taking the
    // text, so switching on shows the present cue at once.
    static void silenceRenderer(GstElement* element, bool silent)
    {
        GObjectClass* type = G_OBJECT_GET_CLASS(element);
        if (g_object_class_find_property(type, "silent"))
            g_object_set(element, "silent", gboolean(silent), nullptr);
        else if (g_object_class_find_property(type, "enable"))
            g_object_set(element, "enable", gboolean(!silent), nullptr);
    }

    static void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer self)
    {
        if (!isRenderer(element))
            return;
        const auto& watch = *static_cast<std::shared_ptr<TextWatch>*>(self);
        silenceRenderer(element, !watch->shown);
        GstPad* pad = gst_element_get_static_pad(element, "text_sink");
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &TextWatch::onText, hold(watch), &TextWatch::release);
        gst_object_unref(pad);
    }

    static GstPadProbeReturn onText(GstPad*, GstPadProbeInfo* info, gpointer data)
    {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GstMapInfo map;
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
            gst_buffer_unmap(buffer, &map);
            qCDebug(lcEngine) << "subtitle text:" << text;
            auto& watch = **static_cast<std::shared_ptr<TextWatch>*>(data);
            std::lock_guard lock(watch.mutex);
            watch.last = text;
        }
        return GST_PAD_PROBE_OK;
    }

    // Each connection and each probe holds the watch, so it lives as long as
    // the pipeline may call it.
    static gpointer hold(const std::shared_ptr<TextWatch>& watch) { return new std::shared_ptr<TextWatch>(watch); }
    static void release(gpointer data) { delete static_cast<std::shared_ptr<TextWatch>*>(data); }
};

TSubtitles::TSubtitles(GraphSettings& settings)
    : settings_(settings), watch_(std::make_shared<TextWatch>())
{
}

TSubtitles::~TSubtitles() = default;

QString TSubtitles::lastText() const
{
    std::lock_guard lock(watch_->mutex);
    return watch_->last;
}

QByteArray subtitleFontDescription(const QString& family)
{
    QString clean = family;
    clean.replace(QLatin1Char(','), QLatin1Char(' '));
    clean = clean.simplified();
    // The trailing comma ends the family, so words such as "Bold" in it stay
    // part of the name.
    return (clean.isEmpty() ? QStringLiteral("Sans") : clean).toUtf8() + ", " + QByteArray::number(kFontPoints);
}

void TSubtitles::setShown(bool on)
{
    settings_.subtitles.shown = on;
    applyShown();
}

void TSubtitles::setFontFamily(const QString& family)
{
    settings_.subtitles.fontFamily = family.toStdString();
    applyFont();
}

void TSubtitles::attach(GstElement* playbin)
{
    playbin_ = playbin;
    {
        std::lock_guard lock(watch_->mutex);
        watch_->last.clear();
    }
    if (playbin)
        g_signal_connect_data(playbin, "deep-element-added", G_CALLBACK(&TextWatch::onElementAdded),
                              TextWatch::hold(watch_), [](gpointer data, GClosure*) { TextWatch::release(data); },
                              GConnectFlags(0));
    applyShown();
    applyFont();
}

void TSubtitles::prepareRender(const QByteArray& localFile)
{
    markedCopy_.reset();
    sideFile_.clear();
    sideFileEncoding_.clear();
    if (!playbin_)
        return;
    if (!localFile.isEmpty())
        sideFile_ = QByteArray::fromStdString(subtitles::sideFileFor(localFile.toStdString()));
    const subtitles::SubtitleEncoding encoding =
        sideFile_.isEmpty() ? subtitles::SubtitleEncoding{} : subtitles::subtitleEncodingOf(sideFile_.toStdString());
    const QByteArray uri = sideFile_.isEmpty() ? QByteArray() : sideFileUri(encoding.missingMark);
    if (uri.isEmpty()) {
        sideFile_.clear();
        g_object_set(playbin_, "suburi", nullptr, "subtitle-encoding", nullptr, nullptr);
        return;
    }
    sideFileEncoding_ = QByteArray::fromStdString(encoding.name);
    qCDebug(lcEngine) << "subtitles from" << sideFile_ << "read as" << sideFileEncoding_;
    g_object_set(playbin_, "suburi", uri.constData(), "subtitle-encoding", sideFileEncoding_.constData(), nullptr);
}

// The side file's URI; a UTF-16 file without a byte-order mark is given as a
// copy with one, which GStreamer then takes for text.
QByteArray TSubtitles::sideFileUri(const std::string& missingMark)
{
    if (!missingMark.empty()) {
        markedCopy_ = copyWithMark(sideFile_, missingMark);
        if (markedCopy_) {
            qCDebug(lcEngine) << "subtitles given with a byte-order mark as" << markedCopy_->fileName();
            return uriForName(QFile::encodeName(markedCopy_->fileName()));
        }
    }
    return uriForName(sideFile_);
}

// The pipeline always links the text tracks to an overlay (the text flag
// stays on: a pipeline built without it cannot get subtitles back while it
// plays); switching subtitles off silences the overlay's renderer.
void TSubtitles::applyShown()
{
    watch_->shown = settings_.subtitles.shown;
    if (!playbin_)
        return;
    guint flags = 0;
    g_object_get(playbin_, "flags", &flags, nullptr);
    if (!(flags & kTextFlag))
        g_object_set(playbin_, "flags", flags | kTextFlag, nullptr);
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(playbin_));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (TextWatch::isRenderer(element))
            TextWatch::silenceRenderer(element, !watch_->shown);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

void TSubtitles::applyFont()
{
    if (!playbin_)
        return;
    const QByteArray description = subtitleFontDescription(fontFamily());
    g_object_set(playbin_, "subtitle-font-desc", description.constData(), nullptr);
}

}  // namespace vindaro::engine

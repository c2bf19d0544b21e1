#include "engine/subtitles.h"

#include "engine/assparse.h"
#include "engine/enginelog.h"
#include "engine/gstruntime.h"
#include "subtitles/sidefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// `text` in a private temporary file named like `original` (its extension
// guides GStreamer's type finding); null when it cannot be made.
std::unique_ptr<QTemporaryFile> privateCopy(const std::string& text, const QByteArray& original)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QString suffix = QFileInfo(QFile::decodeName(original)).suffix().toLower();
    auto copy = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/vindaro-subtitles-XXXXXX.") + suffix);
    if (!copy->open() || copy->write(text.data(), qint64(text.size())) != qint64(text.size()) || !copy->flush())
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
    privateCopy_.reset();
    sideFile_.clear();
    sideFileEncoding_.clear();
    if (!playbin_)
        return;
    if (!localFile.isEmpty())
        sideFile_ = QByteArray::fromStdString(subtitles::sideFileFor(localFile.toStdString()));
    const QByteArray uri = sideFile_.isEmpty() ? QByteArray() : sideFileUri();
    if (uri.isEmpty())
        sideFile_.clear();
    // The side file, or its copy, is UTF-8 by now.
    g_object_set(playbin_, "suburi", uri.isEmpty() ? nullptr : uri.constData(), "subtitle-encoding",
                 uri.isEmpty() ? nullptr : "UTF-8", nullptr);
}

// The URI of the side file as GStreamer can take it: the file itself, or a
// private UTF-8 copy of it; empty when it is refused.
QByteArray TSubtitles::sideFileUri()
{
    const subtitles::SubtitleSource source = subtitles::subtitleSourceOf(sideFile_.toStdString());
    if (!source.refusal.empty()) {
        qCWarning(lcEngine) << "subtitle file" << sideFile_ << "not shown:" << source.refusal.c_str();
        return {};
    }
    sideFileEncoding_ = QByteArray::fromStdString(source.encoding);
    registerAssScriptParser();
    if (source.copied)
        privateCopy_ = privateCopy(source.copy, sideFile_);
    if (!privateCopy_) {
        qCDebug(lcEngine) << "subtitles from" << sideFile_ << "read as" << sideFileEncoding_;
        return uriForName(sideFile_);
    }
    qCDebug(lcEngine) << "subtitles from" << sideFile_ << "read as" << sideFileEncoding_ << "given as UTF-8 in"
                      << privateCopy_->fileName();
    return uriForName(QFile::encodeName(privateCopy_->fileName()));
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

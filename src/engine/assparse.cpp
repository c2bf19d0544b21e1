/*
 * Implements a GStreamer element and a type finder that turn a whole SSA/ASS script file into
 * timed subtitle buffers. The chain function only gathers bytes into ParserState::script. At end
 * of stream, pushScript parses that text and sends the caps with the header as codec_data once. It
 * then sends a time segment and one buffer per event. A time seek on the source pad updates the
 * stored segment under the lock and asks upstream for a byte seek to 0, so the file arrives again
 * and is sent anew from the new segment start. Per-run state resets on READY to PAUSED, and
 * registration happens once per process.
 */
#include "engine/assparse.h"

#include "engine/enginelog.h"
#include "subtitles/assscript.h"
#include "subtitles/sidefile.h"

#include <gst/gst.h>

#include <mutex>
#include <string>

namespace vindaro::engine {

namespace {

// The same string is written out again in sinkTemplate, so the type finder's suggestion and the
// sink pad only meet while both stay equal.
constexpr const char* kScriptCaps = "application/x-vindaro-ass-script";
// Script times are hundredths of a second; an event starting at 1234 cs becomes 12.34 s of clock
// time.
constexpr GstClockTime kCentisecond = 10 * GST_MSECOND;

// The parser's state beside its GObject; the lock guards the segment, which
// a seek sets from another thread.
struct ParserState {
    std::mutex lock;
    GstSegment segment;
    // The seqnum of the last accepted seek, copied onto the next segment event so downstream can
    // tie that segment to the seek; it is invalid until a seek arrives and again after each READY
    // to PAUSED.
    guint32 seekSeqnum = GST_SEQNUM_INVALID;
    std::string script;
    // Set after the first successful caps push of a run, so re-reading the file after a seek does
    // not send caps again.
    bool capsSent = false;
};

struct AssScriptParse {
    GstElement element;
    GstPad* sinkPad;
    GstPad* srcPad;
    // Owned by the element: created in ass_script_parse_init and deleted in finalize, because the
    // GObject instance struct runs no C++ constructors or destructors.
    ParserState* state;
};

struct AssScriptParseClass {
    GstElementClass parentClass;
};

GType assScriptParseType();
#define VINDARO_ASS_SCRIPT_PARSE(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), assScriptParseType(), AssScriptParse))

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-vindaro-ass-script"));
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-ass"));

// Defines ass_script_parse_get_type, ties in the class_init and init functions below, and provides
// ass_script_parse_parent_class, used to chain change_state and finalize.
G_DEFINE_TYPE(AssScriptParse, ass_script_parse, GST_TYPE_ELEMENT)

GType assScriptParseType()
{
    return ass_script_parse_get_type();
}

// Pushes nothing downstream: every buffer is appended to the script text and released here, since
// a chain function owns the buffer it receives. Output only happens when EOS reaches onSinkEvent.
GstFlowReturn onChain(GstPad*, GstObject* parent, GstBuffer* buffer)
{
    auto* self = VINDARO_ASS_SCRIPT_PARSE(parent);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        std::string& script = self->state->script;
        // The side file was checked for its size before it was given; this
        // only keeps anything else that calls itself a script in bounds.
        const std::size_t room = subtitles::kMaxSubtitleBytes - std::min(script.size(), subtitles::kMaxSubtitleBytes);
        // Example: with 10 bytes of room left, a 4096-byte buffer adds only 10; once the text
        // reaches the limit, room is 0 and later data is dropped.
        script.append(reinterpret_cast<const char*>(map.data), std::min<std::size_t>(map.size, room));
        gst_buffer_unmap(buffer, &map);
    }
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
}

// The caps hold their own reference to the codec-data buffer, so the local one is released at
// once. A false return means downstream refused the caps, and pushScript then sends nothing.
bool pushCaps(AssScriptParse* self, const std::string& header)
{
    GstBuffer* codecData = gst_buffer_new_memdup(header.data(), header.size());
    GstCaps* caps = gst_caps_new_simple("application/x-ass", "codec_data", GST_TYPE_BUFFER, codecData, nullptr);
    gst_buffer_unref(codecData);
    const bool ok = gst_pad_push_event(self->srcPad, gst_event_new_caps(caps));
    gst_caps_unref(caps);
    return ok;
}

// At the end of the file: the script's events from the segment's start on
// (and those still showing there), each a buffer with its time.
void pushScript(AssScriptParse* self)
{
    ParserState& state = *self->state;
    const std::optional<subtitles::AssScript> script = subtitles::parseAssScript(state.script);
    // Cleared whether or not parsing worked, so text from a re-read after a seek never lands on
    // top of the old file.
    state.script.clear();
    if (!script) {
        qCWarning(lcEngine) << "the subtitle script cannot be read";
        return;
    }
    // Caps go out once per run. If the push fails, capsSent stays false and nothing more is sent
    // for this file.
    if (!state.capsSent && !pushCaps(self, script->header))
        return;
    state.capsSent = true;
    GstSegment segment;
    guint32 seqnum;
    {
        std::lock_guard guard(state.lock);
        segment = state.segment;
        seqnum = state.seekSeqnum;
    }
    GstEvent* segmentEvent = gst_event_new_segment(&segment);
    if (seqnum != GST_SEQNUM_INVALID)
        gst_event_set_seqnum(segmentEvent, seqnum);
    gst_pad_push_event(self->srcPad, segmentEvent);
    qCDebug(lcEngine) << "subtitle script of" << script->events.size() << "events";
    for (const subtitles::AssEvent& event : script->events) {
        const GstClockTime start = GstClockTime(event.startCs) * kCentisecond;
        const GstClockTime end = GstClockTime(event.endCs) * kCentisecond;
        // Only events already over at the segment start are skipped. An event from 10 s to 15 s is
        // still sent after a seek to 12 s, with its own PTS, so it shows for the time it has left.
        if (end <= segment.start)
            continue;
        GstBuffer* buffer = gst_buffer_new_memdup(event.chunk.data(), event.chunk.size());
        GST_BUFFER_PTS(buffer) = start;
        GST_BUFFER_DURATION(buffer) = end - start;
        if (gst_pad_push(self->srcPad, buffer) != GST_FLOW_OK)
            return;   // flushing for a seek, or shut down
    }
}

gboolean onSinkEvent(GstPad* pad, GstObject* parent, GstEvent* event)
{
    auto* self = VINDARO_ASS_SCRIPT_PARSE(parent);
    switch (GST_EVENT_TYPE(event)) {
    // Upstream caps describe the raw file and its segment counts bytes. Both are dropped, so the
    // source pad's fixed caps and the time segment from pushScript are the only ones downstream
    // sees.
    case GST_EVENT_CAPS:
    case GST_EVENT_SEGMENT:   // bytes of the file; the parser gives times
        gst_event_unref(event);
        return TRUE;
    // The flush caused by the byte seek drops any partial text, so the re-read file does not
    // follow the old bytes. The flush itself is still forwarded.
    case GST_EVENT_FLUSH_STOP:
        self->state->script.clear();
        break;
    // The whole script is pushed before the EOS is forwarded, so downstream gets every event
    // before end of stream.
    case GST_EVENT_EOS:
        pushScript(self);
        break;
    default:
        break;
    }
    return gst_pad_event_default(pad, parent, event);
}

// A seek in time reads the file again from its start; the events then go
// out from the seek's position.
gboolean seek(AssScriptParse* self, GstEvent* event)
{
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stop;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    // Only forward time seeks are handled. Other seeks, including reverse rates, are consumed and
    // refused.
    if (format != GST_FORMAT_TIME || rate <= 0) {
        gst_event_unref(event);
        return FALSE;
    }
    ParserState& state = *self->state;
    // The old segment is kept so it can be put back if upstream refuses the byte seek, which
    // leaves the element as it was.
    GstSegment before;
    {
        std::lock_guard guard(state.lock);
        before = state.segment;
        gboolean update;
        if (!gst_segment_do_seek(&state.segment, rate, format, flags, startType, guint64(start), stopType,
                                 guint64(stop), &update)) {
            gst_event_unref(event);
            return FALSE;
        }
        state.seekSeqnum = gst_event_get_seqnum(event);
    }
    // The byte seek reuses the caller's flags, such as flush, and its seqnum, so the flush events
    // it causes match the seek the application made.
    GstEvent* fromStart = gst_event_new_seek(1.0, GST_FORMAT_BYTES, flags, GST_SEEK_TYPE_SET, 0, GST_SEEK_TYPE_NONE, 0);
    gst_event_set_seqnum(fromStart, gst_event_get_seqnum(event));
    gst_event_unref(event);
    // Sent out of the sink pad, so the request travels upstream toward the file source.
    const gboolean ok = gst_pad_push_event(self->sinkPad, fromStart);
    if (!ok) {
        std::lock_guard guard(state.lock);
        state.segment = before;
    }
    return ok;
}

gboolean onSrcEvent(GstPad* pad, GstObject* parent, GstEvent* event)
{
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK)
        return seek(VINDARO_ASS_SCRIPT_PARSE(parent), event);
    return gst_pad_event_default(pad, parent, event);
}

// Going from READY to PAUSED resets every per-run field under the lock: a fresh time segment, no
// seqnum, no text, and caps not yet sent. A reused element therefore starts clean.
GstStateChangeReturn changeState(GstElement* element, GstStateChange transition)
{
    auto* self = VINDARO_ASS_SCRIPT_PARSE(element);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        std::lock_guard guard(self->state->lock);
        gst_segment_init(&self->state->segment, GST_FORMAT_TIME);
        self->state->seekSeqnum = GST_SEQNUM_INVALID;
        self->state->script.clear();
        self->state->capsSent = false;
    }
    return GST_ELEMENT_CLASS(ass_script_parse_parent_class)->change_state(element, transition);
}

void finalize(GObject* object)
{
    // Frees the C++ state before the parent class finalizes the object.
    delete VINDARO_ASS_SCRIPT_PARSE(object)->state;
    G_OBJECT_CLASS(ass_script_parse_parent_class)->finalize(object);
}

void ass_script_parse_class_init(AssScriptParseClass* type)
{
    G_OBJECT_CLASS(type)->finalize = finalize;
    auto* elementClass = GST_ELEMENT_CLASS(type);
    elementClass->change_state = changeState;
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    // Not "Parser/Subtitle": the subtitle overlay would then take the raw
    // script itself and plug the parser behind playbin's stream
    // synchronizer, which holds back the end of the file the parser waits for.
    gst_element_class_set_static_metadata(elementClass, "SSA/ASS script parser", "Codec/Parser/Text",
                                          "Gives an SSA or ASS script file as timed events for libass",
                                          "Vindaro");
}

void ass_script_parse_init(AssScriptParse* self)
{
    self->state = new ParserState;
    gst_segment_init(&self->state->segment, GST_FORMAT_TIME);
    self->sinkPad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    gst_pad_set_chain_function(self->sinkPad, onChain);
    gst_pad_set_event_function(self->sinkPad, onSinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkPad);
    self->srcPad = gst_pad_new_from_static_template(&srcTemplate, "src");
    gst_pad_set_event_function(self->srcPad, onSrcEvent);
    // Keeps the source pad at the caps sent by pushCaps instead of letting them be renegotiated.
    gst_pad_use_fixed_caps(self->srcPad);
    gst_element_add_pad(GST_ELEMENT(self), self->srcPad);
}

// Asked before GStreamer's own finders: a file that starts as a script does.
void findScript(GstTypeFind* find, gpointer)
{
    // Tries 256 bytes, then 64 for shorter files, then the whole known length. The first peek that
    // succeeds decides and ends the search, with a suggestion only when looksLikeAssScript agrees.
    // Sizes above a known length are skipped; an unknown length of 0 makes the last size 0, which
    // is skipped too.
    const guint64 length = gst_type_find_get_length(find);
    for (guint size : {256u, 64u, guint(length)}) {
        if (size == 0 || (length && size > length))
            continue;
        if (const guint8* data = gst_type_find_peek(find, 0, size)) {
            if (subtitles::looksLikeAssScript(std::string_view(reinterpret_cast<const char*>(data), size)))
                gst_type_find_suggest_empty_simple(find, GST_TYPE_FIND_MAXIMUM, kScriptCaps);
            return;
        }
    }
}

gboolean registerFeatures(GstPlugin* plugin)
{
    GstCaps* caps = gst_caps_from_string(kScriptCaps);
    // Rank PRIMARY + 1 puts this finder ahead of finders ranked PRIMARY. The element is registered
    // only when the finder was.
    const gboolean found = gst_type_find_register(plugin, "vindaro-ass-script", GST_RANK_PRIMARY + 1, findScript,
                                                  "ass,ssa", caps, nullptr, nullptr);
    gst_caps_unref(caps);
    return found
        && gst_element_register(plugin, "vindaroassparse", GST_RANK_PRIMARY, assScriptParseType());
}

}  // namespace

void registerAssScriptParser()
{
    // call_once keeps repeated calls from registering the static plugin twice. A failure is logged
    // once and is not retried.
    static std::once_flag once;
    std::call_once(once, [] {
        if (!gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "vindarosubtitles",
                                        "Vindaro's subtitle script parser", registerFeatures, "0.1", "Proprietary",
                                        "vindaro", "vindaro", "vindaro"))
            qCWarning(lcEngine) << "the subtitle script parser could not be registered";
    });
}

}  // namespace vindaro::engine

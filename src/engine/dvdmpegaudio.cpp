/*
 * Registers a bin element, one time only, that frames MPEG audio with mpegaudioparse and decodes
 * it with mpg123audiodec, and hands out its factory. Each instance builds both children, links
 * them and exposes the outer pads as ghost pads. If a child cannot be made, it exposes target-less
 * ghosts instead. The factory function checks that both elements exist before it registers, and
 * returns null otherwise.
 */
#include "engine/dvdmpegaudio.h"

#include "engine/elements.h"
#include "engine/enginelog.h"
#include "engine/gsthandles.h"

#include <mutex>

namespace vindaro::engine {

namespace {

constexpr const char* kParser = "mpegaudioparse";
constexpr const char* kDecoder = "mpg123audiodec";

struct DvdMpegAudioDec {
    GstBin bin;
};

struct DvdMpegAudioDecClass {
    GstBinClass parentClass;
};

// The sink names no layer, so it takes the bare caps the DVD source gives.
GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/mpeg, mpegversion=(int)1"));
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));

G_DEFINE_TYPE(DvdMpegAudioDec, dvd_mpeg_audio_dec, GST_TYPE_BIN)

void dvd_mpeg_audio_dec_class_init(DvdMpegAudioDecClass* type)
{
    auto* elementClass = GST_ELEMENT_CLASS(type);
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);
    gst_element_class_set_static_metadata(elementClass, "DVD MPEG audio decoder", "Codec/Decoder/Audio",
                                          "Frames and decodes the unframed MPEG audio of a DVD", "Vindaro");
}

// A ghost of the child's pad, or one without a target when the child is
// missing: the switch then finds that it accepts nothing and passes on.
void addGhostPad(GstElement* bin, const char* name, GstElement* child)
{
    GstPadTemplate* padTemplate = gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(bin), name);
    PadRef target(child ? gst_element_get_static_pad(child, name) : nullptr);
    GstPad* ghost = target ? gst_ghost_pad_new_from_template(name, target.get(), padTemplate)
                           : gst_ghost_pad_new_no_target_from_template(name, padTemplate);
    gst_element_add_pad(bin, ghost);
}

void dvd_mpeg_audio_dec_init(DvdMpegAudioDec* self)
{
    GstElement* bin = GST_ELEMENT(self);
    GstElement* parser = gst_element_factory_make(kParser, nullptr);
    GstElement* decoder = gst_element_factory_make(kDecoder, nullptr);
    if (parser && decoder) {
        gst_bin_add_many(GST_BIN(bin), parser, decoder, nullptr);
        gst_element_link(parser, decoder);
    } else {
        // A newly made element is floating; ref_sink then unref destroys the one made without its
        // partner.
        if (parser)
            gst_object_unref(gst_object_ref_sink(parser));
        if (decoder)
            gst_object_unref(gst_object_ref_sink(decoder));
        parser = decoder = nullptr;
    }
    addGhostPad(bin, "sink", parser);
    addGhostPad(bin, "src", decoder);
}

}  // namespace

GstElementFactory* dvdMpegAudioDecoderFactory()
{
    static GstElementFactory* factory = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        // call_once runs the check and registration a single time, so after a failure later calls
        // return null without a second warning.
        if (!elementsExist({kParser, kDecoder})) {
            qCWarning(lcEngine) << "DVDs with MPEG audio play silent:" << kParser << "or" << kDecoder << "is missing";
            return;
        }
        // The reference from gst_element_factory_find stays in the static and is never dropped, so
        // callers get a borrowed pointer.
        if (gst_element_register(nullptr, "vindarodvdmpegaudiodec", GST_RANK_NONE, dvd_mpeg_audio_dec_get_type()))
            factory = gst_element_factory_find("vindarodvdmpegaudiodec");
    });
    return factory;
}

}  // namespace vindaro::engine

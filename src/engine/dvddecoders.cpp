#include "engine/dvddecoders.h"

#include "engine/dvdmpegaudio.h"
#include "engine/enginelog.h"
#include "engine/gsthandles.h"

#include <cstring>
#include <utility>
#include <vector>

namespace vindaro::engine {

namespace {

// The switch inside one of the source's decoder bins (an audio and a video
// one, both of the source's own abstract type).
bool isDvdDecoderSwitch(GstElement* element)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    if (!factory || std::strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "autoconvert") != 0)
        return false;
    const GType decoderBin = g_type_from_name("RsnDec");
    GstRef<GstObject> parent(gst_object_get_parent(GST_OBJECT(element)));
    return decoderBin && parent && g_type_is_a(G_OBJECT_TYPE(parent.get()), decoderBin);
}

CapsRef sinkCaps(GstElementFactory* factory)
{
    CapsRef caps(gst_caps_new_empty());
    for (const GList* t = gst_element_factory_get_static_pad_templates(factory); t; t = t->next) {
        auto* templ = static_cast<GstStaticPadTemplate*>(t->data);
        if (templ->direction == GST_PAD_SINK)
            caps.reset(gst_caps_merge(caps.release(), gst_static_caps_get(&templ->static_caps)));
    }
    return caps;
}

bool isLibavFactory(GstElementFactory* factory)
{
    const gchar* plugin = gst_plugin_feature_get_plugin_name(GST_PLUGIN_FEATURE(factory));
    return plugin && std::strcmp(plugin, "libav") == 0;
}

using Factories = std::vector<GstElementFactory*>;

// The source's decoder bin of `element` takes MPEG audio: its sink pad
// takes what the MPEG-audio decoder of ours takes.
bool takesMpegAudio(GstElement* element, GstElementFactory* mpegAudio)
{
    GstRef<GstObject> parent(gst_object_get_parent(GST_OBJECT(element)));
    PadRef sink(parent ? gst_element_get_static_pad(GST_ELEMENT(parent.get()), "sink") : nullptr);
    if (!sink)
        return false;
    CapsRef taken(gst_pad_get_pad_template_caps(sink.get()));
    return gst_caps_can_intersect(taken.get(), sinkCaps(mpegAudio).get());
}

// The switch's list as `factories` says, each holding a reference. The
// switch takes its list once and refuses a second one, so the list it holds
// is rewritten where it stands: the head node stays.
void rewriteList(GList* list, const Factories& factories)
{
    GList* node = list;
    GList* last = nullptr;
    for (GstElementFactory* factory : factories) {
        if (!node)
            node = g_list_last(g_list_append(list, nullptr));
        node->data = factory;
        last = node;
        node = node->next;
    }
    if (node) {
        last->next = nullptr;
        node->prev = nullptr;
        g_list_free(node);
    }
}

// `listed` split into the decoders to keep, in their order, and libav's
// that another decoder of the list covers.
std::pair<Factories, Factories> withoutCoveredLibav(const Factories& listed)
{
    CapsRef others(gst_caps_new_empty());
    for (GstElementFactory* factory : listed)
        if (!isLibavFactory(factory))
            others.reset(gst_caps_merge(others.release(), sinkCaps(factory).release()));
    Factories kept, dropped;
    for (GstElementFactory* factory : listed) {
        const bool covered = isLibavFactory(factory) && gst_caps_is_subset(sinkCaps(factory).get(), others.get());
        (covered ? dropped : kept).push_back(factory);
    }
    return {kept, dropped};
}

}  // namespace

void chooseDvdDecoders(GstElement* element)
{
    if (!isDvdDecoderSwitch(element))
        return;
    GList* factories = nullptr;
    g_object_get(element, "factories", &factories, nullptr);
    if (!factories)
        return;
    Factories listed;
    for (GList* l = factories; l; l = l->next)
        listed.push_back(GST_ELEMENT_FACTORY(l->data));
    GstElementFactory* mpegAudio = dvdMpegAudioDecoderFactory();
    const bool addMpegAudio = mpegAudio && takesMpegAudio(element, mpegAudio);
    if (addMpegAudio)
        listed.push_back(GST_ELEMENT_FACTORY(gst_object_ref(mpegAudio)));
    const auto [kept, dropped] = withoutCoveredLibav(listed);
    if (!addMpegAudio && dropped.empty())
        return;
    rewriteList(factories, kept);
    if (addMpegAudio)
        qCDebug(lcEngine) << "DVD decoders with" << gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(mpegAudio));
    for (GstElementFactory* factory : dropped) {
        qCDebug(lcEngine) << "DVD decoders without" << gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
        gst_object_unref(factory);
    }
}

}  // namespace vindaro::engine

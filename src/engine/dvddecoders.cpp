#include "engine/dvddecoders.h"

#include "engine/enginelog.h"
#include "engine/gsthandles.h"

#include <cstring>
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

}  // namespace

// The switch takes its list once and refuses a second one, so the list it
// holds is narrowed where it stands: the head stays (only what follows is
// rewritten), the kept decoders in their order, the rest cut off.
void keepLibavOffDvdDecoders(GstElement* element)
{
    if (!isDvdDecoderSwitch(element))
        return;
    GList* factories = nullptr;
    g_object_get(element, "factories", &factories, nullptr);
    CapsRef others(gst_caps_new_empty());
    for (GList* l = factories; l; l = l->next)
        if (!isLibavFactory(GST_ELEMENT_FACTORY(l->data)))
            others.reset(gst_caps_merge(others.release(), sinkCaps(GST_ELEMENT_FACTORY(l->data)).release()));
    if (gst_caps_is_empty(others.get()))
        return;
    std::vector<gpointer> kept, dropped;
    for (GList* l = factories; l; l = l->next) {
        auto* factory = GST_ELEMENT_FACTORY(l->data);
        const bool covered = isLibavFactory(factory) && gst_caps_is_subset(sinkCaps(factory).get(), others.get());
        (covered ? dropped : kept).push_back(factory);
    }
    if (dropped.empty())
        return;
    GList* node = factories;
    for (gpointer factory : kept) {
        node->data = factory;
        node = node->next;
    }
    node->prev->next = nullptr;
    node->prev = nullptr;
    g_list_free(node);
    for (gpointer factory : dropped) {
        qCDebug(lcEngine) << "DVD decoders without" << gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory));
        gst_object_unref(factory);
    }
}

}  // namespace vindaro::engine

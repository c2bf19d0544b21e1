/*
 * Tells whether every named GStreamer element factory is installed, calling initGStreamer() before
 * any lookup.
 */
#include "engine/elements.h"

#include "engine/gstruntime.h"

#include <gst/gst.h>

namespace vindaro::engine {

bool elementsExist(const QList<QByteArray>& factories)
{
    initGStreamer();
    for (const QByteArray& name : factories) {
        GstElementFactory* factory = gst_element_factory_find(name.constData());
        // The first missing factory answers false at once; an empty list answers true.
        if (!factory)
            return false;
        // Releases the reference that gst_element_factory_find returned.
        gst_object_unref(factory);
    }
    return true;
}

}  // namespace vindaro::engine

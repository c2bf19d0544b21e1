/*
 * Initialises GStreamer, then keeps those network schemes from a fixed candidate list that an
 * installed source element reads, returning them in the list's order.
 */
#include "engine/urischemes.h"

#include "engine/gstruntime.h"

namespace vindaro::engine {

QStringList streamUriSchemes()
{
    initGStreamer();
    static const char* const kCandidates[] = {"http", "https", "rtsp", "rtsps", "rtspt", "rtspu",
                                              "rtmp", "rtmps", "mms", "mmsh", "ftp", "sftp", "smb"};
    QStringList schemes;
    for (const char* scheme : kCandidates)
        if (gst_uri_protocol_is_supported(GST_URI_SRC, scheme))
            schemes << QString::fromLatin1(scheme);
    return schemes;
}

}  // namespace vindaro::engine

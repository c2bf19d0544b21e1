#pragma once
// Whether this machine's GStreamer has the named element factories, for the
// parts of the player that need particular demuxers or decoders.
#include <QByteArray>
#include <QList>

namespace vindaro::engine {

bool elementsExist(const QList<QByteArray>& factories);

}  // namespace vindaro::engine

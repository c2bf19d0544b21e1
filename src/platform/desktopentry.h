#pragma once
// The player's desktop entry as the package installs it (packaging/vindaro.desktop,
// built in), and the MIME types it names: the one list of what the player
// plays that the desktop, the file-type association and the media keys' bus
// service all offer.
#include <QByteArray>
#include <QStringList>

namespace vindaro::platform {

// The text of the packaged desktop entry.
QByteArray PackagedDesktopEntry();

// The MIME types of its MimeType key, in their order.
QStringList DesktopEntryMimeTypes();

}  // namespace vindaro::platform

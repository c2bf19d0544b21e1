/*
 * Serves the built-in desktop entry text and the MIME types listed on its MimeType lines.
 */
#include "platform/desktopentry.h"

#include "platform/desktopentrytext.h"

namespace vindaro::platform {

QByteArray PackagedDesktopEntry()
{
    return QByteArray(kDesktopEntryText);
}

QStringList DesktopEntryMimeTypes()
{
    // Parsed once, on the first call. Each MimeType= line adds its ';'-separated entries, trimmed,
    // with empty entries skipped; sizeof counts the terminating NUL, hence the - 1.
    static const QStringList types = [] {
        QStringList list;
        for (const QByteArray& line : PackagedDesktopEntry().split('\n')) {
            if (!line.startsWith("MimeType="))
                continue;
            for (const QByteArray& type : line.mid(int(sizeof "MimeType=") - 1).split(';'))
                if (!type.trimmed().isEmpty())
                    list.append(QString::fromLatin1(type.trimmed()));
        }
        return list;
    }();
    return types;
}

}  // namespace vindaro::platform

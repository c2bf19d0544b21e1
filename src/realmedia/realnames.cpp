/*
 * Turns file names into dot-closed list entries, and brings a user's extension list into the same
 * dot-bounded form, so that a byte substring search matches whole extensions only.
 */
#include "realmedia/realnames.h"

#include "func/func.h"

#include <QLocale>
#include <QString>

namespace vindaro::realmedia {

QByteArray realExtensionEntry(const QByteArray& name)
{
    QByteArray entry = func::ExtractFileExt(name);
    for (char& c : entry)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    // "a.r" gives ".r.", which ".rm.ra." does not contain.
    return entry + '.';
}

bool isRealExtension(const QByteArray& name, const QByteArray& extensions)
{
    return extensions.contains(realExtensionEntry(name));
}

QByteArray normaliseRealExtensions(const QByteArray& entered)
{
    QByteArray list = QLocale::system().toLower(QString::fromLocal8Bit(entered)).toLocal8Bit();
    if (list.isEmpty())
        return list;
    if (!list.startsWith('.'))
        list.prepend('.');
    if (!list.endsWith('.'))
        list.append('.');
    return list;
}

}  // namespace vindaro::realmedia

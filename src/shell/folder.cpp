/*
 * Cuts a name back to its folder and hands an existing local folder to the desktop through
 * QDesktopServices; a name not starting with '/' is refused before the file system is touched.
 */
#include "shell/folder.h"

#include "shell/shelllog.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace vindaro::shell {

QByteArray ParentFolder(const QByteArray& name)
{
    const qsizetype cut = qMax(name.lastIndexOf('/'), name.lastIndexOf(':'));
    if (cut < 0)
        return {};
    QByteArray folder = name.left(cut + 1);
    // The closing '/' stays when the character before it is another separator: for "a//b" the cut
    // at 2 follows a '/', so "a//" stays whole.
    if (folder.endsWith('/') && cut > 0 && name[cut - 1] != '/' && name[cut - 1] != ':')
        folder.chop(1);
    return folder;
}

bool OpenFolder(const QByteArray& folder)
{
    if (!folder.startsWith('/'))
        return false;
    const QString path = QFile::decodeName(folder);
    if (!QFileInfo(path).isDir()) {
        qCInfo(lcShell) << "parent folder: no such folder:" << folder;
        return false;
    }
    qCInfo(lcShell) << "parent folder: opening" << folder;
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return true;
}

}  // namespace vindaro::shell

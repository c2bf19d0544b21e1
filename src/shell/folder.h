#pragma once
// Opening the folder that holds the current name in the desktop's file manager.
#include <QByteArray>

namespace vindaro::shell {

// The folder part of a name: the text up to its last '/' or ':'. A closing
// '/' is dropped unless it follows another '/' or a ':' or is the root
// ("/m/a.avi" gives "/m", "/a.avi" gives "/"). Empty when the name holds
// neither. A URL gives text that names no folder ("http://h/a" gives "http://h").
QByteArray ParentFolder(const QByteArray& name);

// Asks the desktop to open `folder` when it is an absolute path naming an
// existing folder; otherwise does nothing. Answers whether it asked. What
// the desktop does with the request is not examined.
bool OpenFolder(const QByteArray& folder);

}  // namespace vindaro::shell

#pragma once
// The per-user folder that holds the hand-off socket, its start-up lock and
// the registry of live windows. Only the user may enter it.
#include <QByteArray>

namespace vindaro::platform {

// $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may
// write to (and short enough for a socket path); otherwise a private folder
// /tmp/vindaro-<uid>, created with mode 0700. Empty when no safe folder can be
// had, for instance when /tmp/vindaro-<uid> belongs to someone else.
QByteArray runtimeDirectory();

// Makes sure `path` is a real folder (not a symbolic link) owned by this user
// with no access for group or others: creates it with mode 0700 when it is
// missing and takes group and other bits away from one of ours. False when it
// is anything else.
bool ensurePrivateFolder(const QByteArray& path);

// Whether `path` is a folder owned by this user that group and others cannot
// write to (the standard for $XDG_RUNTIME_DIR).
bool isUsersOwnFolder(const QByteArray& path);

}  // namespace vindaro::platform

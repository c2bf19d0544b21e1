#pragma once
// The per-user folder that holds the hand-off socket, its start-up lock and
// the registry of live windows. Only the user may enter it.
#include <QByteArray>

namespace vindaro::platform {

// $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may
// write to. Otherwise a private folder inside the user's home,
// "<home>/.vindaro-<host>" (created with mode 0700), which no other user can
// create first: the home must be the user's own and closed to others' writes.
// The host's name keeps players on machines that share a home apart. Empty
// when no safe folder can be had. The folder may be too deep for a socket
// path; the hand-off reaches its socket through the folder's descriptor then.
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

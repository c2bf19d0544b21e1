#pragma once
// The per-user folder of the hand-off socket, its start-up lock and the
// registry of live windows, without Qt (runtimedir.h gives it to the player
// as QByteArray). See runtimedir.h for the rules.
#include <string>

namespace vindaro::platform::folder {

std::string runtimeDirectory();
bool ensurePrivateFolder(const std::string& path);
bool isUsersOwnFolder(const std::string& path);

}  // namespace vindaro::platform::folder

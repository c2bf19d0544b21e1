// Process entry: hand the names to a running player and end, or become the
// player. A second start should cost little: this program links no toolkit,
// no engine and nothing of the player. Only when no player of this user
// answers does it load the player library into this same process (so that
// /proc/self/exe, argv[0] and the folder beside the executable stay the
// player's own) and run it.
#include "app/playerentry.h"
#include "platform/handoffclient.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using vindaro::platform::handoff::Result;

// A player library that cannot be used: its own exit code, apart from 1 for
// names the running player did not take (127, as for a program the system
// cannot load).
constexpr int kNoPlayerLibrary = 127;
constexpr char kLibraryName[] = "libvindaro-player.so";

std::string executableFolder()
{
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0 || size_t(length) >= buffer.size() - 1)
        return {};
    const std::string path(buffer.data(), size_t(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Where the player library can be: beside the executable (the build tree),
// else in the installed library folder, relative to the executable's folder.
std::vector<std::string> libraryCandidates()
{
    const std::string folder = executableFolder();
    if (folder.empty())
        return {};
    return {folder + '/' + kLibraryName, folder + '/' + VINDARO_PLAYER_LIBRARY_FROM_BINDIR + '/' + kLibraryName};
}

int runPlayer(int argc, char** argv)
{
    const std::vector<std::string> candidates = libraryCandidates();
    std::string tried;
    for (const std::string& path : candidates) {
        if (::access(path.c_str(), F_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "vindaro: the player library cannot be loaded: %s\n", ::dlerror());
            return kNoPlayerLibrary;
        }
        const auto entry = reinterpret_cast<VindaroPlayerEntry>(::dlsym(library, VINDARO_PLAYER_ENTRY));
        if (!entry) {
            std::fprintf(stderr, "vindaro: %s is not Vindaro's player library (no entry %s)\n", path.c_str(),
                         VINDARO_PLAYER_ENTRY);
            return kNoPlayerLibrary;
        }
        // The player keeps the start-up lock until it listens for hand-offs.
        return entry(argc, argv, vindaro::platform::handoff::startuplock::handOver());
    }
    std::fprintf(stderr, "vindaro: the player library is missing (looked for %s)\n",
                 tried.empty() ? kLibraryName : tried.c_str());
    return kNoPlayerLibrary;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> names(argv + 1, argv + argc);
    switch (vindaro::platform::handoff::handOff(names)) {
    case Result::Delivered:
        return 0;
    case Result::Failed:
        // The user asked for these names; say plainly that they went nowhere.
        std::fputs("vindaro: the running player did not take the names; they were not opened\n", stderr);
        return 1;
    case Result::NoPlayer:
        break;
    }
    return runPlayer(argc, argv);
}

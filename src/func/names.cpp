/*
 * Tells URLs from file names and turns a file name into an absolute path, using only the C library
 * and std strings. fullPath asks currentDirectory for the working directory when the name is
 * relative, then rebuilds the joined text one '/' segment at a time. isUrl stands on its own.
 */
#include "func/names.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace vindaro::func::names {

bool isUrl(std::string_view name)
{
    // Only the first "://" counts, and one at index 0 would mean an empty scheme, so it is
    // refused.
    const size_t colon = name.find("://");
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(name[0]))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = name[i];
        if (!isLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

std::string currentDirectory()
{
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()))
            return std::string(buffer.data());
        // getcwd sets ERANGE when the buffer is too short, so the buffer doubles from 4096 bytes
        // until it passes 1 MiB. Any other error gives an empty string.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string fullPath(std::string_view name)
{
    if (name.empty())
        return {};
    std::string joined(name);
    if (name.front() != '/') {
        const std::string cwd = currentDirectory();
        if (cwd.empty())
            return {};
        joined = cwd + '/' + joined;
    }
    std::vector<std::string_view> parts;
    const std::string_view all(joined);
    size_t start = 0;
    // The <= lets the text after the last '/' be read as a segment. For example, "/a/../b" gives
    // "a", then ".." pops it, then "b", so the result is "/b".
    while (start <= all.size()) {
        size_t end = all.find('/', start);
        if (end == std::string_view::npos)
            end = all.size();
        const std::string_view part = all.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // A ".." above the root stays at the root, so "/.." gives "/".
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string full;
    for (const std::string_view part : parts) {
        full += '/';
        full += part;
    }
    return full.empty() ? std::string("/") : full;
}

}  // namespace vindaro::func::names

#pragma once
// Names of files and URLs as plain bytes, without Qt: what the start of a
// second player needs before any toolkit is loaded. func.h gives the same
// rules on QByteArray.
#include <string>
#include <string_view>

namespace vindaro::func::names {

// A name with a scheme: a letter, then letters, digits, '+', '-' or '.', then "://".
bool isUrl(std::string_view name);

// `name` made absolute against the current directory, byte-exact, with ".",
// ".." and repeated '/' removed by their text alone (symbolic links are not
// followed). Empty for an empty name or when the current directory is gone.
std::string fullPath(std::string_view name);

// The current directory; empty when it is gone.
std::string currentDirectory();

}  // namespace vindaro::func::names

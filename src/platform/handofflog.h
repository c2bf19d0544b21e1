#pragma once
// The log of the hand-off's client side and of the per-user folder, without
// Qt. In the player these lines go to the Qt logging categories
// vindaro.handoff and vindaro.platform (platformlogging.h installs that sink).
// In a start that hands its names over before any toolkit is loaded they go
// to standard error as Qt would print them ("vindaro.handoff: sent ..."),
// and only those the category would let through: warnings by default, debug
// and info lines when QT_LOGGING_RULES switches them on. Only the rules of
// that variable are read, not QT_LOGGING_CONF or qtlogging.ini.
#include <string>
#include <string_view>

namespace vindaro::platform::handofflog {

enum class Category { Handoff, Platform };
enum class Level { Debug, Info, Warning };

using Sink = void (*)(Category, Level, const std::string& message);

// Replaces where the lines go; nullptr goes back to standard error.
void setSink(Sink sink);
void write(Category category, Level level, const std::string& message);

// The category's name ("vindaro.handoff").
const char* categoryName(Category category);
// Whether a category at a level is on under QT_LOGGING_RULES (`rules`: the
// variable's text). Rules are "<category>[.<level>]=true|false", separated by
// ';' or new lines, with '*' at the start or end of the category; the last
// rule that matches counts.
bool enabledByRules(std::string_view rules, Category category, Level level);
// Bytes in double quotes, as QDebug shows a QByteArray.
std::string quoted(std::string_view bytes);

}  // namespace vindaro::platform::handofflog

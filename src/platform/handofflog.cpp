/*
 * Routes log lines to a sink installed by setSink or, by default, to standard error, filtered the
 * way Qt's logging rules would filter them. toStandardError reads QT_LOGGING_RULES on every line
 * and asks enabledByRules, which splits the rules and tests each through ruleMatches and
 * patternMatches; quoted renders raw bytes for messages.
 */
#include "platform/handofflog.h"

#include <cstdio>
#include <cstdlib>

namespace vindaro::platform::handofflog {

namespace {

Sink currentSink = nullptr;

const char* levelName(Level level)
{
    switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warning: return "warning";
    }
    return "";
}

std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// A rule's pattern against "<category>.<level>" or "<category>", as Qt
// matches it: '*' only at the start, the end or both.
bool patternMatches(std::string_view pattern, std::string_view name)
{
    // A lone '*' leaves an empty pattern with head set, which every name ends with, so it matches
    // all; a '*' in the middle is compared literally.
    const bool head = !pattern.empty() && pattern.front() == '*';
    if (head)
        pattern.remove_prefix(1);
    const bool tail = !pattern.empty() && pattern.back() == '*';
    if (tail)
        pattern.remove_suffix(1);
    if (head && tail)
        return name.find(pattern) != std::string_view::npos;
    if (head)
        return name.size() >= pattern.size() && name.substr(name.size() - pattern.size()) == pattern;
    if (tail)
        return name.substr(0, pattern.size()) == pattern;
    return name == pattern;
}

bool ruleMatches(std::string_view pattern, Category category, Level level)
{
    const std::string name = categoryName(category);
    // A rule's level suffix must name this line's level, else the rule does not apply; '.critical'
    // names no Level here, so such rules never apply. E.g. 'vindaro.*.debug' on a Handoff debug
    // line leaves 'vindaro.*', which matches 'vindaro.handoff' by prefix.
    static constexpr std::string_view kLevels[] = {".debug", ".info", ".warning", ".critical"};
    for (const std::string_view suffix : kLevels) {
        if (pattern.size() > suffix.size() && pattern.substr(pattern.size() - suffix.size()) == suffix) {
            if (suffix.substr(1) != levelName(level))
                return false;
            return patternMatches(pattern.substr(0, pattern.size() - suffix.size()), name);
        }
    }
    return patternMatches(pattern, name);
}

void toStandardError(Category category, Level level, const std::string& message)
{
    const char* rules = std::getenv("QT_LOGGING_RULES");
    if (!enabledByRules(rules ? rules : "", category, level))
        return;
    std::fprintf(stderr, "%s: %s\n", categoryName(category), message.c_str());
}

}  // namespace

void setSink(Sink sink) { currentSink = sink; }

void write(Category category, Level level, const std::string& message)
{
    (currentSink ? currentSink : toStandardError)(category, level, message);
}

const char* categoryName(Category category)
{
    return category == Category::Handoff ? "vindaro.handoff" : "vindaro.platform";
}

bool enabledByRules(std::string_view rules, Category category, Level level)
{
    // Each well-formed rule that matches overrides the result, so the last one wins; entries
    // without '=' or with a value other than exactly true or false are skipped.
    bool enabled = level == Level::Warning;   // the categories' default
    while (!rules.empty()) {
        const size_t end = rules.find_first_of(";\n");
        const std::string_view rule = trimmed(rules.substr(0, end));
        rules = end == std::string_view::npos ? std::string_view() : rules.substr(end + 1);
        const size_t equals = rule.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view value = trimmed(rule.substr(equals + 1));
        if ((value == "true" || value == "false") && ruleMatches(trimmed(rule.substr(0, equals)), category, level))
            enabled = value == "true";
    }
    return enabled;
}

std::string quoted(std::string_view bytes)
{
    // Quote and backslash are escaped, printable ASCII is kept, and every other byte becomes \x
    // with two lowercase hex digits, e.g. a newline as \x0a.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte >= 0x20 && byte < 0x7f) {
            text += c;
        } else {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 15];
        }
    }
    return text + '"';
}

}  // namespace vindaro::platform::handofflog

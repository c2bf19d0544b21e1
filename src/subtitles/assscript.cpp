/*
 * Splits an SSA or ASS script into a header and timed events in one pass over its lines. Section
 * lines, the ScriptType line and everything outside [Events] go to the header. Inside [Events],
 * the first Format line is parsed and kept, Dialogue lines are set aside, and Comment and other
 * event lines are dropped. With no Format line, one is built from the script type and placed just
 * after the first [Events] line, adding that section when it is missing. The dialogues are then
 * cut by the format into events and sorted by start.
 */
#include "subtitles/assscript.h"

#include <algorithm>
#include <cctype>

namespace vindaro::subtitles {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// The default columns used when [Events] has no Format line: a ScriptType containing '+' picks the
// first, any other (or none) the second.
constexpr std::string_view kAssFormat = "Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";
constexpr std::string_view kSsaFormat = "Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text";

std::string_view trimmed(std::string_view s)
{
    const std::size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// `line` starts with `key` (any letter case); what follows it, trimmed.
std::optional<std::string_view> valueAfter(std::string_view line, std::string_view key)
{
    // `key` must already be lower case, because only the line's prefix is folded before comparing.
    if (line.size() < key.size() || lower(line.substr(0, key.size())) != key)
        return std::nullopt;
    return trimmed(line.substr(key.size()));
}

// `value` cut at its first `count - 1` commas: the last field keeps the rest,
// commas and all, as a dialogue's text does.
std::vector<std::string_view> fields(std::string_view value, std::size_t count)
{
    std::vector<std::string_view> out;
    // With count npos, as Format::parse passes, every comma cuts; count 0 or 1 returns the whole
    // value as one field. Fewer commas than asked give fewer fields, which callers check. Example:
    // "a,b,c,d" with count 3 gives "a", "b", "c,d".
    while (count > 1 && out.size() + 1 < count) {
        const std::size_t comma = value.find(',');
        if (comma == std::string_view::npos)
            break;
        out.push_back(value.substr(0, comma));
        value.remove_prefix(comma + 1);
    }
    out.push_back(value);
    return out;
}

// "H:MM:SS.cc" as centiseconds; other digits after the point than two are
// read as a fraction of a second. Up to six digits a part, so that any time
// read stays far inside GStreamer's nanosecond clock.
std::optional<std::int64_t> centiseconds(std::string_view text)
{
    text = trimmed(text);
    std::int64_t parts[3] = {0, 0, 0};
    int part = 0;
    std::size_t digits = 0;
    std::size_t i = 0;
    // Each colon needs a digit before it, and at most two colons are taken. Any other character,
    // or a seventh digit in a part, refuses the time. Minutes and seconds are not capped at 59.
    for (; i < text.size() && text[i] != '.'; ++i) {
        const char c = text[i];
        if (c == ':' && part < 2 && digits > 0) {
            ++part;
            digits = 0;
        } else if (std::isdigit(static_cast<unsigned char>(c)) && digits < 6) {
            parts[part] = parts[part] * 10 + (c - '0');
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    // Exactly three parts, the last non-empty: "1:02" and "1:02:" are refused.
    if (part != 2 || digits == 0)
        return std::nullopt;
    std::int64_t fraction = 0;
    int scale = 10;
    // Starts just past the point, or past the end when there is none, giving no fraction. Tenths
    // weigh 10, hundredths 1 and later digits 0, so "1:02:03.456" gives 3723*100 + 40 + 5 = 372345
    // and "0:00:01.5" gives 150.
    for (++i; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        fraction += (text[i] - '0') * scale;
        scale /= 10;
    }
    return ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 100 + fraction;
}

struct Format {
    std::vector<std::string> names;   // lower case
    std::size_t start = 0, end = 0;

    // A missing column leaves its index at names.size(), which makes the format unusable.
    bool usable() const { return start != end && start < names.size() && end < names.size(); }

    static Format parse(std::string_view value)
    {
        Format format;
        for (std::string_view name : fields(value, std::string_view::npos))
            format.names.push_back(lower(trimmed(name)));
        format.start = std::size_t(std::find(format.names.begin(), format.names.end(), "start") - format.names.begin());
        format.end = std::size_t(std::find(format.names.begin(), format.names.end(), "end") - format.names.begin());
        return format;
    }
};

std::optional<AssEvent> eventOf(std::string_view value, const Format& format, std::size_t readOrder)
{
    // Since the last column takes the rest, commas inside Text survive. A line with fewer commas
    // than columns is dropped.
    const std::vector<std::string_view> parts = fields(value, format.names.size());
    if (parts.size() != format.names.size())
        return std::nullopt;
    const auto start = centiseconds(parts[format.start]);
    const auto end = centiseconds(parts[format.end]);
    if (!start || !end || *end <= *start)
        return std::nullopt;
    AssEvent event{*start, *end, std::to_string(readOrder)};
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (i != format.start && i != format.end)
            (event.chunk += ',') += parts[i];
    return event;
}

}  // namespace

bool looksLikeAssScript(std::string_view utf8)
{
    if (utf8.starts_with(kUtf8Mark))
        utf8.remove_prefix(kUtf8Mark.size());
    const std::size_t first = utf8.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && valueAfter(utf8.substr(first), "[script info]").has_value();
}

std::optional<AssScript> parseAssScript(std::string_view utf8)
{
    if (!looksLikeAssScript(utf8))
        return std::nullopt;
    if (utf8.starts_with(kUtf8Mark))
        utf8.remove_prefix(kUtf8Mark.size());

    AssScript script;
    std::vector<std::string_view> header;
    std::optional<std::size_t> eventsSection;   // its place in `header`
    bool inEvents = false;
    std::optional<Format> format;
    bool ass = false;
    std::vector<std::string_view> dialogues;
    // Splits on '\n' and drops one trailing '\r', so LF and CRLF both work. Text ending in a
    // newline yields no empty last line.
    for (std::size_t from = 0; from < utf8.size();) {
        const std::size_t newline = std::min(utf8.find('\n', from), utf8.size());
        std::string_view line = utf8.substr(from, newline - from);
        from = newline + 1;
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const std::string_view bare = trimmed(line);
        // Any section line ends or starts [Events]. Only the first [Events] is remembered as the
        // place for a built Format line.
        if (bare.starts_with('[')) {
            inEvents = lower(bare) == "[events]";
            if (inEvents && !eventsSection)
                eventsSection = header.size();
            line = bare;   // libass knows a section only from the line's start
        } else if (const auto type = valueAfter(bare, "scripttype:")) {
            ass = lower(*type).find('+') != std::string::npos;
        } else if (inEvents) {
            // Only the first Format line is parsed; later ones stay in the header unparsed.
            if (const auto value = valueAfter(bare, "format:"); value && !format)
                format = Format::parse(*value);
            else if (const auto dialogue = valueAfter(bare, "dialogue:"))
                dialogues.push_back(*dialogue);
            if (!valueAfter(bare, "format:"))
                continue;   // events and comments stay out of the header
        }
        header.push_back(line);
    }

    const std::string defaultFormat = std::string("Format: ") + std::string(ass ? kAssFormat : kSsaFormat);
    if (!format) {
        // substr(7) drops "Format:", and parse trims the space that follows it.
        format = Format::parse(defaultFormat.substr(7));
        if (!eventsSection) {
            header.push_back("[Events]");
            eventsSection = header.size() - 1;
        }
        // The header holds views, and defaultFormat lives until the function returns, so this view
        // stays valid through the joining below.
        header.insert(header.begin() + std::ptrdiff_t(*eventsSection) + 1, defaultFormat);
    }
    for (std::string_view line : header)
        (script.header += line) += '\n';
    // An unusable format keeps the header but yields no events. Read order is the index among all
    // Dialogue lines, so dropped lines leave gaps in it.
    if (format->usable())
        for (std::size_t i = 0; i < dialogues.size(); ++i)
            if (auto event = eventOf(dialogues[i], *format, i))
                script.events.push_back(*std::move(event));
    // Events were added in file order, so the stable sort keeps that order among equal starts.
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const AssEvent& a, const AssEvent& b) { return a.startCs < b.startCs; });
    return script;
}

}  // namespace vindaro::subtitles

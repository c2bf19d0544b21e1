#pragma once
// An SSA or ASS script split the way Matroska carries one, which is what
// libass (GStreamer's assrender) takes: the header (script info, styles, the
// events' format line, embedded fonts) once, then each dialogue line as an
// event of its own with its start and end, written "ReadOrder,Layer,Style,
// Name,MarginL,MarginR,MarginV,Effect,Text" (the line's fields without its
// start and end, after its place in the file).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vindaro::subtitles {

struct AssEvent {
    std::int64_t startCs = 0;   // centiseconds, as scripts write times
    std::int64_t endCs = 0;
    std::string chunk;
};

struct AssScript {
    std::string header;
    std::vector<AssEvent> events;   // by start time; equal starts in file order
};

// True when UTF-8 text (a byte-order mark and blank space before it allowed)
// starts as a script does, with its "[Script Info]" section.
bool looksLikeAssScript(std::string_view utf8);

// The script in `utf8`; nullopt when it is no script. Dialogue lines whose
// times cannot be read, or that end before they start, are left out.
std::optional<AssScript> parseAssScript(std::string_view utf8);

}  // namespace vindaro::subtitles

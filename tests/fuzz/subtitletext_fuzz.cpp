// Subtitle text decoding: the encoding guess over any bytes, as a broken or
// hostile subtitle file could start, whole or cut anywhere; the reading of
// those bytes as UTF-8 in each encoding; an SSA or ASS script split into its
// header and events; and the side-file name match over any pair of names.
// None may crash, and each answer must be one the player can act on.
#include "fuzzcheck.h"
#include "subtitles/assscript.h"
#include "subtitles/sidefile.h"
#include "subtitles/textencoding.h"

#include <cstdint>
#include <string_view>

using namespace vindaro::subtitles;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const bool whole : {true, false}) {
        const TextEncoding encoding = detectTextEncoding(bytes, whole);
        FUZZ_CHECK(!encodingName(encoding).empty());
        if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
            FUZZ_CHECK(encoding == TextEncoding::Utf8);
    }

    // Whatever the bytes, each reading gives valid UTF-8: reading it again as
    // UTF-8 changes nothing.
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Utf16LE, TextEncoding::Cp932,
                                        TextEncoding::EucJp, TextEncoding::Iso2022Jp}) {
        const std::string utf8 = decodeToUtf8(bytes, encoding);
        FUZZ_CHECK(decodeToUtf8(utf8, TextEncoding::Utf8) == utf8 || utf8.starts_with("\xEF\xBB\xBF"));
    }

    if (const auto script = parseAssScript(bytes)) {
        FUZZ_CHECK(script->header.find("Format:") != std::string::npos);
        for (std::size_t i = 0; i < script->events.size(); ++i) {
            FUZZ_CHECK(script->events[i].endCs > script->events[i].startCs);
            FUZZ_CHECK(i == 0 || script->events[i - 1].startCs <= script->events[i].startCs);
        }
    }

    // A medium's base name and a candidate, split at the first '/' (which no
    // file name holds).
    const std::size_t slash = bytes.find('/');
    const std::string_view base = bytes.substr(0, slash);
    const std::string_view candidate = slash == std::string_view::npos ? std::string_view() : bytes.substr(slash + 1);
    if (const auto rank = sideFileRank(base, candidate)) {
        FUZZ_CHECK(*rank >= 0 && *rank < 12);
        FUZZ_CHECK(candidate.size() > base.size() && candidate.substr(0, base.size()) == base
                   && candidate[base.size()] == '.');
    }
    return 0;
}

// Subtitle text decoding: the encoding guess over any bytes, as a broken or
// hostile subtitle file could start, whole or cut anywhere; and the side-file
// name match over any pair of names. Neither may crash, and each answer must
// be one the player can act on.
#include "fuzzcheck.h"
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

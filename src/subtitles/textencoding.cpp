#include "subtitles/textencoding.h"

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <langinfo.h>
#include <optional>

namespace vindaro::subtitles {

namespace {

using Byte = std::uint8_t;

Byte at(std::string_view s, std::size_t i)
{
    return Byte(s[i]);
}

bool startsWith(std::string_view s, std::initializer_list<Byte> bom)
{
    if (s.size() < bom.size())
        return false;
    std::size_t i = 0;
    for (Byte b : bom)
        if (at(s, i++) != b)
            return false;
    return true;
}

bool inRange(Byte b, Byte low, Byte high)
{
    return b >= low && b <= high;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view s, bool wholeText)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const Byte b = at(s, i);
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        Byte secondLow = 0x80, secondHigh = 0xBF;
        if (inRange(b, 0xC2, 0xDF)) {
            length = 2;
        } else if (inRange(b, 0xE0, 0xEF)) {
            length = 3;
            if (b == 0xE0)
                secondLow = 0xA0;
            else if (b == 0xED)
                secondHigh = 0x9F;
        } else if (inRange(b, 0xF0, 0xF4)) {
            length = 4;
            if (b == 0xF0)
                secondLow = 0x90;
            else if (b == 0xF4)
                secondHigh = 0x8F;
        } else {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (i + k >= s.size())
                return !wholeText;   // cut off by the end of the sample
            const Byte c = at(s, i + k);
            const bool ok = k == 1 ? inRange(c, secondLow, secondHigh) : inRange(c, 0x80, 0xBF);
            if (!ok)
                return false;
        }
        i += length;
    }
    return true;
}

// UTF-16 without a mark: the ASCII of timings and numbers leaves a zero byte
// in every other place, on the same side throughout.
std::optional<TextEncoding> utf16WithoutMark(std::string_view s)
{
    const std::size_t pairs = std::min<std::size_t>(s.size(), 4096) / 2;
    if (pairs < 8)
        return std::nullopt;
    std::size_t zeroFirst = 0, zeroSecond = 0;
    for (std::size_t p = 0; p < pairs; ++p) {
        zeroFirst += at(s, 2 * p) == 0;
        zeroSecond += at(s, 2 * p + 1) == 0;
    }
    const auto mostly = [pairs](std::size_t n) { return n * 10 >= pairs * 3; };
    const auto rarely = [pairs](std::size_t n) { return n * 10 <= pairs; };
    if (mostly(zeroSecond) && rarely(zeroFirst))
        return TextEncoding::Utf16LE;
    if (mostly(zeroFirst) && rarely(zeroSecond))
        return TextEncoding::Utf16BE;
    return std::nullopt;
}

// How a text reads in one Japanese encoding: characters of two (or three)
// bytes, half-width katakana, and bytes that the encoding cannot hold there.
struct Tally {
    std::size_t wide = 0;
    std::size_t halfWidthKana = 0;
    std::size_t errors = 0;

    bool plausible() const { return wide > 0 && errors * 50 <= wide + halfWidthKana; }
    // EUC-JP read as CP932 falls apart into half-width katakana; real text
    // has few of them.
    long score() const { return long(wide) - long(halfWidthKana) - 10 * long(errors); }
};

// Reads one multi-byte character whose trail bytes must each pass `trailOk`;
// returns how many bytes it took, counting an error when a trail byte fails.
template <typename TrailOk>
std::size_t takeTrail(std::string_view s, std::size_t i, std::size_t trailBytes, bool wholeText, Tally& t,
                      std::size_t& counter, TrailOk trailOk)
{
    for (std::size_t k = 1; k <= trailBytes; ++k) {
        if (i + k >= s.size()) {
            if (wholeText)
                ++t.errors;
            return s.size() - i;
        }
        if (!trailOk(at(s, i + k))) {
            ++t.errors;
            return 1;   // resynchronise on the next byte
        }
    }
    ++counter;
    return trailBytes + 1;
}

Tally tallyCp932(std::string_view s, bool wholeText)
{
    Tally t;
    const auto trailOk = [](Byte c) { return inRange(c, 0x40, 0x7E) || inRange(c, 0x80, 0xFC); };
    for (std::size_t i = 0; i < s.size();) {
        const Byte b = at(s, i);
        if (b < 0x80) {
            ++i;
        } else if (inRange(b, 0xA1, 0xDF)) {
            ++t.halfWidthKana;
            ++i;
        } else if (inRange(b, 0x81, 0x9F) || inRange(b, 0xE0, 0xFC)) {
            i += takeTrail(s, i, 1, wholeText, t, t.wide, trailOk);
        } else {
            ++t.errors;
            ++i;
        }
    }
    return t;
}

Tally tallyEucJp(std::string_view s, bool wholeText)
{
    Tally t;
    const auto wideOk = [](Byte c) { return inRange(c, 0xA1, 0xFE); };
    const auto kanaOk = [](Byte c) { return inRange(c, 0xA1, 0xDF); };
    for (std::size_t i = 0; i < s.size();) {
        const Byte b = at(s, i);
        if (b < 0x80)
            ++i;
        else if (b == 0x8E)
            i += takeTrail(s, i, 1, wholeText, t, t.halfWidthKana, kanaOk);
        else if (b == 0x8F)   // JIS X 0212
            i += takeTrail(s, i, 2, wholeText, t, t.wide, wideOk);
        else if (inRange(b, 0xA1, 0xFE))
            i += takeTrail(s, i, 1, wholeText, t, t.wide, wideOk);
        else {
            ++t.errors;
            ++i;
        }
    }
    return t;
}

std::optional<TextEncoding> japaneseGuess(std::string_view s, bool wholeText)
{
    const Tally sjis = tallyCp932(s, wholeText);
    const Tally euc = tallyEucJp(s, wholeText);
    if (!sjis.plausible() && !euc.plausible())
        return std::nullopt;
    if (sjis.plausible() != euc.plausible())
        return sjis.plausible() ? TextEncoding::Cp932 : TextEncoding::EucJp;
    return euc.score() > sjis.score() ? TextEncoding::EucJp : TextEncoding::Cp932;
}

}  // namespace

TextEncoding detectTextEncoding(std::string_view sample, bool wholeText)
{
    if (startsWith(sample, {0xEF, 0xBB, 0xBF}))
        return TextEncoding::Utf8;
    if (startsWith(sample, {0xFF, 0xFE}))
        return TextEncoding::Utf16LE;
    if (startsWith(sample, {0xFE, 0xFF}))
        return TextEncoding::Utf16BE;
    if (const auto utf16 = utf16WithoutMark(sample))
        return *utf16;
    if (sample.find('\0') != std::string_view::npos)
        return TextEncoding::Locale;   // not text: nothing to guess from
    if (isValidUtf8(sample, wholeText))
        return TextEncoding::Utf8;
    return japaneseGuess(sample, wholeText).value_or(TextEncoding::Locale);
}

std::string encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf16LE: return "UTF-16LE";
    case TextEncoding::Utf16BE: return "UTF-16BE";
    case TextEncoding::Cp932: return "CP932";
    case TextEncoding::EucJp: return "EUC-JP";
    case TextEncoding::Locale: break;
    }
    const char* codeset = nl_langinfo(CODESET);
    return codeset && *codeset ? codeset : "UTF-8";
}

}  // namespace vindaro::subtitles

#include "subtitles/textencoding.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <iconv.h>
#include <initializer_list>
#include <langinfo.h>
#include <optional>
#include <vector>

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

// ISO-2022-JP is seven-bit text that switches to two-byte JIS X 0208 (or
// 0212, or half-width katakana) with escape sequences; UTF-8 never holds them.
bool hasIso2022JpEscapes(std::string_view s)
{
    for (std::string_view escape : {"\x1B$B", "\x1B$@", "\x1B$(D", "\x1B(I"})
        if (s.find(escape) != std::string_view::npos)
            return std::all_of(s.begin(), s.end(), [](char c) { return Byte(c) < 0x80; });
    return false;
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
    if (hasIso2022JpEscapes(sample))
        return TextEncoding::Iso2022Jp;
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
    case TextEncoding::Iso2022Jp: return "ISO-2022-JP";
    case TextEncoding::Locale: break;
    }
    const char* codeset = nl_langinfo(CODESET);
    return codeset && *codeset ? codeset : "UTF-8";
}

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";   // U+FFFD

// `bytes` converted from `from` to UTF-8 by iconv. Strict, nullopt at the
// first sequence `from` cannot hold (or that the text ends inside); lossy,
// such a byte becomes U+FFFD and the reading goes on after it. Nullopt also
// when iconv does not know `from`.
std::optional<std::string> convertToUtf8(std::string_view bytes, const std::string& from, bool lossy)
{
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == iconv_t(-1))
        return std::nullopt;
    std::string out;
    std::vector<char> chunk(64 * 1024);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    bool failed = false;
    for (;;) {
        char* outPtr = chunk.data();
        std::size_t outLeft = chunk.size();
        // With no input left, the call ends what a stateful encoding holds.
        const bool ending = inLeft == 0;
        const std::size_t done = ending ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                        : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const int error = done == std::size_t(-1) ? errno : 0;
        out.append(chunk.data(), std::size_t(outPtr - chunk.data()));
        if (error == E2BIG || (error == 0 && !ending))
            continue;
        if (error == 0)
            break;
        if (!lossy || (error != EILSEQ && error != EINVAL)) {
            failed = true;
            break;
        }
        out += kReplacement;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);   // back to the initial state
    }
    iconv_close(cd);
    if (failed)
        return std::nullopt;
    if (out.starts_with(kUtf8Mark))
        out.erase(0, kUtf8Mark.size());
    return out;
}

// ISO-2022-JP rewritten as the EUC-JP bytes of the same characters, so that
// it is read by the same EUC-JP readings, vendor characters included (Windows
// writes NEC's characters into ISO-2022-JP too). Each line starts in ASCII.
std::string iso2022JpAsEucJp(std::string_view s)
{
    enum class Set { Ascii, Jis0208, Jis0212, Kana } set = Set::Ascii;
    const std::pair<std::string_view, Set> escapes[] = {
        {"\x1B$B", Set::Jis0208}, {"\x1B$@", Set::Jis0208}, {"\x1B$(D", Set::Jis0212},
        {"\x1B(I", Set::Kana},    {"\x1B(B", Set::Ascii},   {"\x1B(J", Set::Ascii},
    };
    const auto isJis = [](Byte b) { return inRange(b, 0x21, 0x7E); };
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto escape = std::find_if(std::begin(escapes), std::end(escapes),
                                         [&](const auto& e) { return s.substr(i).starts_with(e.first); });
        if (escape != std::end(escapes)) {
            set = escape->second;
            i += escape->first.size();
            continue;
        }
        const Byte b = at(s, i);
        if (b == '\n' || b == '\r')
            set = Set::Ascii;
        if (b == 0x0E || b == 0x0F) {   // shift out to katakana and back in
            set = b == 0x0E ? Set::Kana : Set::Ascii;
            ++i;
        } else if ((set == Set::Jis0208 || set == Set::Jis0212) && isJis(b) && i + 1 < s.size()
                   && isJis(at(s, i + 1))) {
            if (set == Set::Jis0212)
                out += '\x8F';
            out += char(b | 0x80);
            out += char(at(s, i + 1) | 0x80);
            i += 2;
        } else if (set == Set::Kana && inRange(b, 0x21, 0x5F)) {
            out += '\x8E';
            out += char(b | 0x80);
            ++i;
        } else {
            out += char(b);
            ++i;
        }
    }
    return out;
}

// The readings of an encoding, plain first; a later one adds the vendor
// characters (EUC-JP-MS holds NEC's and IBM's, as CP51932 does; CP932 has
// them already).
std::vector<std::string> readingsOf(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::EucJp:
    case TextEncoding::Iso2022Jp: return {"EUC-JP", "EUC-JP-MS"};
    default: return {encodingName(encoding)};
    }
}

}  // namespace

std::string decodeToUtf8(std::string_view bytes, TextEncoding encoding)
{
    const std::string rewritten = encoding == TextEncoding::Iso2022Jp ? iso2022JpAsEucJp(bytes) : std::string();
    const std::string_view text = encoding == TextEncoding::Iso2022Jp ? std::string_view(rewritten) : bytes;
    const std::vector<std::string> readings = readingsOf(encoding);
    for (const std::string& reading : readings)
        if (auto utf8 = convertToUtf8(text, reading, false))
            return *std::move(utf8);
    for (const std::string& reading : {readings.back(), std::string("UTF-8")})
        if (auto utf8 = convertToUtf8(text, reading, true))
            return *std::move(utf8);
    return {};
}

}  // namespace vindaro::subtitles

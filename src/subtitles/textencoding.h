#pragma once
// Finding the text encoding of a subtitle file from its first bytes, without
// a setting: a byte-order mark, UTF-16 without one, the escape sequences of
// ISO-2022-JP, valid UTF-8, else a guess between the two Japanese encodings
// still common in subtitle files (CP932, that is Shift-JIS as Windows writes
// it, and EUC-JP), else the locale's encoding. A wrong guess only shows wrong
// characters, so the guess may be bold; it must only never fail on any input.
// And reading a text in the encoding found, as UTF-8.
#include <string>
#include <string_view>

namespace vindaro::subtitles {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Cp932, EucJp, Iso2022Jp, Locale };

// `sample` is the start of the text (or all of it when `wholeText`); a
// character cut off at the end of a partial sample is not held against it.
TextEncoding detectTextEncoding(std::string_view sample, bool wholeText);

// The name iconv and GLib know the encoding by; Locale gives the name of the
// process locale's encoding ("UTF-8" when it cannot be told).
std::string encodingName(TextEncoding encoding);

// `bytes` read in `encoding`, as UTF-8 without a byte-order mark. Japanese
// encodings are read with the vendor characters Windows adds (NEC's ①, ㈱,
// IBM's 髙) where the plain form fails on them; a byte that no reading takes
// becomes U+FFFD, so any input gives text.
std::string decodeToUtf8(std::string_view bytes, TextEncoding encoding);

}  // namespace vindaro::subtitles

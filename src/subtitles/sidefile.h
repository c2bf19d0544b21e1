#pragma once
// The subtitle file that goes with a local medium: a file beside it with the
// same base name and a subtitle extension, "Movie.srt" for "Movie.mkv", or
// with one label between, "Movie.ja.srt". Names are bytes, as the file
// system spells them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vindaro::subtitles {

// How well a file name in the medium's folder suits the medium whose file
// name without its extension is `mediaBase` (lower ranks win); nullopt when
// it is no subtitle file of that medium. Extensions .srt, .ass, .ssa and .vtt
// in any letter case. Japanese labels (ja, jp, jpn, japanese, 日本語) come
// first, then the name without a label, then any other label; within each,
// .srt before .ass, .ssa and .vtt.
std::optional<int> sideFileRank(std::string_view mediaBase, std::string_view candidate);

// The best subtitle file beside `mediaPath` (a regular file, or a link to
// one), ties broken by name; empty when there is none or the folder cannot be
// read.
std::string sideFileFor(const std::string& mediaPath);

// How a subtitle file is handed to GStreamer. Its type finding and parser
// take a file as it stands only when it is UTF-8, at least as long as the type
// finder looks (129 bytes) and ends in a blank line (the parser drops a last
// cue without one); any other file is given as a private UTF-8 copy that meets
// all three, read in the encoding found here. A file too large for subtitles,
// or with a line no subtitle has, is not given at all: the parser would hold
// it whole.
struct SubtitleSource {
    std::string encoding;   // the encoding the file is read in
    std::string refusal;    // why the file is not shown; empty when it is
    bool copied = false;    // give `copy` in place of the file
    std::string copy;       // UTF-8 text, when `copied`
};
inline constexpr std::size_t kMaxSubtitleBytes = 16 * 1024 * 1024;
inline constexpr std::size_t kMaxSubtitleLineBytes = 64 * 1024;
SubtitleSource subtitleSourceOf(const std::string& path);

}  // namespace vindaro::subtitles

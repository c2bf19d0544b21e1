#pragma once
// The subtitle file that goes with a local medium: a file beside it with the
// same base name and a subtitle extension, "Movie.srt" for "Movie.mkv", or
// with one label between, "Movie.ja.srt". Names are bytes, as the file
// system spells them.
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

// The first `limit` bytes of a file at most (empty when it cannot be read),
// and whether that was the whole file.
struct Sample {
    std::string bytes;
    bool whole = false;
};
Sample readSample(const std::string& path, std::size_t limit);

// The encoding a subtitle file is read in, from a bounded sample of its start.
// GStreamer takes a UTF-16 file for text only when it starts with a
// byte-order mark: `missingMark` is the mark a copy of the file must start
// with, empty when the file is no UTF-16 or has its mark.
struct SubtitleEncoding {
    std::string name;
    std::string missingMark;
};
SubtitleEncoding subtitleEncodingOf(const std::string& path);

}  // namespace vindaro::subtitles

/*
 * Finds the subtitle file beside a medium and prepares it for GStreamer. sideFileFor scans the
 * medium's folder, ranks names with sideFileRank and keeps the lowest rank, breaking ties by name.
 * subtitleSourceOf reads a file within size and line limits and detects its encoding from the
 * first 64 KiB. It then decodes the file to UTF-8 and decides whether the file can be handed over
 * unchanged or only as a completed copy.
 */
#include "subtitles/sidefile.h"

#include "subtitles/textencoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace vindaro::subtitles {

namespace {

constexpr std::size_t kSampleBytes = 64 * 1024;
constexpr std::array<std::string_view, 4> kExtensions{"srt", "ass", "ssa", "vtt"};
constexpr std::array<std::string_view, 5> kJapaneseLabels{"ja", "jp", "jpn", "japanese", "日本語"};

bool equalsAsciiNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

template <std::size_t N>
std::optional<int> indexIn(const std::array<std::string_view, N>& list, std::string_view word)
{
    for (std::size_t i = 0; i < N; ++i)
        if (equalsAsciiNoCase(list[i], word))
            return int(i);
    return std::nullopt;
}

// The label rank is multiplied by the extension count in sideFileRank, so the label decides before
// the extension does.
int labelRank(std::string_view label)
{
    if (label.empty())
        return 1;
    return indexIn(kJapaneseLabels, label) ? 0 : 2;
}

std::string baseOf(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    const std::size_t dot = name.rfind('.');
    // A name with no dot, or whose only dot leads it (".hidden"), is its own base; "a.b.mkv" gives
    // "a.b".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::optional<int> sideFileRank(std::string_view mediaBase, std::string_view candidate)
{
    // The base must match byte for byte, case included, followed by a dot and at least one more
    // byte.
    if (mediaBase.empty() || candidate.size() <= mediaBase.size() + 1
        || candidate.substr(0, mediaBase.size()) != mediaBase || candidate[mediaBase.size()] != '.')
        return std::nullopt;
    const std::string_view rest = candidate.substr(mediaBase.size() + 1);
    const std::size_t dot = rest.rfind('.');
    const std::string_view label = dot == std::string_view::npos ? std::string_view() : rest.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
    const auto extensionRank = indexIn(kExtensions, extension);
    // Two labels ("Movie.ja.en.srt") and an empty label ("Movie..srt") are refused. For base
    // "Movie": "Movie.ja.srt" ranks 0*4+0 = 0, "Movie.ASS" 1*4+1 = 5, "Movie.en.vtt" 2*4+3 = 11.
    if (!extensionRank || label.find('.') != std::string_view::npos
        || (dot != std::string_view::npos && label.empty()))
        return std::nullopt;
    return labelRank(label) * int(kExtensions.size()) + *extensionRank;
}

std::string sideFileFor(const std::string& mediaPath)
{
    namespace fs = std::filesystem;
    const fs::path media(mediaPath);
    const std::string base = baseOf(media);
    fs::path folder = media.parent_path();
    // A bare file name has no parent, so the current folder is scanned and the result reads
    // "./name".
    if (folder.empty())
        folder = ".";
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    std::optional<std::pair<int, std::string>> best;
    // An error while opening the folder gives an empty result. An error while stepping ends the
    // scan, keeping the best name found so far.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        const auto rank = sideFileRank(base, name);
        // Skips the medium itself, which would otherwise match when its own extension is a
        // subtitle one.
        if (!rank || name == media.filename().string())
            continue;
        std::error_code statError;
        if (!fs::is_regular_file(entries->path(), statError))   // follows links; no FIFO, device or folder
            continue;
        const std::pair<int, std::string> candidate{*rank, name};
        if (!best || candidate < *best)
            best = candidate;
    }
    return best ? (folder / best->second).string() : std::string();
}

namespace {

// What GStreamer's subtitle type finder reads before it can tell anything.
constexpr std::size_t kTypeFindBytes = 129;

// The whole file, unless it is larger than subtitles are or holds a line
// longer than any cue's: then the reason, and nothing kept of what was read.
struct BoundedRead {
    std::string bytes;
    std::string refusal;
};

BoundedRead readBounded(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // When the size cannot be read, this check is skipped and the loop below enforces the limit
    // while reading.
    if (!error && size > kMaxSubtitleBytes)
        return {{}, "larger than 16 MiB"};
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {{}, "cannot be read"};
    std::string bytes;
    std::array<char, 64 * 1024> chunk;
    std::size_t lineBytes = 0;
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        const std::string_view read(chunk.data(), std::size_t(in.gcount()));
        for (const char c : read) {
            // The count carries across chunk boundaries, and both CR and LF end a line.
            lineBytes = c == '\n' || c == '\r' ? 0 : lineBytes + 1;
            if (lineBytes > kMaxSubtitleLineBytes)
                return {{}, "has a line longer than 64 KiB"};
        }
        // Checked before appending, so `bytes` never exceeds the limit, even for a file longer
        // than file_size reported.
        if (bytes.size() + read.size() > kMaxSubtitleBytes)
            return {{}, "larger than 16 MiB"};
        bytes += read;
    }
    return {std::move(bytes), {}};
}

// The text ends in a blank line: two line ends after its last character.
bool endsInBlankLine(std::string_view text)
{
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    const std::string_view tail = last == std::string_view::npos ? text : text.substr(last + 1);
    // Only line ends after the last visible character count: "Hi\r\n\r\n" passes, while "Hi\n" and
    // "Hi\r\r" do not.
    return std::count(tail.begin(), tail.end(), '\n') >= 2;
}

// The text with one blank line after its end, and blank lines after that
// until the type finder has enough to read.
std::string completed(std::string text)
{
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    // Trailing blanks are cut first, so exactly one blank line follows. Example: "Hi" becomes
    // "Hi\n\n", then 125 more newlines pad it to 129 bytes.
    text.resize(last == std::string::npos ? 0 : last + 1);
    text += "\n\n";
    if (text.size() < kTypeFindBytes)
        text.resize(kTypeFindBytes, '\n');
    return text;
}

}  // namespace

SubtitleSource subtitleSourceOf(const std::string& path)
{
    SubtitleSource source;
    BoundedRead read = readBounded(path);
    if (!read.refusal.empty()) {
        source.refusal = std::move(read.refusal);
        return source;
    }
    const std::string& bytes = read.bytes;
    const std::string_view sample = std::string_view(bytes).substr(0, kSampleBytes);
    // wholeText is true only when the sample is the whole file, so a sequence cut off at the
    // sample's end counts against an encoding only then.
    const TextEncoding encoding = detectTextEncoding(sample, sample.size() == bytes.size());
    source.encoding = encodingName(encoding);
    std::string text = decodeToUtf8(bytes, encoding);
    // The length is measured on the file itself, as the type finder reads it. A byte replaced
    // while decoding, as can happen past the sample that judged the file UTF-8, makes the text
    // differ from the file's end and forces a copy.
    const bool asIs = encoding == TextEncoding::Utf8 && bytes.size() >= kTypeFindBytes && endsInBlankLine(text)
        && std::string_view(bytes).ends_with(text);   // valid throughout (a byte-order mark aside)
    // When the file passes, `copied` stays false and `copy` empty, and the file itself is used.
    if (!asIs) {
        source.copied = true;
        source.copy = completed(std::move(text));
    }
    return source;
}

}  // namespace vindaro::subtitles

#include "subtitles/sidefile.h"

#include "subtitles/textencoding.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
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
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::optional<int> sideFileRank(std::string_view mediaBase, std::string_view candidate)
{
    if (mediaBase.empty() || candidate.size() <= mediaBase.size() + 1
        || candidate.substr(0, mediaBase.size()) != mediaBase || candidate[mediaBase.size()] != '.')
        return std::nullopt;
    const std::string_view rest = candidate.substr(mediaBase.size() + 1);
    const std::size_t dot = rest.rfind('.');
    const std::string_view label = dot == std::string_view::npos ? std::string_view() : rest.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
    const auto extensionRank = indexIn(kExtensions, extension);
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
    if (folder.empty())
        folder = ".";
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    std::optional<std::pair<int, std::string>> best;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        const auto rank = sideFileRank(base, name);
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

Sample readSample(const std::string& path, std::size_t limit)
{
    Sample sample;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return sample;
    sample.bytes.resize(limit);
    in.read(sample.bytes.data(), std::streamsize(limit));
    sample.bytes.resize(std::size_t(in.gcount()));
    sample.whole = sample.bytes.size() < limit || in.peek() == std::char_traits<char>::eof();
    return sample;
}

SubtitleEncoding subtitleEncodingOf(const std::string& path)
{
    const Sample sample = readSample(path, kSampleBytes);
    const TextEncoding encoding = detectTextEncoding(sample.bytes, sample.whole);
    const std::string mark = encoding == TextEncoding::Utf16LE   ? "\xFF\xFE"
                             : encoding == TextEncoding::Utf16BE ? "\xFE\xFF"
                                                                 : "";
    return {encodingName(encoding), sample.bytes.starts_with(mark) ? std::string() : mark};
}

}  // namespace vindaro::subtitles

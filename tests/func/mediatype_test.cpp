// The one-line media type description and the format blocks it reads.
#include "func/mediatype.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

using namespace vindaro::func;

namespace {

constexpr Guid kNull{};
constexpr Guid kVideo = guids::MediaTypeVideo;
constexpr Guid kAudio = guids::MediaTypeAudio;

QByteArray VideoBlock(const Guid& formatType, qint32 w, qint32 h, quint16 bits, quint32 compression)
{
    // Only width, height, bit count and compression are given; the block builders still write the
    // other fields, which the one-line text never shows.
    const PictureFormat p{w, h, bits, compression};
    // The builder is chosen by format GUID, so each block has the layout its formattype promises.
    // The aspect pairs 4:3 and 16:9 are fixed because the description does not print them.
    if (formatType == guids::FormatVideoInfo2)
        return VideoInfoHeader2(p, 4, 3);
    if (formatType == guids::FormatMpegVideo)
        return Mpeg1VideoInfo(p);
    if (formatType == guids::FormatMpeg2Video)
        return Mpeg2VideoInfo(p, 16, 9);
    // Any other format GUID falls back to the plain VIDEOINFOHEADER layout, the 88-byte block
    // whose bitmap header starts at 48.
    return VideoInfoHeader(p);
}

QByteArray WaveBlock(quint16 tag, quint32 rate, quint16 bits, quint16 channels)
{
    // SoundFormat follows WAVEFORMATEX order: tag, channels, rate, average byte rate, block
    // alignment, bits, as FormatBlocks reads them back. The two middle fields stay zero because
    // the text never shows them.
    return WaveFormatEx(SoundFormat{tag, channels, rate, 0, 0, bits});
}

// `what` is streamed after a failed EXPECT_EQ, so a failing row names itself instead of an index.
struct Case {
    const char* what;
    MediaType type;
    QByteArray text;
};

}  // namespace

// The expected strings keep each spacing quirk. Video details start with a space, audio details
// with none, and a video type without a usable block still ends in that blank. An unnamed major or
// subtype reads "UnKnown " with a trailing space, while an unnamed format or wave tag reads
// "Unknown".
TEST(MediaTypeToText, DescribesTypesAsDocumented)
{
    const Guid yuy2 = FourCCGuid("YUY2");
    const Guid pcm = TagGuid(0x0001);
    // Rows pair a type with the exact bytes expected, including cases where the block is too
    // short, belongs to another layout or is absent. Each of those yields just the names with no
    // details.
    const Case cases[] = {
        {"YUY2 in VIDEOINFOHEADER",
         {kVideo, yuy2, guids::FormatVideoInfo, VideoBlock(guids::FormatVideoInfo, 640, 480, 16, FourCC("YUY2"))},
         "Video:YUY2: YUY2 640X480, 16 bits"},
        {"top-down RGB24 keeps the minus sign",
         {kVideo, guids::SubtypeRGB24, guids::FormatVideoInfo, VideoBlock(guids::FormatVideoInfo, 320, -240, 24, 0)},
         "Video:RGB24: RGB 320X-240, 24 bits"},
        {"PCM audio",
         {kAudio, pcm, guids::FormatWaveFormatEx, WaveBlock(1, 44100, 16, 2)},
         "Audio:PCM:PCM, 44100 Hz, 16 Bits, 2 Ch"},
        {"MP3 subtype is not in the subtype table",
         {kAudio, TagGuid(0x0055), guids::FormatWaveFormatEx, WaveBlock(0x55, 44100, 0, 2)},
         "Audio:UnKnown :MPEGLAYER3, 44100 Hz, 0 Bits, 2 Ch"},
        {"video without a block keeps its blank", {kVideo, yuy2, guids::FormatVideoInfo, {}}, "Video:YUY2: "},
        {"audio without a block adds nothing", {kAudio, pcm, guids::FormatWaveFormatEx, {}}, "Audio:PCM:"},
        {"all-zero GUIDs", {kNull, kNull, kNull, {}}, "UnKnown :UnKnown :Unknown"},
        {"all-zero GUIDs with a block", {kNull, kNull, kNull, WaveBlock(1, 8000, 8, 1)}, "UnKnown :UnKnown :Unknown"},
        {"DIVX compression",
         {kVideo, FourCCGuid("DIVX"), guids::FormatVideoInfo, VideoBlock(guids::FormatVideoInfo, 720, 576, 24, FourCC("DIVX"))},
         "Video:DIVX: DIVX 720X576, 24 bits"},
        {"analogue video is spelt with a small v, 'dvsd' is dvsd_",
         {Guid::parse("{0482DDE1-7817-11CF-8A03-00AA006ECB65}"), FourCCGuid("dvsd"), Guid::parse("{05589F84-C356-11CE-BF01-00AA0055595A}"), {}},
         "Analogvideo:dvsd_:DvInfo"},
        {"capital DVSD is a different subtype",
         {kVideo, FourCCGuid("DVSD"), guids::FormatVideoInfo, {}}, "Video:DVSD: "},
        {"VIDEOINFOHEADER2 reads its picture header at 72",
         {kVideo, FourCCGuid("H264"), guids::FormatVideoInfo2, VideoBlock(guids::FormatVideoInfo2, 1920, 1080, 24, FourCC("H264"))},
         "Video:UnKnown : H264 1920X1080, 24 bits"},
        {"MPEG-1 video reads at 48",
         {kVideo, guids::E436Subtype(0x86), guids::FormatMpegVideo, VideoBlock(guids::FormatMpegVideo, 352, 288, 0, 0)},
         "Video:MPEG1Video: RGB 352X288, 0 bits"},
        {"MPEG-2 video reads at 72",
         {kVideo, guids::SubtypeMpeg2Video, guids::FormatMpeg2Video, VideoBlock(guids::FormatMpeg2Video, 720, 480, 0, FourCC("MPG2"))},
         "Video:MPEG2_VIDEO: MPG2 720X480, 0 bits"},
        {"unknown wave tag",
         {kAudio, TagGuid(0x00FF), guids::FormatWaveFormatEx, WaveBlock(0x00FF, 48000, 16, 6)},
         "Audio:UnKnown :Unknown, 48000 Hz, 16 Bits, 6 Ch"},
        {"a block too short for its fields counts as absent (video)",
         {kVideo, yuy2, guids::FormatVideoInfo, QByteArray(67, '\x01')}, "Video:YUY2: "},
        {"a block too short for its fields counts as absent (audio)",
         {kAudio, pcm, guids::FormatWaveFormatEx, QByteArray(15, '\x01')}, "Audio:PCM:"},
        {"a VIDEOINFOHEADER-sized block under VIDEOINFOHEADER2",
         {kVideo, yuy2, guids::FormatVideoInfo2, VideoBlock(guids::FormatVideoInfo, 640, 480, 16, FourCC("YUY2"))},
         "Video:YUY2: "},
        {"fixed format words",
         {kAudio, guids::SubtypeDolbyAC3, guids::FormatDolbyAC3, {}}, "Audio:DOLBY_AC3:DolbyAC3"},
        {"MPEG-2 audio word",
         {kAudio, guids::SubtypeMpeg2Audio, guids::FormatMpeg2Audio, WaveBlock(0x50, 48000, 16, 2)},
         "Audio:MPEG2_AUDIO:MPEG2Audio"},
        {"LPCM word", {kAudio, guids::SubtypeDvdLpcmAudio, guids::FormatDvdLpcmAudio, {}}, "Audio:DVD_LPCM_AUDIO:DVD_LPCMAudio"},
        {"MPEG streams word", {guids::MediaTypeStream, guids::E436Subtype(0x84), Guid::parse("{05589F83-C356-11CE-BF01-00AA0055595A}"), {}},
         "Stream:MPEG1System:MPEGStreams"},
    };
    // Every row is checked even after one fails, so one run reports all mismatched rows.
    for (const Case& c : cases)
        EXPECT_EQ(MediaTypeToText(c.type), c.text) << c.what;
}

TEST(MediaTypeToText, NamesEveryFamilyOfTheTables)
{
    // Each row stands for a different family of subtype GUIDs: FourCC-based, wave-tag-based,
    // analogue video, the two numbered families and others given in full.
    const std::tuple<Guid, const char*> subtypes[] = {
        {FourCCGuid("smc "), "QTSmc"}, {FourCCGuid("rle "), "QTRle"}, {FourCCGuid("MP42"), "MS-MPEG4"},
        {FourCCGuid("Plum"), "Plum"}, {TagGuid(0x0075), "VOXWARE_MetaSound"}, {TagGuid(0x0241), "SPDIF_TAG_241h"},
        {guids::E436Subtype(0x78), "RGB1"}, {guids::E436Subtype(0x8D), "AIFF"},
        {Guid::parse("{0482DDE2-7817-11CF-8A03-00AA006ECB65}"), "AnalogVideo_NTSC_M"},
        {Guid::parse("{0482DDF6-7817-11CF-8A03-00AA006ECB65}"), "AnalogVideo_SECAM_L"},
        {guids::E06DSubtype(0x22), "MPEG2_PROGRAM"}, {guids::E06DSubtype(0x2F), "PCI"}, {guids::E06DSubtype(0x34), "SDDS"},
        {Guid::parse("{6E8D4A22-310C-11D0-B79A-00AA003767A7}"), "Line21_BytePair"},
        {Guid::parse("{6E8D4A24-310C-11D0-B79A-00AA003767A7}"), "Line21_VBIRawData"},
        {guids::SubtypeArgb32, "ARGB32"}, {Guid::parse("{5A9B6A41-1A22-11D1-BAD9-00609744111A}"), "VPVBI"},
    };
    // The format GUID is kNull and no block is given, so the text ends in ":Unknown" and only the
    // subtype name can vary.
    for (const auto& [guid, name] : subtypes)
        EXPECT_EQ(MediaTypeToText({kVideo, guid, kNull, {}}), "Video:" + QByteArray(name) + ":Unknown") << name;

    const std::tuple<Guid, const char*> majors[] = {
        {Guid::parse("{0482DEE1-7817-11CF-8A03-00AA006ECB65}"), "AnalogAudio"},
        {Guid::parse("{670AEA80-3A82-11D0-B79B-00AA003767A7}"), "AUXLine21Data"},
        {FourCCGuid("mlrt"), "LMRT"}, {FourCCGuid("dmcs"), "ScriptCommand"},
        {Guid::parse("{0482DEE3-7817-11CF-8A03-00AA006ECB65}"), "Timecode"}, {FourCCGuid("urls"), "URL_STREAM"},
    };
    // Both subtype and format are kNull, so only the major-type name varies before the fixed
    // ":UnKnown :Unknown" tail.
    for (const auto& [guid, name] : majors)
        EXPECT_EQ(MediaTypeToText({guid, kNull, kNull, {}}), QByteArray(name) + ":UnKnown :Unknown") << name;

    // 0x0062 and 0x0075 both map to "VOXWARE", so a tag table may give two tags one name. 0x0004,
    // 0x0092 and 0x0000 must fall through to "Unknown".
    const std::tuple<quint16, const char*> tags[] = {
        {0x0062, "VOXWARE"}, {0x0075, "VOXWARE"}, {0x003A, "ECHOSC3"}, {0x0092, "Unknown"},
        {0x1400, "NORRIS"}, {0x0004, "Unknown"}, {0x0000, "Unknown"},
    };
    for (const auto& [tag, name] : tags)
        EXPECT_EQ(MediaTypeToText({kAudio, kNull, guids::FormatWaveFormatEx, WaveBlock(tag, 8000, 8, 1)}),
                  "Audio:UnKnown :" + QByteArray(name) + ", 8000 Hz, 8 Bits, 1 Ch") << tag;
}

TEST(MediaTypeToText, TablesHaveTheirSizesAndNoGuidTwice)
{
    // Counts distinct GUIDs in a table. A duplicate entry or a missing one would bring the count
    // below the expected size.
    const auto unique = [](auto table) {
        // Keyed on all four GUID parts, so two entries count once only when all 16 bytes match.
        std::set<std::tuple<quint32, quint16, quint16, std::array<quint8, 8>>> seen;
        for (const auto& e : table)
            seen.insert({e.guid.data1, e.guid.data2, e.guid.data3, e.guid.data4});
        return seen.size();
    };
    EXPECT_EQ(unique(detail::MajorTypeNames()), 15u);
    EXPECT_EQ(unique(detail::SubtypeNames()), 97u);
    EXPECT_EQ(unique(detail::FormatTypeGuids()), 10u);
    // Wave tags are 16-bit numbers, so a plain set of tags does the same duplicate check for that
    // table.
    std::set<quint16> tags;
    for (const auto& e : detail::WaveTagNames())
        tags.insert(e.tag);
    EXPECT_EQ(tags.size(), 64u);
}

// Values 0 to 3 have fixed names. Any other value is read as up to four character bytes, low byte
// first, stopping at the first zero byte. 0x00003456 gives 0x56 then 0x34, "V4". 0x12345600 starts
// with zero and gives "". 0x0000FF41 gives "A" then byte 0xFF.
TEST(CompressionText, NamesAndCharacterCodes)
{
    const std::tuple<quint32, QByteArray> cases[] = {
        {0, "RGB"}, {1, "RLE8"}, {2, "RLE4"}, {3, "BITFIELDS"},
        {FourCC("DIVX"), "DIVX"}, {0x00003456, "V4"}, {0x12345600, ""}, {0x00000004, "\x04"},
        {0x00FF0041, "A"}, {0x0000FF41, "A\xFF"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(CompressionText(value), text) << std::hex << value;
}

TEST(FormatBlocks, FollowThePublishedLayouts)
{
    // A FourCC packs the first character into the low byte: 'Y' is 0x59, 'U' 0x55, '2' 0x32.
    EXPECT_EQ(FourCC("YUY2"), 0x32595559u);
    // FourCCGuid places the FourCC in data1 of the fixed GUID tail shown here.
    EXPECT_EQ(FourCCGuid("YUY2"), Guid::parse("32595559-0000-0010-8000-00AA00389B71"));

    // The seven fields are width, height, bits, compression, image size, time per frame and bit
    // rate, matching the offsets read below.
    const PictureFormat p{640, -480, 16, FourCC("YUY2"), 614400, 400000, 1000};
    const QByteArray v1 = VideoInfoHeader(p);
    ASSERT_EQ(v1.size(), 88);
    // Reads a little-endian 32-bit field at byte offset `at`, matching how the blocks are written.
    const auto u32 = [](const QByteArray& b, int at) {
        return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16 |
               quint32(uchar(b[at + 3])) << 24;
    };
    EXPECT_EQ(u32(v1, 32), 1000u);          // dwBitRate
    EXPECT_EQ(u32(v1, 40), 400000u);        // AvgTimePerFrame, low half
    EXPECT_EQ(u32(v1, 48), 40u);            // biSize
    EXPECT_EQ(u32(v1, 52), 640u);           // biWidth
    EXPECT_EQ(qint32(u32(v1, 56)), -480);   // biHeight
    EXPECT_EQ(u32(v1, 64), FourCC("YUY2")); // biCompression
    EXPECT_EQ(u32(v1, 68), 614400u);        // biSizeImage

    // VIDEOINFOHEADER2 puts the aspect pair at 56 and 60, and its bitmap header at 72, so the
    // width lands at 76.
    const QByteArray v2 = VideoInfoHeader2(p, 16, 9);
    ASSERT_EQ(v2.size(), 112);
    EXPECT_EQ(u32(v2, 56), 16u);
    EXPECT_EQ(u32(v2, 60), 9u);
    EXPECT_EQ(u32(v2, 76), 640u);
    // The MPEG-1 block is the 88-byte header plus two 32-bit fields. The MPEG-2 block is the
    // 112-byte VIDEOINFOHEADER2 plus five.
    EXPECT_EQ(Mpeg1VideoInfo(p).size(), 96);
    EXPECT_EQ(Mpeg2VideoInfo(p, 4, 3).size(), 132);

    // 18 bytes is the WAVEFORMATEX size, with cbSize included.
    const QByteArray w = WaveFormatEx({0x55, 2, 44100, 16000, 1, 0});
    ASSERT_EQ(w.size(), 18);
    // The tag (0x0055) fills the low half and the channel count (2) the high half of this 32-bit
    // read.
    EXPECT_EQ(u32(w, 0), 0x00020055u);      // wFormatTag, nChannels
    EXPECT_EQ(u32(w, 4), 44100u);
    EXPECT_EQ(u32(w, 8), 16000u);
}

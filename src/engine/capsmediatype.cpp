/*
 * Translates GStreamer caps into a func::MediaType of major type, subtype, format type and format
 * block. mediaTypeForCaps reads only the first caps structure. It finds the first matching row of
 * kCapsTable and, by that row's Shape, calls a builder for raw or compressed video or audio, or
 * fills text and subpicture types directly. Caps with no row fall back to unlisted. Picture sizes
 * come from the caps, sound rate and channels from the caps or else StreamFacts, and bit rates
 * from StreamFacts. Null, empty or ANY caps give a default MediaType.
 */
#include "engine/capsmediatype.h"

#include <gst/audio/audio.h>
#include <gst/video/video.h>

#include <cstring>
#include <numeric>
#include <optional>

namespace vindaro::engine {

using func::FourCC;
using func::FourCCGuid;
using func::Guid;
using func::MediaType;
using func::TagGuid;
namespace guids = func::guids;

namespace {

// How a stream's record is laid out.
enum class Shape {
    RawVideo,     // FourCC or RGB subtype from kRawVideo, VIDEOINFOHEADER
    Video,        // FourCC subtype = biCompression, VIDEOINFOHEADER (VIDEOINFOHEADER2 for non-square pixels)
    Mpeg1Video,   // MPEG1Payload, MPEG1VIDEOINFO
    Mpeg2Video,   // MPEG2_VIDEO, MPEG2VIDEOINFO
    RawAudio,     // PCM or IEEE_FLOAT by sample format, WAVEFORMATEX
    Audio,        // tag GUID subtype (or the one given), WAVEFORMATEX
    Text,         // major type Text, no format block
    Subpicture,   // major type Video, DVD_SUBPICTURE, no format block
};

// The mapping from caps to media types, one row per kind of stream. A row
// matches a caps structure by its name and, where `field` is set, by that
// field's integer value (or string value when `text` is set). The first
// matching row wins. Rows that leave `subtype` null take the FourCC GUID of
// `fourcc` (video) or the tag GUID of `tag` (audio).
struct CapsRow {
    // The caps structure name; several rows may share one name and are told apart by field.
    const char* name;
    // Null matches on the name alone. For audio/mpeg the row with a null field comes last, so it
    // catches only caps the earlier rows of that name miss.
    const char* field;
    // The integer the field must equal when text is null; intField accepts the field stored as
    // either int or uint.
    int value;
    // When set, the field is compared as a string and value is ignored.
    const char* text;
    Shape shape;
    const char* fourcc;   // video: biCompression and subtype
    quint16 tag;          // audio: wFormatTag
    quint16 bits;         // audio: wBitsPerSample (0 for compressed sound)
    // An explicit subtype, or kNone to derive one. Rows of Shape::Video ignore it, because
    // compressedVideo always uses the FourCC GUID for them.
    Guid subtype;
};

// A default-constructed GUID used as "none": compressedAudio compares against it, and builders
// return it where no subtype or format type applies.
constexpr Guid kNone{};

// Order matters within a name. Caps with mpegversion 1 and layer 3 take the layer-3 row's tag,
// since that row comes first. A video/x-wmv with format WVC1 and wmvversion 3 takes WVC1, because
// the string row precedes the version-3 row.
const CapsRow kCapsTable[] = {
    // name                   field            value text          shape               fourcc  tag     bits subtype
    {"video/x-raw",           nullptr,         0,    nullptr,      Shape::RawVideo,    "",     0,      0,   kNone},
    {"video/mpeg",            "mpegversion",   1,    nullptr,      Shape::Mpeg1Video,  "MPG1", 0,      0,   guids::SubtypeMpeg1Payload},
    {"video/mpeg",            "mpegversion",   2,    nullptr,      Shape::Mpeg2Video,  "MPG2", 0,      0,   guids::SubtypeMpeg2Video},
    {"video/mpeg",            "mpegversion",   4,    nullptr,      Shape::Video,       "MP4V", 0,      0,   kNone},
    {"video/x-h264",          nullptr,         0,    nullptr,      Shape::Video,       "H264", 0,      0,   kNone},
    {"video/x-h265",          nullptr,         0,    nullptr,      Shape::Video,       "HEVC", 0,      0,   kNone},
    {"video/x-h263",          nullptr,         0,    nullptr,      Shape::Video,       "H263", 0,      0,   kNone},
    {"video/x-divx",          "divxversion",   3,    nullptr,      Shape::Video,       "DIV3", 0,      0,   kNone},
    {"video/x-divx",          "divxversion",   4,    nullptr,      Shape::Video,       "DIVX", 0,      0,   kNone},
    {"video/x-divx",          "divxversion",   5,    nullptr,      Shape::Video,       "DX50", 0,      0,   kNone},
    {"video/x-xvid",          nullptr,         0,    nullptr,      Shape::Video,       "XVID", 0,      0,   kNone},
    {"video/x-msmpeg",        "msmpegversion", 41,   nullptr,      Shape::Video,       "MPG4", 0,      0,   kNone},
    {"video/x-msmpeg",        "msmpegversion", 42,   nullptr,      Shape::Video,       "MP42", 0,      0,   kNone},
    {"video/x-msmpeg",        "msmpegversion", 43,   nullptr,      Shape::Video,       "MP43", 0,      0,   kNone},
    {"video/x-wmv",           "wmvversion",    1,    nullptr,      Shape::Video,       "WMV1", 0,      0,   kNone},
    {"video/x-wmv",           "wmvversion",    2,    nullptr,      Shape::Video,       "WMV2", 0,      0,   kNone},
    {"video/x-wmv",           "format",        0,    "WVC1",       Shape::Video,       "WVC1", 0,      0,   kNone},
    {"video/x-wmv",           "wmvversion",    3,    nullptr,      Shape::Video,       "WMV3", 0,      0,   kNone},
    {"video/x-theora",        nullptr,         0,    nullptr,      Shape::Video,       "THEO", 0,      0,   kNone},
    {"video/x-vp8",           nullptr,         0,    nullptr,      Shape::Video,       "VP80", 0,      0,   kNone},
    {"video/x-vp9",           nullptr,         0,    nullptr,      Shape::Video,       "VP90", 0,      0,   kNone},
    {"video/x-av1",           nullptr,         0,    nullptr,      Shape::Video,       "AV01", 0,      0,   kNone},
    {"image/jpeg",            nullptr,         0,    nullptr,      Shape::Video,       "MJPG", 0,      0,   kNone},
    {"video/x-dv",            nullptr,         0,    nullptr,      Shape::Video,       "dvsd", 0,      0,   kNone},
    {"video/x-flash-video",   nullptr,         0,    nullptr,      Shape::Video,       "FLV1", 0,      0,   kNone},
    {"video/x-huffyuv",       nullptr,         0,    nullptr,      Shape::Video,       "HFYU", 0,      0,   kNone},
    {"video/x-cinepak",       nullptr,         0,    nullptr,      Shape::Video,       "cvid", 0,      0,   kNone},
    {"video/x-svq",           "svqversion",    1,    nullptr,      Shape::Video,       "SVQ1", 0,      0,   kNone},
    {"video/x-svq",           "svqversion",    3,    nullptr,      Shape::Video,       "SVQ3", 0,      0,   kNone},
    {"video/x-indeo",         "indeoversion",  3,    nullptr,      Shape::Video,       "IV32", 0,      0,   kNone},
    {"video/x-indeo",         "indeoversion",  4,    nullptr,      Shape::Video,       "IV41", 0,      0,   kNone},
    {"video/x-indeo",         "indeoversion",  5,    nullptr,      Shape::Video,       "IV50", 0,      0,   kNone},
    {"video/x-ffv",           nullptr,         0,    nullptr,      Shape::Video,       "FFV1", 0,      0,   kNone},
    {"video/x-prores",        nullptr,         0,    nullptr,      Shape::Video,       "apcn", 0,      0,   kNone},
    {"audio/x-raw",           nullptr,         0,    nullptr,      Shape::RawAudio,    "",     0,      0,   kNone},
    {"audio/x-wav",           nullptr,         0,    nullptr,      Shape::RawAudio,    "",     0,      0,   kNone},
    {"audio/mpeg",            "layer",         3,    nullptr,      Shape::Audio,       "",     0x0055, 0,   kNone},
    {"audio/mpeg",            "mpegversion",   1,    nullptr,      Shape::Audio,       "",     0x0050, 0,   kNone},
    {"audio/mpeg",            "stream-format", 0,    "adts",       Shape::Audio,       "",     0x1600, 0,   kNone},
    {"audio/mpeg",            nullptr,         0,    nullptr,      Shape::Audio,       "",     0x00FF, 0,   kNone},
    {"audio/x-ac3",           nullptr,         0,    nullptr,      Shape::Audio,       "",     0x2000, 0,   guids::SubtypeDolbyAC3},
    {"audio/ac3",             nullptr,         0,    nullptr,      Shape::Audio,       "",     0x2000, 0,   guids::SubtypeDolbyAC3},
    {"audio/x-dts",           nullptr,         0,    nullptr,      Shape::Audio,       "",     0x2001, 0,   guids::SubtypeDts},
    {"audio/x-lpcm",          nullptr,         0,    nullptr,      Shape::Audio,       "",     0x0001, 16,  guids::SubtypeDvdLpcmAudio},
    {"audio/x-alaw",          nullptr,         0,    nullptr,      Shape::Audio,       "",     0x0006, 8,   kNone},
    {"audio/x-mulaw",         nullptr,         0,    nullptr,      Shape::Audio,       "",     0x0007, 8,   kNone},
    {"audio/x-adpcm",         "layout",        0,    "microsoft",  Shape::Audio,       "",     0x0002, 4,   kNone},
    {"audio/x-adpcm",         "layout",        0,    "dvi",        Shape::Audio,       "",     0x0011, 4,   kNone},
    {"audio/x-adpcm",         "layout",        0,    "g726",       Shape::Audio,       "",     0x0064, 0,   kNone},
    {"audio/x-wma",           "wmaversion",    1,    nullptr,      Shape::Audio,       "",     0x0160, 0,   kNone},
    {"audio/x-wma",           "wmaversion",    2,    nullptr,      Shape::Audio,       "",     0x0161, 0,   kNone},
    {"audio/x-wma",           "wmaversion",    3,    nullptr,      Shape::Audio,       "",     0x0162, 0,   kNone},
    {"audio/x-wma",           "wmaversion",    4,    nullptr,      Shape::Audio,       "",     0x0163, 0,   kNone},
    {"audio/x-vorbis",        nullptr,         0,    nullptr,      Shape::Audio,       "",     0x674F, 0,   kNone},
    {"audio/x-opus",          nullptr,         0,    nullptr,      Shape::Audio,       "",     0x704F, 0,   kNone},
    {"audio/x-flac",          nullptr,         0,    nullptr,      Shape::Audio,       "",     0xF1AC, 0,   kNone},
    {"audio/x-true-speech",   nullptr,         0,    nullptr,      Shape::Audio,       "",     0x0022, 0,   kNone},
    {"text/x-raw",            nullptr,         0,    nullptr,      Shape::Text,        "",     0,      0,   kNone},
    {"application/x-ssa",     nullptr,         0,    nullptr,      Shape::Text,        "",     0,      0,   kNone},
    {"application/x-ass",     nullptr,         0,    nullptr,      Shape::Text,        "",     0,      0,   kNone},
    {"application/x-subtitle-vtt", nullptr,    0,    nullptr,      Shape::Text,        "",     0,      0,   kNone},
    {"subpicture/x-dvd",      nullptr,         0,    nullptr,      Shape::Subpicture,  "",     0,      0,   kNone},
};

// Raw picture formats: the subtype, biCompression and bit count of each.
// Others take the FourCC of their format name's first four characters.
struct RawVideoRow {
    GstVideoFormat format;
    Guid subtype;
    // The biCompression value: a FourCC for the YUV layouts, kBiRgb or kBiBitfields for the RGB
    // ones.
    quint32 compression;
    // Bits per pixel averaged over all planes, e.g. 12 for YV12, I420 and NV12.
    quint16 bits;
};
constexpr quint32 kBiRgb = 0;
constexpr quint32 kBiBitfields = 3;
const RawVideoRow kRawVideo[] = {
    {GST_VIDEO_FORMAT_YUY2, FourCCGuid("YUY2"), FourCC("YUY2"), 16},
    {GST_VIDEO_FORMAT_UYVY, FourCCGuid("UYVY"), FourCC("UYVY"), 16},
    {GST_VIDEO_FORMAT_YVYU, FourCCGuid("YVYU"), FourCC("YVYU"), 16},
    {GST_VIDEO_FORMAT_YV12, FourCCGuid("YV12"), FourCC("YV12"), 12},
    {GST_VIDEO_FORMAT_I420, FourCCGuid("IYUV"), FourCC("IYUV"), 12},
    {GST_VIDEO_FORMAT_NV12, FourCCGuid("NV12"), FourCC("NV12"), 12},
    {GST_VIDEO_FORMAT_YUV9, FourCCGuid("YUV9"), FourCC("YUV9"), 9},
    {GST_VIDEO_FORMAT_YVU9, FourCCGuid("YVU9"), FourCC("YVU9"), 9},
    {GST_VIDEO_FORMAT_Y41B, FourCCGuid("Y41B"), FourCC("Y41B"), 12},
    {GST_VIDEO_FORMAT_GRAY8, FourCCGuid("Y800"), FourCC("Y800"), 8},
    {GST_VIDEO_FORMAT_BGR, guids::SubtypeRGB24, kBiRgb, 24},
    {GST_VIDEO_FORMAT_RGB, guids::SubtypeRGB24, kBiRgb, 24},
    {GST_VIDEO_FORMAT_BGRx, guids::SubtypeRGB32, kBiRgb, 32},
    {GST_VIDEO_FORMAT_BGRA, guids::SubtypeArgb32, kBiRgb, 32},
    {GST_VIDEO_FORMAT_RGB16, guids::SubtypeRGB565, kBiBitfields, 16},
    {GST_VIDEO_FORMAT_RGB15, guids::SubtypeRGB555, kBiRgb, 16},
};

// Frame durations are in 100 ns units: a framerate of 25/1 gives 10000000 * 1 / 25 = 400000.
constexpr qint64 kHundredNsPerSecond = 10000000;

// Caps may store the same field as int or uint. Both are read, and nullopt means the field is
// absent or of another type.
std::optional<int> intField(const GstStructure* s, const char* field)
{
    int v = 0;
    if (gst_structure_get_int(s, field, &v))
        return v;
    guint u = 0;
    if (gst_structure_get_uint(s, field, &u))
        return int(u);
    return std::nullopt;
}

// String rows fail when the field is missing. Integer rows compare the optional, and a nullopt
// never equals the row's value.
bool rowMatches(const CapsRow& row, const GstStructure* s)
{
    if (!gst_structure_has_name(s, row.name))
        return false;
    if (!row.field)
        return true;
    if (row.text) {
        const gchar* v = gst_structure_get_string(s, row.field);
        return v && std::strcmp(v, row.text) == 0;
    }
    return intField(s, row.field) == row.value;
}

const CapsRow* rowFor(const GstStructure* s)
{
    for (const CapsRow& row : kCapsTable)
        if (rowMatches(row, s))
            return &row;
    return nullptr;
}

// The picture facts shared by the video builders; aspectX and aspectY give the display aspect
// after the pixel aspect is applied.
struct Picture {
    func::PictureFormat format;
    quint32 aspectX = 0, aspectY = 0;   // picture aspect ratio, reduced
    bool squarePixels = true;
};

// Width and height default to 0, and the frame rate is used only when both its parts are positive.
// Example: 720x480 with pixel aspect 8/9 gives 5760:4320, which reduces by gcd 1440 to 4:3, and
// squarePixels is false.
Picture pictureOf(const GstStructure* s, const StreamFacts& facts)
{
    Picture p;
    p.format.width = intField(s, "width").value_or(0);
    p.format.height = intField(s, "height").value_or(0);
    p.format.bitRate = facts.bitrate;
    int num = 0, den = 0;
    if (gst_structure_get_fraction(s, "framerate", &num, &den) && num > 0 && den > 0)
        p.format.avgTimePerFrame = kHundredNsPerSecond * den / num;
    int parN = 1, parD = 1;
    // A missing or non-positive pixel aspect counts as square.
    if (!gst_structure_get_fraction(s, "pixel-aspect-ratio", &parN, &parD) || parN <= 0 || parD <= 0)
        parN = parD = 1;
    p.squarePixels = parN == parD;
    const qint64 ax = qint64(p.format.width) * parN, ay = qint64(p.format.height) * parD;
    if (ax > 0 && ay > 0) {
        const qint64 g = std::gcd(ax, ay);
        p.aspectX = quint32(ax / g);
        p.aspectY = quint32(ay / g);
    }
    return p;
}

// Cuts or pads a format name to four characters: "ABCDEF" gives "ABCD", "AB" gives "AB" plus two
// spaces, and null gives four spaces.
QByteArray fourCCOfName(const char* name)
{
    QByteArray chars = QByteArray(name ? name : "").left(4);
    while (chars.size() < 4)
        chars += ' ';
    return chars;
}

MediaType rawVideo(const GstCaps* caps, const GstStructure* s, const StreamFacts& facts)
{
    Picture p = pictureOf(s, facts);
    const GstVideoFormat format = gst_video_format_from_string(gst_structure_get_string(s, "format"));
    MediaType type{guids::MediaTypeVideo, {}, guids::FormatVideoInfo, {}};
    bool known = false;
    // The loop does not break, but each GstVideoFormat appears once in kRawVideo, so at most one
    // row applies.
    for (const RawVideoRow& row : kRawVideo) {
        if (row.format == format) {
            type.subtype = row.subtype;
            p.format.compression = row.compression;
            p.format.bitCount = row.bits;
            known = true;
        }
    }
    GstVideoInfo info;
    // Only fixed caps describe one picture layout; the reader refuses the rest loudly.
    const bool hasInfo = gst_caps_is_fixed(caps) && gst_video_info_from_caps(&info, caps);
    if (hasInfo)
        p.format.sizeImage = quint32(GST_VIDEO_INFO_SIZE(&info));
    // An unlisted format takes its FourCC from its name and a bit count from the frame size.
    // Example: 8294400 bytes at 1920x1080 gives 8294400 * 8 / 2073600 = 32. Without fixed caps or
    // a positive size, the bit count is 0.
    if (!known) {
        const QByteArray chars = fourCCOfName(gst_structure_get_string(s, "format"));
        type.subtype = FourCCGuid(chars.constData());
        p.format.compression = FourCC(chars.constData());
        const qint64 pixels = qint64(p.format.width) * p.format.height;
        p.format.bitCount = quint16(hasInfo && pixels > 0 ? GST_VIDEO_INFO_SIZE(&info) * 8 / pixels : 0);
    }
    type.format = func::VideoInfoHeader(p.format);
    return type;
}

// Compressed pictures are described at 24 bits, as their decoders deliver them.
constexpr quint16 kCompressedVideoBits = 24;

// MPEG-1 and MPEG-2 keep the row's subtype and their own headers, and MPEG-2 always carries the
// aspect. All other video takes the FourCC GUID, switching to the second header form only for
// non-square pixels, so the aspect travels with it.
MediaType compressedVideo(const CapsRow& row, const GstStructure* s, const StreamFacts& facts)
{
    Picture p = pictureOf(s, facts);
    p.format.bitCount = kCompressedVideoBits;
    p.format.compression = FourCC(row.fourcc);
    MediaType type{guids::MediaTypeVideo, row.subtype, {}, {}};
    switch (row.shape) {
    case Shape::Mpeg1Video:
        type.formattype = guids::FormatMpegVideo;
        type.format = func::Mpeg1VideoInfo(p.format);
        break;
    case Shape::Mpeg2Video:
        type.formattype = guids::FormatMpeg2Video;
        type.format = func::Mpeg2VideoInfo(p.format, p.aspectX, p.aspectY);
        break;
    default:
        type.subtype = FourCCGuid(row.fourcc);
        if (p.squarePixels) {
            type.formattype = guids::FormatVideoInfo;
            type.format = func::VideoInfoHeader(p.format);
        } else {
            type.formattype = guids::FormatVideoInfo2;
            type.format = func::VideoInfoHeader2(p.format, p.aspectX, p.aspectY);
        }
        break;
    }
    return type;
}

// Example: a bit rate of 128000 gives 16000 average bytes per second. blockAlign is 1 for
// compressed sound, and rawAudio recomputes both fields.
func::SoundFormat soundOf(const GstStructure* s, const StreamFacts& facts)
{
    func::SoundFormat f;
    f.samplesPerSec = quint32(intField(s, "rate").value_or(facts.rate));
    f.channels = quint16(intField(s, "channels").value_or(facts.channels));
    f.avgBytesPerSec = facts.bitrate / 8;
    f.blockAlign = 1;
    return f;
}

constexpr quint16 kTagPcm = 0x0001;
constexpr quint16 kTagIeeeFloat = 0x0003;

// Example: S16LE stereo at 48000 Hz is not float, so it gets tag kTagPcm, 16 bits, blockAlign 2 *
// 16 / 8 = 4 and 192000 bytes per second. Without a format string, the width comes from
// facts.depth.
MediaType rawAudio(const GstStructure* s, const StreamFacts& facts)
{
    func::SoundFormat f = soundOf(s, facts);
    const GstAudioFormatInfo* info = nullptr;
    if (const gchar* name = gst_structure_get_string(s, "format"))
        info = gst_audio_format_get_info(gst_audio_format_from_string(name));
    const bool isFloat = info && GST_AUDIO_FORMAT_INFO_IS_FLOAT(info);
    f.formatTag = isFloat ? kTagIeeeFloat : kTagPcm;
    f.bitsPerSample = quint16(info ? GST_AUDIO_FORMAT_INFO_WIDTH(info) : facts.depth);
    f.blockAlign = quint16(f.channels * f.bitsPerSample / 8);
    f.avgBytesPerSec = f.samplesPerSec * f.blockAlign;
    return {guids::MediaTypeAudio, TagGuid(f.formatTag), guids::FormatWaveFormatEx, func::WaveFormatEx(f)};
}

MediaType compressedAudio(const CapsRow& row, const GstStructure* s, const StreamFacts& facts)
{
    func::SoundFormat f = soundOf(s, facts);
    f.formatTag = row.tag;
    f.bitsPerSample = row.bits;
    // A row with an explicit subtype keeps it; the others take the tag GUID of their wFormatTag.
    const Guid subtype = row.subtype == kNone ? TagGuid(row.tag) : row.subtype;
    return {guids::MediaTypeAudio, subtype, guids::FormatWaveFormatEx, func::WaveFormatEx(f)};
}

// Caps outside the table: the major type where the media kind tells it, and
// for sound the rate and channels, which the description can still show.
MediaType unlisted(const GstStructure* s, const StreamFacts& facts)
{
    const char* name = gst_structure_get_name(s);
    if (g_str_has_prefix(name, "audio/")) {
        func::SoundFormat f = soundOf(s, facts);
        return {guids::MediaTypeAudio, kNone, guids::FormatWaveFormatEx, func::WaveFormatEx(f)};
    }
    if (g_str_has_prefix(name, "video/") || g_str_has_prefix(name, "image/"))
        return {guids::MediaTypeVideo, kNone, kNone, {}};
    if (g_str_has_prefix(name, "text/") || g_str_has_prefix(name, "subtitle/"))
        return {guids::MediaTypeText, kNone, kNone, {}};
    // Any other name, such as an application/ type not in the table, gives a default MediaType.
    return {};
}

}  // namespace

// Only the first structure is examined, so when caps list alternatives the first one decides.
MediaType mediaTypeForCaps(const GstCaps* caps, const StreamFacts& facts)
{
    if (!caps || gst_caps_is_empty(caps) || gst_caps_is_any(caps))
        return {};
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    const CapsRow* row = rowFor(s);
    if (!row)
        return unlisted(s, facts);
    switch (row->shape) {
    case Shape::RawVideo: return rawVideo(caps, s, facts);
    case Shape::Video:
    case Shape::Mpeg1Video:
    case Shape::Mpeg2Video: return compressedVideo(*row, s, facts);
    case Shape::RawAudio: return rawAudio(s, facts);
    case Shape::Audio: return compressedAudio(*row, s, facts);
    case Shape::Text: return {guids::MediaTypeText, kNone, kNone, {}};
    // DVD subpictures get the video major type with a fixed subtype and no format block.
    case Shape::Subpicture: return {guids::MediaTypeVideo, func::guids::E06DSubtype(0x2D), kNone, {}};
    }
    // Reached only if Shape gains a value this switch does not handle.
    return {};
}

}  // namespace vindaro::engine

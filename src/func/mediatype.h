#pragma once
// A media type as the stream information describes it: major type, subtype
// and format type as GUIDs, and the format block as raw little-endian bytes in
// the published layouts (VIDEOINFOHEADER, VIDEOINFOHEADER2, MPEG1VIDEOINFO,
// MPEG2VIDEOINFO, WAVEFORMATEX). The engine turns stream caps into this record;
// MediaTypeToText turns it into one line of text.
#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <span>
#include <string_view>

namespace vindaro::func {

struct Guid {
    quint32 data1 = 0;
    quint16 data2 = 0;
    quint16 data3 = 0;
    std::array<quint8, 8> data4{};

    friend constexpr bool operator==(const Guid&, const Guid&) = default;

    // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional) at
    // compile time; a malformed text does not compile when used as a constant.
    static constexpr Guid parse(std::string_view text);
};

constexpr Guid Guid::parse(std::string_view text)
{
    if (!text.empty() && text.front() == '{')
        text = text.substr(1, text.size() - 2);
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        throw "malformed GUID";
    auto hex = [&](std::size_t pos, std::size_t digits) {
        quint64 v = 0;
        for (std::size_t i = pos; i < pos + digits; ++i) {
            const char c = text[i];
            const int d = c >= '0' && c <= '9' ? c - '0'
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0)
                throw "malformed GUID";
            v = v << 4 | quint64(d);
        }
        return v;
    };
    Guid g;
    g.data1 = quint32(hex(0, 8));
    g.data2 = quint16(hex(9, 4));
    g.data3 = quint16(hex(14, 4));
    g.data4[0] = quint8(hex(19, 2));
    g.data4[1] = quint8(hex(21, 2));
    for (std::size_t i = 0; i < 6; ++i)
        g.data4[2 + i] = quint8(hex(24 + 2 * i, 2));
    return g;
}

// Four characters as a 32-bit little-endian value, the first character in the
// lowest byte: "YUY2" gives 0x32595559.
constexpr quint32 FourCC(std::string_view chars)
{
    return quint32(quint8(chars[0])) | quint32(quint8(chars[1])) << 8 |
           quint32(quint8(chars[2])) << 16 | quint32(quint8(chars[3])) << 24;
}

// {XXXXXXXX-0000-0010-8000-00AA00389B71}: the family of FourCC and wave-tag GUIDs.
constexpr Guid FourCCGuid(quint32 value)
{
    return Guid{value, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
constexpr Guid FourCCGuid(std::string_view chars) { return FourCCGuid(FourCC(chars)); }
constexpr Guid TagGuid(quint16 waveFormatTag) { return FourCCGuid(quint32(waveFormatTag)); }

struct MediaType {
    Guid majortype;
    Guid subtype;
    Guid formattype;
    QByteArray format;   // the format block; empty when there is none
};

// One line naming the major type and subtype and summarising the format block
// (compression, picture size and bit depth; or tag, rate, bits and channels).
// Single-byte text, never fails: anything unknown is named "UnKnown " or "Unknown".
QByteArray MediaTypeToText(const MediaType& type);

// The compression text of a BITMAPINFOHEADER biCompression value: "RGB",
// "RLE8", "RLE4", "BITFIELDS", or the value's bytes as characters, lowest
// first, up to the first zero byte.
QByteArray CompressionText(quint32 biCompression);

// Well-known GUIDs used by the code that builds media types.
namespace guids {
constexpr Guid MediaTypeVideo = FourCCGuid("vids");
constexpr Guid MediaTypeAudio = FourCCGuid("auds");
constexpr Guid MediaTypeText = FourCCGuid("txts");
constexpr Guid MediaTypeStream = Guid::parse("{E436EB83-524F-11CE-9F53-0020AF0BA770}");
constexpr Guid FormatVideoInfo = Guid::parse("{05589F80-C356-11CE-BF01-00AA0055595A}");
constexpr Guid FormatVideoInfo2 = Guid::parse("{F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA}");
constexpr Guid FormatWaveFormatEx = Guid::parse("{05589F81-C356-11CE-BF01-00AA0055595A}");
constexpr Guid FormatMpegVideo = Guid::parse("{05589F82-C356-11CE-BF01-00AA0055595A}");
constexpr Guid FormatMpeg2Video = Guid::parse("{E06D80E3-DB46-11CF-B4D1-00805F6CBBEA}");
constexpr Guid FormatDolbyAC3 = Guid::parse("{E06D80E4-DB46-11CF-B4D1-00805F6CBBEA}");
constexpr Guid FormatMpeg2Audio = Guid::parse("{E06D80E5-DB46-11CF-B4D1-00805F6CBBEA}");
constexpr Guid FormatDvdLpcmAudio = Guid::parse("{E06D80E6-DB46-11CF-B4D1-00805F6CBBEA}");
// Subtypes in the {E436EBxx-524F-11CE-9F53-0020AF0BA770} family (RGB, MPEG-1).
constexpr Guid E436Subtype(quint8 xx) { return Guid{0xE436EB00u | xx, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}}; }
// Subtypes in the {E06D80xx-DB46-11CF-B4D1-00805F6CBBEA} family (MPEG-2, DVD).
constexpr Guid E06DSubtype(quint8 xx) { return Guid{0xE06D8000u | xx, 0xDB46, 0x11CF, {0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA}}; }
constexpr Guid SubtypeRGB8 = E436Subtype(0x7A);
constexpr Guid SubtypeRGB565 = E436Subtype(0x7B);
constexpr Guid SubtypeRGB555 = E436Subtype(0x7C);
constexpr Guid SubtypeRGB24 = E436Subtype(0x7D);
constexpr Guid SubtypeRGB32 = E436Subtype(0x7E);
constexpr Guid SubtypeMpeg1Payload = E436Subtype(0x81);
constexpr Guid SubtypeMpeg1Audio = E436Subtype(0x87);
constexpr Guid SubtypeMpeg2Video = E06DSubtype(0x26);
constexpr Guid SubtypeMpeg2Audio = E06DSubtype(0x2B);
constexpr Guid SubtypeDolbyAC3 = E06DSubtype(0x2C);
constexpr Guid SubtypeDvdLpcmAudio = E06DSubtype(0x32);
constexpr Guid SubtypeDts = E06DSubtype(0x33);
constexpr Guid SubtypeArgb32 = Guid::parse("{773C9AC0-3274-11D0-B724-00AA006C1A01}");
}  // namespace guids

// Picture description written into the video format blocks.
struct PictureFormat {
    qint32 width = 0;
    qint32 height = 0;          // negative for a top-down picture
    quint16 bitCount = 0;
    quint32 compression = 0;    // biCompression: 0 for RGB, else a FourCC
    quint32 sizeImage = 0;
    qint64 avgTimePerFrame = 0; // 100 ns units, 0 when unknown
    quint32 bitRate = 0;
};
// The format blocks in their published layouts. The MPEG blocks end where
// their sequence header would begin (they carry none).
QByteArray VideoInfoHeader(const PictureFormat& picture);        // 88 bytes
QByteArray VideoInfoHeader2(const PictureFormat& picture, quint32 aspectX, quint32 aspectY);  // 112 bytes
QByteArray Mpeg1VideoInfo(const PictureFormat& picture);         // 96 bytes
QByteArray Mpeg2VideoInfo(const PictureFormat& picture, quint32 aspectX, quint32 aspectY);    // 132 bytes

struct SoundFormat {
    quint16 formatTag = 0;
    quint16 channels = 0;
    quint32 samplesPerSec = 0;
    quint32 avgBytesPerSec = 0;
    quint16 blockAlign = 0;
    quint16 bitsPerSample = 0;
};
QByteArray WaveFormatEx(const SoundFormat& sound);               // 18 bytes, cbSize 0

// Offsets of the BITMAPINFOHEADER inside the video blocks.
inline constexpr int kVideoInfoBitmapOffset = 48;
inline constexpr int kVideoInfo2BitmapOffset = 72;

namespace detail {
// The name tables, exposed so tests can check them whole.
struct NamedGuid {
    Guid guid;
    const char* name;
};
struct NamedTag {
    quint16 tag;
    const char* name;
};
std::span<const NamedGuid> MajorTypeNames();
std::span<const NamedGuid> SubtypeNames();
std::span<const NamedGuid> FormatTypeGuids();   // named after their constants
std::span<const NamedTag> WaveTagNames();
}  // namespace detail

}  // namespace vindaro::func

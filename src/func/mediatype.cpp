/*
 * Names media types and writes their video and audio format blocks. MediaTypeToText looks up the
 * major type and subtype in the name tables, then FormatPartText finds the format type in
 * kFormatTypes. That entry decides whether BITMAPINFOHEADER or WAVEFORMATEX fields are read out of
 * the format block or a fixed word is returned. The block builders fill zero-initialised byte
 * arrays and write each field little-endian at its published offset, so any field not written
 * stays zero. The only shared state is the static array that FormatTypeGuids builds on its first
 * call.
 */
#include "func/mediatype.h"

#include <cstring>

namespace vindaro::func {

namespace {

// Short constexpr builders keep the tables readable and let them be built at compile time; a
// malformed text passed to G stops the build.
constexpr Guid G(std::string_view text) { return Guid::parse(text); }
constexpr Guid F(std::string_view chars) { return FourCCGuid(chars); }
constexpr Guid T(quint16 tag) { return TagGuid(tag); }
constexpr Guid E436(quint8 xx) { return guids::E436Subtype(xx); }
constexpr Guid E06D(quint8 xx) { return guids::E06DSubtype(xx); }
// xx replaces the low byte of data1 in this family, so Analog(0xE2) gives data1 0x0482DDE2.
constexpr Guid Analog(quint8 xx)
{
    return Guid{0x0482DD00u | xx, 0x7817, 0x11CF, {0x8A, 0x03, 0x00, 0xAA, 0x00, 0x6E, 0xCB, 0x65}};
}
// Same scheme as Analog: Line21(0x22) gives data1 0x6E8D4A22.
constexpr Guid Line21(quint8 xx)
{
    return Guid{0x6E8D4A00u | xx, 0x310C, 0x11D0, {0xB7, 0x9A, 0x00, 0xAA, 0x00, 0x37, 0x67, 0xA7}};
}

using detail::NamedGuid;
using detail::NamedTag;

// Searched in order by NameOf; a major type not listed is shown as "UnKnown ".
constexpr NamedGuid kMajorTypes[] = {
    {G("{0482DEE1-7817-11CF-8A03-00AA006ECB65}"), "AnalogAudio"},
    {G("{0482DDE1-7817-11CF-8A03-00AA006ECB65}"), "Analogvideo"},
    {F("auds"), "Audio"},
    {G("{670AEA80-3A82-11D0-B79B-00AA003767A7}"), "AUXLine21Data"},
    {F("file"), "File"},
    {F("iavs"), "Interleaved"},
    {F("mlrt"), "LMRT"},
    {F("mids"), "Midi"},
    {G("{E06D8020-DB46-11CF-B4D1-00805F6CBBEA}"), "MPEG2_PES"},
    {F("dmcs"), "ScriptCommand"},
    {G("{E436EB83-524F-11CE-9F53-0020AF0BA770}"), "Stream"},
    {F("txts"), "Text"},
    {G("{0482DEE3-7817-11CF-8A03-00AA006ECB65}"), "Timecode"},
    {F("urls"), "URL_STREAM"},
    {F("vids"), "Video"},
};

// F packs the characters lowest byte first, so F("YUY2") has data1 0x32595559; T puts the wave tag
// itself in data1, so T(0x0001) has data1 1. A subtype not listed is shown as "UnKnown ".
constexpr NamedGuid kSubtypes[] = {
    // FourCC GUIDs named by their four characters.
    {F("CLPL"), "CLPL"}, {F("YUYV"), "YUYV"}, {F("IYUV"), "IYUV"}, {F("YVU9"), "YVU9"},
    {F("Y411"), "Y411"}, {F("Y41P"), "Y41P"}, {F("YUY2"), "YUY2"}, {F("YVYU"), "YVYU"},
    {F("UYVY"), "UYVY"}, {F("Y211"), "Y211"}, {F("YV12"), "YV12"}, {F("CLJR"), "CLJR"},
    {F("IF09"), "IF09"}, {F("CPLA"), "CPLA"}, {F("MJPG"), "MJPG"}, {F("TVMJ"), "TVMJ"},
    {F("WAKE"), "WAKE"}, {F("CFCC"), "CFCC"}, {F("IJPG"), "IJPG"}, {F("Plum"), "Plum"},
    {F("DVCS"), "DVCS"}, {F("DVSD"), "DVSD"}, {F("MDVF"), "MDVF"},
    // FourCC GUIDs with names of their own.
    {F("rpza"), "QTRpza"}, {F("smc "), "QTSmc"}, {F("rle "), "QTRle"}, {F("jpeg"), "QTJpeg"},
    {F("dvsd"), "dvsd_"}, {F("dvhd"), "dvhd"}, {F("dvsl"), "dvsl"}, {F("MP42"), "MS-MPEG4"},
    {F("DIVX"), "DIVX"},
    // Wave-tag GUIDs.
    {T(0x0001), "PCM"}, {T(0x0003), "IEEE_FLOAT"}, {T(0x0009), "DRM_Audio"},
    {T(0x0050), "MPEG1AudioPayload"}, {T(0x0075), "VOXWARE_MetaSound"},
    {T(0x0092), "DOLBY_AC3_SPDIF"}, {T(0x0240), "RAW_SPORT"}, {T(0x0241), "SPDIF_TAG_241h"},
    // RGB and MPEG-1 family.
    {E436(0x78), "RGB1"}, {E436(0x79), "RGB4"}, {E436(0x7A), "RGB8"}, {E436(0x7B), "RGB565"},
    {E436(0x7C), "RGB555"}, {E436(0x7D), "RGB24"}, {E436(0x7E), "RGB32"}, {E436(0x7F), "Overlay"},
    {E436(0x80), "MPEG1Packet"}, {E436(0x81), "MPEG1Payload"}, {E436(0x84), "MPEG1System"},
    {E436(0x85), "MPEG1VideoCD"}, {E436(0x86), "MPEG1Video"}, {E436(0x87), "MPEG1Audio"},
    {E436(0x88), "Avi"}, {E436(0x89), "QTMovie"}, {E436(0x8A), "PCMAudio_Obsolete"},
    {E436(0x8B), "WAVE"}, {E436(0x8C), "AU"}, {E436(0x8D), "AIFF"},
    // Analogue video standards.
    {Analog(0xE2), "AnalogVideo_NTSC_M"}, {Analog(0xE5), "AnalogVideo_PAL_B"},
    {Analog(0xE6), "AnalogVideo_PAL_D"}, {Analog(0xE7), "AnalogVideo_PAL_G"},
    {Analog(0xE8), "AnalogVideo_PAL_H"}, {Analog(0xE9), "AnalogVideo_PAL_I"},
    {Analog(0xEA), "AnalogVideo_PAL_M"}, {Analog(0xEB), "AnalogVideo_PAL_N"},
    {Analog(0xEC), "AnalogVideo_PAL_N_COMBO"}, {Analog(0xF0), "AnalogVideo_SECAM_B"},
    {Analog(0xF1), "AnalogVideo_SECAM_D"}, {Analog(0xF2), "AnalogVideo_SECAM_G"},
    {Analog(0xF3), "AnalogVideo_SECAM_H"}, {Analog(0xF4), "AnalogVideo_SECAM_K"},
    {Analog(0xF5), "AnalogVideo_SECAM_K1"}, {Analog(0xF6), "AnalogVideo_SECAM_L"},
    // MPEG-2 and DVD family.
    {E06D(0x22), "MPEG2_PROGRAM"}, {E06D(0x23), "MPEG2_TRANSPORT"}, {E06D(0x26), "MPEG2_VIDEO"},
    {E06D(0x2B), "MPEG2_AUDIO"}, {E06D(0x2C), "DOLBY_AC3"}, {E06D(0x2D), "DVD_SUBPICTURE"},
    {E06D(0x2F), "PCI"}, {E06D(0x30), "DSI"}, {E06D(0x31), "PROVIDER"},
    {E06D(0x32), "DVD_LPCM_AUDIO"}, {E06D(0x33), "DTS"}, {E06D(0x34), "SDDS"},
    // Line 21 closed captions.
    {Line21(0x22), "Line21_BytePair"}, {Line21(0x23), "Line21_GOPPacket"},
    {Line21(0x24), "Line21_VBIRawData"},
    // Single GUIDs.
    {G("{773C9AC0-3274-11D0-B724-00AA006C1A01}"), "ARGB32"},
    {G("{3DB80F90-9412-11D1-ADED-0000F8754B99}"), "Asf"},
    {G("{A0AF4F81-E163-11D0-BAD9-00609744111A}"), "DssVideo"},
    {G("{A0AF4F82-E163-11D0-BAD9-00609744111A}"), "DssAudio"},
    {G("{5A9B6A40-1A22-11D1-BAD9-00609744111A}"), "VPVideo"},
    {G("{5A9B6A41-1A22-11D1-BAD9-00609744111A}"), "VPVBI"},
};

// What a format type contributes, in the order the format types are tested.
enum class FormatPart { Video, Audio, Word };
// bitmapOffset is where the BITMAPINFOHEADER begins inside the format block and is read only for
// FormatPart::Video; the other parts carry 0.
struct FormatEntry {
    NamedGuid id;   // name: the fixed word for FormatPart::Word
    FormatPart part;
    int bitmapOffset;
};
// MPEGVideo shares the VideoInfo offset because MPEG1VIDEOINFO begins with a VIDEOINFOHEADER;
// MPEG2Video shares the VideoInfo2 offset because MPEG2VIDEOINFO begins with a VIDEOINFOHEADER2.
constexpr FormatEntry kFormatTypes[] = {
    {{guids::FormatVideoInfo, "VideoInfo"}, FormatPart::Video, kVideoInfoBitmapOffset},
    {{guids::FormatVideoInfo2, "VideoInfo2"}, FormatPart::Video, kVideoInfo2BitmapOffset},
    {{guids::FormatWaveFormatEx, "WaveFormatEx"}, FormatPart::Audio, 0},
    {{guids::FormatMpegVideo, "MPEGVideo"}, FormatPart::Video, kVideoInfoBitmapOffset},
    {{guids::FormatMpeg2Video, "MPEG2Video"}, FormatPart::Video, kVideoInfo2BitmapOffset},
    {{G("{05589F84-C356-11CE-BF01-00AA0055595A}"), "DvInfo"}, FormatPart::Word, 0},
    {{G("{05589F83-C356-11CE-BF01-00AA0055595A}"), "MPEGStreams"}, FormatPart::Word, 0},
    {{guids::FormatDolbyAC3, "DolbyAC3"}, FormatPart::Word, 0},
    {{guids::FormatMpeg2Audio, "MPEG2Audio"}, FormatPart::Word, 0},
    {{guids::FormatDvdLpcmAudio, "DVD_LPCMAudio"}, FormatPart::Word, 0},
};

// Looked up by WaveTagName for the first word of the audio summary; a tag not listed becomes
// "Unknown". Two tags here carry the same name.
constexpr NamedTag kWaveTags[] = {
    {0x0001, "PCM"}, {0x0002, "ADPCM"}, {0x0003, "IEEE_FLOAT"},
    {0x0005, "IBM_CVSD"}, {0x0006, "ALAW"}, {0x0007, "MULAW"},
    {0x0010, "OKI_ADPCM"}, {0x0011, "DVI_ADPCM"}, {0x0012, "MEDIASPACE_ADPCM"},
    {0x0013, "SIERRA_ADPCM"}, {0x0014, "G723_ADPCM"}, {0x0015, "DIGISTD"},
    {0x0016, "DIGIFIX"}, {0x0017, "DIALOGIC_OKI_ADPCM"}, {0x0018, "MEDIAVISION_ADPCM"},
    {0x0020, "YAMAHA_ADPCM"}, {0x0021, "SONARC"}, {0x0022, "DSPGROUP_TRUESPEECH"},
    {0x0023, "ECHOSC1"}, {0x0024, "AUDIOFILE_AF36"}, {0x0025, "APTX"},
    {0x0026, "AUDIOFILE_AF10"}, {0x0030, "DOLBY_AC2"}, {0x0031, "GSM610"},
    {0x0032, "MSNAUDIO"}, {0x0033, "ANTEX_ADPCME"}, {0x0034, "CONTROL_RES_VQLPC"},
    {0x0035, "DIGIREAL"}, {0x0036, "DIGIADPCM"}, {0x0037, "CONTROL_RES_CR10"},
    {0x0038, "NMS_VBXADPCM"}, {0x0039, "CS_IMAADPCM"}, {0x003A, "ECHOSC3"},
    {0x003B, "ROCKWELL_ADPCM"}, {0x003C, "ROCKWELL_DIGITALK"}, {0x003D, "XEBEC"},
    {0x0040, "G721_ADPCM"}, {0x0041, "G728_CELP"}, {0x0050, "MPEG"},
    {0x0055, "MPEGLAYER3"}, {0x0060, "CIRRUS"}, {0x0061, "ESPCM"},
    {0x0062, "VOXWARE"}, {0x0063, "CANOPUS_ATRAC"}, {0x0064, "G726_ADPCM"},
    {0x0065, "G722_ADPCM"}, {0x0066, "DSAT"}, {0x0067, "DSAT_DISPLAY"},
    {0x0075, "VOXWARE"}, {0x0080, "SOFTSOUND"}, {0x0100, "RHETOREX_ADPCM"},
    {0x0200, "CREATIVE_ADPCM"}, {0x0202, "CREATIVE_FASTSPEECH8"}, {0x0203, "CREATIVE_FASTSPEECH10"},
    {0x0220, "QUARTERDECK"}, {0x0300, "FM_TOWNS_SND"}, {0x0400, "BTV_DIGITAL"},
    {0x1000, "OLIGSM"}, {0x1001, "OLIADPCM"}, {0x1002, "OLICELP"},
    {0x1003, "OLISBC"}, {0x1004, "OLIOPR"}, {0x1100, "LH_CODEC"},
    {0x1400, "NORRIS"},
};

// Pinning the counts makes any added or dropped entry fail the build until the matching count is
// changed too.
static_assert(std::size(kMajorTypes) == 15);
static_assert(std::size(kSubtypes) == 97);
static_assert(std::size(kFormatTypes) == 10);
static_assert(std::size(kWaveTags) == 64);

// Linear scan where the first equal GUID wins; nullptr tells the caller to substitute its own word
// for an unknown GUID.
template <typename Table>
const char* NameOf(const Table& table, const Guid& guid)
{
    for (const NamedGuid& entry : table)
        if (entry.guid == guid)
            return entry.name;
    return nullptr;
}

// Same first-match scan over kWaveTags, keyed by the 16-bit tag.
const char* WaveTagName(quint16 tag)
{
    for (const NamedTag& entry : kWaveTags)
        if (entry.tag == tag)
            return entry.name;
    return nullptr;
}

// Little-endian readers over a block already known to hold the bytes.
quint16 U16(const QByteArray& b, int at) { return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8); }
// Built from two U16 reads, so bytes 44 AC 00 00 read as 0xAC44 = 44100.
quint32 U32(const QByteArray& b, int at) { return quint32(U16(b, at)) | quint32(U16(b, at + 2)) << 16; }
// Reinterprets the bits so biWidth and biHeight keep their sign; a negative height means a
// top-down picture.
qint32 S32(const QByteArray& b, int at) { return qint32(U32(b, at)); }

// Low byte first. The caller sizes b beforehand; these writers never grow it.
void Put16(QByteArray& b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void Put32(QByteArray& b, int at, quint32 v)
{
    Put16(b, at, quint16(v & 0xFFFF));
    Put16(b, at + 2, quint16(v >> 16));
}
// Low 32 bits first, used for the 8-byte AvgTimePerFrame.
void Put64(QByteArray& b, int at, quint64 v)
{
    Put32(b, at, quint32(v & 0xFFFFFFFFu));
    Put32(b, at + 4, quint32(v >> 32));
}

// Fields of BITMAPINFOHEADER and WAVEFORMATEX that the summary reads, and how
// far into the block the last of them reaches. A block too short to hold them
// counts as absent.
constexpr int kBitmapFieldsEnd = 20;     // biCompression ends at 16 + 4
// The audio summary reads offsets 0, 2, 4 and 14, so 16 bytes suffice; cbSize is not needed.
constexpr int kWaveFieldsEnd = 16;       // wBitsPerSample ends at 14 + 2
// Written as biSize and added to the bitmap offset to size the video blocks.
constexpr int kBitmapInfoHeaderSize = 40;
// Includes cbSize at offset 16, which stays zero because no extra bytes follow.
constexpr int kWaveFormatExSize = 18;

// The result always starts with a space, and a block too short for biCompression yields just " ".
// For example, offset 48 and an 88-byte block pass the check (88 ≥ 68); with compression 0, 720 by
// 480 and 24 bits the result is " RGB 720X480, 24 bits".
QByteArray VideoSummary(const QByteArray& block, int bitmapOffset)
{
    QByteArray text = " ";
    if (block.size() < bitmapOffset + kBitmapFieldsEnd)
        return text;
    const int h = bitmapOffset;
    text += CompressionText(U32(block, h + 16));
    text += ' ' + QByteArray::number(S32(block, h + 4)) + 'X' + QByteArray::number(S32(block, h + 8)) +
            ", " + QByteArray::number(U16(block, h + 14)) + " bits";
    return text;
}

// An empty result for a short block. Tag 1, 44100, 16 bits and 2 channels give "PCM, 44100 Hz, 16
// Bits, 2 Ch"; note that channels sit at offset 2 but are printed last.
QByteArray AudioSummary(const QByteArray& block)
{
    if (block.size() < kWaveFieldsEnd)
        return {};
    const char* tag = WaveTagName(U16(block, 0));
    return QByteArray(tag ? tag : "Unknown") + ", " + QByteArray::number(U32(block, 4)) + " Hz, " +
           QByteArray::number(U16(block, 14)) + " Bits, " + QByteArray::number(U16(block, 2)) + " Ch";
}

// The first entry with an equal format type decides; every part returns from the switch, so the
// loop ends there. An unlisted format type, including an all-default one, gives "Unknown".
QByteArray FormatPartText(const MediaType& type)
{
    for (const FormatEntry& entry : kFormatTypes) {
        if (!(entry.id.guid == type.formattype))
            continue;
        switch (entry.part) {
        case FormatPart::Video: return VideoSummary(type.format, entry.bitmapOffset);
        case FormatPart::Audio: return AudioSummary(type.format);
        case FormatPart::Word: return entry.id.name;
        }
    }
    return "Unknown";
}

// Only biSize through biSizeImage are written; the resolution and colour-count fields stay zero
// from the zero-filled buffer. The height's bit pattern is kept, so a negative height stays
// negative.
void PutBitmapInfoHeader(QByteArray& b, int at, const PictureFormat& p)
{
    Put32(b, at, kBitmapInfoHeaderSize);
    Put32(b, at + 4, quint32(p.width));
    Put32(b, at + 8, quint32(p.height));
    Put16(b, at + 12, 1);   // biPlanes
    Put16(b, at + 14, p.bitCount);
    Put32(b, at + 16, p.compression);
    Put32(b, at + 20, p.sizeImage);
}

// The fields VIDEOINFOHEADER and VIDEOINFOHEADER2 share at their start; the
// source and target rectangles stay empty (the whole picture).
void PutVideoHeaderStart(QByteArray& b, const PictureFormat& p)
{
    // dwBitRate follows the two 16-byte RECTs at 0 and 16.
    Put32(b, 32, p.bitRate);
    // dwBitErrorRate at 36 is left zero; AvgTimePerFrame occupies 40 to 47.
    Put64(b, 40, quint64(p.avgTimePerFrame));
}

constexpr int kVideoInfoHeaderSize = kVideoInfoBitmapOffset + kBitmapInfoHeaderSize;    // 88
constexpr int kVideoInfoHeader2Size = kVideoInfo2BitmapOffset + kBitmapInfoHeaderSize;  // 112

}  // namespace

// Values 0 to 3 have names; any other value is spelled from its bytes, lowest first, so 0x32595559
// gives "YUY2". A value whose lowest byte is zero gives empty text.
QByteArray CompressionText(quint32 c)
{
    switch (c) {
    case 0: return "RGB";
    case 1: return "RLE8";
    case 2: return "RLE4";
    case 3: return "BITFIELDS";
    }
    QByteArray text;
    for (int shift = 0; shift < 32; shift += 8) {
        const char ch = char((c >> shift) & 0xFF);
        if (ch == 0)
            break;
        text += ch;
    }
    return text;
}

// Video, YUY2 and VideoInfo give "Video:YUY2: YUY2 720X480, 16 bits"; the space after the second
// ':' comes from VideoSummary. Unknown names keep their trailing space, as in "UnKnown :".
QByteArray MediaTypeToText(const MediaType& type)
{
    const char* major = NameOf(kMajorTypes, type.majortype);
    const char* sub = NameOf(kSubtypes, type.subtype);
    return QByteArray(major ? major : "UnKnown ") + ':' + (sub ? sub : "UnKnown ") + ':' + FormatPartText(type);
}

// The start-of-header fields are written before the bitmap header; since the two never overlap,
// the order does not matter.
QByteArray VideoInfoHeader(const PictureFormat& picture)
{
    QByteArray b(kVideoInfoHeaderSize, '\0');
    PutVideoHeaderStart(b, picture);
    PutBitmapInfoHeader(b, kVideoInfoBitmapOffset, picture);
    return b;
}

// Offsets 56 and 60 are dwPictAspectRatioX and dwPictAspectRatioY; the interlace, copy-protect and
// control flags in 48 to 71 stay zero.
QByteArray VideoInfoHeader2(const PictureFormat& picture, quint32 aspectX, quint32 aspectY)
{
    QByteArray b(kVideoInfoHeader2Size, '\0');
    PutVideoHeaderStart(b, picture);
    Put32(b, 56, aspectX);
    Put32(b, 60, aspectY);
    PutBitmapInfoHeader(b, kVideoInfo2BitmapOffset, picture);
    return b;
}

// MPEG1VIDEOINFO: VIDEOINFOHEADER, dwStartTimeCode, cbSequenceHeader, then
// the sequence header bytes (none here).
QByteArray Mpeg1VideoInfo(const PictureFormat& picture)
{
    // 88 + 8 = 96 bytes; a zero cbSequenceHeader agrees with the absent sequence header.
    return VideoInfoHeader(picture) + QByteArray(8, '\0');
}

// MPEG2VIDEOINFO: VIDEOINFOHEADER2, dwStartTimeCode, cbSequenceHeader,
// dwProfile, dwLevel, dwFlags, then the sequence header (none here).
QByteArray Mpeg2VideoInfo(const PictureFormat& picture, quint32 aspectX, quint32 aspectY)
{
    // 112 + 20 = 132 bytes, with every MPEG-2 field left zero.
    return VideoInfoHeader2(picture, aspectX, aspectY) + QByteArray(20, '\0');
}

// avgBytesPerSec and blockAlign are copied as given and not derived from the other fields.
QByteArray WaveFormatEx(const SoundFormat& s)
{
    QByteArray b(kWaveFormatExSize, '\0');
    Put16(b, 0, s.formatTag);
    Put16(b, 2, s.channels);
    Put32(b, 4, s.samplesPerSec);
    Put32(b, 8, s.avgBytesPerSec);
    Put16(b, 12, s.blockAlign);
    Put16(b, 14, s.bitsPerSample);
    return b;
}

namespace detail {
// These spans view static arrays, so they stay valid for the whole run.
std::span<const NamedGuid> MajorTypeNames() { return kMajorTypes; }
std::span<const NamedGuid> SubtypeNames() { return kSubtypes; }
std::span<const NamedTag> WaveTagNames() { return kWaveTags; }
// kFormatTypes holds FormatEntry rather than NamedGuid, so its ids are copied once into a
// function-local static on the first call; C++ guarantees that initialisation runs only once.
std::span<const NamedGuid> FormatTypeGuids()
{
    static const auto ids = [] {
        std::array<NamedGuid, std::size(kFormatTypes)> out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = kFormatTypes[i].id;
        return out;
    }();
    return ids;
}
}  // namespace detail

}  // namespace vindaro::func

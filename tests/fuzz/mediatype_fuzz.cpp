// The media-type description on any record: three GUIDs and a format block
// of any length and content, as a broken or hostile file's stream could give
// them. It must not crash, never read past the block, and give single-byte
// text with no NUL byte in it (the dialogs would cut it there).
#include "fuzzcheck.h"
#include "func/mediatype.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

using namespace vindaro::func;

namespace {

Guid takeGuid(const uint8_t*& data, size_t& size)
{
    Guid guid{};
    uint8_t raw[16] = {};
    const size_t n = size < sizeof raw ? size : sizeof raw;
    std::memcpy(raw, data, n);
    data += n;
    size -= n;
    guid.data1 = quint32(raw[0]) | quint32(raw[1]) << 8 | quint32(raw[2]) << 16 | quint32(raw[3]) << 24;
    guid.data2 = quint16(raw[4] | raw[5] << 8);
    guid.data3 = quint16(raw[6] | raw[7] << 8);
    std::memcpy(guid.data4.data(), raw + 8, 8);
    return guid;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MediaType type;
    // The first byte picks well-known major and format types half of the
    // time, so the format readers see the blocks they parse.
    const uint8_t pick = size ? data[0] : 0;
    if (size) {
        ++data;
        --size;
    }
    type.majortype = takeGuid(data, size);
    type.subtype = takeGuid(data, size);
    type.formattype = takeGuid(data, size);
    static const Guid kMajors[] = {guids::MediaTypeVideo, guids::MediaTypeAudio, guids::MediaTypeStream};
    static const Guid kFormats[] = {guids::FormatVideoInfo, guids::FormatVideoInfo2, guids::FormatWaveFormatEx,
                                    guids::FormatMpegVideo, guids::FormatMpeg2Video, guids::FormatDolbyAC3,
                                    guids::FormatMpeg2Audio, guids::FormatDvdLpcmAudio};
    if (pick & 0x80) {
        type.majortype = kMajors[pick % std::size(kMajors)];
        type.formattype = kFormats[(pick >> 2) % std::size(kFormats)];
    }
    // A copy of exactly the remaining bytes: AddressSanitizer sees a read past the block.
    type.format = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));

    const QByteArray text = MediaTypeToText(type);
    FUZZ_CHECK(!text.isEmpty());
    FUZZ_CHECK(!text.contains('\0'));

    quint32 compression = 0;
    std::memcpy(&compression, type.format.constData(), std::min<size_t>(size, sizeof compression));
    FUZZ_CHECK(!CompressionText(compression).contains('\0'));
    return 0;
}

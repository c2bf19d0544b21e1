// The player's reading of hand-off records, on any bytes in any pieces. It
// must not crash, the pieces the bytes come in must not change what is read,
// and every name read holds only what a record can carry. A name that a
// sender encodes reads back as it was.
#include "fuzzcheck.h"
#include "platform/handoff.h"

#include <cstdint>

using namespace vindaro::platform;
using namespace vindaro::platform::handoff;

namespace {

struct Decoded {
    QList<QByteArray> names;
    bool bad = false;
    bool operator==(const Decoded&) const = default;
};

// Feeds `stream` in pieces of the sizes `pieces` cycles through (1 byte at
// least each); 0 pieces feeds as much as the decoder takes each time.
Decoded decode(const QByteArray& stream, const QByteArray& pieces)
{
    Decoded out;
    RecordDecoder decoder;
    qsizetype at = 0;
    for (qsizetype turn = 0; at < stream.size(); ++turn) {
        qsizetype size = decoder.bytesWanted();
        if (!pieces.isEmpty())
            size = qMin(size, qsizetype(quint8(pieces[turn % pieces.size()])) + 1);
        QByteArray name;
        const RecordDecoder::Step step = decoder.add(stream.mid(at, size), &name);
        at += qMin(size, stream.size() - at);
        if (step == RecordDecoder::Step::Bad) {
            FUZZ_CHECK(!decoder.fault().isEmpty());
            out.bad = true;
            break;
        }
        if (step == RecordDecoder::Step::Name) {
            FUZZ_CHECK(name.size() <= kMaxLongName);
            FUZZ_CHECK(name.size() > kMaxShortName || !name.contains('\0'));
            out.names.append(name);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first bytes choose the pieces, the rest is the stream.
    const qsizetype pieceCount = data[0] % 8;
    if (size < size_t(1 + pieceCount))
        return 0;
    const QByteArray pieces(reinterpret_cast<const char*>(data) + 1, pieceCount);
    const QByteArray stream(reinterpret_cast<const char*>(data) + 1 + pieceCount,
                            qsizetype(size) - 1 - pieceCount);

    const Decoded whole = decode(stream, {});
    FUZZ_CHECK(decode(stream, pieces) == whole);
    FUZZ_CHECK(decode(stream, QByteArray(1, '\0')) == whole);

    // Names a sender could send come back unchanged, alone or after others.
    for (const QByteArray& name : whole.names) {
        if (name.contains('\0'))
            continue;
        FUZZ_CHECK(decode(encodeName(name), {}).names == QList<QByteArray>{name});
    }
    if (!stream.contains('\0') && stream.size() <= kMaxLongName) {
        const QByteArray two = encodeName(stream) + encodeName("/tmp/next.avi");
        FUZZ_CHECK(decode(two, pieces).names == (QList<QByteArray>{stream, "/tmp/next.avi"}));
    }
    return 0;
}

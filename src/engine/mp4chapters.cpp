#include "engine/mp4chapters.h"

#include <QtEndian>

#include <limits>
#include <optional>

namespace vindaro::engine {

namespace {

// A chapter list of 255 entries with the longest titles is below 70 KiB.
constexpr qint64 kLargestChapterBox = 128 * 1024;
// How many box headers one file may make us read, all levels together.
constexpr int kMostBoxes = 4096;
// The list counts time in units of 100 ns.
constexpr qint64 kUnitsPerMs = 10000;

struct Box {
    QByteArray type;
    qint64 bodyStart = 0;
    qint64 end = 0;
};

// The header of the box that starts at `at` and must end by `limit`.
std::optional<Box> boxAt(QIODevice& file, qint64 at, qint64 limit)
{
    if (limit - at < 8 || !file.seek(at))
        return std::nullopt;
    const QByteArray header = file.read(8);
    if (header.size() != 8)
        return std::nullopt;
    quint64 size = qFromBigEndian<quint32>(header.constData());
    qint64 headerSize = 8;
    if (size == 1) {   // the size follows in 64 bits
        const QByteArray large = file.read(8);
        if (large.size() != 8)
            return std::nullopt;
        size = qFromBigEndian<quint64>(large.constData());
        headerSize = 16;
    } else if (size == 0) {   // up to the end of its parent
        size = quint64(limit - at);
    }
    if (size < quint64(headerSize) || size > quint64(limit - at))
        return std::nullopt;
    return Box{header.mid(4, 4), at + headerSize, at + qint64(size)};
}

std::optional<Box> findChild(QIODevice& file, qint64 from, qint64 end, const char* type, int* budget)
{
    for (qint64 at = from; at < end && (*budget)-- > 0;) {
        const std::optional<Box> box = boxAt(file, at, end);
        if (!box)
            return std::nullopt;
        if (box->type == type)
            return box;
        at = box->end;
    }
    return std::nullopt;
}

}  // namespace

QList<FileChapter> parseMp4ChapterBox(const QByteArray& body)
{
    // version (1 byte), flags (3), from version 1 on 4 more bytes, then the
    // count (1 byte) and per chapter its start (64 bits), title length (1)
    // and title (UTF-8).
    if (body.size() < 5)
        return {};
    qsizetype at = body[0] ? 8 : 4;
    if (at >= body.size())
        return {};
    const int count = quint8(body[at++]);
    QList<FileChapter> chapters;
    for (int i = 0; i < count && body.size() - at >= 9; ++i) {
        const quint64 start = qFromBigEndian<quint64>(body.constData() + at);
        const int length = quint8(body[at + 8]);
        at += 9;
        if (body.size() - at < length || start > quint64(std::numeric_limits<qint64>::max()))
            break;
        chapters.append({qint64(start) / kUnitsPerMs, QString::fromUtf8(body.constData() + at, length)});
        at += length;
    }
    return chapters;
}

QList<FileChapter> readMp4ChapterList(QIODevice& file)
{
    int budget = kMostBoxes;
    const qint64 size = file.size();
    const std::optional<Box> first = boxAt(file, 0, size);
    if (!first || first->type != "ftyp")
        return {};
    const auto moov = findChild(file, 0, size, "moov", &budget);
    const auto udta = moov ? findChild(file, moov->bodyStart, moov->end, "udta", &budget) : std::nullopt;
    const auto chpl = udta ? findChild(file, udta->bodyStart, udta->end, "chpl", &budget) : std::nullopt;
    if (!chpl || chpl->end - chpl->bodyStart > kLargestChapterBox || !file.seek(chpl->bodyStart))
        return {};
    return parseMp4ChapterBox(file.read(chpl->end - chpl->bodyStart));
}

}  // namespace vindaro::engine

#include "app/idlenoise.h"

#include "app/vindaro1form.h"
#include "engine/filtergraph.h"
#include "engine/videowindow.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
#include <cstring>

namespace vindaro::app {

extern const unsigned char kZap1Bmp[];
extern const std::size_t kZap1BmpSize;

QByteArray Zap1BmpFile()
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(kZap1Bmp), qsizetype(kZap1BmpSize));
}

namespace {

// Read as BMP alone: left to guess, the reader would load every image format
// plug-in to ask each whether the bytes are its own.
QImage readBmp(const QByteArray& file)
{
    QBuffer buffer;
    buffer.setData(file);
    QImageReader reader(&buffer, "BMP");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

}  // namespace

NoiseScreen::NoiseScreen()
    : zap_(readBmp(Zap1BmpFile()))
    , zapRgb_(zap_.convertToFormat(QImage::Format_RGB32))
    , random_(quint32(QDateTime::currentMSecsSinceEpoch()))
{
}

std::array<NoiseScreen::Piece, 16> NoiseScreen::DrawPieces(std::minstd_rand& random)
{
    // Columns of two cells, the upper half of the picture first.
    static constexpr int kOrder[16][2] = {
        {0, 0},     {0, 100},   {100, 0},   {100, 100}, {200, 0},   {200, 100}, {300, 0},   {300, 100},
        {0, 200},   {0, 300},   {100, 200}, {100, 300}, {200, 200}, {200, 300}, {300, 200}, {300, 300}};
    std::uniform_int_distribution<int> offset(0, kCell - 1);
    std::array<Piece, 16> pieces{};
    for (int i = 0; i < 16; ++i) {
        const int sy = offset(random);
        const int sx = offset(random);
        pieces[i] = {kOrder[i][0], kOrder[i][1], sx, sy};
    }
    return pieces;
}

const QImage& NoiseScreen::ShuffleNoise()
{
    QImage& picture = noise_[next_];
    next_ = 1 - next_;
    if (picture.isNull()) {
        // Made at the first tick: a player started on a file may never show them.
        picture = QImage(kSide, kSide, QImage::Format_RGB32);
        picture.fill(Qt::black);
    }
    if (zapRgb_.isNull())
        return picture;   // black, should the stored picture ever fail to load
    const qsizetype rowBytes = kCell * 4;
    for (const Piece& p : DrawPieces(random_)) {
        for (int row = 0; row < kCell; ++row) {
            const uchar* from = zapRgb_.constScanLine(p.sy + row) + p.sx * 4;
            std::memcpy(picture.scanLine(p.y + row) + p.x * 4, from, size_t(rowBytes));
        }
    }
    return picture;
}

// ---------------------------------------------------------------------------
// The window's idle step

void TVindaro1Form::PaintIdlePicture()
{
    VideoWindow->setIdleImage(noise_->ShuffleNoise());
}

void TVindaro1Form::createNoiseScreen()
{
    noise_ = std::make_shared<NoiseScreen>();
    // While a graph is active the video area shows its frames, or black.
    connect(FilterGraph1, &engine::TFilterGraph::OnActivate, this,
            [this] { VideoWindow->setIdleImage(QImage()); });
}

}  // namespace vindaro::app

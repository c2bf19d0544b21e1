#pragma once
// The moving grey noise shown in the video area while nothing is open: each
// tick sixteen random 100 x 100 pieces of the stored 200 x 200 picture ZAP1
// fill a 400 x 400 picture, which the video area stretches over itself.
#include <QByteArray>
#include <QImage>
#include <array>
#include <random>

namespace vindaro::app {

// The stored picture as the BMP file it is kept as.
QByteArray Zap1BmpFile();

class NoiseScreen {
public:
    static constexpr int kSide = 400;
    static constexpr int kCell = 100;

    // Loads the stored picture; seeds the pieces' places from the clock.
    NoiseScreen();

    const QImage& ZapBitmap() const { return zap_; }

    // Fills the next picture with sixteen pieces and returns it. Two pictures
    // take turns, so the one the video area still holds is never written
    // and no tick allocates.
    const QImage& ShuffleNoise();

    // Places the piece for each cell is taken from, drawn by `random`; the
    // cells in their fixed order, (0,0), (0,100), (100,0), (100,100) first.
    struct Piece {
        int x, y;     // cell in the noise picture
        int sx, sy;   // top-left pixel of the piece in ZAP1
    };
    static std::array<Piece, 16> DrawPieces(std::minstd_rand& random);

private:
    QImage zap_;       // as stored: 8 bits per pixel, four greys
    QImage zapRgb_;    // the same in 32-bit pixels, the source of the copies
    std::array<QImage, 2> noise_;   // made at the first tick
    int next_ = 0;
    std::minstd_rand random_;
};

}  // namespace vindaro::app

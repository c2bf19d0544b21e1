// The idle noise: the stored picture measured (format, resolution, the four
// greys and their shares), the sixteen pieces of each tick, and the real
// window painting the noise over its whole video area only while nothing is open.
#include "app/idlenoise.h"
#include "engine/videowindow.h"
#include "transportfixture.h"

#include <QtEndian>
#include <map>

using namespace vindaro;
using app::NoiseScreen;

namespace {

quint32 le32(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

quint16 le16(const QByteArray& bytes, int at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

const QRgb kBlack = qRgb(0, 0, 0), kSilver = qRgb(192, 192, 192), kGrey = qRgb(128, 128, 128),
           kWhite = qRgb(255, 255, 255);

// Share of each colour in `rect` of `image`, in per cent.
std::map<QRgb, double> shares(const QImage& image, QRect rect)
{
    std::map<QRgb, double> count;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count[image.pixel(x, y) | 0xff000000u] += 1;
    for (auto& [colour, n] : count)
        n = n * 100.0 / (rect.width() * rect.height());
    return count;
}

}  // namespace

TEST(StoredNoise, IsAn8BitPictureOfFourGreysAt2834PixelsPerMetre)
{
    const QByteArray bmp = app::Zap1BmpFile();
    ASSERT_GE(bmp.size(), 54);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(le32(bmp, 2), quint32(bmp.size()));
    EXPECT_EQ(le32(bmp, 18), 200u);   // width
    EXPECT_EQ(le32(bmp, 22), 200u);   // height
    EXPECT_EQ(le16(bmp, 28), 8u);     // bits per pixel
    EXPECT_EQ(le32(bmp, 30), 0u);     // no compression
    EXPECT_EQ(le32(bmp, 38), 2834u);  // pixels per metre, x and y
    EXPECT_EQ(le32(bmp, 42), 2834u);
    EXPECT_EQ(le32(bmp, 46), 256u);   // colour table entries

    NoiseScreen noise;
    const QImage& zap = noise.ZapBitmap();
    ASSERT_EQ(zap.size(), QSize(200, 200));
    EXPECT_EQ(zap.format(), QImage::Format_Indexed8);
    ASSERT_EQ(zap.colorCount(), 256);
    EXPECT_EQ(zap.color(0) | 0xff000000u, kBlack);
    EXPECT_EQ(zap.color(1) | 0xff000000u, kSilver);
    EXPECT_EQ(zap.color(2) | 0xff000000u, kGrey);
    EXPECT_EQ(zap.color(3) | 0xff000000u, kWhite);

    // The shares over the whole picture, and near them in each quarter: no
    // grey gathers anywhere.
    const std::map<QRgb, double> wanted = {{kBlack, 18}, {kSilver, 34}, {kGrey, 33}, {kWhite, 15}};
    const std::map<QRgb, double> whole = shares(zap, zap.rect());
    ASSERT_EQ(whole.size(), 4u);
    for (const auto& [colour, percent] : wanted)
        EXPECT_NEAR(whole.at(colour), percent, 0.5) << std::hex << colour;
    for (QRect quarter : {QRect(0, 0, 100, 100), QRect(100, 0, 100, 100), QRect(0, 100, 100, 100), QRect(100, 100, 100, 100)})
        for (const auto& [colour, percent] : wanted)
            EXPECT_NEAR(shares(zap, quarter)[colour], percent, 2.0);
}

TEST(NoisePieces, CellsInTheirOrderPiecesInsideTheStoredPicture)
{
    std::minstd_rand random(7);
    const auto first = NoiseScreen::DrawPieces(random);
    const int order[16][2] = {{0, 0},   {0, 100},   {100, 0},   {100, 100}, {200, 0},   {200, 100},
                              {300, 0}, {300, 100}, {0, 200},   {0, 300},   {100, 200}, {100, 300},
                              {200, 200}, {200, 300}, {300, 200}, {300, 300}};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(first[i].x, order[i][0]);
        EXPECT_EQ(first[i].y, order[i][1]);
    }
    int lowest = 99, highest = 0;
    for (int round = 0; round < 200; ++round)
        for (const auto& p : NoiseScreen::DrawPieces(random)) {
            lowest = std::min({lowest, p.sx, p.sy});
            highest = std::max({highest, p.sx, p.sy});
        }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 99);
}

// Every cell of a tick's picture is a piece of the stored picture, copied
// pixel for pixel; two ticks differ; the two pictures take turns in place.
TEST(NoiseScreenTick, EveryCellIsAPieceOfTheStoredPicture)
{
    NoiseScreen noise;
    const QImage zap = noise.ZapBitmap().convertToFormat(QImage::Format_RGB32);
    QImage shown = noise.ShuffleNoise();   // the video area keeps a copy
    const uchar* firstBits = shown.constBits();
    ASSERT_EQ(shown.size(), QSize(400, 400));
    for (int y = 0; y < 400; y += 100) {
        for (int x = 0; x < 400; x += 100) {
            const QImage cell = shown.copy(x, y, 100, 100);
            bool found = false;
            for (int sy = 0; sy < 100 && !found; ++sy)
                for (int sx = 0; sx < 100 && !found; ++sx)
                    found = zap.copy(sx, sy, 100, 100) == cell;
            EXPECT_TRUE(found) << "cell " << x << "," << y;
        }
    }
    const QImage second = noise.ShuffleNoise();
    EXPECT_NE(second, shown);
    EXPECT_NE(second.constBits(), firstBits);
    shown = second;
    EXPECT_EQ(noise.ShuffleNoise().constBits(), firstBits);
}

namespace {

class IdleWindow : public test::PlayerWindow {
protected:
    const QImage idle() { return ui(form).VideoWindow->idleImage(); }

    // Whether every corner and the middle of the video area hold noise
    // (more than one grey), as they do when the picture covers it all.
    bool noiseCoversVideoArea()
    {
        const QImage shot = ui(form).VideoWindow->grab().toImage();
        const QSize s = shot.size();
        for (QPoint at : {QPoint(0, 0), QPoint(s.width() - 12, 0), QPoint(0, s.height() - 12),
                          QPoint(s.width() - 12, s.height() - 12), QPoint(s.width() / 2, s.height() / 2)}) {
            if (shares(shot, QRect(at, QSize(12, 12))).size() < 2)
                return false;
        }
        return true;
    }
};

TEST_F(IdleWindow, NoiseWhileNothingIsOpenStretchedOverTheArea)
{
    form->OpenTimer1Timer();
    const QImage first = idle();
    ASSERT_EQ(first.size(), QSize(400, 400));
    form->OpenTimer1Timer();
    EXPECT_NE(idle(), first);
    EXPECT_TRUE(noiseCoversVideoArea());

    // A very wide and a very tall area take the whole picture in their shape.
    for (QSize size : {QSize(1400, 260), QSize(260, 900)}) {
        form->resize(size);
        // A window no narrower than its control bar allows.
        const QSize taken = size.expandedTo(form->minimumSize());
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->size() == taken && ui(form).VideoWindow->width() == taken.width(); }))
            << "the window and its picture area take the new size";
        form->OpenTimer1Timer();
        EXPECT_TRUE(noiseCoversVideoArea()) << size.width() << "x" << size.height();
    }
}

TEST_F(IdleWindow, StopsWhileAGraphIsActiveAndReturnsAfterClose)
{
    openPlaying(test::avClip());
    EXPECT_TRUE(idle().isNull());
    form->OpenTimer1Timer();
    EXPECT_TRUE(idle().isNull());

    // A render that fails leaves the graph active: still no noise.
    form->CloseMedia();
    form->OpenFile(QFile::encodeName(test::textFileNamedMp4()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().Connecting; }, 10000)) << "the render ends";
    if (graph().active()) {
        form->OpenTimer1Timer();
        EXPECT_TRUE(idle().isNull());
    }

    form->CloseMedia();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !idle().isNull(); }, 600)) << "the next tick paints the noise";
}

}  // namespace

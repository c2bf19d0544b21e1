// The window's DVD arithmetic: the rate knob's speed and the pointer on the
// letter-boxed picture as a pixel of the picture.
#include "dvd/dvdmapping.h"

#include <gtest/gtest.h>

using namespace vindaro::dvd;

TEST(DvdMapping, SpeedForKnob)
{
    const struct {
        int position;
        double speed;
    } cases[] = {{0, 0.0004}, {1, 0.0004}, {25, 0.25}, {50, 1.0}, {71, 2.0164}, {100, 4.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(speedForKnob(c.position), c.speed) << c.position;
}

TEST(DvdMapping, PointerOnTheLetterBoxedPicture)
{
    // A 720x576 picture shown 360x288 in a 400x400 widget: bars above and below.
    const QRectF picture = centredPicture(QSizeF(360, 288), QSizeF(400, 400));
    EXPECT_EQ(picture, QRectF(20, 56, 360, 288));
    const QSize frame(720, 576);
    const struct {
        QPointF at;
        std::optional<QPoint> pixel;
    } cases[] = {
        {{20, 56}, QPoint(0, 0)},
        {{200, 200}, QPoint(360, 288)},
        {{379.9, 343.9}, QPoint(719, 575)},
        {{10, 200}, std::nullopt},    // left of the picture
        {{200, 30}, std::nullopt},    // in the bar above
        {{200, 380}, std::nullopt},   // in the bar below
    };
    for (const auto& c : cases)
        EXPECT_EQ(framePointFor(c.at, picture, frame), c.pixel) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(framePointFor({200, 200}, picture, QSize()), std::nullopt) << "no picture size yet";
    EXPECT_EQ(framePointFor({200, 200}, QRectF(), frame), std::nullopt) << "nothing shown";
}

// The image list: 24 pictures of 16 x 16 on a transparent background, each
// one different from the others.
#include "controls/imagelist.h"

#include <QIcon>
#include <QPainter>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vindaro::controls;

namespace {

int countPixels(const QImage& image, bool opaque)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += (image.pixelColor(x, y).alpha() == 255) == opaque ? 1 : 0;
    return count;
}

}  // namespace

TEST(ImageList, TwentyFourSmallPicturesOnATransparentGround)
{
    ASSERT_EQ(ImageListCount, 24);
    for (int i = 0; i < ImageListCount; ++i) {
        SCOPED_TRACE(i);
        const QImage image = imageListImage(i);
        ASSERT_EQ(image.size(), QSize(16, 16));
        EXPECT_TRUE(image.hasAlphaChannel());
        for (QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
            EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << "corner " << corner.x() << "," << corner.y();
        // Every picture draws something, and leaves ground around it.
        EXPECT_GE(countPixels(image, true), 16);
        EXPECT_GE(countPixels(image, false), 16);
    }
}

TEST(ImageList, PicturesAreDistinctAndStable)
{
    QList<QImage> images;
    for (int i = 0; i < ImageListCount; ++i)
        images.append(imageListImage(i));
    for (int i = 0; i < ImageListCount; ++i) {
        EXPECT_EQ(imageListImage(i), images[i]) << "picture " << i << " is drawn the same each time";
        for (int j = i + 1; j < ImageListCount; ++j)
            EXPECT_NE(images[i], images[j]) << "pictures " << i << " and " << j;
    }
}

TEST(ImageList, IconsAndPixmapsByIndex)
{
    const QList<QIcon> icons = makeImageList();
    ASSERT_EQ(icons.size(), ImageListCount);
    for (int i = 0; i < ImageListCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(icons[i].isNull());
        const QPixmap pixmap = imageListPixmap(i);
        ASSERT_EQ(pixmap.size(), QSize(16, 16));
        EXPECT_EQ(pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  imageListImage(i).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        EXPECT_EQ(icons[i].pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  imageListImage(i).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
    // An index outside the list gives nothing rather than a wrong picture.
    for (int bad : {-1, ImageListCount, 1000}) {
        EXPECT_TRUE(imageListImage(bad).isNull());
        EXPECT_TRUE(imageListPixmap(bad).isNull());
    }
}

// On a screen of two device pixels to a pixel (QT_SCALE_FACTOR=2, see
// CMakeLists.txt), a control-bar button shows each pixel of its picture as a
// whole block, as crisp as at its own size: a smoothed enlargement of the
// 16 x 16 picture would mix neighbouring colours.
TEST(ImageList, ButtonPicturesStaySharpAtDevicePixelRatioTwo)
{
    const QList<QIcon> icons = makeImageList();
    QToolButton button;
    button.setAutoRaise(true);
    button.setIconSize(QSize(16, 16));
    button.resize(24, 24);
    button.show();
    const int ratio = int(button.devicePixelRatio());
    if (ratio < 2)
        GTEST_SKIP() << "needs a device pixel ratio of 2 (QT_SCALE_FACTOR=2)";
    for (int i = 0; i < ImageListCount; ++i) {
        SCOPED_TRACE(testing::Message() << "picture " << i);
        button.setIcon(icons[i]);
        const QImage painted = button.grab().toImage();
        const QImage picture = imageListImage(i);
        // The picture sits centred in the button.
        const QPoint at((button.width() - 16) / 2 * ratio, (button.height() - 16) / 2 * ratio);
        int wrong = 0;
        for (int y = 0; y < 16 * ratio; ++y)
            for (int x = 0; x < 16 * ratio; ++x) {
                const QColor source = picture.pixelColor(x / ratio, y / ratio);
                if (source.alpha() == 255)
                    wrong += painted.pixelColor(at + QPoint(x, y)) != source;
            }
        EXPECT_EQ(wrong, 0);
    }
}

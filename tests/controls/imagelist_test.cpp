// The image list: 24 pictures of 16 x 16 on a transparent background, each
// one different from the others.
#include "controls/imagelist.h"

#include <QIcon>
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

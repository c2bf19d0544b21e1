#include "controls/imagelist.h"

#include <QColor>
#include <QPainter>
#include <QRect>
#include <cmath>
#include <functional>
#include <numbers>
#include <string_view>
#include <utility>

namespace vindaro::controls {

namespace {

// Colours shared by several pictures.
const QColor Black(0, 0, 0);
const QColor White(255, 255, 255);
const QColor Ink(40, 40, 40);
const QColor FolderLine(128, 92, 0);
const QColor FolderBack(226, 176, 40);
const QColor FolderFront(255, 222, 100);
const QColor Red(214, 28, 28);

// A map character and the colour it stands for; '.' is transparent.
using Palette = std::initializer_list<std::pair<char, QColor>>;

// One 16 x 16 picture being drawn. Everything is painted on whole pixels so
// the pictures stay crisp at their native size.
class Canvas {
public:
    Canvas()
        : image_(ImageListSize, ImageListSize, QImage::Format_ARGB32_Premultiplied)
    {
        image_.fill(Qt::transparent);
        painter_.begin(&image_);
        // Every pixel drawn replaces what was there, transparent included.
        painter_.setCompositionMode(QPainter::CompositionMode_Source);
    }

    QImage finish()
    {
        painter_.end();
        return image_;
    }

    void dot(int x, int y, const QColor& c) { painter_.fillRect(x, y, 1, 1, c); }
    void fill(int x, int y, int w, int h, const QColor& c) { painter_.fillRect(x, y, w, h, c); }
    void hline(int x0, int x1, int y, const QColor& c) { fill(x0, y, x1 - x0 + 1, 1, c); }
    void vline(int x, int y0, int y1, const QColor& c) { fill(x, y0, 1, y1 - y0 + 1, c); }

    // A filled box with a one-pixel border.
    void box(int x, int y, int w, int h, const QColor& border, const QColor& inside)
    {
        fill(x, y, w, h, border);
        fill(x + 1, y + 1, w - 2, h - 2, inside);
    }

    // Rows of characters looked up in the palette, top left at (x, y).
    void map(int x, int y, std::initializer_list<std::string_view> rows, Palette palette)
    {
        int row = 0;
        for (std::string_view line : rows) {
            for (int col = 0; col < int(line.size()); ++col)
                for (const auto& [ch, colour] : palette)
                    if (ch == line[col])
                        dot(x + col, y + row, colour);
            ++row;
        }
    }

    // A shape given as rows of '#' (top left at (x, y)) in `fill`, ringed by
    // a one-pixel `ring` on the pixels that touch it side by side.
    void outlined(int x, int y, std::initializer_list<std::string_view> rows, const QColor& fill,
                  const QColor& ring)
    {
        const auto in = [&](int col, int row) {
            if (row < 0 || row >= int(rows.size()))
                return false;
            const std::string_view line = *(rows.begin() + row);
            return col >= 0 && col < int(line.size()) && line[col] == '#';
        };
        for (int row = -1; row <= int(rows.size()); ++row)
            for (int col = -1; col <= 16; ++col) {
                if (in(col, row))
                    dot(x + col, y + row, fill);
                else if (in(col - 1, row) || in(col + 1, row) || in(col, row - 1) || in(col, row + 1))
                    dot(x + col, y + row, ring);
            }
    }

    // A shape given by a test on pixel positions within `area`: its pixels
    // that touch the outside (four-neighbourhood) take `border`, the others
    // `inside`. Keeps round shapes symmetric and their borders one pixel wide.
    void shape(const QRect& area, const std::function<bool(int, int)>& in, const QColor& border,
               const QColor& inside)
    {
        const auto test = [&](int x, int y) { return area.contains(x, y) && in(x, y); };
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                if (!test(x, y))
                    continue;
                const bool edge = !test(x - 1, y) || !test(x + 1, y) || !test(x, y - 1)
                    || !test(x, y + 1);
                dot(x, y, edge ? border : inside);
            }
    }

private:
    QImage image_;
    QPainter painter_;
};

// Whether the pixel (x, y) lies within the ellipse of radii rx, ry about
// (cx, cy), measured from the pixel's centre.
bool inEllipse(int x, int y, double cx, double cy, double rx, double ry)
{
    const double nx = (x - cx) / rx;
    const double ny = (y - cy) / ry;
    return nx * nx + ny * ny <= 1.0;
}

bool inCircle(int x, int y, double cx, double cy, double r)
{
    return inEllipse(x, y, cx, cy, r, r);
}

// Angle of a pixel about a centre, in degrees counter-clockwise from the
// right, 0..360.
double degreesAbout(int x, int y, double cx, double cy)
{
    const double a = std::atan2(cy - y, x - cx) * 180.0 / std::numbers::pi;
    return a < 0 ? a + 360.0 : a;
}

// A triangle pointing right or left: column by column, each one pixel
// shorter at both ends. `x` is the column of the flat side.
void triangleSideways(Canvas& c, int x, int top, int height, int direction, const QColor& colour)
{
    for (int i = 0; 2 * i < height; ++i)
        c.vline(x + direction * i, top + i, top + height - 1 - i, colour);
}

// A triangle pointing up, row by row from its flat base.
void triangleUp(Canvas& c, int left, int base, int width, const QColor& colour)
{
    for (int i = 0; 2 * i < width; ++i)
        c.hline(left + i, left + width - 1 - i, base - i, colour);
}

void drawFloppy(Canvas& c, int x, int y, int size)
{
    const QColor body(44, 56, 96);
    const QColor metal(196, 200, 210);
    const QColor label(246, 246, 240);
    const QColor labelLine(120, 160, 220);
    c.box(x, y, size, size, Black, body);
    c.dot(x + size - 1, y, Qt::transparent);  // the cut corner
    c.dot(x + size - 2, y + 1, Black);
    const int shutterLeft = x + size / 4;
    const int shutterWidth = size / 2 + 1;
    const int shutterHeight = size * 2 / 5;
    c.fill(shutterLeft, y + 1, shutterWidth, shutterHeight, metal);
    c.fill(shutterLeft + shutterWidth - 1 - size / 7 - 1, y + 2, std::max(1, size / 7),
           shutterHeight - 2, body);
    const int labelTop = y + size / 2;
    c.fill(x + 2, labelTop, size - 4, y + size - 1 - labelTop, label);
    for (int ly = labelTop + 2; ly < y + size - 2; ly += 2)
        c.hline(x + 3, x + size - 4, ly, labelLine);
}

void drawClosedFolder(Canvas& c)
{
    c.map(1, 2, {"#####", "#ooooo#"}, {{'#', FolderLine}, {'o', FolderBack}});
    c.box(1, 4, 14, 10, FolderLine, FolderFront);
    c.hline(2, 13, 5, QColor(255, 240, 170));
}

QImage play()
{
    Canvas c;
    triangleSideways(c, 5, 1, 14, +1, Black);
    return c.finish();
}

QImage pause()
{
    Canvas c;
    c.fill(4, 3, 3, 10, Black);
    c.fill(9, 3, 3, 10, Black);
    return c.finish();
}

QImage stop()
{
    Canvas c;
    c.fill(3, 3, 10, 10, Black);
    return c.finish();
}

QImage paperWithGear()
{
    Canvas c;
    // Sheet with a folded corner and a few lines of text.
    c.map(1, 0,
          {"#######...",
           "#wwwwww##.",
           "#wwwwww#w#.",
           "#wwwwww####",
           "#wwwwwwwww#",
           "#wwwwwwwww#",
           "#wwwwwwwww#",
           "#wwwwwwwww#",
           "#wwwwwwwww#",
           "#wwwwwwwww#",
           "#wwwwwwwww#",
           "#wwwwwwwww#",
           "#wwwwwwwww#",
           "#wwwwwwwww#",
           "###########"},
          {{'#', Ink}, {'w', White}});
    for (int y : {3, 5, 7})
        c.hline(3, y == 3 ? 6 : 9, y, QColor(150, 150, 150));
    // Gear with eight teeth, ringed in brown so that it stands out from the
    // sheet it lies on.
    c.outlined(5, 5,
               {"....##....",
                ".##.##.##.",
                ".########.",
                "..##..##..",
                "####..####",
                "####..####",
                "..##..##..",
                ".########.",
                ".##.##.##.",
                "....##...."},
               QColor(255, 196, 0), QColor(120, 76, 0));
    return c.finish();
}

QImage windowWithArrow()
{
    Canvas c;
    c.box(0, 1, 15, 13, Ink, White);
    c.fill(1, 2, 13, 3, QColor(40, 80, 190));
    c.fill(11, 3, 2, 1, White);  // a button in the title bar
    // Arrow from the lower left toward the upper right corner.
    for (int i = 0; i < 6; ++i) {
        c.dot(3 + i, 12 - i, Red);
        c.dot(4 + i, 12 - i, Red);
    }
    for (int y = 4; y <= 9; ++y)
        for (int x = 7; x <= 12; ++x)
            if ((12 - x) + (y - 4) <= 5)
                c.dot(x, y, Red);
    return c.finish();
}

QImage globe()
{
    Canvas c;
    const double r = 7.0;
    const int mid = 7;
    const QColor sea(48, 112, 210);
    const QColor grid(170, 210, 255);
    c.shape(QRect(0, 0, 15, 15), [&](int x, int y) { return inCircle(x, y, mid, mid, r); },
            QColor(20, 50, 130), sea);
    for (int y = 1; y < 14; ++y) {
        const double half = std::sqrt(std::max(0.0, r * r - (y - mid) * (y - mid)));
        // Meridians: the central one and an ellipse half as wide as the globe.
        c.dot(mid, y, grid);
        const int off = int(std::lround(half * 0.55));
        if (off > 0 && off < half - 0.5) {
            c.dot(mid - off, y, grid);
            c.dot(mid + off, y, grid);
        }
    }
    // Parallels: the equator and one each side.
    for (int y : {3, mid, 11}) {
        const int half = int(std::floor(std::sqrt(r * r - (y - mid) * (y - mid)) - 0.5));
        c.hline(mid - half + 1, mid + half - 1, y, grid);
    }
    c.dot(4, 4, QColor(220, 235, 255));  // a gleam on the upper left
    return c.finish();
}

QImage padlock()
{
    Canvas c;
    const QColor dark(16, 36, 110);
    const QColor blue(48, 96, 224);
    const QColor light(130, 170, 255);
    // Shackle: a thick arch over the body.
    c.shape(QRect(3, 1, 10, 7),
            [&](int x, int y) {
                const double cx = 7.5, cy = 5.0;
                if (y > 5)
                    return x <= 5 || x >= 10;
                const double d = std::hypot(x - cx, y - cy);
                return d >= 1.8 && d <= 4.3;
            },
            dark, QColor(110, 130, 190));
    c.box(2, 7, 12, 8, dark, blue);
    c.hline(3, 12, 8, light);
    c.map(7, 9, {"##", "##", ".#", ".#"}, {{'#', dark}});
    return c.finish();
}

QImage loopArrows()
{
    Canvas c;
    // The upper half: an arc turning clockwise and a head pointing down at
    // its right end; the lower half is the same turned half way round.
    const auto upper = [&](auto put) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const double d = std::hypot(x - 7.5, y - 7.5);
                const double a = degreesAbout(x, y, 7.5, 7.5);
                if (d >= 4.0 && d <= 6.0 && a >= 35.0 && a <= 172.0)
                    put(x, y);
            }
        for (int i = 0; i < 3; ++i)
            for (int x = 10 + i; x <= 15 - i; ++x)
                put(x, 6 + i);
    };
    upper([&](int x, int y) { c.dot(x, y, Red); });
    upper([&](int x, int y) { c.dot(15 - x, 15 - y, Red); });
    return c.finish();
}

QImage floppy()
{
    Canvas c;
    drawFloppy(c, 1, 1, 14);
    return c.finish();
}

QImage openFolder()
{
    Canvas c;
    // Back of the folder with its tab, then the front flap swinging open.
    c.map(0, 1, {".####", "#oooo#######", "#ooooooooooo#"},
          {{'#', FolderLine}, {'o', FolderBack}});
    c.box(0, 3, 13, 11, FolderLine, FolderBack);
    for (int row = 0; row < 7; ++row) {
        const int y = 7 + row;
        const int left = 4 - (row + 1) / 2;
        const int right = 15 - (row + 1) / 2;
        const bool edge = row == 0 || row == 6;
        c.hline(left, right, y, edge ? FolderLine : FolderFront);
        c.dot(left, y, FolderLine);
        c.dot(right, y, FolderLine);
    }
    return c.finish();
}

QImage cross()
{
    Canvas c;
    for (int i = 0; i < 10; ++i) {
        c.fill(3 + i, 3 + i, 1, 1, Black);
        c.fill(12 - i, 3 + i, 1, 1, Black);
        if (i < 9) {
            c.dot(4 + i, 3 + i, Black);
            c.dot(11 - i, 3 + i, Black);
        }
    }
    return c.finish();
}

QImage doorway()
{
    Canvas c;
    const QColor frame(110, 66, 24);
    const QColor door(176, 112, 48);
    const QColor lit(255, 232, 150);
    c.fill(1, 1, 11, 15, frame);
    c.fill(2, 2, 9, 14, lit);
    // The door leaf swung open to the right.
    c.map(12, 1, {"#..", "##.", "#d#", "#d#", "#d#", "#d#", "#d#", "#d#", "#d#", "#d#", "#d#",
                  "#d#", "##.", "#.."},
          {{'#', frame}, {'d', door}});
    // A figure walking out.
    c.map(3, 3,
          {"...##..",
           "...##..",
           "..###..",
           ".#.###.",
           "#..##.#",
           "...##..",
           "..#.#..",
           "..#..#.",
           ".#...#.",
           ".#....#",
           "#.....#"},
          {{'#', Black}});
    return c.finish();
}

QImage hand()
{
    Canvas c;
    c.map(0, 0,
          {"................",
           "......##........",
           "...######.##....",
           "..#ww#ww#ww#....",
           "..#ww#ww#ww###..",
           "..#ww#ww#ww#ww#.",
           "..#ww#ww#ww#ww#.",
           "###ww#ww#ww#ww#.",
           "#w#wwwwwwwwwww#.",
           "#wwwwwwwwwwwww#.",
           ".#wwwwwwwwwwww#.",
           "..#wwwwwwwwwww#.",
           "...#wwwwwwwwww#.",
           "....#wwwwwwww#..",
           ".....#wwwwww#...",
           ".....########..."},
          {{'#', Black}, {'w', White}});
    return c.finish();
}

QImage framedLandscape()
{
    Canvas c;
    const QColor wood(150, 96, 36);
    const QColor woodLight(214, 160, 80);
    c.box(0, 2, 16, 12, wood, woodLight);
    c.fill(2, 4, 12, 8, QColor(150, 205, 255));
    c.map(2, 4,
          {"..........yy",
           ".........yyy",
           "....g.......",
           "...ggg....d.",
           "..ggggg..ddd",
           ".gggggggdddd",
           "gggggggddddd",
           "GGGGGGGGGGGG"},
          {{'y', QColor(255, 210, 0)}, {'g', QColor(60, 160, 60)}, {'d', QColor(30, 120, 40)},
           {'G', QColor(40, 110, 30)}});
    return c.finish();
}

QImage dish()
{
    Canvas c;
    const QColor rim(90, 90, 96);
    const QColor body(170, 170, 176);
    const QColor well(200, 200, 206);
    c.shape(QRect(0, 4, 16, 9), [](int x, int y) { return inEllipse(x, y, 7.5, 8.0, 7.6, 4.6); },
            rim, body);
    c.shape(QRect(3, 6, 10, 5), [](int x, int y) { return inEllipse(x, y, 7.5, 8.0, 4.6, 2.4); },
            QColor(130, 130, 136), well);
    c.hline(5, 7, 5, QColor(232, 232, 236));
    return c.finish();
}

QImage parentFolder()
{
    Canvas c;
    drawClosedFolder(c);
    const QColor arrow(0, 120, 0);
    triangleUp(c, 4, 9, 8, arrow);
    c.fill(6, 10, 4, 3, arrow);
    return c.finish();
}

QImage floppyInFrame()
{
    Canvas c;
    for (int i = 1; i <= 14; ++i) {
        if (i % 2 == 1) {
            c.dot(i, 1, Black);
            c.dot(i, 14, Black);
            c.dot(1, i, Black);
            c.dot(14, i, Black);
        }
    }
    drawFloppy(c, 3, 3, 10);
    return c.finish();
}

QImage filmStrip()
{
    Canvas c;
    const QColor strip(48, 44, 40);
    const QColor hole(240, 240, 232);
    c.fill(2, 0, 12, 16, strip);
    for (int y = 1; y < 16; y += 4) {
        c.fill(3, y, 1, 2, hole);
        c.fill(12, y, 1, 2, hole);
    }
    for (int top : {1, 9}) {
        c.fill(5, top, 6, 6, QColor(120, 170, 230));
        c.fill(5, top + 4, 6, 2, QColor(80, 150, 80));
        c.dot(9, top + 1, QColor(255, 220, 60));
    }
    return c.finish();
}

QImage skip(bool forward)
{
    Canvas c;
    const int dir = forward ? +1 : -1;
    const int first = forward ? 2 : 13;
    triangleSideways(c, first, 4, 8, dir, Black);
    triangleSideways(c, first + 4 * dir, 4, 8, dir, Black);
    c.fill(forward ? 11 : 3, 4, 2, 8, Black);
    return c.finish();
}

QImage eject()
{
    Canvas c;
    triangleUp(c, 2, 8, 12, Black);
    c.fill(2, 10, 12, 3, Black);
    return c.finish();
}

QImage discInDrive()
{
    Canvas c;
    // The disc, half way into the drive.
    c.shape(QRect(2, 0, 12, 12),
            [](int x, int y) {
                const double d = std::hypot(x - 7.5, y - 5.5);
                return d <= 5.9 && d >= 1.4;
            },
            QColor(110, 110, 130), QColor(214, 218, 228));
    c.map(4, 2, {"..cc", ".c..", "p...", "p..."},
          {{'c', QColor(140, 200, 255)}, {'p', QColor(240, 160, 220)}});
    const QColor panel(180, 180, 184);
    c.box(0, 8, 16, 7, Ink, panel);
    c.hline(2, 13, 10, Ink);  // the slot
    c.hline(1, 14, 9, QColor(220, 220, 224));
    c.fill(12, 12, 2, 1, QColor(40, 200, 40));  // the busy light
    return c.finish();
}

QImage bulletedList()
{
    Canvas c;
    const QColor bullet(30, 60, 170);
    const QColor text(64, 64, 64);
    const int lengths[] = {14, 12, 13};
    for (int i = 0; i < 3; ++i) {
        const int top = 2 + 5 * i;
        c.fill(1, top, 3, 3, bullet);
        c.hline(6, lengths[i], top + 1, text);
    }
    return c.finish();
}

QImage camera()
{
    Canvas c;
    const QColor body(80, 80, 86);
    const QColor bodyLight(130, 130, 138);
    c.fill(4, 3, 4, 2, Black);
    c.fill(5, 4, 2, 1, bodyLight);
    c.fill(11, 3, 2, 1, QColor(200, 40, 40));  // shutter button
    c.box(1, 4, 14, 10, Black, body);
    c.hline(2, 13, 5, bodyLight);
    c.fill(11, 6, 2, 1, White);  // flash
    // Lens: a grey mount around dark blue glass with a gleam.
    c.shape(QRect(3, 4, 10, 10), [](int x, int y) { return inCircle(x, y, 7.5, 8.5, 3.9); },
            Black, QColor(176, 176, 186));
    c.shape(QRect(3, 4, 10, 10), [](int x, int y) { return inCircle(x, y, 7.5, 8.5, 2.6); },
            QColor(20, 30, 80), QColor(50, 100, 190));
    c.dot(6, 7, QColor(210, 230, 255));
    return c.finish();
}

QImage drawPicture(int index)
{
    switch (index) {
    case ImagePlay: return play();
    case ImagePause: return pause();
    case ImageStop: return stop();
    case ImageControl: return paperWithGear();
    case ImageFullScreen: return windowWithArrow();
    case ImageGlobe: return globe();
    case ImageTopMost: return padlock();
    case ImageLoop: return loopArrows();
    case ImageFloppy: return floppy();
    case ImageOpen: return openFolder();
    case ImageCross: return cross();
    case ImageExit: return doorway();
    case ImageHand: return hand();
    case ImagePicture: return framedLandscape();
    case ImageDish: return dish();
    case ImageParent: return parentFolder();
    case ImageFloppyFrame: return floppyInFrame();
    case ImageFilm: return filmStrip();
    case ImageSkipForward: return skip(true);
    case ImageSkipBack: return skip(false);
    case ImageEject: return eject();
    case ImageDiscDrive: return discInDrive();
    case ImageList: return bulletedList();
    case ImageCamera: return camera();
    default: return {};
    }
}

}  // namespace

QImage imageListImage(int index)
{
    return drawPicture(index);
}

QPixmap imageListPixmap(int index)
{
    const QImage image = imageListImage(index);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

// The pictures are drawn on whole pixels. For screens of two or three device
// pixels to a pixel each icon also holds its picture with every pixel doubled
// or tripled, which the icon hands out there in place of a smoothed (blurred)
// enlargement of the 16 x 16 one.
QList<QIcon> makeImageList()
{
    QList<QIcon> icons;
    icons.reserve(ImageListCount);
    for (int i = 0; i < ImageListCount; ++i) {
        const QImage image = imageListImage(i);
        QIcon icon;
        for (int scale : {1, 2, 3})
            icon.addPixmap(QPixmap::fromImage(image.scaled(image.size() * scale, Qt::IgnoreAspectRatio,
                                                           Qt::FastTransformation)));
        icons.append(icon);
    }
    return icons;
}

}  // namespace vindaro::controls

#include "controls/tsumami.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace vindaro::controls {

namespace {

constexpr int TableSize = TTsumami::MaxPosition + 1;

struct DirectionTables {
    std::array<float, TableSize> x{};
    std::array<float, TableSize> y{};
};

// The pointer turns through 100 steps of pi/65 each, centred on straight up,
// leaving a gap of about 83 degrees at the bottom. The upper half is
// computed in extended precision and mirrored to the left.
const DirectionTables& directionTables()
{
    static const DirectionTables tables = [] {
        DirectionTables t;
        constexpr long double pi = std::numbers::pi_v<long double>;
        for (int i = 0; i <= 50; ++i) {
            const long double theta = pi / 2 - i * pi / 65;
            t.y[50 + i] = static_cast<float>(-std::sin(theta));
            t.x[50 + i] = static_cast<float>(std::cos(theta));
            t.y[50 - i] = t.y[50 + i];
            t.x[50 - i] = -t.x[50 + i];
        }
        return t;
    }();
    return tables;
}

int clampPosition(int value)
{
    return std::max(TTsumami::MinPosition, std::min(value, TTsumami::MaxPosition));
}

// Nearest integer, halves to the even neighbour.
int roundEven(long double value)
{
    return static_cast<int>(std::nearbyint(value));
}

// Pixels of a one-pixel line from `from` towards `to`, the end point left
// out (Bresenham), so that strokes meeting at a point do not overdraw it.
QList<QPoint> linePixels(QPoint from, QPoint to)
{
    QList<QPoint> pixels;
    const int dx = std::abs(to.x() - from.x());
    const int dy = -std::abs(to.y() - from.y());
    const int sx = from.x() < to.x() ? 1 : -1;
    const int sy = from.y() < to.y() ? 1 : -1;
    int err = dx + dy;
    QPoint p = from;
    while (p != to) {
        pixels.append(p);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            p.rx() += sx;
        }
        if (e2 <= dx) {
            err += dx;
            p.ry() += sy;
        }
    }
    return pixels;
}

// An ellipse inscribed in a box whose right and bottom edges are exclusive,
// rasterised on whole pixels so that it is symmetric at every size: a pixel
// is inside when its centre lies within the ellipse grown by half a pixel,
// and belongs to the outline when one of its four neighbours is outside.
class PixelEllipse {
public:
    PixelEllipse(int left, int top, int right, int bottom)
        : left_(left), top_(top), right_(right), bottom_(bottom),
          cx_((left + right - 1) / 2.0), cy_((top + bottom - 1) / 2.0),
          rx_(std::max(0.5, (right - left) / 2.0)), ry_(std::max(0.5, (bottom - top) / 2.0))
    {
    }

    QList<QPoint> interior() const { return pixels([this](QPoint p) { return !onOutline(p); }); }
    QList<QPoint> outline() const { return pixels([this](QPoint p) { return onOutline(p); }); }

    // Outline pixels from the direction of `start` counter-clockwise to the
    // direction of `end`; directions are measured on the ellipse, so the
    // ray from the centre towards a point picks the arc's end.
    QList<QPoint> arc(QPoint start, QPoint end) const
    {
        const double from = angle(start);
        const double span = normalised(angle(end) - from);
        return pixels([&](QPoint p) { return onOutline(p) && normalised(angle(p) - from) <= span; });
    }

private:
    static double normalised(double a)
    {
        constexpr double turn = 2 * std::numbers::pi;
        a = std::fmod(a, turn);
        return a < 0 ? a + turn : a;
    }

    double angle(QPoint p) const { return std::atan2(-(p.y() - cy_) / ry_, (p.x() - cx_) / rx_); }

    bool inside(QPoint p) const
    {
        const double nx = (p.x() - cx_) / rx_;
        const double ny = (p.y() - cy_) / ry_;
        return nx * nx + ny * ny <= 1.0;
    }

    bool onOutline(QPoint p) const
    {
        return !inside(p + QPoint(1, 0)) || !inside(p - QPoint(1, 0)) || !inside(p + QPoint(0, 1))
            || !inside(p - QPoint(0, 1));
    }

    template <typename Pred>
    QList<QPoint> pixels(Pred keep) const
    {
        QList<QPoint> result;
        for (int y = top_; y < bottom_; ++y)
            for (int x = left_; x < right_; ++x)
                if (const QPoint p(x, y); inside(p) && keep(p))
                    result.append(p);
        return result;
    }

    int left_, top_, right_, bottom_;
    double cx_, cy_, rx_, ry_;
};

void drawPixels(QPainter& painter, const QList<QPoint>& pixels, const QColor& colour)
{
    painter.setPen(QPen(colour, 1));
    painter.drawPoints(pixels.constData(), int(pixels.size()));
}

void drawStroke(QPainter& painter, const TTsumami::Stroke& stroke, const QColor& colour)
{
    drawPixels(painter, linePixels(stroke.from, stroke.to), colour);
}

}  // namespace

TTsumami::TTsumami(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::SizeAllCursor);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    directionTables();
}

void TTsumami::setPosition(int value)
{
    const int clamped = clampPosition(value);
    if (clamped == position_)
        return;
    position_ = clamped;
    update();
}

QMenu* TTsumami::Popupmenu() const
{
    return popupMenu_.data();
}

void TTsumami::setPopupmenu(QMenu* menu)
{
    popupMenu_ = menu;
}

QSize TTsumami::sizeHint() const
{
    return {DefaultSize, DefaultSize};
}

QSize TTsumami::minimumSizeHint() const
{
    return sizeHint();
}

float TTsumami::UnitX(int position)
{
    return directionTables().x[clampPosition(position)];
}

float TTsumami::UnitY(int position)
{
    return directionTables().y[clampPosition(position)];
}

std::array<TTsumami::Stroke, 3> TTsumami::pointerStrokes(QSize size, int position)
{
    const int w = size.width();
    const int h = size.height();
    const int cx = roundEven(w / 2.0L);
    const int cy = roundEven(h / 2.0L);
    const long double ux = UnitX(position);
    const long double uy = UnitY(position);
    const auto stroke = [&](QPoint start, int a, int b) {
        return Stroke{start, start + QPoint(roundEven(a * ux / 2), roundEven(b * uy / 2))};
    };
    return {stroke({cx, cy}, w - 2, h - 2),
            stroke({cx - 2, cy - 2}, w - 2, h - 2),
            stroke({cx - 1, cy - 1}, w - 4, h - 4)};
}

std::array<TTsumami::Stroke, 3> TTsumami::tickMarks(QSize size)
{
    const int w = size.width();
    const int h = size.height();
    const auto tick = [&](int t) {
        const long double ux = UnitX(t);
        const long double uy = UnitY(t);
        return Stroke{{roundEven((w - 6) * ux / 2 + w / 2.0L) - 1,
                       roundEven((h - 6) * uy / 2 + h / 2.0L) - 1},
                      {roundEven(w * ux / 2 + w / 2.0L), roundEven(h * uy / 2 + h / 2.0L)}};
    };
    return {tick(MaxPosition), tick(50), tick(MinPosition)};
}

void TTsumami::paintKnob(QPainter& painter, QSize size, int position, const QPalette& palette)
{
    const int w = size.width();
    const int h = size.height();
    const QColor face = palette.color(QPalette::Button);
    const QColor highlight = palette.color(QPalette::Light);
    const QColor shadow = palette.color(QPalette::Dark);
    const QColor black = Qt::black;

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);

    const PixelEllipse disc(2, 2, w - 4, h - 4);
    drawPixels(painter, disc.interior(), face);
    drawPixels(painter, disc.outline(), black);

    // Bevel: light on the upper left, shadow on the lower right.
    const PixelEllipse bevel(4, 4, w - 6, h - 6);
    const QPoint upperRight(4 * (w / 5), h / 5);
    const QPoint lowerLeft(w / 5, 4 * (h / 5));
    drawPixels(painter, bevel.arc(upperRight, lowerLeft), highlight);
    drawPixels(painter, bevel.arc(lowerLeft, upperRight), shadow);

    const auto pointer = pointerStrokes(size, position);
    drawStroke(painter, pointer[0], shadow);
    drawStroke(painter, pointer[1], highlight);
    drawStroke(painter, pointer[2], black);

    for (const Stroke& tick : tickMarks(size))
        drawStroke(painter, tick, black);

    painter.restore();
}

void TTsumami::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintKnob(painter, size(), position_, palette());
}

void TTsumami::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    beginDrag(event->globalPosition().toPoint());
    event->accept();
}

void TTsumami::mouseMoveEvent(QMouseEvent* event)
{
    Q_EMIT mouseMoved(event->position().toPoint());
    pointerPos_ = event->globalPosition().toPoint();
    if (!dragging_)
        return;
    // The origin stays where the drag began, so a value pushed past either
    // end comes back only after the pointer has travelled back as far.
    const int value = dragOriginPosition_ + (pointerPos_.x() - dragOrigin_.x())
        + (dragOrigin_.y() - pointerPos_.y());
    setPosition(value);
    Q_EMIT OnChange(this);
}

void TTsumami::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && dragging_) {
        endDrag();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TTsumami::contextMenuEvent(QContextMenuEvent* event)
{
    if (!popupMenu_) {
        event->ignore();
        return;
    }
    if (!popupMenu_->isEmpty())
        popupMenu_->exec(event->globalPos());
    event->accept();
}

void TTsumami::hideEvent(QHideEvent* event)
{
    // A knob hidden in the middle of a drag must not keep the mouse.
    if (dragging_)
        endDrag();
    QWidget::hideEvent(event);
}

void TTsumami::beginDrag(QPoint globalPos)
{
    setCursor(Qt::BlankCursor);
    if (QWidget* grabber = QWidget::mouseGrabber(); grabber && grabber != this)
        grabber->releaseMouse();
    grabMouse();
    dragging_ = true;
    dragOrigin_ = globalPos;
    pointerPos_ = globalPos;
    dragOriginPosition_ = position_;
}

void TTsumami::endDrag()
{
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    dragging_ = false;
    setCursor(Qt::SizeAllCursor);
}

}  // namespace vindaro::controls

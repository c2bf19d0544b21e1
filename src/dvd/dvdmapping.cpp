/*
 * Pure arithmetic with no shared state: a squared curve for the rate knob, proportional scaling
 * from a letter-boxed widget rectangle to frame pixels, and centring one size inside another.
 */
#include "dvd/dvdmapping.h"

#include <algorithm>
#include <cmath>

namespace vindaro::dvd {

double speedForKnob(int position)
{
    const int p = std::max(position, 1);
    return double(p * p) / 2500.0;
}

std::optional<QPoint> framePointFor(QPointF widgetPoint, const QRectF& picture, QSize frame)
{
    if (picture.isEmpty() || frame.isEmpty() || !picture.contains(widgetPoint))
        return std::nullopt;
    const double x = (widgetPoint.x() - picture.left()) * frame.width() / picture.width();
    const double y = (widgetPoint.y() - picture.top()) * frame.height() / picture.height();
    // Example: a picture at left 100 and width 400 with a 720-wide frame maps x 300 to 200 * 720 /
    // 400 = 360; the clamp keeps a point on the right edge at 719 rather than 720.
    return QPoint(std::clamp(int(std::floor(x)), 0, frame.width() - 1),
                  std::clamp(int(std::floor(y)), 0, frame.height() - 1));
}

QRectF centredPicture(QSizeF shown, QSizeF area)
{
    if (shown.isEmpty())
        return {};
    return QRectF(QPointF((area.width() - shown.width()) / 2.0, (area.height() - shown.height()) / 2.0), shown);
}

}  // namespace vindaro::dvd

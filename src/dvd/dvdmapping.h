#pragma once
// What the window turns into DVD navigator arguments: the rate knob's speed,
// a point on the video widget as a point of the DVD's stored frame, and a
// second count as a time code and back.
#include <QPoint>
#include <QRectF>
#include <QSize>
#include <optional>

namespace vindaro::dvd {

// p := max(position, 1); p * p / 2500 (integer square, floating division):
// 0.0004 at 0 and 1, 1.0 at 50, 4.0 at 100.
double speedForKnob(int position);

// The pixel of a picture of `frame` size under `widgetPoint`, where the
// picture is shown in `picture` (widget coordinates, letter-boxed);
// nullopt outside the picture or while either size is unknown.
std::optional<QPoint> framePointFor(QPointF widgetPoint, const QRectF& picture, QSize frame);

// The rectangle a picture of `shown` size takes centred in a widget of `area` size.
QRectF centredPicture(QSizeF shown, QSizeF area);

}  // namespace vindaro::dvd

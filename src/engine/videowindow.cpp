/*
 * Paints the video area: the held frame centred in its letter-box rectangle with black bars around
 * it, or the idle picture (or plain black) while no frame is held. presentFrame and clearVideo
 * replace the held frame and schedule a repaint, while setIdleImage repaints only when no frame
 * hides the idle picture. Every resize reports the drawing area's new size in device pixels
 * through surfaceResized.
 */
#include "engine/videowindow.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

namespace vindaro::engine {

TVideoWindow::TVideoWindow(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted by paintEvent, so Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMinimumSize(1, 1);
}

TVideoWindow::~TVideoWindow() = default;

void TVideoWindow::setIdleImage(const QImage& image)
{
    idle_ = image;
    // The idle picture is visible only while no frame is held, so otherwise no repaint is needed.
    if (frame_.isNull())
        update();
}

void TVideoWindow::presentFrame(const QImage& frame)
{
    frame_ = frame;
    update();
}

void TVideoWindow::clearVideo()
{
    // Nothing to drop, so the repaint is skipped.
    if (frame_.isNull())
        return;
    frame_ = QImage();
    update();
}

QSize TVideoWindow::surfaceSize() const
{
    const qreal dpr = devicePixelRatioF();
    // Rounded to whole device pixels, at least 1 each way; e.g. 801×451 at ratio 1.25 gives
    // 1001×564.
    return QSize(qMax(1, qRound(width() * dpr)), qMax(1, qRound(height() * dpr)));
}

QRect TVideoWindow::letterBox(const QSizeF& picture, const QRect& area)
{
    // A picture or area without size gives the whole area back unchanged.
    if (picture.width() <= 0 || picture.height() <= 0 || area.isEmpty())
        return area;
    const double aspect = picture.width() / picture.height();
    int w = area.width();
    // Fit the width first, then the height if that overflows; e.g. 1920×1080 in 1000×700 gives h =
    // lround(562.5) = 563, so the result is 1000×563 at (0, 68).
    int h = int(std::lround(w / aspect));
    if (h > area.height()) {
        h = area.height();
        w = int(std::lround(h * aspect));
    }
    // Rounding can neither shrink a side to zero nor push it past the area.
    w = qBound(1, w, area.width());
    h = qBound(1, h, area.height());
    return QRect(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
}

void TVideoWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintPicture(painter);
}

void TVideoWindow::paintPicture(QPainter& p) const
{
    if (frame_.isNull()) {
        if (idle_.isNull())
            p.fillRect(rect(), Qt::black);
        else
            p.drawImage(rect(), idle_);
        return;
    }
    // deviceIndependentSize divides by the image's device pixel ratio, so this size compares
    // directly with widget coordinates.
    const QSizeF picture = frame_.deviceIndependentSize();
    const QRect target = letterBox(picture, rect());
    // The black bars around the picture.
    const QRegion bars = QRegion(rect()).subtracted(QRegion(target));
    for (const QRect& r : bars)
        p.fillRect(r, Qt::black);
    // Equal sizes mean the frame already fits, so it is drawn unscaled; any other size is smoothly
    // scaled into the target.
    if (QSizeF(target.size()) == picture) {
        p.drawImage(target.topLeft(), frame_);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, frame_);
    }
}

void TVideoWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Q_EMIT surfaceResized(surfaceSize());
}

}  // namespace vindaro::engine

#pragma once
// TVideoWindow: the video area. Paints the current frame letter-boxed on
// black, or the idle picture stretched over the whole area while no frame is
// shown. Frames arrive already scaled to the letter-box rectangle while
// playing, so painting them needs no scaling; a frame that does not fit (the
// window was resized while paused) is scaled here.
#include <QImage>
#include <QWidget>

class QPainter;

namespace vindaro::engine {

class TVideoWindow : public QWidget {
    Q_OBJECT
public:
    explicit TVideoWindow(QWidget* parent = nullptr);
    ~TVideoWindow() override;

    // The picture painted while no video frame is shown.
    void setIdleImage(const QImage& image);
    QImage idleImage() const { return idle_; }

    // Shows a new video frame (GUI thread).
    void presentFrame(const QImage& frame);
    // Drops the frame; the idle picture (or black) shows again.
    void clearVideo();
    bool hasVideo() const { return !frame_.isNull(); }
    // Size of the picture painted now, already scaled for the window (not
    // the decoded frame); empty when none is shown.
    QSize shownFrameSize() const { return frame_.size(); }

    // Paints what the window shows (frame and bars, or the idle picture) in
    // this widget's coordinates. Widgets laid over the picture use it to let
    // the picture show through them.
    void paintPicture(QPainter& painter) const;

    // Size of the drawing area in device pixels.
    QSize surfaceSize() const;

    // The largest rectangle of the given aspect that fits centred in `area`.
    static QRect letterBox(const QSizeF& picture, const QRect& area);

Q_SIGNALS:
    void surfaceResized(QSize devicePixels);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage frame_;
    QImage idle_;
};

}  // namespace vindaro::engine

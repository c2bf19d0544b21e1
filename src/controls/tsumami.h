#pragma once
// TTsumami: the rotary knob of the control bar. A bevelled disc with a pointer
// and three tick marks, turned by dragging with the left mouse button: one
// step per pixel to the right and one per pixel upwards, measured on screen
// coordinates so the drag goes on when the pointer leaves the knob.
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <array>

class QMenu;
class QPainter;

namespace vindaro::controls {

class TTsumami : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Position READ Position WRITE setPosition)

public:
    static constexpr int MinPosition = 0;
    static constexpr int MaxPosition = 100;
    static constexpr int DefaultSize = 28;

    // A pen stroke from `from` towards `to`; `to` itself is not painted.
    struct Stroke {
        QPoint from;
        QPoint to;
        friend bool operator==(const Stroke&, const Stroke&) = default;
    };

    explicit TTsumami(QWidget* parent = nullptr);

    int Position() const { return position_; }
    // Stores the value kept within 0..100 and repaints; never emits OnChange.
    void setPosition(int value);

    // The knob's context menu. While one is set, a right click opens it when
    // it has items and never reaches the parent, so an empty menu silences
    // the click; without one the click goes on to the parent as usual.
    QMenu* Popupmenu() const;
    void setPopupmenu(QMenu* menu);

    bool isDragging() const { return dragging_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Pointer direction for a position 0..100: x grows to the right, y
    // downwards; 0 points to the lower left, 50 straight up, 100 lower right.
    static float UnitX(int position);
    static float UnitY(int position);

    // The geometry painted for a knob of the given size: the three pointer
    // strokes (shadow, highlight, black) and the tick marks at 100, 50 and 0.
    static std::array<Stroke, 3> pointerStrokes(QSize size, int position);
    static std::array<Stroke, 3> tickMarks(QSize size);

    // Paints the whole knob; the background is left untouched.
    static void paintKnob(QPainter& painter, QSize size, int position, const QPalette& palette);

Q_SIGNALS:
    // The user turned the knob: raised on every mouse move of a drag, also
    // when the value stayed the same (at either end of the range).
    void OnChange(vindaro::controls::TTsumami* sender);
    // Every mouse move over the knob or during a drag (widget coordinates).
    void mouseMoved(QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void beginDrag(QPoint globalPos);
    void endDrag();

    int position_ = 50;
    bool dragging_ = false;
    QPoint dragOrigin_;
    int dragOriginPosition_ = 0;
    QPoint pointerPos_;
    QPointer<QMenu> popupMenu_;
};

}  // namespace vindaro::controls

#pragma once
// TDSTrackBar: the seek bar bound to a filter graph. While the graph plays it
// follows the position every TimerInterval ms (in 500 ms steps); when the user
// lets go of the left button on it, it seeks the graph to the chosen place.
#include <QPointer>
#include <QSlider>
#include <QTimer>

namespace vindaro::engine {
class TFilterGraph;
}

namespace vindaro::controls {

class TDSTrackBar : public QSlider {
    Q_OBJECT
public:
    static constexpr int kStepMs = 500;   // one step of the bar in ms
    static constexpr int kThumbLength = 16;

    explicit TDSTrackBar(QWidget* parent = nullptr);
    ~TDSTrackBar() override;

    void setFilterGraph(engine::TFilterGraph* graph);
    engine::TFilterGraph* filterGraph() const;

    int timerInterval() const;
    void setTimerInterval(int ms);
    bool timerRunning() const;   // the follow timer is running now

    // Position, Max, Min as the player names them (the slider's value/range).
    int position() const { return value(); }
    void setPosition(int position) { setValue(position); }

    // One tick of the follow timer: reads duration and position from the graph
    // and moves the bar. Does nothing while the left button is held on the bar.
    void followGraph();

    // A seek asked for from outside the window (the desktop's player
    // controls): the bar moves to the place and the graph is sought there, as
    // when the button is let go on the bar, but to the millisecond.
    void seekGraphTo(qint64 positionMs);

Q_SIGNALS:
    // Every change of the position, by the user, the timer or the program.
    void OnChange(vindaro::controls::TDSTrackBar* sender);
    // After each tick that could read the graph: position and duration in ms.
    void OnTimer(qint64 positionMs, qint64 durationMs);
    // After the seek made when the left button is released on the bar.
    void OnSetPos();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void graphStateChanged();
    void updateTimer();
    void seekToBar();
    bool dvdMode() const;

    QPointer<engine::TFilterGraph> graph_;
    QTimer timer_;
    bool leftDown_ = false;
};

}  // namespace vindaro::controls

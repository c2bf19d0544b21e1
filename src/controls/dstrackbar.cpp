/*
 * Binds a horizontal slider to a filter graph. While the graph plays, a timer polls its position
 * and moves the bar, and a left-button release seeks the graph to the bar's value. The bar counts
 * in kStepMs steps, so a value of v stands for v × 500 ms. updateTimer is the one place that
 * starts or stops the timer; it runs on graph state changes, on a new graph and on enable changes.
 * leftDown_ marks a drag in progress, and DVD mode turns off both following and seeking.
 */
#include "controls/dstrackbar.h"

#include "engine/filtergraph.h"

#include <QEvent>
#include <QMouseEvent>
#include <QProxyStyle>
#include <algorithm>

namespace vindaro::controls {

namespace {

// A left click on the groove puts the thumb under the pointer and starts a
// drag from there, as media players do; the thumb is kThumbLength long.
class TrackBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // A left click jumps the thumb to the pointer, and no button pages by steps.
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        if (hint == SH_Slider_PageSetButtons)
            return Qt::NoButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        if (metric == PM_SliderLength)
            return TDSTrackBar::kThumbLength;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

TDSTrackBar::TDSTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    auto* style = new TrackBarStyle;
    // setStyle does not take ownership, so parenting the style to the bar deletes it with the bar.
    style->setParent(this);
    setStyle(style);
    setTickPosition(QSlider::NoTicks);
    // The bar starts empty and disabled; the timer never runs while it is disabled.
    setRange(0, 0);
    setEnabled(false);
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, &TDSTrackBar::followGraph);
    connect(this, &QSlider::valueChanged, this, [this] { Q_EMIT OnChange(this); });
}

TDSTrackBar::~TDSTrackBar() = default;

void TDSTrackBar::setFilterGraph(engine::TFilterGraph* graph)
{
    // Drops every connection from the old graph, so its stateChanged no longer reaches this bar.
    if (graph_)
        disconnect(graph_, nullptr, this, nullptr);
    graph_ = graph;
    if (graph_)
        connect(graph_, &engine::TFilterGraph::stateChanged, this,
                &TDSTrackBar::graphStateChanged);
    updateTimer();
}

engine::TFilterGraph* TDSTrackBar::filterGraph() const
{
    return graph_;
}

int TDSTrackBar::timerInterval() const
{
    return timer_.interval();
}

void TDSTrackBar::setTimerInterval(int ms)
{
    timer_.setInterval(ms);
}

bool TDSTrackBar::timerRunning() const
{
    return timer_.isActive();
}

void TDSTrackBar::graphStateChanged()
{
    updateTimer();
}

void TDSTrackBar::updateTimer()
{
    // The timer runs only when all of these hold: a graph is set, it is active, its state is
    // gsPlaying, it is not in DVD mode, and the bar is enabled.
    const bool playing = graph_ && graph_->active() && graph_->state() == engine::GraphState::gsPlaying
                         && !dvdMode();
    if (playing && isEnabled()) {
        if (!timer_.isActive())
            timer_.start();
    } else {
        timer_.stop();
    }
}

void TDSTrackBar::followGraph()
{
    // While the left button is held, the thumb is left where the user drags it.
    if (leftDown_ || !graph_ || !graph_->active() || dvdMode())
        return;
    const qint64 duration = graph_->durationMs();
    const std::optional<qint64> position = graph_->currentPositionMs();
    if (duration <= 0 || !position)
        return;   // a live stream or a graph that cannot tell
    setMinimum(0);
    // Integer division: a duration of 90 000 ms gives a maximum of 180, and a position of 45 250
    // ms gives a value of 90.
    setMaximum(int(duration / kStepMs));
    setValue(int(*position / kStepMs));
    Q_EMIT OnTimer(*position, duration);
}

// In DVD mode the bar counts whole seconds of the title, set by the DVD time
// event; a move there is sought through the navigator, not by the bar.
bool TDSTrackBar::dvdMode() const
{
    return graph_ && graph_->mode() == engine::GraphMode::gmDVD;
}

void TDSTrackBar::seekToBar()
{
    if (!graph_ || !graph_->active() || dvdMode())
        return;
    // The stop position is used, or the duration when there is none. For example, stop 90 000,
    // maximum 180 and value 60 give 30 000 ms; multiplying before dividing keeps the precision. A
    // maximum of 0 seeks to 0.
    const qint64 stop = graph_->stopPositionMs().value_or(graph_->durationMs());
    const qint64 target = maximum() > 0 ? stop * value() / maximum() : 0;
    graph_->seekMs(target);
    Q_EMIT OnSetPos();
}

void TDSTrackBar::seekGraphTo(qint64 positionMs)
{
    if (!graph_ || !graph_->active() || dvdMode())
        return;
    // The range is refreshed only when the duration is known. The clamp keeps the thumb in range,
    // while the graph is still sought to the exact millisecond.
    if (const qint64 duration = graph_->durationMs(); duration > 0) {
        setMinimum(0);
        setMaximum(int(duration / kStepMs));
    }
    setValue(int(std::clamp<qint64>(positionMs / kStepMs, minimum(), maximum())));
    graph_->seekMs(positionMs);
    Q_EMIT OnSetPos();
}

void TDSTrackBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        leftDown_ = true;
    QSlider::mousePressEvent(event);
}

void TDSTrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The base handler runs first so the value is final before the seek. A release not preceded by
    // a left press on the bar does not seek.
    QSlider::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !leftDown_)
        return;
    leftDown_ = false;
    seekToBar();
}

void TDSTrackBar::changeEvent(QEvent* event)
{
    QSlider::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Disabling clears leftDown_, so a later release does not seek; updateTimer then stops or
        // restarts the timer to match.
        if (!isEnabled())
            leftDown_ = false;
        updateTimer();
    }
}

}  // namespace vindaro::controls

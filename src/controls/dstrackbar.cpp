#include "controls/dstrackbar.h"

#include "engine/filtergraph.h"

#include <QEvent>
#include <QMouseEvent>
#include <QProxyStyle>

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
    style->setParent(this);
    setStyle(style);
    setTickPosition(QSlider::NoTicks);
    setRange(0, 0);
    setEnabled(false);
    Timer.setInterval(kStepMs);
    connect(&Timer, &QTimer::timeout, this, &TDSTrackBar::followGraph);
    connect(this, &QSlider::valueChanged, this, [this] { Q_EMIT OnChange(this); });
}

TDSTrackBar::~TDSTrackBar() = default;

void TDSTrackBar::setFilterGraph(engine::TFilterGraph* graph)
{
    if (Graph)
        disconnect(Graph, nullptr, this, nullptr);
    Graph = graph;
    if (Graph)
        connect(Graph, &engine::TFilterGraph::stateChanged, this,
                &TDSTrackBar::graphStateChanged);
    updateTimer();
}

engine::TFilterGraph* TDSTrackBar::filterGraph() const
{
    return Graph;
}

int TDSTrackBar::timerInterval() const
{
    return Timer.interval();
}

void TDSTrackBar::setTimerInterval(int ms)
{
    Timer.setInterval(ms);
}

bool TDSTrackBar::timerRunning() const
{
    return Timer.isActive();
}

void TDSTrackBar::graphStateChanged()
{
    updateTimer();
}

void TDSTrackBar::updateTimer()
{
    const bool playing = Graph && Graph->active() && Graph->state() == engine::GraphState::gsPlaying;
    if (playing && isEnabled()) {
        if (!Timer.isActive())
            Timer.start();
    } else {
        Timer.stop();
    }
}

void TDSTrackBar::followGraph()
{
    if (LeftDown || !Graph || !Graph->active())
        return;
    const qint64 duration = Graph->durationMs();
    const std::optional<qint64> position = Graph->currentPositionMs();
    if (duration <= 0 || !position)
        return;   // a live stream or a graph that cannot tell
    setMinimum(0);
    setMaximum(int(duration / kStepMs));
    setValue(int(*position / kStepMs));
    Q_EMIT OnTimer(*position, duration);
}

void TDSTrackBar::seekToBar()
{
    if (!Graph || !Graph->active())
        return;
    const qint64 stop = Graph->stopPositionMs().value_or(Graph->durationMs());
    const qint64 target = maximum() > 0 ? stop * value() / maximum() : 0;
    Graph->seekMs(target);
    Q_EMIT OnSetPos();
}

void TDSTrackBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        LeftDown = true;
    QSlider::mousePressEvent(event);
}

void TDSTrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !LeftDown)
        return;
    LeftDown = false;
    seekToBar();
}

void TDSTrackBar::changeEvent(QEvent* event)
{
    QSlider::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            LeftDown = false;
        updateTimer();
    }
}

}  // namespace vindaro::controls

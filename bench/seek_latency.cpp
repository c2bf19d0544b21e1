// Seek latency and CPU load of the player itself, measured on a real main
// window: the time from the seek bar's mouse release to the first paint of
// the video area that shows the new place, and the process CPU share while a
// clip plays at rate 1.0 and 2.0. Prints one "key value" pair per line.
//
//   vindaro_seek_latency CLIP [SEEKS] [CPU_SECONDS]
#include "controls/dstrackbar.h"
#include "engine/filtergraph.h"
#include "engine/videowindow.h"
#include "app/vindaro1form.h"
#include "formaccess.h"   // the window's widgets, as the window tests reach them

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStyleOptionSlider>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace vindaro;

namespace {

// Timestamps the paints of the video area.
class PaintWatch : public QObject {
public:
    qint64 lastPaintNs = -1;
    QElapsedTimer clock;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            lastPaintNs = clock.nsecsElapsed();
        return false;
    }
};

QPoint thumbCentre(controls::TDSTrackBar& bar, int value)
{
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = option.sliderValue = value;
    return bar.style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &bar)
        .center();
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool waitForState(engine::TFilterGraph& graph, engine::GraphState state)
{
    return QTest::qWaitFor([&] { return graph.state() == state; }, 15000);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5))];
}

// One mouse seek; returns ms from release to the first paint at the new place
// (-1 when none came within 3 s).
double seekOnce(app::TVindaro1Form& form, PaintWatch& watch, int value)
{
    controls::TDSTrackBar& bar = *ui(form).DSTrackBar1;
    engine::TFilterGraph& graph = *ui(form).FilterGraph1;
    const QPoint at = thumbCentre(bar, value);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, at);
    const qint64 stop = graph.stopPositionMs().value_or(graph.durationMs());
    const qint64 target = bar.maximum() > 0 ? stop * value / bar.maximum() : 0;
    const qint64 releasedNs = watch.clock.nsecsElapsed();
    QTest::mouseRelease(&bar, Qt::LeftButton, Qt::NoModifier, at);
    const bool shown = QTest::qWaitFor(
        [&] {
            return watch.lastPaintNs > releasedNs
                   && qAbs(graph.currentPositionMs().value_or(-100000) - target) < 300;
        },
        3000);
    return shown ? (watch.lastPaintNs - releasedNs) / 1e6 : -1;
}

double cpuShareWhilePlaying(app::TVindaro1Form& form, double rate, int seconds)
{
    engine::TFilterGraph& graph = *ui(form).FilterGraph1;
    graph.setRate(rate);
    QElapsedTimer wall;
    const double cpuBefore = cpuSeconds();
    wall.start();
    QTest::qWait(seconds * 1000);
    return 100.0 * (cpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CLIP [SEEKS] [CPU_SECONDS]\n", argv[0]);
        return 2;
    }
    const QByteArray clip = argv[1];
    const int seeks = argc > 2 ? std::atoi(argv[2]) : 20;
    const int cpuRunSeconds = argc > 3 ? std::atoi(argv[3]) : 10;

    app::TVindaro1Form form(app::NameList{}, nullptr);
    form.resize(800, 560);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    PaintWatch watch;
    watch.clock.start();
    ui(form).VideoWindow->installEventFilter(&watch);

    if (!ui(form).DSTrackBar1->filterGraph())   // the window binds it; older builds did not
        ui(form).DSTrackBar1->setFilterGraph(ui(form).FilterGraph1);
    form.OpenFile(clip);
    engine::TFilterGraph& graph = *ui(form).FilterGraph1;
    if (!waitForState(graph, engine::GraphState::gsPlaying)
        || !QTest::qWaitFor([&] { return ui(form).DSTrackBar1->maximum() > 2; }, 5000)) {
        std::fprintf(stderr, "the clip did not play\n");
        return 1;
    }
    if (!ui(form).ActionLoop1->isChecked())
        form.SpeedButtonLoop1Click();   // repeat, so the clip never ends during the run

    for (const bool paused : {false, true}) {
        if (paused) {
            form.ActionPlay1Execute();
            waitForState(graph, engine::GraphState::gsPaused);
        }
        std::vector<double> latencies;
        int missed = 0;
        const int maximum = ui(form).DSTrackBar1->maximum();
        for (int i = 0; i < seeks; ++i) {
            const int value = (i * 7 + 3) % std::max(maximum - 1, 1);   // spread over the clip
            const double ms = seekOnce(form, watch, value);
            ms < 0 ? ++missed : (latencies.push_back(ms), 0);
            QTest::qWait(150);
        }
        const char* mode = paused ? "paused" : "playing";
        std::printf("vindaro_seek_ms_median_%s %.1f\n", mode, percentile(latencies, 0.5));
        std::printf("vindaro_seek_ms_p90_%s %.1f\n", mode, percentile(latencies, 0.9));
        std::printf("vindaro_seek_missed_%s %d\n", mode, missed);
    }

    form.ActionPlay1Execute();
    waitForState(graph, engine::GraphState::gsPlaying);
    for (const double rate : {1.0, 2.0})
        std::printf("vindaro_cpu_percent_rate_%.1f %.1f\n", rate,
                    cpuShareWhilePlaying(form, rate, cpuRunSeconds));
    std::fflush(stdout);
    form.CloseMedia();
    return 0;
}

// Plays one clip through the engine into a video window of a given size for
// a given time, then reports how many pictures the window painted. The CPU
// and memory figures are taken from outside (bench/playback_cpu.sh).
//
//   vindaro_playbench CLIP SECONDS [WIDTH HEIGHT [hidden]]
#include "engine/filtergraph.h"
#include "engine/videowindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QTimer>
#include <cstdio>

using namespace vindaro::engine;

namespace {

class CountingWindow : public TVideoWindow {
public:
    int framesPainted = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        TVideoWindow::paintEvent(event);
        if (hasVideo())
            ++framesPainted;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CLIP SECONDS [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const QByteArray clip = argv[1];
    const double seconds = QByteArray(argv[2]).toDouble();
    const int width = argc > 4 ? QByteArray(argv[3]).toInt() : 960;
    const int height = argc > 4 ? QByteArray(argv[4]).toInt() : 540;

    CountingWindow window;
    window.resize(width, height);
    // "hidden" keeps the conversion for the window but paints nothing, to
    // tell the cost of painting from the cost of converting.
    if (!(argc > 5 && QByteArray(argv[5]) == "hidden"))
        window.show();
    TFilterGraph graph;
    graph.setVideoWindow(&window);
    graph.setActive(true);
    graph.setVolume(10000);
    QElapsedTimer wall;
    QObject::connect(&graph, &TFilterGraph::renderFinished, [&](RenderOutcome outcome, const QString& reason) {
        if (outcome != RenderOutcome::Prerolled) {
            std::fprintf(stderr, "cannot play %s: %s\n", clip.constData(), qPrintable(reason));
            app.exit(1);
            return;
        }
        QObject::connect(&graph, &TFilterGraph::OnGraphComplete, &app, &QApplication::quit);
        QTimer::singleShot(int(seconds * 1000), &app, &QApplication::quit);
        wall.start();
        graph.run();
    });
    graph.renderFile(clip);
    if (app.exec() != 0)
        return 1;
    const qint64 playedMs = graph.currentPositionMs().value_or(-1);
    std::printf("frames_painted %d\nwall_ms %lld\nposition_ms %lld\n", window.framesPainted,
                static_cast<long long>(wall.elapsed()), static_cast<long long>(playedMs));
    graph.setActive(false);
    return 0;
}

#include "filtergraph.h"

#include "enginelog.h"
#include "videowindow.h"

namespace vindaro::engine {

Q_LOGGING_CATEGORY(lcEngine, "vindaro.engine", QtInfoMsg)

struct TFilterGraph::Impl {
    bool active = false;
    GraphMode mode = GraphMode::gmNormal;
    double rate = 1.0;
    int volume = 10000;
};

TFilterGraph::TFilterGraph(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}
TFilterGraph::~TFilterGraph() = default;
bool TFilterGraph::active() const { return d->active; }
void TFilterGraph::setActive(bool on)
{
    if (on == d->active)
        return;
    d->active = on;
    if (on)
        Q_EMIT OnActivate();
}
GraphMode TFilterGraph::mode() const { return d->mode; }
void TFilterGraph::setMode(GraphMode mode) { d->mode = mode; }
int TFilterGraph::state() const { return d->active ? gsStopped : gsUninitialised; }
bool TFilterGraph::renderFile(const QByteArray&) { return false; }
void TFilterGraph::run() {}
void TFilterGraph::pause() {}
void TFilterGraph::stop() {}
void TFilterGraph::clear() {}
qint64 TFilterGraph::durationMs() const { return 0; }
std::optional<qint64> TFilterGraph::currentPositionMs() const { return std::nullopt; }
std::optional<qint64> TFilterGraph::stopPositionMs() const { return std::nullopt; }
void TFilterGraph::seekToStart() {}
void TFilterGraph::seekMs(qint64) {}
void TFilterGraph::setRate(double rate) { d->rate = rate; }
double TFilterGraph::rate() const { return d->active ? d->rate : 0.0; }
void TFilterGraph::setVolume(int volume) { d->volume = volume; }
int TFilterGraph::volume() const { return d->active ? d->volume : 0; }
void TFilterGraph::setVideoWindow(TVideoWindow*) {}

}  // namespace vindaro::engine

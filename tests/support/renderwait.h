#pragma once
// Starts a render and runs the event loop until the graph reports on it.
// Only for test programs that link the engine.
#include "engine/filtergraph.h"

#include <QTest>
#include <optional>

namespace vindaro::test {

inline std::optional<engine::RenderOutcome> renderAndWait(engine::TFilterGraph& graph, const QByteArray& name,
                                                          int timeoutMs = 30000)
{
    std::optional<engine::RenderOutcome> outcome;
    const auto connection = QObject::connect(&graph, &engine::TFilterGraph::renderFinished,
                                             [&](engine::RenderOutcome o) { outcome = o; });
    graph.renderFile(name);
    (void)QTest::qWaitFor([&] { return outcome.has_value(); }, timeoutMs);
    QObject::disconnect(connection);
    return outcome;
}

// True when the render prerolled.
inline bool rendersFine(engine::TFilterGraph& graph, const QByteArray& name)
{
    return renderAndWait(graph, name) == engine::RenderOutcome::Prerolled;
}

}  // namespace vindaro::test

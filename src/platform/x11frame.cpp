/*
 * Finds where the window manager's frame sits by asking the X server directly over the XCB
 * connection Qt already holds. It climbs the window tree from the window to the window just below
 * the root, then reads that window's geometry.
 */
#include "platform/x11frame.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace vindaro::platform {

namespace {

// XCB replies are allocated with malloc and belong to the caller, so this pointer frees each one
// when it leaves scope.
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
ReplyPtr<Reply> owned(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

}  // namespace

std::optional<QPoint> managerFrameCorner(const QWindow* window)
{
    // Outside X11 the native interface is null, and so is the answer.
    const auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !window || !window->handle())
        return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    auto current = static_cast<xcb_window_t>(window->winId());
    // Climb to the child of the root: the manager's frame, or the window
    // itself when nothing reparented it.
    for (int depth = 0; depth < 16; ++depth) {
        const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr));
        if (!tree)
            return std::nullopt;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) {
            // The window itself sits directly under the root, so no manager reparented it and
            // there is no frame.
            if (current == static_cast<xcb_window_t>(window->winId()))
                return std::nullopt;
            const auto geometry = owned(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, current), nullptr));
            if (!geometry)
                return std::nullopt;
            // A child of the root has its x and y relative to the root, which is the screen
            // position.
            return QPoint(geometry->x, geometry->y);
        }
        current = tree->parent;
    }
    return std::nullopt;
}

}  // namespace vindaro::platform

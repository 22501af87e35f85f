#include "gui/pages/x11_stacking.h"

#include <xcb/xcb.h>

#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>

#include "gui/pages/x11_connection.h"

namespace quillet {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The child of the root window that holds `window`; XCB_NONE when the tree
// cannot be read.
xcb_window_t TopLevelHolder(xcb_connection_t* c, xcb_window_t window) {
  // Window managers nest a client in a frame, sometimes in two levels.
  for (int depth = 0; depth < 8; ++depth) {
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr),
                                       &std::free);
    if (!tree) return XCB_NONE;
    if (tree->parent == tree->root || tree->parent == XCB_NONE) return window;
    window = tree->parent;
  }
  return XCB_NONE;
}

}  // namespace

void StackBelow(QWidget* lower, const QWidget* upper) {
  xcb_connection_t* c = X11Connection();
  if (c == nullptr || lower->windowHandle() == nullptr || upper->windowHandle() == nullptr) {
    lower->lower();
    return;
  }
  const xcb_window_t holder = TopLevelHolder(c, static_cast<xcb_window_t>(upper->winId()));
  if (holder == XCB_NONE) {
    lower->lower();
    return;
  }
  // The shadow is left to no window manager, so the request is the X
  // server's to carry out at once.
  const uint32_t values[] = {holder, XCB_STACK_MODE_BELOW};
  xcb_configure_window(c, static_cast<xcb_window_t>(lower->winId()),
                       XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
  xcb_flush(c);
}

}  // namespace quillet

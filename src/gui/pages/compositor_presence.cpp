/*
 * Decides whether a compositing manager is running by asking the X server which client owns the
 * _NET_WM_CM_S selection for the screen named in DISPLAY. It uses the connection given by
 * X11Connection; without one, it reports a compositor as present.
 */
#include "gui/pages/compositor_presence.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "gui/pages/x11_connection.h"

namespace quillet {

namespace {

// The screen part of DISPLAY (":1.2" is screen 2); 0 when there is none.
int ScreenNumber() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr) return 0;
  const std::string text(display);
  const std::string::size_type colon = text.rfind(':');
  // ":0" has no dot and gives screen 0. "host:1.2" searches for the dot after the last colon and
  // gives 2.
  const std::string::size_type dot = text.find('.', colon == std::string::npos ? 0 : colon);
  if (dot == std::string::npos) return 0;
  return std::atoi(text.c_str() + dot + 1);
}

}  // namespace

bool CompositorCanComeAndGo() { return X11Connection() != nullptr; }

bool CompositorPresent() {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return true;
  const std::string name = "_NET_WM_CM_S" + std::to_string(ScreenNumber());
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(
          connection,
          xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
          nullptr),
      &std::free);
  // A failed atom request counts as no compositor. xcb returns malloc'd replies, which std::free
  // releases.
  if (!atom) return false;
  const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                    nullptr),
      &std::free);
  return owner && owner->owner != XCB_NONE;
}

}  // namespace quillet

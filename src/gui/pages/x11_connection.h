#pragma once

// The program's own connection to the X server, for the few questions Qt
// has no words for (who composes the desktop, how windows stack).

struct xcb_connection_t;

namespace quillet {

// Null when the program does not run on X11 (offscreen, Wayland).
xcb_connection_t* X11Connection();

}  // namespace quillet

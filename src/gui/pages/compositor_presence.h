#pragma once

// Whether the desktop composes translucent windows. A soft shadow is a
// translucent window around the main window: without a compositing manager
// the X server would show its half-transparent pixels as a hard dark frame,
// so the shadow only exists while one runs.

namespace quillet {

// On X11: true while some client owns the _NET_WM_CM_S<screen> selection of
// the program's screen (the convention every compositing manager follows).
// On other window systems (the offscreen platform of the tests, Wayland,
// where the system composes every window) true.
bool CompositorPresent();

// True when the answer can change while the program runs (X11), so that a
// shadow has to look again from time to time.
bool CompositorCanComeAndGo();

}  // namespace quillet

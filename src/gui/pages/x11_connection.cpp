/*
 * Hands out the X server connection Qt already holds, or null when Qt lacks xcb.
 */
#include "gui/pages/x11_connection.h"

#include <QGuiApplication>

namespace quillet {

xcb_connection_t* X11Connection() {
#if QT_CONFIG(xcb)
  if (qGuiApp == nullptr) return nullptr;
  // Null unless the application runs on X11, such as under Wayland or offscreen.
  if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
    return x11->connection();
  }
#endif
  return nullptr;
}

}  // namespace quillet

#pragma once

// A real X11 desktop for tests: an Xvfb server on a free display of this
// test area, the openbox window manager on it and, on demand, the xcompmgr
// compositing manager. Started once per test program; everything it starts
// is stopped, by process id, when it goes.

#include <sys/types.h>

#include <string>
#include <vector>

namespace quillet::test {

class XSession {
 public:
  XSession() = default;
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  enum class Outcome { kStarted, kNoXvfb, kFailed };
  // kNoXvfb when the X server program is not installed; kFailed with `why`
  // when anything else is missing or does not come up (no display free
  // from :21 to :29, no window manager).
  Outcome Start(std::string* why);
  const std::string& Display() const { return display_; }

  // Starts or stops xcompmgr; each waits until the compositor selection of
  // screen 0 has (or no longer has) an owner.
  bool StartCompositor();
  bool StopCompositor();
  bool CompositorRunning() const { return compositor_ > 0; }

  static bool ProgramInstalled(const std::string& name);

 private:
  pid_t xvfb_ = -1;
  pid_t windowManager_ = -1;
  pid_t compositor_ = -1;
  std::string display_;
};

// Runs a program (argv[0] looked up on PATH) with the display set and
// waits up to `timeoutMs` for it; its exit status, or -1.
int RunOnDisplay(const std::string& display, const std::vector<std::string>& argv,
                 int timeoutMs = 10000);

// Whether the compositor selection _NET_WM_CM_S0 of `display` has an owner.
bool CompositorSelectionOwned(const std::string& display);

}  // namespace quillet::test

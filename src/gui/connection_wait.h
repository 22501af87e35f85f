#pragma once

// The connectivity check before the first window can take as long as the
// network's time-outs. It runs behind a small notice, shown once the check
// has taken longer than a blink, so the learner sees the program has started
// whatever the network does.

#include "core/startup/connectivity_probe.h"

namespace quillet {

// Object name of the notice, for tests and for the screen reader.
inline constexpr char kConnectionWaitName[] = "正在检查网络连接";

// Runs ProbeConnectivity on a worker thread with the events flowing; gives
// its answer. The notice, if it was shown, is gone when this returns.
bool ProbeConnectivityShowingWait(const ProbeTarget& target, const ProbeSteps& steps);

}  // namespace quillet

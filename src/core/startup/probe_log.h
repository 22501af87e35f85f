#pragma once

// The connectivity probe's steps with a note in the log for each step that
// fails, naming the address and the setting it comes from: when the failure
// dialog appears, that note tells a wrong setting from a missing network.

#include <string>

#include "core/platform/log.h"
#include "core/startup/connectivity_probe.h"

namespace quillet {

// `log` must outlive the returned steps.
ProbeSteps LoggedProbeSteps(ProbeSteps steps, Log& log, std::string marker);

}  // namespace quillet

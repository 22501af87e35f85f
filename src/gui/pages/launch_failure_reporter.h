#pragma once

// Tells the user when something could not be opened - a console, a web
// page, a quick tool - and what to install. Failures of one burst (the three
// consoles of 执行测试) make one message.

#include "platform/linux/desktop_shell.h"

namespace quillet {

class TaskMessages;

// The observer to give DesktopShell; messages go through `messages` over the
// active window, once the current event has been handled.
LaunchFailureObserver MakeLaunchFailureReporter(TaskMessages& messages);

}  // namespace quillet

#pragma once

// Tells the user who started the program from a menu, where standard error
// goes unseen, why it does not start: the settings files' problems.

#include <string>
#include <vector>

namespace quillet {

class TaskMessages;

// One error message listing every problem ("file:line: what is wrong").
void ShowSettingsProblems(TaskMessages& messages, const std::vector<std::string>& problems);

}  // namespace quillet

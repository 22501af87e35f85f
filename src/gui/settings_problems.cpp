#include "gui/settings_problems.h"

#include "core/text/encodings.h"
#include "gui/gui_text.h"
#include "gui/task_message.h"

namespace quillet {

void ShowSettingsProblems(TaskMessages& messages, const std::vector<std::string>& problems) {
  if (problems.empty()) return;
  // The problems name files and settings in the file system's UTF-8.
  std::string listed;
  for (const std::string& problem : problems) listed += problem + "\n";
  const Text content = Utf8ToAnsi(listed) + Gbk("\n请改正设置文件后重新启动程序。");
  messages.ShowTaskMessage(nullptr, Gbk("设置文件有误，程序无法启动"), Gbk("错误信息"), content,
                           kButtonOk, 0, kIconError);
}

}  // namespace quillet

#pragma once

// An installed copy keeps the QuickTools folder among the user's data, where
// nobody would look for it: the tools page names it, and a click opens it.

#include <string>

class QWidget;

namespace quillet {

class Shell;

// Adds the line 快捷工具文件夹_标签 to the tools page, beside its title.
void ShowQuickToolsFolder(QWidget* page, const std::string& folder, Shell& shell);

}  // namespace quillet

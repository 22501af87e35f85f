#pragma once

// The quick-tools page: the files of the QuickTools folder, listed on a
// worker thread and shown in 快捷工具列表框 with their icons from the icon
// theme (a .desktop launcher with its own name and icon); a double-click
// opens the file through the shell. The list follows the folder while the
// window is open, and the page says where the folder is and opens it.

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/quicktools/quick_tools.h"

class QListWidget;
class QPushButton;

namespace quillet {

struct AppContext;
class MainWindow;

struct QuickToolsOptions {
  // The locale launchers' names are taken in; empty: the program's
  // (LC_ALL, LC_MESSAGES, LANG).
  std::string locale;
};

class QuickToolsPage final : public QObject {
  Q_OBJECT
 public:
  // Adds the button that opens the folder (and, for an installed copy, the
  // line naming it) beside `list`; owned by the list.
  QuickToolsPage(QListWidget* list, AppContext& context, QuickToolsOptions options);

  // Lists the folder on a worker thread and returns at once. The paths
  // (QuickToolPaths) are in place before the first item appears; the items
  // are added on the GUI thread one by one, in the order the folder gives
  // the files. A listing replaces the one before.
  void List();
  const std::string& Folder() const { return folder_; }

 private:
  void Watch();
  void OnDirectoryChanged(const QString& path);

  AppContext& context_;
  QuickToolsOptions options_;
  QPointer<QListWidget> list_;
  QPushButton* open_ = nullptr;
  std::string runDirectory_;  // where the folder lives: the program's data folder
  std::string folder_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
  std::shared_ptr<std::vector<QuickTool>> tools_;
  int generation_ = 0;
};

// Makes the page and starts the first listing.
void StartQuickTools(MainWindow& window, AppContext& context, QuickToolsOptions options = {});

std::function<void(MainWindow&)> MakeStartQuickTools(AppContext& context,
                                                     QuickToolsOptions options = {});

}  // namespace quillet

/*
 * Turns launch failures into error messages. The observer gathers the failures of one event into a
 * shared pending list. A zero-delay timer shows them once control returns to the event loop. Each
 * message names what is missing, how to install it, and what was being opened.
 */
#include "gui/pages/launch_failure_reporter.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <vector>

#include "gui/gui_text.h"
#include "gui/task_message.h"

namespace quillet {

namespace {

// Targets and program names are UTF-8; the messages use Text, so they are converted through
// QString.
Text Native(const std::string& utf8) { return FromQString(QString::fromStdString(utf8)); }

void Show(TaskMessages& messages, const LaunchFailure& f) {
  Text instruction;
  Text content;
  switch (f.kind) {
    // The target is appended to the text after conversion, so a non-ASCII command or path is shown
    // correctly.
    case LaunchFailure::Kind::kNoTerminal:
      instruction = Gbk("没有找到终端程序");
      content = Gbk("打开控制台窗口需要一个终端程序，但系统里没有安装。请安装一个，例如：\n"
                    "  sudo apt install xterm\n"
                    "（或者桌面自带的 gnome-terminal、konsole、xfce4-terminal）。\n\n"
                    "要执行的命令：") +
                Native(f.target);
      break;
    case LaunchFailure::Kind::kNoOpener:
      instruction = Gbk("无法打开");
      content = Gbk("打开网页和文件需要 xdg-open，但系统里没有安装。请安装 xdg-utils：\n"
                    "  sudo apt install xdg-utils\n\n要打开的是：") +
                Native(f.target);
      break;
    case LaunchFailure::Kind::kNotStarted:
      instruction = Gbk("无法启动程序");
      content =
          Gbk("启动 ") + Native(f.program) + Gbk(" 失败。\n\n要打开的是：") + Native(f.target);
      break;
  }
  messages.ShowTaskMessage(QApplication::activeWindow(), instruction, Gbk("错误信息"), content,
                           kButtonOk, 0, kIconError);
}

}  // namespace

LaunchFailureObserver MakeLaunchFailureReporter(TaskMessages& messages) {
  // Shared by the observer and the queued lambda, so the list outlives each call; `messages` is
  // held by reference and must outlive both.
  auto pending = std::make_shared<std::vector<LaunchFailure>>();
  return [&messages, pending](const LaunchFailure& failure) {
    // A failure of the same kind and program as one already pending is dropped, even when its
    // target differs, so three consoles failing for want of a terminal give one message.
    for (const LaunchFailure& p : *pending) {
      if (p.kind == failure.kind && p.program == failure.program) return;
    }
    pending->push_back(failure);
    // Only the first failure of a batch schedules the timer; later ones just join the list.
    if (pending->size() > 1) return;
    // Shown after the handler that launched has finished, so the other
    // launches of the same click join this message instead of each
    // waiting behind a dialog of its own.
    QTimer::singleShot(0, QApplication::instance(), [&messages, pending] {
      // The batch is taken out and the list emptied before anything is shown, so a failure
      // reported while the messages are shown starts a new batch.
      const std::vector<LaunchFailure> failures = std::move(*pending);
      pending->clear();
      for (const LaunchFailure& f : failures) Show(messages, f);
    });
  };
}

}  // namespace quillet

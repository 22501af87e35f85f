// Update: the updater the program writes beside itself and starts with seven
// words (see core/update/updater_command_line.h) when a newer version is
// published. It believes only the signed description among them and takes
// the files from the update server the program's settings name.

#include <curl/curl.h>

#include <QApplication>
#include <QTimer>
#include <string>
#include <vector>

#include "core/settings/run_settings.h"
#include "core/update/file_version.h"
#include "handed_update.h"
#include "platform/linux/executable_run_directory.h"
#include "platform/linux/posix_process_launcher.h"
#include "platform/linux/program_places_linux.h"
#include "platform/linux/system_clock.h"
#include "replacement_journal.h"
#include "updater_prompts.h"
#include "updater_window.h"

namespace {

// The same settings the program runs with: the build's, then the files.
quillet::Settings UpdaterSettings(std::string* problem) {
  const quillet::RunSettings run = quillet::LoadRunSettings(
      quillet::BuildSettings(),
      quillet::SettingsSources(quillet::CommandLine{}, quillet::kSystemSettingsFile,
                               quillet::CurrentXdgFolders().configHome),
      {});
  if (!run.fileProblems.empty()) *problem = run.fileProblems.front();
  return run.settings;
}

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("软件更新"));
  quillet::updater::MessageBoxPrompts prompts;

  const auto handed =
      quillet::ParseUpdaterArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!handed) {
    prompts.ShowError(nullptr, QStringLiteral("更新参数不正确，请从软件中启动更新。"));
    return 2;
  }
  std::string problem;
  const quillet::Settings settings = UpdaterSettings(&problem);
  if (!problem.empty()) {
    prompts.ShowError(nullptr, QStringLiteral("设置文件有误：") + QString::fromStdString(problem));
    return 2;
  }

  // One updater per folder; an earlier one stopped half-way is finished first
  // (its journal), so the installed version read below is a whole one.
  const quillet::updater::FolderLock lock(handed->targetDirectory);
  if (!lock.held()) {
    prompts.ShowError(nullptr,
                      QStringLiteral("另一个更新程序正在更新此软件，或软件文件夹无法访问。"));
    return 2;
  }
  if (quillet::updater::RecoverLocked(handed->targetDirectory) ==
      quillet::updater::RecoveryOutcome::kFailed) {
    prompts.ShowError(nullptr, QStringLiteral("上次中断的更新无法恢复，请检查软件文件夹。"));
    return 2;
  }

  const quillet::SystemClock clock;
  const quillet::ExecutableRunDirectory self;
  quillet::updater::HandedUpdateCheck check;
  check.publicKey = settings.updatePublicKey;
  check.now = clock.LocalNow();
  check.versionOf = [&self](const std::string& path) {
    return quillet::FileVersionText(self, path, nullptr, false);
  };
  std::string refusal;
  const auto words = quillet::updater::VerifyHandedUpdate(*handed, check, &refusal);
  if (!words) {
    prompts.ShowError(nullptr, QStringLiteral("无法更新：") + QString::fromStdString(refusal));
    return 2;
  }

  quillet::PosixProcessLauncher launcher;
  quillet::updater::UpdaterWindow window(
      {settings.updateServerUrl, settings.updateCaFile, *words, &launcher, &prompts});
  int exitCode = 1;
  QObject::connect(&window, &quillet::updater::UpdaterWindow::finished, &app,
                   [&exitCode](bool updated) {
                     exitCode = updated ? 0 : 1;
                     QApplication::quit();
                   });
  window.show();
  QTimer::singleShot(0, &window, &quillet::updater::UpdaterWindow::Start);
  app.exec();
  curl_global_cleanup();
  return exitCode;
}

#pragma once

// The Java environment page: the probe's two labels, the refresh button, the
// JDK folder picker, the one-click set-up with its undo, and the Java doctor.
// The first probe runs on a worker thread; its results are handed to the GUI
// thread. Refresh, set-up, undo and the doctor run on the GUI thread with
// events pumped while they wait, their buttons disabled meanwhile so a click
// cannot start a nested run. Java is looked for through a fresh login shell
// of the user, which is what the set-up changes.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/javaenv/java_setup.h"
#include "platform/linux/login_shell_runner.h"
#include "platform/linux/profile_environment_backend.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace quillet {

struct AppContext;
class MainWindow;
class QtEventPump;
class ShellProcessRunner;
class LinuxJdkLocator;
class JavaDoctorDialog;

// Asks for a folder: (parent, title, start folder) -> the chosen folder, empty
// when cancelled.
using FolderChooser =
    std::function<QString(QWidget* parent, const QString& title, const QString& start)>;

struct EnvironmentPageOptions {
  // The program's folder: it goes first on the children's PATH, so the
  // systeminfo tool shipped beside the program is found.
  std::string toolDirectory;
  // Where the set-up writes (the system's files and the user's).
  ProfileLocations profile = ProfileLocationsFromEnvironment();
  // The login shell Java is looked for in; its home and root follow
  // `profile` when left empty.
  LoginShellOptions login;
  // Empty: the system scope when this user may write it, else the user's.
  std::optional<EnvironmentScope> scope;
  std::string jvmFolder = "/usr/lib/jvm";
  // Empty: ChooseFolderDialog.
  FolderChooser chooseFolder;
};

// The JDK folder chooser: Qt's own folder dialog, in the program's language
// (a desktop's native dialog may speak another), symbolic links kept.
QString ChooseFolderDialog(QWidget* parent, const QString& title, const QString& start);

// The labels as the probe writes them, from any thread: writes from another
// thread are carried over to the GUI thread; a label that is gone is skipped.
class LabelProbeSink final : public ProbeSink {
 public:
  LabelProbeSink(QLabel* status, QLabel* systemInfo);
  void SetJavaStatus(const Text& text, std::optional<std::uint32_t> argb) override;
  void SetSystemInfo(const Text& text) override;

 private:
  QPointer<QLabel> status_;
  QPointer<QLabel> systemInfo_;
};

// The colour the status line shows, as the ARGB value last given (the
// "quillet.argb" property); 0 while none was given.
std::uint32_t JavaStatusColour(const QLabel* status);

class EnvironmentPage final : public QObject, public JavaEnvironmentPage {
  Q_OBJECT
 public:
  // Finds the page's controls on `window`, adds the undo and doctor buttons
  // and connects them; owned by the window.
  EnvironmentPage(MainWindow& window, AppContext& context, EnvironmentPageOptions options);
  ~EnvironmentPage() override;

  // JavaEnvironmentPage
  Text JdkPath() const override;
  Text JavaStatus() const override;
  void SetJavaStatus(const Text& text, std::optional<std::uint32_t> argb) override;
  void SetSystemInfo(const Text& text) override;

  // The probe of the creation sequence, on a worker thread.
  void StartProbe();
  // 刷新: the probing texts, then the probe.
  void Refresh();
  // 按钮EX2: the folder dialog.
  void Browse();
  // 按钮EX1: the checks, the set-up, what was written and the new probe.
  SetupOutcome SetUp();
  // 撤销配置按钮: the last set-up undone.
  UndoOutcome Undo();
  // Java体检按钮: the doctor's report in its window.
  void RunDoctor();
  // True when the set-up writes the user's files instead of the system's.
  bool WritesUserScope() const { return scope_ == EnvironmentScope::kUser; }

 private:
  JavaSetupServices Services();
  void SetBusy(bool busy);

  AppContext& context_;
  EnvironmentPageOptions options_;
  QPointer<MainWindow> window_;
  QLabel* status_ = nullptr;
  QLabel* systemInfo_ = nullptr;
  QLineEdit* jdkPath_ = nullptr;
  QPushButton* refresh_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* setUp_ = nullptr;
  QPushButton* undo_ = nullptr;
  QPushButton* doctor_ = nullptr;
  QPointer<JavaDoctorDialog> doctorDialog_;
  std::shared_ptr<ShellProcessRunner> runner_;
  std::shared_ptr<LoginShellRunner> loginShell_;
  std::shared_ptr<LabelProbeSink> sink_;
  std::unique_ptr<QtEventPump> pump_;
  std::unique_ptr<ProfileEnvironmentBackend> profile_;
  EnvironmentScope scope_ = EnvironmentScope::kSystem;
  std::unique_ptr<LinuxJdkLocator> jdks_;
  std::unique_ptr<TaskMessagePresenter> messages_;
};

// The hook of the creation sequence: makes the page and starts its probe.
std::function<void(MainWindow&)> MakeStartEnvironmentProbe(AppContext& context,
                                                           EnvironmentPageOptions options);

}  // namespace quillet

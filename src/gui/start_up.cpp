#include "gui/start_up.h"

#include <QApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "core/net/wininet_fetch.h"
#include "core/places/program_places.h"
#include "core/settings/run_settings.h"
#include "core/settings/settings.h"
#include "core/settings/start_options.h"
#include "core/startup/probe_log.h"
#include "core/update/file_version.h"
#include "core/update/update_check.h"
#include "gui/app_state.h"
#include "gui/chinese_translations.h"
#include "gui/connection_wait.h"
#include "gui/gui_text.h"
#include "gui/pages/environment_page.h"
#include "gui/pages/home_page.h"
#include "gui/pages/launch_failure_reporter.h"
#include "gui/pages/quick_tools_page.h"
#include "gui/pages/window_shadow.h"
#include "gui/program_modes.h"
#include "gui/run_responsive.h"
#include "gui/settings_problems.h"
#include "gui/task_message.h"
#include "platform/linux/desktop_shell.h"
#include "platform/linux/exclusive_file_writer.h"
#include "platform/linux/lock_file_instance_guard.h"
#include "platform/linux/machine_identity_linux.h"
#include "platform/linux/posix_process_launcher.h"
#include "platform/linux/program_places_linux.h"
#include "platform/linux/stderr_log.h"
#include "platform/linux/system_clock.h"
#include "quillet/build_settings.h"
#include "replacement_journal.h"
#include "updater_blob.h"

namespace quillet {

Application::Application(AppContext& context, ProbeSteps probe, StartUpHooks hooks)
    : context_(context), probe_(std::move(probe)), hooks_(std::move(hooks)) {
  hooks_.mainWindow.openBoxPass = [this](QWidget* owner) { OpenBoxPassModal(owner); };
}

Application::~Application() {
  delete first_.data();
  delete main_.data();
}

void Application::StartGdiplus() {
  if (context_.state.gdiplusToken != 0) return;
  // Nothing to load here: the pictures are drawn, and Qt loads an image
  // plug-in the first time a picture of its format is decoded, which the
  // first window never does. Loading them all up front cost the start-up
  // some 2.6 million instructions (callgrind) before the first window.
  context_.state.gdiplusToken = 1;
}

std::optional<FailureOutcome> Application::StartUp() {
  const Settings& settings = context_.state.settings;
  const ProbeTarget target{settings.probeCheckUrl, settings.probePageUrl, settings.probeMarker};
  if (ProbeConnectivityShowingWait(target, probe_)) {
    first_ = new BoxPassWindow(context_, *this);
    first_->setAttribute(Qt::WA_DeleteOnClose);
    connect(first_, &QDialog::finished, first_, &QObject::deleteLater);
    // Closing the first window without signing in ends the program; after a
    // sign-in the main window is already open and carries the run.
    connect(first_, &QDialog::finished, this, [this] {
      if (main_.isNull()) QCoreApplication::quit();
    });
    // The window shows at once; the update check runs behind it with the
    // events flowing, however slow the update server, and the set-up
    // follows it.
    first_->show();
    QPointer<BoxPassWindow> first = first_;
    if (!first_->RunCreation(hooks_.updateCheck)) {
      if (!first.isNull()) EndForUpdater();
      return std::nullopt;
    }
    return std::nullopt;
  }
  NetworkFailureDialog dialog;
  const int choice = hooks_.runFailureDialog ? hooks_.runFailureDialog(dialog) : dialog.exec();
  FailureActions actions{context_.services.shell, context_.services.launcher,
                         context_.services.runDirectory, settings.communityUrl};
  return ActOnFailureChoice(choice, actions);
}

MainWindow* Application::MainWindowForSignIn() {
  // A sign-in while a main window is open (the Login button) starts a new
  // session in that window rather than a second main window, which the
  // single-instance mark would refuse by ending the whole program.
  if (!main_.isNull()) return main_;
  // The creation sequence keeps the events flowing; a sign-in that arrives
  // meanwhile gets no window rather than a second one, whose single-instance
  // mark would end the program.
  if (buildingMain_) return nullptr;
  buildingMain_ = true;
  auto* window = new MainWindow(context_, hooks_.mainWindow);
  const bool created = window->RunCreationSequence();
  buildingMain_ = false;
  if (!created) {
    delete window;
    return nullptr;
  }
  main_ = window;
  window->show();
  return window;
}

void Application::OpenBoxPassModal(QWidget* /*owner*/) {
  if (!login_.isNull()) {
    login_->raise();
    login_->activateWindow();
    return;
  }
  // Modal for the whole program, without a parent window. It shows before
  // the update check, which keeps the events flowing: further clicks on the
  // Login button find it there.
  auto* dialog = new BoxPassWindow(context_, *this);
  login_ = dialog;
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->show();
  if (!dialog->RunCreation(hooks_.updateCheck)) {
    delete login_.data();
    // The updater replaces the program's files: the program ends, from this
    // path too.
    EndForUpdater();
    return;
  }
  if (!login_.isNull() && login_->isVisible()) login_->exec();
  delete login_.data();
}

void Application::EndForUpdater() {
  delete first_.data();
  delete login_.data();
  // The main window may be the one whose Login button got here: it goes
  // once that click is over.
  if (!main_.isNull()) {
    main_->hide();
    main_->deleteLater();
  }
  emit handedOverToUpdater();
  // Before the event loop has started (the first window's check) there is
  // none to end: with no window left, the program does not start it. Asking
  // anyway would end the next loop at once, a dialog's included.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

namespace {

// What the process has to do once the failure dialog is gone. The restart
// path ends at once, skipping the exit routine, so the helper script finds
// the program gone when it starts it again.
[[noreturn]] void TerminateAtOnce() { std::_Exit(0); }

StartOptions StartOptionsOf(int argc, char** argv) {
  StartOptions options;
  options.args.assign(argv + 1, argv + argc);
  options.modes = ProgramModes();
  options.defaults = BuildSettings();
  options.systemSettingsFile = kSystemSettingsFile;
  options.userConfigHome = CurrentXdgFolders().configHome;
  options.version = build::kVersion;
  return options;
}

}  // namespace

int RunQuillet(int argc, char** argv) {
  StderrLog log;
  // --help, --version and the modes need no display.
  {
    std::string out;
    const std::optional<int> status = AnswerWithoutWindows(StartOptionsOf(argc, argv), log, out);
    std::fputs(out.c_str(), stdout);
    if (status) return *status;
  }

  // 1. The window runtime; it takes its own options (-platform, ...) off the
  // command line before the settings are read from what is left.
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillet"));
  // The menu entry's name: desktops match windows to quillet.desktop by it.
  QApplication::setDesktopFileName(QStringLiteral("quillet"));
  InstallChineseTranslations(application);

  DialogMessagePresenter presenter;
  TaskMessages messages(presenter);
  std::vector<std::string> settingsProblems;
  std::optional<Settings> chosen =
      WindowSettings(StartOptionsOf(argc, argv), log, &settingsProblems);
  if (!chosen) {
    ShowSettingsProblems(messages, settingsProblems);
    return 2;
  }

  PosixProcessLauncher launcher;
  DesktopShell shell(launcher);
  shell.SetFailureObserver(MakeLaunchFailureReporter(messages));
  LockFileInstanceGuard instanceGuard;
  const PlacedRunDirectory runDirectory(FindProgramPlaces());
  log.Note(DescribePlaces(runDirectory.Places()));
  for (const std::string& folder : CreateUserFolders(runDirectory.Places())) {
    log.Note("cannot create " + folder + "; what the program keeps there is lost at its end");
  }
  if (runDirectory.SelfUpdate()) {
    // An updater stopped half-way left its journal: the folder goes back to
    // one whole version, old or new, before anything else reads it.
    using updater::RecoveryOutcome;
    const RecoveryOutcome recovered = updater::RecoverInterruptedUpdate(runDirectory.Directory());
    if (recovered == RecoveryOutcome::kRolledBack) {
      log.Note("update: an interrupted update was undone");
    } else if (recovered == RecoveryOutcome::kRolledForward) {
      log.Note("update: an interrupted update was completed");
    } else if (recovered == RecoveryOutcome::kFailed) {
      log.Note("update: an interrupted update could not be recovered");
    }
  }
  SystemClock clock;
  LinuxMachineIdentity identity;

  // 2. The state of the run, built in its fixed order.
  Settings settings = std::move(*chosen);
  const AccountServices accountServices{&clock, &identity, settings.timeSiteUrl};
  AppState state(std::move(settings), accountServices);
  AppContext context{state, AppServices{shell, instanceGuard, launcher, runDirectory}, messages,
                     [] { TerminateAtOnce(); }};

  ExclusiveFileWriter fileWriter;
  const auto ownVersion = [&runDirectory] {
    return FileVersionText(runDirectory, {}, nullptr, false);
  };

  StartUpHooks hooks;
  hooks.updateCheck = [&] {
    UpdateCheckServices update;
    update.updateServerUrl = state.settings.updateServerUrl;
    update.publicKey = state.settings.updatePublicKey;
    update.clock = &clock;
    update.log = &log;
    // The description is fetched off the GUI thread while the window keeps
    // handling its events.
    update.fetch = [&state](const Text& url) {
      return RunResponsive(
          [&url, &state] { return WinHttpUpdateFetch(nullptr, state.settings.updateCaFile)(url); });
    };
    update.ownVersion = ownVersion;
    update.runDirectory = &runDirectory;
    update.fileWriter = &fileWriter;
    update.launcher = &launcher;
    update.updaterBytes = UpdaterBytes();
    // A hand-over reports itself through the result: the window is then
    // dropped and, with no window left, the program ends.
    update.endProgram = [] {};
    return CheckForUpdate(update, &state.updateRecord) != UpdateCheckOutcome::kHandedOver;
  };
  if (!runDirectory.SelfUpdate()) {
    // The program's folder belongs to the package manager, which brings new
    // versions; an updater writing there would fight it.
    hooks.updateCheck = nullptr;
    log.Note("the update check is off: the package manager updates this copy");
  }
  hooks.mainWindow.versionText = ownVersion;
  hooks.mainWindow.attachShadow = MakeAttachMainWindowShadow(context.state);
  hooks.mainWindow.fillPostList = MakeFillPostList(context);
  hooks.mainWindow.fillStatistics = MakeFillStatistics(context);
  hooks.mainWindow.startQuickTools = MakeStartQuickTools(context);
  EnvironmentPageOptions environmentPage;
  environmentPage.toolDirectory = runDirectory.HelperDirectory();
  hooks.mainWindow.startEnvironmentProbe = MakeStartEnvironmentProbe(context, environmentPage);
  ProbeSteps probe;
  probe.checkConnection = [](const Text& url) { return CheckConnection(url); };
  probe.fetchPage = [](const Text& url) {
    WinInetFetchArgs args;
    args.url = url;
    return WinInetFetch(args);
  };
  probe = LoggedProbeSteps(std::move(probe), log, state.settings.probeMarker);

  int exitCode = 0;
  {
    Application app(context, std::move(probe), std::move(hooks));
    // 3, 4. Exit routine and graphics runtime.
    app.StartGdiplus();
    // 5. The first window, or the failure dialog.
    const std::optional<FailureOutcome> outcome = app.StartUp();
    if (app.FirstWindow() != nullptr) log.Note("box-pass window open");
    if (outcome == FailureOutcome::kTerminateAtOnce) TerminateAtOnce();
    // 6. The event loop, only while a window exists.
    if (!outcome && !QApplication::topLevelWidgets().isEmpty()) {
      bool anyShown = false;
      for (QWidget* w : QApplication::topLevelWidgets()) anyShown = anyShown || w->isVisible();
      if (anyShown) exitCode = QApplication::exec();
    }
  }
  ReleaseGlobals(state);
  return exitCode;
}

}  // namespace quillet

/*
 * Attaches to the main window's Java environment controls by object name. It adds doctor and undo
 * buttons, wraps the system report in a scroll area, and drives the core Java routines with
 * runners and services it owns. The startup probe runs on a worker thread and reports through
 * LabelProbeSink, which posts label updates to the GUI thread. Refresh, set-up, undo and doctor
 * run on the GUI thread with a QtEventPump, with buttons disabled until they finish. The page is a
 * QObject child of the window, so it goes when the window does.
 */
#include "gui/pages/environment_page.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>

#include "core/javaenv/java_doctor.h"
#include "core/javaenv/java_probe.h"
#include "gui/app_state.h"
#include "gui/gui_text.h"
#include "gui/main_window.h"
#include "gui/pages/java_doctor_dialog.h"
#include "gui/pages/qt_event_pump.h"
#include "gui/pages/report_font.h"
#include "gui/task_message.h"
#include "platform/linux/linux_jdk_locator.h"
#include "platform/linux/shell_process_runner.h"

namespace quillet {

namespace {

// Holds the last colour applied, so JavaStatusColour can read it back.
constexpr char kArgbProperty[] = "quillet.argb";

void ApplyStatus(QLabel* label, const Text& text, std::optional<std::uint32_t> argb) {
  label->setText(ToQString(text));
  // Without a colour, only the text changes; the previous colour stays.
  if (!argb) return;
  label->setProperty(kArgbProperty, static_cast<uint>(*argb));
  // QColor::name gives #rrggbb, so the alpha of the ARGB value is not applied to the text.
  label->setStyleSheet(QStringLiteral("color: %1;").arg(QColor::fromRgba(*argb).name()));
}

template <typename Apply>
void OnGuiThread(Apply apply) {
  QObject* gui = QCoreApplication::instance();
  // On the GUI thread the update runs at once; from any other thread it is queued to the
  // application object. The lambda carries its own copies of the text and colour.
  if (QThread::currentThread() == gui->thread()) {
    apply();
  } else {
    QMetaObject::invokeMethod(gui, std::move(apply), Qt::QueuedConnection);
  }
}

// The set-up's messages go to the program's message presenter, over the
// main window.
class WindowTaskMessages final : public TaskMessagePresenter {
 public:
  // A QPointer owner turns a window that has since been deleted into a null parent rather than a
  // dangling one.
  WindowTaskMessages(TaskMessages& messages, QPointer<MainWindow> owner)
      : messages_(messages), owner_(std::move(owner)) {}
  int ShowTaskMessage(const Text& mainInstruction, const Text& title, const Text& content,
                      int buttons, int icon) override {
    return messages_.ShowTaskMessage(owner_.data(), mainInstruction, title, content, buttons, 0,
                                     icon);
  }

 private:
  TaskMessages& messages_;
  QPointer<MainWindow> owner_;
};

template <typename Control>
Control* Find(MainWindow& window, const char* name) {
  // findChild searches all descendants and returns null when the name is missing, which is why
  // every control used below is checked for null.
  return window.findChild<Control*>(QString::fromUtf8(name));
}

// The whole system report at its place: the label scrolls inside an area
// of the label's size and shows its lines unwrapped in a font whose columns
// line up.
void ShowSystemInfoWhole(QLabel* label) {
  if (label == nullptr || label->parentWidget() == nullptr) return;
  auto* area = new QScrollArea(label->parentWidget());
  area->setObjectName(QStringLiteral("系统信息_滚动区"));
  area->setGeometry(label->geometry());
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setStyleSheet(
      QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget"
                     " { background: transparent; }"));
  label->setWordWrap(false);
  label->setTextFormat(Qt::PlainText);
  label->setFont(ReportFont());
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // setWidget reparents the label into the area, which took the label's old geometry; long
  // unwrapped lines then scroll instead of being cut.
  area->setWidget(label);
  area->show();
}

QPushButton* AddButton(QWidget* page, const char* name, const char* text, QRect geometry) {
  auto* button = new QPushButton(Ui(text), page);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(geometry);
  // Children created after their parent is shown stay hidden until shown explicitly.
  button->show();
  return button;
}

}  // namespace

LabelProbeSink::LabelProbeSink(QLabel* status, QLabel* systemInfo)
    : status_(status), systemInfo_(systemInfo) {}

void LabelProbeSink::SetJavaStatus(const Text& text, std::optional<std::uint32_t> argb) {
  // The label is held by a guarded pointer, so an update queued after the label was deleted does
  // nothing.
  OnGuiThread([label = status_, text, argb] {
    if (label) ApplyStatus(label.data(), text, argb);
  });
}

void LabelProbeSink::SetSystemInfo(const Text& text) {
  OnGuiThread([label = systemInfo_, text] {
    if (label) label->setText(ToQString(text));
  });
}

std::uint32_t JavaStatusColour(const QLabel* status) {
  // Gives 0 for a null label or when no colour was ever applied.
  return status == nullptr ? 0 : status->property(kArgbProperty).toUInt();
}

EnvironmentPage::EnvironmentPage(MainWindow& window, AppContext& context,
                                 EnvironmentPageOptions options)
    : QObject(&window),
      context_(context),
      options_(std::move(options)),
      window_(&window),
      status_(Find<QLabel>(window, "java环境_标签")),
      systemInfo_(Find<QLabel>(window, "系统信息_标签")),
      jdkPath_(Find<QLineEdit>(window, "编辑框EX1")),
      refresh_(Find<QPushButton>(window, "刷新")),
      browse_(Find<QPushButton>(window, "按钮EX2")),
      setUp_(Find<QPushButton>(window, "按钮EX1")),
      runner_(std::make_shared<ShellProcessRunner>(options_.toolDirectory)),
      sink_(std::make_shared<LabelProbeSink>(status_, systemInfo_)),
      pump_(std::make_unique<QtEventPump>()),
      profile_(std::make_unique<ProfileEnvironmentBackend>(options_.profile)),
      jdks_(std::make_unique<LinuxJdkLocator>(options_.jvmFolder)),
      messages_(std::make_unique<WindowTaskMessages>(context.messages, window_)) {
  setObjectName(QStringLiteral("quillet.environmentPage"));
  LoginShellOptions login = options_.login;
  const LoginShellOptions defaults = LoginOptionsFor(profile_->Locations());
  // Blank fields take the defaults derived from the profile's locations; values given in the
  // options win.
  if (login.home.empty()) login.home = defaults.home;
  if (login.systemRoot.empty()) login.systemRoot = defaults.systemRoot;
  loginShell_ = std::make_shared<LoginShellRunner>(std::move(login));
  // A scope in the options overrides the one chosen from the profile.
  scope_ = options_.scope ? *options_.scope : ChooseSetupScope(*profile_);

  ShowSystemInfoWhole(systemInfo_);
  // Without a set-up button, doctor_ and undo_ stay null, and SetBusy and the connections skip
  // them.
  if (setUp_ != nullptr && setUp_->parentWidget() != nullptr) {
    // Below the two big buttons: the doctor under 执行测试, undo under 一键配置.
    QWidget* page = setUp_->parentWidget();
    doctor_ = AddButton(page, "Java体检按钮", "Java 体 检", QRect(50, 456, 157, 30));
    undo_ = AddButton(page, "撤销配置按钮", "撤 销 配 置", QRect(223, 456, 157, 30));
    doctor_->setToolTip(Ui("检查下次登录时的 java、javac、JAVA_HOME，并试编译运行一个程序"));
    undo_->setToolTip(Ui("把一键配置改过的文件恢复成配置之前的样子"));
    connect(doctor_, &QPushButton::clicked, this, [this] { RunDoctor(); });
    connect(undo_, &QPushButton::clicked, this, [this] { Undo(); });
  }
  if (refresh_ != nullptr) connect(refresh_, &QPushButton::clicked, this, [this] { Refresh(); });
  if (browse_ != nullptr) connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });
  if (setUp_ != nullptr) connect(setUp_, &QPushButton::clicked, this, [this] { SetUp(); });
  // Also sets the undo button's initial state from whether there is anything to restore.
  SetBusy(false);
}

EnvironmentPage::~EnvironmentPage() = default;

JavaSetupServices EnvironmentPage::Services() {
  // Returns references into objects the page owns; they are valid only while the page lives.
  return JavaSetupServices{*runner_, *loginShell_, *pump_, *profile_, *jdks_, *messages_, scope_};
}

Text EnvironmentPage::JdkPath() const {
  return jdkPath_ == nullptr ? Text() : FromQString(jdkPath_->text());
}

Text EnvironmentPage::JavaStatus() const {
  return status_ == nullptr ? Text() : FromQString(status_->text());
}

void EnvironmentPage::SetJavaStatus(const Text& text, std::optional<std::uint32_t> argb) {
  sink_->SetJavaStatus(text, argb);
}

void EnvironmentPage::SetSystemInfo(const Text& text) { sink_->SetSystemInfo(text); }

void EnvironmentPage::StartProbe() {
  // The worker holds shared copies of the runner, login shell and sink, so they outlive a page
  // destroyed mid-probe. It pumps with its own SleepingEventPump rather than pump_.
  QThread* worker = QThread::create([runner = runner_, login = loginShell_, sink = sink_] {
    SleepingEventPump pump;
    ProbeEnvironment(*runner, *login, pump, *sink);
  });
  // The thread object deletes itself once the probe returns.
  connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

void EnvironmentPage::SetBusy(bool busy) {
  // While work runs, these buttons are off, so no second action can start from a click handled
  // during the work.
  for (QPushButton* button : {refresh_, setUp_, doctor_}) {
    if (button != nullptr) button->setEnabled(!busy);
  }
  // Undo is offered only while a set-up is kept to undo.
  if (undo_ != nullptr) undo_->setEnabled(!busy && profile_->CanRestore(scope_));
}

void EnvironmentPage::Refresh() {
  // The window can be closed while the work runs, which destroys this page; the guard stops
  // SetBusy from touching freed members.
  QPointer<EnvironmentPage> alive(this);
  SetBusy(true);
  RefreshEnvironment(*runner_, *loginShell_, *pump_, *this);
  if (alive) SetBusy(false);
}

QString ChooseFolderDialog(QWidget* parent, const QString& title, const QString& start) {
  return QFileDialog::getExistingDirectory(
      parent, title, start, QFileDialog::DontResolveSymlinks | QFileDialog::DontUseNativeDialog);
}

void EnvironmentPage::Browse() {
  const QString title = ToQString(JdkFolderDialogTitle());
  const QString start = ToQString(JdkDialogStartFolder(*jdks_));
  // When set, chooseFolder replaces the dialog. An empty answer, as on cancel, leaves the field
  // unchanged.
  const QString chosen = options_.chooseFolder ? options_.chooseFolder(window_.data(), title, start)
                                               : ChooseFolderDialog(window_.data(), title, start);
  if (!chosen.isEmpty() && jdkPath_ != nullptr) jdkPath_->setText(chosen);
}

SetupOutcome EnvironmentPage::SetUp() {
  QPointer<EnvironmentPage> alive(this);
  SetBusy(true);
  const SetupOutcome outcome = OnSetupButtonClicked(Services(), *this);
  if (alive) SetBusy(false);
  return outcome;
}

UndoOutcome EnvironmentPage::Undo() {
  QPointer<EnvironmentPage> alive(this);
  SetBusy(true);
  const UndoOutcome outcome = UndoJavaSetup(Services(), *this);
  if (alive) SetBusy(false);
  return outcome;
}

void EnvironmentPage::RunDoctor() {
  QPointer<EnvironmentPage> alive(this);
  SetBusy(true);
  const JavaFacts facts = GatherJavaFacts(*loginShell_, *pump_, true);
  // If the page or window is gone, there is nothing to re-enable or report to.
  if (!alive || window_.isNull()) return;
  SetBusy(false);
  const DoctorShell shell{FromQString(QString::fromStdString(loginShell_->UserShell())),
                          FromQString(QString::fromStdString(loginShell_->Shell()))};
  // One dialog is reused across runs and is recreated only after it has been deleted.
  if (doctorDialog_.isNull()) doctorDialog_ = new JavaDoctorDialog(window_.data());
  doctorDialog_->ShowReport(JavaDoctorReport(facts, shell));
}

std::function<void(MainWindow&)> MakeStartEnvironmentProbe(AppContext& context,
                                                           EnvironmentPageOptions options) {
  // Options are copied into each page. The context is captured by reference and must outlive the
  // hook, and the page is owned by the window it is given.
  return [&context, options = std::move(options)](MainWindow& window) {
    auto* page = new EnvironmentPage(window, context, options);
    page->StartProbe();
  };
}

}  // namespace quillet

// Loaded into a Qt program with LD_PRELOAD by the start-up benchmark; the
// program itself is not changed. Once the QApplication exists it watches the
// program's windows and ends the process at the moment the benchmark wants
// to measure:
//
//   QUILLET_PROBE_WINDOW=<class>   end once a top-level window of this class
//                                  (e.g. quillet::BoxPassWindow, or "*" for
//                                  any) has been painted
//   QUILLET_PROBE_SIGN_IN=1        first register an account and sign in
//                                  through the box-pass window's controls
//   QUILLET_PROBE_REPORT=<file>    write "rss_kib=N" there before ending
//
// It ends with _exit, so nothing after the measured moment (event loop,
// destructors) is counted. Exit status 0 when the window was reached, 3
// when the sign-in went wrong, 4 when the program showed its network
// failure dialog instead (that dialog would wait for an answer for ever).

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

long ResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

[[noreturn]] void End(int status) {
  const std::string report = Env("QUILLET_PROBE_REPORT");
  if (status == 0 && !report.empty()) {
    std::ofstream(report) << "rss_kib=" << ResidentKib() << "\n";
  }
  std::fflush(nullptr);
  _exit(status);
}

template <typename T>
T* Find(const char* objectName) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QLatin1String(objectName)) {
      if (auto* w = qobject_cast<T*>(top)) return w;
    }
    if (auto* w = top->findChild<T*>(QString::fromUtf8(objectName))) return w;
  }
  return nullptr;
}

// Registers an account on the register tab and signs in with it on the
// sign-in tab, the way a user would; message boxes are answered as they come.
class SignInDriver : public QObject {
 public:
  SignInDriver() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
    timer_.start();
  }

 private:
  static constexpr const char* kPassword = "bench-password-1";

  void Click(QAbstractButton* button) {
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
  }

  void Step() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      // Registration answers with "成功信息"; anything else is a failure.
      const bool success = box->windowTitle() == QString::fromUtf8("成功信息");
      box->accept();
      if (!success || stage_ != Stage::kRegistering) {
        std::fprintf(stderr, "window probe: sign-in failed: %s\n",
                     box->text().toLocal8Bit().constData());
        End(3);
      }
      stage_ = Stage::kRegistered;
      return;
    }
    auto* registerButton = Find<QAbstractButton>("按钮1");
    auto* signInButton = Find<QAbstractButton>("按钮2");
    if (stage_ == Stage::kWaiting && registerButton != nullptr && registerButton->isEnabled()) {
      Find<QLineEdit>("编辑框5")->setText(QStringLiteral("bench"));
      Find<QLineEdit>("编辑框7")->setText(QString::fromLatin1(kPassword));
      Find<QLineEdit>("编辑框6")->setText(QString::fromLatin1(kPassword));
      stage_ = Stage::kRegistering;
      Click(registerButton);
    } else if (stage_ == Stage::kRegistered && signInButton != nullptr) {
      Find<QLineEdit>("编辑框10")->setText(Find<QLabel>("标签1")->text());
      Find<QLineEdit>("编辑框9")->setText(QString::fromLatin1(kPassword));
      stage_ = Stage::kSigningIn;
      timer_.stop();
      Click(signInButton);
    }
  }

  enum class Stage { kWaiting, kRegistering, kRegistered, kSigningIn };
  Stage stage_ = Stage::kWaiting;
  QTimer timer_;
};

// Ends the process right after the first paint of the awaited window.
class PaintWatcher : public QObject {
 public:
  explicit PaintWatcher(std::string windowClass) : windowClass_(std::move(windowClass)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !ending_ && watched->isWidgetType() &&
        std::strcmp(watched->metaObject()->className(), "quillet::NetworkFailureDialog") == 0) {
      ending_ = true;
      std::fprintf(stderr, "window probe: the connectivity check failed\n");
      End(4);
    }
    if (event->type() == QEvent::Paint && !ending_ && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow() &&
        (windowClass_ == "*" || windowClass_ == watched->metaObject()->className())) {
      ending_ = true;
      // After the paint has reached the backing store.
      QTimer::singleShot(0, [] { End(0); });
    }
    return false;
  }

 private:
  std::string windowClass_;
  bool ending_ = false;
};

void StartProbe() {
  const std::string windowClass = Env("QUILLET_PROBE_WINDOW");
  if (windowClass.empty()) return;
  QCoreApplication* app = QCoreApplication::instance();
  app->installEventFilter(new PaintWatcher(windowClass));
  // Timers want the event dispatcher, which the application makes after its
  // start-up functions have run.
  if (Env("QUILLET_PROBE_SIGN_IN") == "1") {
    QMetaObject::invokeMethod(
        app, [] { new SignInDriver(); }, Qt::QueuedConnection);
  }
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartProbe)

/*
 * Shares the X session the test program started and gives real-desktop tests the means to act and
 * look as a user: xdotool and wmctrl runs, real clicks, screen grabs, a pixel comparison and a
 * window's stacking position. Main stores the session, or the reason it is missing, through the
 * setters, which the tests read back. Tools run while Qt keeps handling events, and stacking is
 * read over a separate xcb connection.
 */
#include "desktop_session.h"

#include <xcb/xcb.h>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <cstdlib>
#include <memory>

#include "qt_test_environment.h"

namespace quillet::test {

namespace {

// Set by main; null when no X server was started.
XSession* g_session = nullptr;
bool g_skip = false;
// A function-local static, so the reason exists before first use.
std::string& UnavailableReason() {
  static std::string reason;
  return reason;
}

// xcb replies are malloc'ed, so they are released with free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

void SetDesktopSession(XSession* session) { g_session = session; }
void SetDesktopUnavailable(const std::string& why, bool skip) {
  UnavailableReason() = why;
  g_skip = skip;
}
bool DesktopSkipped() { return g_skip; }
XSession* DesktopSession() { return g_session; }
const std::string& DesktopUnavailableReason() { return UnavailableReason(); }

namespace {

// The program under test keeps handling its events while the tool runs, as
// it would beside a real user.
bool RunTool(const char* program, const std::vector<std::string>& args) {
  // Without a session no tool runs, and the step fails.
  if (g_session == nullptr) return false;
  QProcess process;
  QStringList arguments;
  for (const std::string& a : args) arguments << QString::fromStdString(a);
  process.start(QString::fromLatin1(program), arguments);
  // A program that cannot be started, such as a missing xdotool, fails here.
  if (!process.waitForStarted(5000)) return false;
  // WaitUntil keeps processing Qt events while waiting, for at most 10 seconds.
  WaitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(10));
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(2000);
    return false;
  }
  // Let the events the tool caused arrive before the next step.
  WaitUntil([] { return false; }, std::chrono::milliseconds(40));
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

bool Xdo(const std::vector<std::string>& args) { return RunTool("xdotool", args); }

bool Wmctrl(const std::vector<std::string>& args) { return RunTool("wmctrl", args); }

bool ClickAt(QPoint global) {
  // --sync waits until the pointer has arrived before clicking.
  return Xdo({"mousemove", "--sync", std::to_string(global.x()), std::to_string(global.y()),
              "click", "1"});
}

QImage GrabScreen(QRect area) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

double DifferingShare(const QImage& a, const QImage& b) {
  // A null picture or differing sizes count as entirely different.
  if (a.isNull() || a.size() != b.size()) return 1.0;
  const QImage x = a.convertToFormat(QImage::Format_RGB32);
  const QImage y = b.convertToFormat(QImage::Format_RGB32);
  long differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int d = std::abs(qRed(p[col]) - qRed(q[col])) +
                    std::abs(qGreen(p[col]) - qGreen(q[col])) +
                    std::abs(qBlue(p[col]) - qBlue(q[col]));
      // A pixel counts only when its channel differences sum to more than 48, e.g. 16 on each of
      // red, green and blue is not counted.
      if (d > 48) ++differing;
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(x.width()) * x.height());
}

int StackingIndex(const QWidget* window) {
  if (g_session == nullptr || window == nullptr || window->windowHandle() == nullptr) return -1;
  // A connection of its own, apart from Qt's, to the session's display.
  xcb_connection_t* c = xcb_connect(g_session->Display().c_str(), nullptr);
  int index = -1;
  if (xcb_connection_has_error(c) == 0) {
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // Up from the window to the child of the root that holds it.
    xcb_window_t top = static_cast<xcb_window_t>(window->winId());
    // At most eight levels up; the loop stops at the root's child or when a query fails.
    for (int depth = 0; depth < 8; ++depth) {
      Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, top), nullptr),
                                         &std::free);
      if (!tree || tree->parent == root || tree->parent == XCB_NONE) break;
      top = tree->parent;
    }
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr),
                                       &std::free);
    if (tree) {
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      // The root's children come bottom first, so the position is the stacking index.
      for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        if (children[i] == top) index = i;
      }
    }
  }
  // Disconnected even when connecting failed, since xcb_connect still hands back a connection
  // object.
  xcb_disconnect(c);
  return index;
}

void SaveArtifact(const QImage& picture, const QString& name) {
  const QString folder = ArtifactDirectory() + QStringLiteral("/onscreen");
  QDir().mkpath(folder);
  picture.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

bool SaveReadmePicture(const QImage& picture, const QString& fileName) {
  const QString folder = qEnvironmentVariable("QUILLET_SCREENSHOT_DIR");
  // Not asked to save counts as success.
  if (folder.isEmpty()) return true;
  return picture.save(folder + QLatin1Char('/') + fileName);
}

}  // namespace quillet::test

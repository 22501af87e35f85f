// The real-desktop tests' program: one X server with openbox for all its
// tests, made before the Qt application so that Qt speaks X11 to it.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "desktop_session.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  quillet::test::XSession session;
  std::string why;
  const quillet::test::XSession::Outcome outcome = session.Start(&why);
  if (outcome == quillet::test::XSession::Outcome::kStarted) {
    setenv("DISPLAY", session.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // Widgets need no OpenGL; Xvfb offers only a software one anyway.
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    quillet::test::SetDesktopSession(&session);
  } else {
    quillet::test::SetDesktopUnavailable(why, outcome == quillet::test::XSession::Outcome::kNoXvfb);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  int qtArgc = 1;
  char name[] = "quillet-desktop-test";
  char* qtArgv[] = {name, nullptr};
  QApplication application(qtArgc, qtArgv);
  QApplication::setQuitOnLastWindowClosed(false);
  const int result = RUN_ALL_TESTS();
  quillet::test::SetDesktopSession(nullptr);
  return result;
}

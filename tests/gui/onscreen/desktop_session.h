#pragma once

// What the real-desktop tests share: the X session the program started, and
// the means to look at and act on the screen as a user would.

#include <QImage>
#include <QRect>
#include <string>
#include <vector>

#include "x_session.h"

class QWidget;

namespace quillet::test {

void SetDesktopSession(XSession* session);
// `skip`: the X server program is missing, so the tests are skipped; any
// other failure to set up the desktop fails them.
void SetDesktopUnavailable(const std::string& why, bool skip);
// Null when no X server could be started; the reason then says why.
XSession* DesktopSession();
const std::string& DesktopUnavailableReason();
bool DesktopSkipped();

// xdotool / wmctrl on the session's display; true when it exited with 0.
bool Xdo(const std::vector<std::string>& args);
bool Wmctrl(const std::vector<std::string>& args);
// A real left click (XTest) at a point of the screen.
bool ClickAt(QPoint global);

// The screen's pixels in `area`, as the X server shows them.
QImage GrabScreen(QRect area);
// The share of pixels that differ by more than a little between two
// pictures of the same size (1.0 when the sizes differ).
double DifferingShare(const QImage& a, const QImage& b);

// Where `window` is among the root window's children, bottom first: the
// index of the top-level X window that holds it (the window manager's frame
// or the window itself); -1 when not found.
int StackingIndex(const QWidget* window);

// Saves a picture for people to look at, in the tests' artifact folder.
void SaveArtifact(const QImage& picture, const QString& name);
// Saves a picture of the README into $QUILLET_SCREENSHOT_DIR when it is set
// (scripts/update-screenshots sets it); true when not asked or saved.
bool SaveReadmePicture(const QImage& picture, const QString& fileName);

}  // namespace quillet::test

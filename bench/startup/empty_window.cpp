// The peer of the start-up benchmark: the least a Qt Widgets program does to
// show a window. No argument: an empty QWidget. "--main-window": an empty
// QMainWindow. "--label": a QWidget with one Chinese label, the least a
// window with the program's kind of text costs (font database, a CJK font).
// The window probe (window_probe.cpp) ends it once the window is painted.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QWidget>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const char* mode = argc > 1 ? argv[1] : "";
  std::unique_ptr<QWidget> window;
  if (std::strcmp(mode, "--main-window") == 0) {
    window = std::make_unique<QMainWindow>();
  } else {
    window = std::make_unique<QWidget>();
    if (std::strcmp(mode, "--label") == 0) {
      (new QLabel(QString::fromUtf8("盒子通行证"), window.get()))->move(16, 16);
    }
  }
  window->resize(424, 344);
  window->show();
  return QApplication::exec();
}

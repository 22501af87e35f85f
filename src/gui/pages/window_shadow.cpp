#include "gui/pages/window_shadow.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QVariant>
#include <QWindow>

#include "core/graphics/nine_slice.h"
#include "core/graphics/shadow_geometry.h"
#include "gui/app_state.h"
#include "gui/graphics/qt_image_decoder.h"
#include "gui/graphics/shadow_picture_cache.h"
#include "gui/main_window.h"
#include "gui/pages/compositor_presence.h"
#include "gui/pages/x11_stacking.h"

namespace quillet {

namespace {

constexpr char kShadowProperty[] = "Lumen.WndShadow";
constexpr char kFilterProperty[] = "Lumen.WndShadow.Proc";
constexpr char kColourProperty[] = "Lumen.WndShadow.Color";
constexpr char kSizeProperty[] = "Lumen.WndShadow.Size";

QRect ToQRect(const PixelRect& r) { return QRect(r.x, r.y, r.width, r.height); }

// The stored picture for size 5 or 10, decoded on first use into the
// program state's holders; without a state (a shadow outside the program's
// main window) into holders of this file, kept for the run.
const QImage* ShadowPicture(int size, AppState* pictures) {
  static GdipImage ownSmall(QtImageDecoderInstance());
  static GdipImage ownLarge(QtImageDecoderInstance());
  GdipImage& small = pictures != nullptr ? pictures->shadowImageSmall : ownSmall;
  GdipImage& large = pictures != nullptr ? pictures->shadowImageLarge : ownLarge;
  return size == 10 ? ShadowPictureFrom(large, 10) : ShadowPictureFrom(small, 5);
}

void DrawNineSlice(QPainter& painter, const QImage* picture, int width, int height) {
  if (picture == nullptr) return;
  for (const SliceCopy& copy :
       NineSliceCopies(picture->width(), picture->height(), PixelRect{0, 0, width, height})) {
    if (copy.destination.width <= 0 || copy.destination.height <= 0) continue;
    if (copy.source.width <= 0 || copy.source.height <= 0) continue;
    painter.drawImage(ToQRect(copy.destination), *picture, ToQRect(copy.source));
  }
}

// The drawing API counts arc angles clockwise from the x axis; Qt counts
// them anticlockwise, so both the start and the sweep change sign.
QPainterPath ToPainterPath(const RoundRectPath& path) {
  QPainterPath out;
  if (path.plainRectangle) {
    out.addRect(ToQRect(path.rectangle));
    return out;
  }
  // An empty path starts at (0, 0); without moving to the first arc's start
  // an extra line from the origin would be drawn.
  if (!path.arcs.empty()) {
    out.arcMoveTo(ToQRect(path.arcs.front().bounds), -path.arcs.front().startAngle);
  }
  for (const PathArc& arc : path.arcs) {
    out.arcTo(ToQRect(arc.bounds), -arc.startAngle, -arc.sweepAngle);
  }
  out.closeSubpath();
  return out;
}

void DrawRings(QPainter& painter, int width, int height, std::uint32_t colour, int size) {
  const ShadowRings rings = BuildShadowRings(width, height, size, colour);
  // Everything except the area under the window.
  painter.setClipRegion(QRegion(0, 0, width, height).xored(QRegion(ToQRect(rings.uncovered))));
  painter.setRenderHint(QPainter::Antialiasing);
  // Qt puts pixel centres at half coordinates; shifting by half a pixel makes
  // a 1-pixel outline at x cover column x alone, so ring i lies on the i-th
  // pixel row from the border and keeps its full alpha.
  painter.translate(0.5, 0.5);
  for (const ShadowRing& ring : rings.rings) {
    painter.setPen(QPen(QColor::fromRgba(ring.argb), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(ToPainterPath(ring.path));
  }
  painter.setClipping(false);
}

// The shadow window is left to no window manager (a tooltip-type window is
// override-redirect on X11): a managed helper window owned by the main window
// is kept above its owner by window managers such as openbox, and would then
// cover the main window after every minimise or maximise. Unmanaged, the
// program alone decides where it stacks: right below the window. Its shape is the ring
// around the main window, so whatever stacks it above the main window, it
// still covers none of the main window's pixels, and it takes no input.
class ShadowWindow final : public QWidget {
 public:
  explicit ShadowWindow(QWidget* owner)
      : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint) {
    setObjectName(QStringLiteral("Lumen.Shadow"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
  }

  void SetPictures(AppState* pictures) { pictures_ = pictures; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QImage picture = RenderWindowShadow(width(), height(), property(kColourProperty).toUInt(),
                                              property(kSizeProperty).toInt(), pictures_);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, picture);
  }

 private:
  AppState* pictures_ = nullptr;
};

// Follows the shadowed window: moves, resizes, shows, hides and state
// changes re-place the shadow after the window has handled them, and so does
// the native window being mapped or unmapped by the window manager (another
// virtual desktop, minimising), which the widget itself does not see.
class ShadowFollower final : public QObject {
 public:
  explicit ShadowFollower(QWidget* window) : QObject(window), window_(window) {
    // A compositing manager may start or stop while the program runs; the
    // shadow appears or goes with it. X11 tells no one, so it is looked at
    // every second.
    if (CompositorCanComeAndGo()) {
      auto* timer = new QTimer(this);
      timer->setInterval(1000);
      connect(timer, &QTimer::timeout, window, [this, window] {
        const bool present = CompositorPresent();
        if (present == compositor_) return;
        compositor_ = present;
        UpdateWindowShadow(window);
      });
      timer->start();
    }
    FollowNativeWindow();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_) {
      if (event->type() == QEvent::Expose) UpdateWindowShadow(window_);
      return false;
    }
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::WindowStateChange:
      case QEvent::WindowActivate:
        UpdateWindowShadow(window_);
        break;
      case QEvent::Show:
        FollowNativeWindow();
        UpdateWindowShadow(window_, true);
        break;
      case QEvent::Hide:
        UpdateWindowShadow(window_, false);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  // The native window exists once the window has been shown.
  void FollowNativeWindow() {
    QWindow* native = window_->windowHandle();
    if (native == nullptr || native == followed_) return;
    native->installEventFilter(this);
    followed_ = native;
  }

  QWidget* window_;
  QPointer<QWindow> followed_;

 private:
  bool compositor_ = CompositorPresent();
};

}  // namespace

QWidget* WindowShadowOf(const QWidget* window) {
  if (window == nullptr) return nullptr;
  return qobject_cast<QWidget*>(window->property(kShadowProperty).value<QObject*>());
}

bool SetWindowShadow(QWidget* window, std::uint32_t colour, int size, AppState* pictures) {
  if (window == nullptr || !window->isWindow()) return false;
  QWidget* shadow = WindowShadowOf(window);
  if (size <= 0) {
    delete shadow;
    window->setProperty(kShadowProperty, QVariant());
    if (auto* follower = window->property(kFilterProperty).value<QObject*>()) {
      window->removeEventFilter(follower);
      delete follower;
    }
    window->setProperty(kFilterProperty, QVariant());
    return false;
  }
  if (shadow == nullptr) {
    shadow = new ShadowWindow(window);
    window->setProperty(kShadowProperty, QVariant::fromValue<QObject*>(shadow));
  }
  if (pictures != nullptr) {
    if (auto* own = dynamic_cast<ShadowWindow*>(shadow)) own->SetPictures(pictures);
  }
  shadow->setProperty(kColourProperty, static_cast<uint>(colour));
  shadow->setProperty(kSizeProperty, size);
  UpdateWindowShadow(window);
  shadow->update();
  if (!window->property(kFilterProperty).value<QObject*>()) {
    auto* follower = new ShadowFollower(window);
    window->installEventFilter(follower);
    window->setProperty(kFilterProperty, QVariant::fromValue<QObject*>(follower));
  }
  return true;
}

void UpdateWindowShadow(QWidget* window, std::optional<bool> visible) {
  QWidget* shadow = WindowShadowOf(window);
  if (shadow == nullptr) return;
  const QRect frame = window->frameGeometry();
  ShadowedWindowState state;
  state.frame = PixelRect{frame.x(), frame.y(), frame.width(), frame.height()};
  // A window the window manager has unmapped (on another virtual desktop)
  // is not on the screen, whatever the widget believes.
  const QWindow* native = window->windowHandle();
  const bool onScreen = native == nullptr || native->isExposed() || !native->isVisible();
  state.visible = visible.value_or(window->isVisible() && onScreen);
  state.maximised = window->isMaximized() || window->isFullScreen();
  state.minimised = window->isMinimized();
  const int size = shadow->property(kSizeProperty).toInt();
  const ShadowPlacement placement = PlaceShadow(state, size);
  if (!placement.show || !CompositorPresent()) {
    shadow->hide();
    // Without a compositor there is no shadow window at all, not even an
    // unmapped one; it is made again when one starts.
    if (!placement.show) return;
    if (QWindow* native = shadow->windowHandle()) native->destroy();
    return;
  }
  if (placement.place) {
    const QRect frame = ToQRect(placement.frame);
    shadow->setGeometry(frame);
    // Only the ring outside the window belongs to the shadow.
    shadow->setMask(
        QRegion(0, 0, frame.width(), frame.height())
            .subtracted(QRegion(size, size, frame.width() - 2 * size, frame.height() - 2 * size)));
  }
  if (shadow->isHidden()) shadow->show();
  // Right below the window: above the desktop and the windows below it,
  // under the window itself (which the window manager may have raised).
  StackBelow(shadow, window);
  shadow->update();
}

QImage RenderWindowShadow(int width, int height, std::uint32_t colour, int size,
                          AppState* pictures) {
  if (width <= 0 || height <= 0) return {};
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  switch (ChooseShadowDrawing(colour, size)) {
    case ShadowDrawing::SmallPicture:
      DrawNineSlice(painter, ShadowPicture(5, pictures), width, height);
      break;
    case ShadowDrawing::LargePicture:
      DrawNineSlice(painter, ShadowPicture(10, pictures), width, height);
      break;
    case ShadowDrawing::Rings:
      DrawRings(painter, width, height, colour, size);
      break;
  }
  return image;
}

void AttachMainWindowShadow(MainWindow& window) { SetWindowShadow(&window, 0, 5); }

std::function<void(MainWindow&)> MakeAttachMainWindowShadow(AppState& state) {
  return [&state](MainWindow& window) { SetWindowShadow(&window, 0, 5, &state); };
}

}  // namespace quillet

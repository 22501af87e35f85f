/*
 * Tests the drop shadow that the attachShadow hook gives the main window. The shadow is a separate
 * top-level widget, found with WindowShadowOf, that follows the window's position, size and
 * visibility with a margin equal to the shadow size on each side. Its mask is the ring around the
 * window. It records its colour and size as dynamic properties, while the window holds a follower
 * object under "Lumen.WndShadow.Proc". SetWindowShadow changes or removes the shadow. The
 * RenderWindowShadow tests check drawn pictures against the stored alpha pictures and their
 * one-time decoding into the state.
 */
#include "gui/pages/window_shadow.h"

#include <QPainter>

#include "../windows/gui_fixture.h"
#include "core/graphics/shadow_pictures.h"
#include "gui/main_window.h"
#include "page_screenshot.h"

namespace quillet::test {
namespace {

class WindowShadowTest : public GuiFixture {
 protected:
  void SetUp() override { Build(); }
  // The shadow is a top-level window of its own, owned by the main window:
  // it goes with the main window, before the fixture walks the top-level
  // windows that are left.
  void TearDown() override {
    delete window;
    GuiFixture::TearDown();
  }

  // The window is kept in the member so TearDown deletes it. Deleting null is harmless when a test
  // never opens one.
  MainWindow* OpenWindow() {
    MainWindowHooks hooks;
    hooks.attachShadow = AttachMainWindowShadow;
    window = new MainWindow(*context, std::move(hooks));
    EXPECT_TRUE(window->RunCreationSequence());
    return window;
  }

  QWidget* Shadow() { return WindowShadowOf(window); }

  MainWindow* window = nullptr;
};

TEST_F(WindowShadowTest, FollowsTheMainWindowFiveLargerOnEachSide) {
  OpenWindow();
  ASSERT_NE(Shadow(), nullptr);
  EXPECT_FALSE(Shadow()->isVisible());  // the window is not shown yet
  window->show();
  ASSERT_TRUE(WaitUntil([&] { return Shadow()->isVisible(); }));
  // The default window sits at (50, 50) and is 789 × 545. With size 5 the shadow is at (45, 45)
  // and is 799 × 555. After moving to (100, 120) it is at (95, 115); after resizing to 600 × 400
  // it is 610 × 410.
  EXPECT_EQ(Shadow()->geometry(), QRect(45, 45, 799, 555));
  window->move(100, 120);
  ASSERT_TRUE(WaitUntil([&] { return Shadow()->geometry() == QRect(95, 115, 799, 555); }))
      << Shadow()->geometry().x() << "," << Shadow()->geometry().y();
  window->resize(600, 400);
  ASSERT_TRUE(WaitUntil([&] { return Shadow()->geometry() == QRect(95, 115, 610, 410); }));
  window->hide();
  ASSERT_TRUE(WaitUntil([&] { return !Shadow()->isVisible(); }));
}

TEST_F(WindowShadowTest, HiddenWhileMaximisedOrMinimisedBackWhenRestored) {
  OpenWindow();
  window->show();
  ASSERT_TRUE(WaitUntil([&] { return Shadow()->isVisible(); }));
  window->showMaximized();
  ASSERT_TRUE(WaitUntil([&] { return !Shadow()->isVisible(); }));
  window->showNormal();
  // The window geometry is set back to the default so the expected shadow rectangle matches the
  // first test.
  window->setGeometry(50, 50, 789, 545);
  ASSERT_TRUE(WaitUntil([&] { return Shadow()->isVisible(); }));
  ASSERT_TRUE(WaitUntil([&] { return Shadow()->geometry() == QRect(45, 45, 799, 555); }));
  window->showMinimized();
  ASSERT_TRUE(WaitUntil([&] { return !Shadow()->isVisible(); }));
}

TEST_F(WindowShadowTest, IsAClickThroughTranslucentToolWindowThatTakesNoFocus) {
  OpenWindow();
  QWidget* shadow = Shadow();
  ASSERT_NE(shadow, nullptr);
  const Qt::WindowFlags flags = shadow->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  // Left to no window manager (which would keep an owned tool window above
  // its owner); the program stacks it below the window itself.
  EXPECT_EQ(shadow->windowType(), Qt::ToolTip);
  EXPECT_TRUE(shadow->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(shadow->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(shadow->parentWidget(), window);
  EXPECT_EQ(shadow->focusPolicy(), Qt::NoFocus);
  // AttachMainWindowShadow's defaults are colour 0 and size 5.
  EXPECT_EQ(shadow->property("Lumen.WndShadow.Color").toUInt(), 0u);
  EXPECT_EQ(shadow->property("Lumen.WndShadow.Size").toInt(), 5);
  EXPECT_NE(window->property("Lumen.WndShadow.Proc").value<QObject*>(), nullptr);
}

TEST_F(WindowShadowTest, ItsShapeIsTheRingOutsideTheWindowOnly) {
  OpenWindow();
  window->show();
  ASSERT_TRUE(WaitUntil([&] { return Shadow()->isVisible(); }));
  // The mask must be exactly the outer rectangle minus the window's rectangle placed at (size,
  // size). It covers none of the window and, together with the window, all of the outer rectangle.
  const auto expectRing = [&](QSize window, int size) {
    const QRegion mask = Shadow()->mask();
    const QRect outer(0, 0, window.width() + 2 * size, window.height() + 2 * size);
    EXPECT_EQ(mask.boundingRect(), outer);
    // Not one pixel of the window's own area, all of the ring.
    EXPECT_TRUE(mask.intersected(QRect(QPoint(size, size), window)).isEmpty());
    EXPECT_EQ(mask.united(QRect(QPoint(size, size), window)), QRegion(outer));
  };
  expectRing(QSize(789, 545), 5);
  window->resize(600, 400);
  ASSERT_TRUE(WaitUntil([&] { return Shadow()->width() == 610; }));
  expectRing(QSize(600, 400), 5);
  // The size-10 ring is checked right after the call, with no wait, so SetWindowShadow updates the
  // mask at once. The outer rectangle becomes 620 × 420.
  SetWindowShadow(window, 0, 10);
  expectRing(QSize(600, 400), 10);
}

TEST_F(WindowShadowTest, AttachingAgainUpdatesAndSizeZeroRemoves) {
  OpenWindow();
  QWidget* first = Shadow();
  QObject* follower = window->property("Lumen.WndShadow.Proc").value<QObject*>();
  // Attaching to a window that already has a shadow reuses the same widget and follower and only
  // updates colour and size.
  EXPECT_TRUE(SetWindowShadow(window, 0x0000FF, 10));
  EXPECT_EQ(Shadow(), first);
  EXPECT_EQ(window->property("Lumen.WndShadow.Proc").value<QObject*>(), follower);
  EXPECT_EQ(first->property("Lumen.WndShadow.Color").toUInt(), 0x0000FFu);
  EXPECT_EQ(first->property("Lumen.WndShadow.Size").toInt(), 10);
  // Size 0 returns false, destroys the shadow and clears the window's property. The later move
  // checks that nothing still reacts to the window's moves. A null window also returns false.
  EXPECT_FALSE(SetWindowShadow(window, 0, 0));
  EXPECT_EQ(Shadow(), nullptr);
  EXPECT_FALSE(window->property("Lumen.WndShadow.Proc").isValid());
  window->show();
  window->move(70, 70);  // no follower left to trip over
  EXPECT_FALSE(SetWindowShadow(nullptr, 0, 5));
}

int AlphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

TEST(RenderWindowShadowTest, StoredPicturesKeepTheirCornersAndEdgeRamps) {
  EnsureQtApplication();
  for (const int size : {5, 10}) {
    const QImage image =
        RenderWindowShadow(799, 555, 0, size).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(799, 555));
    // The stored picture holds 100 pixels per row and is indexed y * 100 + x. Its 20 × 20 corners
    // are copied unscaled: the image pixel (798 - x, 554 - y) matches the picture pixel (99 - x,
    // 99 - y).
    const std::vector<std::uint8_t> alpha = ShadowPictureAlpha(size);
    // The 20 x 20 corners are the picture's corners, unscaled.
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) {
        ASSERT_EQ(AlphaAt(image, x, y), alpha[y * 100 + x]) << size << ":" << x << "," << y;
        ASSERT_EQ(AlphaAt(image, 798 - x, 554 - y), alpha[(99 - y) * 100 + 99 - x])
            << size << ":" << x << "," << y;
      }
    }
    // Along the top edge, far from the corners: the ramp, then nothing.
    for (int y = 0; y < size; ++y) EXPECT_EQ(AlphaAt(image, 400, y), alpha[y * 100 + 50]);
    EXPECT_EQ(AlphaAt(image, 400, size), 0);
    EXPECT_EQ(AlphaAt(image, 400, 277), 0);
    EXPECT_EQ(qRed(image.pixel(400, 0)), 0);
  }
}

TEST_F(WindowShadowTest, StoredPicturesAreDecodedIntoTheStateOnceAndDrawnFromThere) {
  // Before any drawing with the state, neither picture is decoded. Each size decodes its own
  // picture on first use and reuses that handle afterwards.
  EXPECT_EQ(state->shadowImageSmall.GetImageHandle(), nullptr);
  const QImage drawn = RenderWindowShadow(300, 200, 0, 5, state.get());
  ASSERT_NE(state->shadowImageSmall.GetImageHandle(), nullptr);
  EXPECT_EQ(state->shadowImageLarge.GetImageHandle(), nullptr);  // size 10 not used yet
  const DecodedImage* held = state->shadowImageSmall.GetImageHandle();
  // Same result as the pictures kept outside the state, and the held
  // picture is reused, not decoded again.
  EXPECT_EQ(drawn, RenderWindowShadow(300, 200, 0, 5));
  RenderWindowShadow(300, 200, 0, 5, state.get());
  EXPECT_EQ(state->shadowImageSmall.GetImageHandle(), held);
  RenderWindowShadow(300, 200, 0, 10, state.get());
  EXPECT_EQ(state->shadowImageLarge.GetWidth(), 100);
}

TEST_F(WindowShadowTest, HookWithTheStateDrawsFromTheStatesPictures) {
  MainWindowHooks hooks;
  hooks.attachShadow = MakeAttachMainWindowShadow(*state);
  window = new MainWindow(*context, std::move(hooks));
  ASSERT_TRUE(window->RunCreationSequence());
  QWidget* shadow = WindowShadowOf(window);
  ASSERT_NE(shadow, nullptr);
  const QImage painted = shadow->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_NE(state->shadowImageSmall.GetImageHandle(), nullptr);
  EXPECT_EQ(state->shadowImageLarge.GetImageHandle(), nullptr);
  // Only the small picture is decoded, because the default size is 5. The middle of the top row
  // takes the first ramp value.
  EXPECT_EQ(qAlpha(painted.pixel(painted.width() / 2, 0)), kShadowRamp5[0]);
}

TEST(RenderWindowShadowTest, OtherColoursDrawRingsFaintOutsideDarkInside) {
  EnsureQtApplication();
  // The colour 0x0000FF comes out as red 255, so the low byte is the red channel. Alpha rises by
  // about 20 per row from the outer edge inward: 20, 40, 60, 80, 100 for size 5.
  const QImage image =
      RenderWindowShadow(200, 100, 0x0000FF, 5).convertToFormat(QImage::Format_ARGB32);
  const int expected[] = {20, 40, 60, 80, 100};
  for (int i = 0; i < 5; ++i) {
    const QRgb top = image.pixel(100, i);
    EXPECT_NEAR(qAlpha(top), expected[i], 2) << i;
    EXPECT_EQ(qRed(top), 255) << i;
    EXPECT_EQ(qGreen(top), 0);
    EXPECT_NEAR(qAlpha(image.pixel(i, 50)), expected[i], 2) << i;
  }
  // The area under the window stays clear.
  EXPECT_EQ(qAlpha(image.pixel(100, 5)), 0);
  EXPECT_EQ(qAlpha(image.pixel(5, 50)), 0);
  // A zero width gives a null image.
  EXPECT_TRUE(RenderWindowShadow(0, 100, 0, 5).isNull());
}

TEST_F(WindowShadowTest, ScreenshotOfTheShadowedWindow) {
  OpenWindow();
  window->show();
  ASSERT_TRUE(WaitUntil([&] { return Shadow()->isVisible(); }));
  const QRect shadow = Shadow()->geometry();
  QImage composed(shadow.width() + 40, shadow.height() + 40, QImage::Format_ARGB32);
  composed.fill(QColor(0xE8, 0xEC, 0xF0));
  QPainter painter(&composed);
  painter.drawImage(20, 20, RenderWindowShadow(shadow.width(), shadow.height(), 0, 5));
  // The window's grab is placed at its offset inside the shadow, which is (5, 5) for size 5, plus
  // the 20-pixel margin.
  painter.drawPixmap(20 + window->x() - shadow.x(), 20 + window->y() - shadow.y(), window->grab());
  painter.end();
  EXPECT_TRUE(SavePageScreenshot(composed, QStringLiteral("pages-shadow.png")));
}

}  // namespace
}  // namespace quillet::test

#pragma once

// Stacking one top-level window right below another on X11, where the
// window manager keeps the shadowed window inside a frame of its own.

class QWidget;

namespace quillet {

// Puts `lower` directly below the top-level X window that holds `upper`
// (its window manager frame, or the window itself). Elsewhere, or when the
// X windows cannot be found, `lower` goes to the bottom of the stack.
void StackBelow(QWidget* lower, const QWidget* upper);

}  // namespace quillet

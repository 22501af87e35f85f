#pragma once

// The font for column-aligned reports (system information, the Java doctor):
// fixed-width, with Chinese characters exactly two columns wide, so the
// reports' padded columns line up on screen as they do on a console.

#include <QFont>

namespace quillet {

QFont ReportFont();

}  // namespace quillet

#include "gui/pages/report_font.h"

#include <QFontDatabase>

namespace quillet {

QFont ReportFont() {
  // A CJK monospace face keeps the two-to-one widths; a plain fixed font
  // would draw Chinese from a fallback face of another width.
  for (const char* family : {"Noto Sans Mono CJK SC", "Sarasa Mono SC", "WenQuanYi Zen Hei Mono"}) {
    if (QFontDatabase::hasFamily(QString::fromUtf8(family))) {
      QFont font(QString::fromUtf8(family));
      font.setPixelSize(12);
      font.setStyleHint(QFont::TypeWriter);
      return font;
    }
  }
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(12);
  return font;
}

}  // namespace quillet

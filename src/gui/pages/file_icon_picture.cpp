/*
 * Makes file and quick-tool icons into small .bmp pictures. EnsureIconTheme first widens Qt's icon
 * search to the XDG icon folders and picks an installed theme, so the later QIcon::fromTheme
 * lookups can succeed. FileTypeIcon and QuickToolIcon choose an icon, and IconPicture draws it
 * over a solid colour and encodes it through BitmapCanvas.
 */
#include "gui/pages/file_icon_picture.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QPainter>

#include "core/graphics/bitmap_canvas.h"
#include "core/quicktools/quick_tools.h"
#include "gui/graphics/qt_bgra_image.h"

namespace quillet {

namespace {

QStringList XdgIconFolders() {
  // The search order is ~/.icons, then the user's data folder (XDG_DATA_HOME, or ~/.local/share
  // when that is unset), then each XDG_DATA_DIRS entry, each with /icons appended.
  QStringList folders{QDir::homePath() + QStringLiteral("/.icons")};
  const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  folders << (dataHome.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : dataHome) +
                 QStringLiteral("/icons");
  QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
  // With the variable unset or empty, the XDG default applies; empty entries such as the one in
  // "/usr/share::/opt/share" are skipped, giving two folders.
  if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
  for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    folders << dir + QStringLiteral("/icons");
  }
  return folders;
}

bool ThemeInstalled(const QStringList& folders, const QString& theme) {
  for (const QString& folder : folders) {
    if (QFileInfo::exists(folder + QLatin1Char('/') + theme + QStringLiteral("/index.theme"))) {
      return true;
    }
  }
  return false;
}

}  // namespace

void EnsureIconTheme() {
  QStringList paths = QIcon::themeSearchPaths();
  for (const QString& folder : XdgIconFolders()) {
    // The platform's own paths keep their place in front; a folder is added only when it exists
    // and is not already listed, so repeated calls add nothing twice.
    if (!paths.contains(folder) && QFileInfo(folder).isDir()) paths << folder;
  }
  QIcon::setThemeSearchPaths(paths);
  // The current theme is replaced only when it is unnamed or has no index.theme in any search
  // path; if neither Adwaita nor hicolor is installed either, the name stays as it was.
  if (QIcon::themeName().isEmpty() || !ThemeInstalled(paths, QIcon::themeName())) {
    for (const QString& theme : {QStringLiteral("Adwaita"), QStringLiteral("hicolor")}) {
      if (ThemeInstalled(paths, theme)) {
        QIcon::setThemeName(theme);
        break;
      }
    }
  }
  if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName(QStringLiteral("hicolor"));
}

QIcon FileTypeIcon(const QString& path) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  // The specific name (text/x-python gives text-x-python) is tried before the generic one
  // (text-x-generic).
  for (const QString& name : {type.iconName(), type.genericIconName()}) {
    const QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull()) return icon;
  }
  return QFileIconProvider().icon(QFileInfo(path));
}

QIcon QuickToolIcon(const QuickTool& tool) {
  const QString icon = QString::fromStdString(tool.icon);
  if (!icon.isEmpty()) {
    if (QDir::isAbsolutePath(icon)) {
      const QIcon picture(icon);
      // An absolute path is used only when the file exists and Qt can read a size from it;
      // otherwise the theme is not asked and the file type's icon is used.
      if (QFileInfo(icon).isFile() && !picture.availableSizes().isEmpty()) return picture;
    } else {
      // Older launchers name the picture file ("app.png"); the theme knows
      // it by its name alone.
      QString name = icon;
      // All three extensions are four characters long, so "app.png" becomes "app".
      for (const char* extension : {".png", ".svg", ".xpm"}) {
        if (name.endsWith(QLatin1String(extension))) name.chop(4);
      }
      const QIcon themed = QIcon::fromTheme(name);
      if (!themed.isNull()) return themed;
    }
  }
  return FileTypeIcon(QString::fromStdString(tool.path));
}

Bytes IconPicture(const QIcon& icon, int width, int height, QRgb background) {
  if (width <= 0 || height <= 0) return {};
  QImage image(width, height, QImage::Format_ARGB32);
  // The background is filled first, so transparent parts of the icon show it.
  image.fill(QColor::fromRgb(background));
  if (!icon.isNull()) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    icon.paint(&painter, QRect(0, 0, width, height));
  }
  BitmapCanvas canvas;
  // A failed conversion gives empty bytes, as a zero size does.
  if (!canvas.LoadFromPixels(ToBgraImage(image), 32)) return {};
  return canvas.GetBmpFile();
}

Bytes FileIconPicture(const QString& path, int width, int height, QRgb background) {
  return IconPicture(FileTypeIcon(path), width, height, background);
}

}  // namespace quillet

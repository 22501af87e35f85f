#pragma once

// Icons of the quick tools as small pictures on a solid background,
// delivered as .bmp file bytes: the icon list takes pictures as bytes.

#include <QIcon>
#include <QRgb>
#include <QString>

#include "core/text/text.h"

namespace quillet {

struct QuickTool;

// Makes the desktop's icon theme reachable where the platform gives none
// (no desktop session, the offscreen platform): the XDG icon folders are
// searched, with the Adwaita theme (else hicolor) as the theme. A theme the
// desktop has chosen is kept. GUI thread only.
void EnsureIconTheme();

// The icon of a file's type from the icon theme (text-x-generic for a text
// file, application-x-executable for a program...), the desktop's generic
// file icon when the theme has none.
QIcon FileTypeIcon(const QString& path);

// A launcher's Icon= (a theme name, with or without an extension, or an
// absolute path to a picture) when it can be found, else its type's icon.
QIcon QuickToolIcon(const QuickTool& tool);

// `icon` drawn stretched to width x height over `background`; a null icon
// gives a plain square of the background. The bytes are a 32-bit .bmp file
// (54-byte headers, then width x height x 4 bytes); empty for a zero or
// negative size. GUI thread only: icons are pixmaps.
Bytes IconPicture(const QIcon& icon, int width, int height, QRgb background);

// IconPicture of FileTypeIcon(path).
Bytes FileIconPicture(const QString& path, int width, int height, QRgb background);

}  // namespace quillet

/*
 * Adds a grey clickable label showing the quick tools folder to the page. The folder's path,
 * shortened in the middle to fit, goes on the label and in full in its tooltip. A click opens the
 * folder through the shell.
 */
#include "gui/pages/quick_tools_folder_label.h"

#include <QFontMetrics>

#include "core/platform/shell.h"
#include "gui/clickable_label.h"

namespace quillet {

void ShowQuickToolsFolder(QWidget* page, const std::string& folder, Shell& shell) {
  if (page == nullptr) return;
  auto* label = new ClickableLabel(page);
  label->setObjectName(QStringLiteral("快捷工具文件夹_标签"));
  // Right of the window's page title, left of the button that opens the
  // folder.
  label->setGeometry(262, 26, 168, 19);
  label->setStyleSheet(QStringLiteral("color: #707070;"));
  QFont font = label->font();
  font.setPixelSize(12);
  label->setFont(font);
  label->setCursor(Qt::PointingHandCursor);
  const QString path = QString::fromStdString(folder);
  const QString text = QStringLiteral("工具文件夹：") + path;
  // Elided in the middle so both the start of the path and the folder's own name stay visible.
  label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideMiddle, label->width()));
  label->setToolTip(path);
  // The folder is copied into the handler, but the shell is held by reference and must outlive the
  // label.
  QObject::connect(label, &ClickableLabel::clicked, label,
                   [&shell, folder] { shell.OpenFile(folder); });
  label->show();
}

}  // namespace quillet

/*
 * Shows a task message as a Qt message box and turns the button the user pressed back into the
 * program's own identifier. ShowTaskMessage packs its arguments into a TaskMessage and hands it to
 * presenter_. DialogMessagePresenter::Present builds the box and maps the button flags through
 * kChoices to Qt standard buttons. It then relabels those buttons, runs the box window-modally,
 * and maps the clicked button back through the same table.
 */
#include "gui/task_message.h"

#include <QAbstractButton>
#include <QMessageBox>

#include "gui/gui_text.h"
#include "gui/pictures.h"

namespace quillet {

namespace {

struct ButtonChoice {
  int flag;
  QMessageBox::StandardButton button;
  int id;
  const char* text;
};

// Each row ties one button flag to a Qt standard button, the identifier returned for it and its
// label; Present reads the table both ways, so a new button needs only a new row here.
constexpr ButtonChoice kChoices[] = {
    {kButtonOk, QMessageBox::Ok, kIdOk, "确定"},
    {kButtonYes, QMessageBox::Yes, kIdYes, "是"},
    {kButtonNo, QMessageBox::No, kIdNo, "否"},
    {kButtonCancel, QMessageBox::Cancel, kIdCancel, "取消"},
};

}  // namespace

int TaskMessages::ShowTaskMessage(QWidget* owner, const Text& mainInstruction, const Text& title,
                                  const Text& content, int buttons, std::uintptr_t /*instance*/,
                                  int icon) {
  TaskMessage message{owner, mainInstruction, title, content, buttons, icon};
  return presenter_.Present(message);
}

int DialogMessagePresenter::Present(const TaskMessage& message) {
  QMessageBox box(message.owner);
  box.setObjectName(QStringLiteral("TaskMessage"));
  box.setWindowTitle(ToQString(message.title));
  box.setTextFormat(Qt::PlainText);
  // An empty main line still shows the dialog with its title and content.
  box.setText(ToQString(message.mainInstruction));
  box.setInformativeText(ToQString(message.content));
  // Only the low 16 bits choose the picture, and any value outside the three cases leaves the box
  // without an icon.
  switch (message.icon & 0xFFFF) {
    case kIconError:
      box.setIconPixmap(MarkPicture(Mark::kError, 40));
      break;
    case kIconSuccess:
      box.setIconPixmap(MarkPicture(Mark::kSuccess, 40));
      break;
    case kIconInformation:
      box.setIconPixmap(MarkPicture(Mark::kInformation, 40));
      break;
    default:
      break;
  }

  // For example, buttons = kButtonYes | kButtonNo gives the box exactly Yes and No, in the table's
  // relabelled words.
  QMessageBox::StandardButtons standard;
  for (const ButtonChoice& c : kChoices) {
    if (message.buttons & c.flag) standard |= c.button;
  }
  // No flag at all still gives the user a way out, as a task dialog does.
  if (standard == QMessageBox::NoButton) standard = QMessageBox::Ok;
  box.setStandardButtons(standard);
  // The program's own words on the buttons, whatever translations Qt has.
  for (const ButtonChoice& c : kChoices) {
    if (QAbstractButton* button = box.button(c.button)) button->setText(Ui(c.text));
  }
  box.setWindowModality(Qt::WindowModal);
  box.exec();
  QAbstractButton* pressed = box.clickedButton();
  // When Qt reports no clicked button, the answer is kIdCancel, as it also is for a button that
  // matches no row of kChoices.
  if (pressed == nullptr) return kIdCancel;
  const QMessageBox::StandardButton which = box.standardButton(pressed);
  for (const ButtonChoice& c : kChoices) {
    if (c.button == which) return c.id;
  }
  return kIdCancel;
}

}  // namespace quillet

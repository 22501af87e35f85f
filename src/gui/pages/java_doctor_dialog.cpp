/*
 * A separate read-only window for the doctor's report, in the report font, with line wrapping off.
 * Closing it only hides it, so the same dialog and its text stay available for the next report.
 */
#include "gui/pages/java_doctor_dialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/gui_text.h"
#include "gui/pages/report_font.h"

namespace quillet {

JavaDoctorDialog::JavaDoctorDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Java体检窗口"));
  setWindowTitle(Ui("Java 体检"));
  resize(720, 480);
  auto* layout = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("Java体检_报告"));
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(ReportFont());
  layout->addWidget(text_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(Ui("关 闭"));
  // Hidden, not destroyed, so a later ShowReport can reuse this window.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::hide);
  layout->addWidget(buttons);
}

// Replaces the whole text, then raises and activates the window, so a repeat run brings an already
// open window forward.
void JavaDoctorDialog::ShowReport(const Text& report) {
  text_->setPlainText(ToQString(report));
  show();
  raise();
  activateWindow();
}

QString JavaDoctorDialog::Report() const { return text_->toPlainText(); }

}  // namespace quillet

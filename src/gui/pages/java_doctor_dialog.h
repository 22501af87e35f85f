#pragma once

// The Java doctor's report in a window of its own beside the main window:
// the report is long and is read while trying things in a terminal.

#include <QDialog>

#include "core/text/text.h"

class QPlainTextEdit;

namespace quillet {

class JavaDoctorDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit JavaDoctorDialog(QWidget* parent);
  void ShowReport(const Text& report);
  QString Report() const;

 private:
  QPlainTextEdit* text_;
};

}  // namespace quillet

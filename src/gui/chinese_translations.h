#pragma once

// The program speaks Chinese; so do the dialogs Qt builds for it (message
// box buttons, the folder chooser), through Qt's own Chinese translations.

class QCoreApplication;

namespace quillet {

// Makes Chinese (China) the default locale and installs Qt's Chinese
// translations from Qt's translations folder. False when they cannot be
// found there (the standard buttons still get their Chinese texts).
bool InstallChineseTranslations(QCoreApplication& application);

}  // namespace quillet

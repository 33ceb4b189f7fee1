#include "studio_program.h"

#include <QApplication>
#include <QFileInfo>

#include "reelcraft_form.h"
#include "small_forms.h"
#include "studio_texts.h"
#include "system_pixel_memory.h"

TStudioProgram::TStudioProgram() {
  InstallSystemPixelMemory();
  loadingForm_ = std::make_unique<TLoadingForm>();
  loadingForm_->ShowPainted();
  QApplication::setApplicationName(StudioText::AppTitle);
  // No display name: the window system would add it to every title, which must read
  // exactly as the program sets it.
  QApplication::setApplicationDisplayName(QString(""));

  // The dialogs are made when first wanted, as the window's children, and keep their
  // values between showings.
  mainForm_ = std::make_unique<TReelcraftForm>();
}

TStudioProgram::~TStudioProgram() { mainForm_.reset(); }

void TStudioProgram::Show(const QString& fileToOpen) {
  mainForm_->show();
  loadingForm_->hide();
  if (fileToOpen.isEmpty()) return;
  TReelcraftForm& form = *mainForm_;
  const QString path = QFileInfo(fileToOpen).absoluteFilePath();
  form.RunCommand([&] {
    if (form.OpenAnimationFile(path)) form.RememberRecentFile();
  });
}

int RunReelcraft(int argc, char** argv) {
  QApplication app(argc, argv);
  TStudioProgram program;
  const QStringList arguments = QApplication::arguments();
  program.Show(arguments.size() > 1 ? arguments[1] : QString());
  return app.exec();
}

/*
 * Shows a loading form at once, names the application, then builds the main form and its dialogs,
 * all parented to the main form. Show then swaps the loading form for the main window and, given a
 * path, opens it through the form's command wrapper. RunReelcraft ties these together: it creates
 * the application, builds the program and shows it with the first command-line argument before
 * entering the event loop.
 */
#include "studio_program.h"

#include <QApplication>
#include <QFileInfo>

#include "options_commands.h"
#include "options_form.h"
#include "palette_form.h"
#include "reelcraft_form.h"
#include "small_forms.h"
#include "studio_texts.h"

TStudioProgram::TStudioProgram() {
  loadingForm_ = std::make_unique<TLoadingForm>();
  loadingForm_->show();
  // The event loop has not started yet, so repaint paints the loading form now rather than waiting
  // for queued paint events.
  loadingForm_->repaint();
  QApplication::setApplicationName(StudioText::AppTitle);
  QApplication::setApplicationDisplayName(StudioText::AppTitle);

  // Created once, in this order; the dialogs keep their values between showings.
  mainForm_ = std::make_unique<TReelcraftForm>();
  AboutForm = new TAboutForm(mainForm_.get());
  SaveJPEGForm = new TSaveJPEGForm(mainForm_.get());
  PropertiesForm = new TPropertiesForm(TProgramSettings{}, mainForm_.get());
  PaletteForm = new TPaletteForm(mainForm_.get());
  CreateGIFForm = new TCreateGIFForm(mainForm_.get());
}

TStudioProgram::~TStudioProgram() {
  // The dialogs are children of the main form and are deleted with it; the globals are cleared so
  // none of them keeps a deleted pointer.
  mainForm_.reset();
  AboutForm = nullptr;
  SaveJPEGForm = nullptr;
  PropertiesForm = nullptr;
  PaletteForm = nullptr;
  CreateGIFForm = nullptr;
}

void TStudioProgram::Show(const QString& fileToOpen) {
  mainForm_->show();
  loadingForm_->hide();
  if (fileToOpen.isEmpty()) return;
  TReelcraftForm& form = *mainForm_;
  // An absolute path keeps CurrentFileName and the recent-file entry independent of the working
  // directory.
  const QString path = QFileInfo(fileToOpen).absoluteFilePath();
  form.RunCommand([&] {
    form.CurrentFileName = path;
    form.OpenAnimationFile(path);
    form.RememberRecentFile();
  });
}

int RunReelcraft(int argc, char** argv) {
  QApplication app(argc, argv);
  TStudioProgram program;
  const QStringList arguments = QApplication::arguments();
  // Only the first argument after the program name is used; any further ones are ignored.
  program.Show(arguments.size() > 1 ? arguments[1] : QString());
  return app.exec();
}

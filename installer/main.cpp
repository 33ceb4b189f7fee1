// Install: installs Tavrin Reelcraft from "image.dat" beside it; with the argument
// "u" it removes the installation it was copied into.
#include <QApplication>

#include "install_form.h"
#include "install_texts.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(InstallText::ApplicationTitle));
  TInstallForm form(TInstallForm::ProgramSetup(QApplication::arguments()));
  form.show();
  return app.exec();
}

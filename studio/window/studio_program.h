// The program's start: the splash window, the application title, the main window
// and the dialogs created once in their fixed order.
#pragma once

#include <QString>
#include <memory>

class TReelcraftForm;
class TLoadingForm;

class TStudioProgram {
public:
  TStudioProgram();
  ~TStudioProgram();

  TReelcraftForm& MainForm() const { return *mainForm_; }
  // Shows the main window (the splash goes once it is up) and opens the file given.
  void Show(const QString& fileToOpen = {});

private:
  std::unique_ptr<TLoadingForm> loadingForm_;
  std::unique_ptr<TReelcraftForm> mainForm_;
};

// The whole program: arguments, event loop, exit code.
int RunReelcraft(int argc, char** argv);

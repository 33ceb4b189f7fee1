// The file commands: New (the wizard), New blank, Open, Reopen, Close, Exit, and the open dialog.
#pragma once

#include <QFileDialog>

#include "command_family.h"

// The open dialog's filter: "All formats", the GIF files, each picture format the
// program reads (from the picture-format table), "All files".
QStringList OpenDialogFilters();

class TFileCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TFileCommands(const TCommandContext& context);

  void NewProjActionExecute();
  void NewBlankActionExecute();
  void OpenActionExecute();
  void ReopenCiurrentActionExecute();
  void CloseActionExecute();

  void SetOpenDialogFileName(const QString& path);
  // It keeps its folder and filter between showings.
  TKeptFileDialog& OpenGifDialog();

private:
  std::unique_ptr<TKeptFileDialog> openGifDialog_;
};

// The file commands: New blank, Open, Reopen, Close, Exit, and the open dialog.
#pragma once

#include <QFileDialog>
#include <QObject>

class TReelcraftForm;

// The open dialog's filter: (description, patterns) in the order listed.
QStringList OpenDialogFilters();

class TFileCommands : public QObject {
  Q_OBJECT
public:
  explicit TFileCommands(TReelcraftForm& form);

  void NewBlankActionExecute();
  void OpenActionExecute();
  void ReopenCiurrentActionExecute();
  void CloseActionExecute();

  void StopPlayback();
  void SetOpenDialogFileName(const QString& path);
  QFileDialog* OpenGifDialog = nullptr;

private:
  TReelcraftForm& form_;
};

// The frame commands: add, insert (from a file, a copy of the selected frame),
// import into the selected frame, delete, move, reverse, and copy the frame to the
// clipboard. Each works on the session's document at the selected frame.
#pragma once

#include <QFileDialog>

#include "bitmap.h"
#include "command_family.h"

// The import dialog's filter: "All (...)", the GIF files, each picture format the
// import dialog offers (from the picture-format table), "All files".
QStringList ImportDialogFilters();

class TFrameCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TFrameCommands(const TCommandContext& context);

  void AddFrameActionExecute();
  void InsertActionExecute();
  void InsertCopySelectedActionExecute();
  void DeleteFrameActionExecute();
  void DeleteFromFrameListActionExecute();
  void ImportFrameActionExecute();
  void CopyFrameToClipbrdActionExecute();
  void MoveUpActionExecute();
  void MoveDownActionExecute();
  void ReverseActionExecute();

  // It keeps its folder and filter between showings.
  TKeptFileDialog& ImportDialog1();

private:
  std::unique_ptr<TKeptFileDialog> importDialog1_;
  // The import dialog's choice; empty when cancelled.
  QString ChooseImportFile();
  // Inserts a frame made from the picture at the selected position.
  void InsertPicture(const TBitmap& picture);
  void DeleteSelectedFrame(const QString& text);
  // Moves the selected frame `by` places (one up or down), as the named command.
  void MoveSelectedFrame(const char* action, int by);
};

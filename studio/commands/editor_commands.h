// The commands that open the frame editor and the picture dialogs: Edit, From
// clipboard, Import from clipboard, From image library and Piece of selected frame.
// Each dialog is made on first use and keeps its choices between showings.
#pragma once

#include <QPointer>

#include "command_family.h"

class TClipboardForm;
class TEditForm;
class TImageLibraryForm;
class TInsertCropForm;

class TEditorCommands : public TCommandFamily {
  Q_OBJECT
public:
  explicit TEditorCommands(const TCommandContext& context);

  void EditFrameActionExecute();
  void FromClipboardActionExecute();
  void ImportFromClipboardActionExecute();
  void FromLibraryActionExecute();
  void InsertPiaceActionExecute();

  TEditForm& EditForm();
  TClipboardForm& ClipboardForm();
  TImageLibraryForm& ImageLibraryForm();
  TInsertCropForm& InsertCropForm();

private:
  QPointer<TEditForm> editForm_;
  QPointer<TClipboardForm> clipboardForm_;
  QPointer<TImageLibraryForm> imageLibraryForm_;
  QPointer<TInsertCropForm> insertCropForm_;
};

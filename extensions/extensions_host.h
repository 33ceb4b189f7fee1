// What the extensions explorer needs of the window that owns the animation: the
// document it edits, the copy that is shown and saved, and a few of the window's
// operations. The studio's main window implements it.
#pragma once

#include "gif_document.h"

class TExtensionsHost {
public:
  virtual ~TExtensionsHost() = default;
  virtual TGifDocument* Document() = 0;
  virtual TGifDocument* DisplayCopy() = 0;
  // The shown copy made afresh from the document.
  virtual void RefreshDisplayCopy() = 0;
  // The window's selected frame (zero-based) shown, with its frame combo.
  virtual void SelectFrame(int frame) = 0;
  virtual void ShowCurrentFrame() = 0;
  virtual void MarkModified() = 0;
  // Every frame's colours reduced again (the shown copy is replaced).
  virtual void RequantizeFrames() = 0;
  // The palette picker for a map of at least one colour; true with the colour on OK.
  virtual bool PickColor(TGifColorMap& map, TColor& color) = 0;
};

// What the designer needs from the main window: the open animation and its selected
// frame, the frame-stepping commands, and the steps that follow a changed frame.
#pragma once

class TGifDocument;

class TDesignerHost {
public:
  virtual ~TDesignerHost() = default;
  // The open animation, or null when there is none.
  virtual TGifDocument* Document() = 0;
  virtual int SelectedFrame() = 0;
  // The document now counts as modified.
  virtual void MarkModified() = 0;
  // A frame's image in Document() changed: refresh the display copy and the view.
  virtual void FrameReplaced() = 0;
  virtual void PreviousFrame() = 0;
  virtual void NextFrame() = 0;
};

// What an edit of the open document is made of: the state it changes (document,
// selected frame, save options), the description of what changed that the views
// follow, and the draft an edit works on before it takes the document's place.
#pragma once

#include <QString>
#include <memory>
#include <optional>

class TGifDocument;

// Choices that shape only the written file, not the document's frames. Save applies
// them to a copy of the document each time it writes (the shown copy gets them too),
// so no later edit can lose them. A new document starts with the defaults.
struct TSaveOptions {
  // Every frame's colours in one global map (Reduce colors, "One palette").
  bool OnePalette = false;
  // Unused global entries dropped and the maps merged (Optimize global color map).
  bool CompactColorMap = false;
  // The logical screen grown to hold every frame.
  bool FitScreen = true;
  friend bool operator==(const TSaveOptions&, const TSaveOptions&) = default;
};

// What an edit did, narrowly enough for a view to update only that. Frames are
// counted from 0; a move takes `Count` frames from `First` so that they start at `To`
// afterwards.
struct TDocumentChange {
  enum class TKind { Whole, Inserted, Removed, Moved, Frame, Screen, Options };
  TKind Kind = TKind::Whole;
  int First = 0, Count = 0, To = 0;

  static TDocumentChange Whole() { return {}; }
  static TDocumentChange Inserted(int first, int count) { return {TKind::Inserted, first, count, 0}; }
  static TDocumentChange Removed(int first, int count) { return {TKind::Removed, first, count, 0}; }
  static TDocumentChange Moved(int first, int count, int to) { return {TKind::Moved, first, count, to}; }
  static TDocumentChange Frame(int index) { return {TKind::Frame, index, 1, 0}; }
  static TDocumentChange Screen() { return {TKind::Screen, 0, 0, 0}; }
  static TDocumentChange Options() { return {TKind::Options, 0, 0, 0}; }
  // The change that takes this one back.
  TDocumentChange Inverse() const;
  friend bool operator==(const TDocumentChange&, const TDocumentChange&) = default;
};

// One side of an undoable edit: everything the edit may change. The document's
// pixels are shared with the other side wherever the edit left them alone.
struct TDocumentState {
  std::unique_ptr<TGifDocument> Document;
  int SelectedFrame = 0;
  TSaveOptions SaveOptions;
  // Only a whole new document (New, the wizard, a picture opened from the explorer)
  // brings its own file name and title; other edits keep the ones there are.
  struct TNaming {
    QString FileName, Title;
  };
  std::optional<TNaming> Naming;
};

// The edit's working copy: change Document (a copy of the open one whose pixels stay
// shared until written), say which frame to select afterwards, set the save options
// and say what changed (the whole document unless told otherwise).
struct TEditDraft {
  TGifDocument& Document;
  int SelectedFrame;
  TSaveOptions SaveOptions;
  TDocumentChange Change;
  // Set when the user cancelled the work: nothing is recorded and the document stays.
  bool Abandoned = false;
};

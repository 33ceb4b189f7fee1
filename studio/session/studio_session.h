// The studio's session: the one open animation and everything the program knows
// about it (the copy that is shown, played and saved, the selected frame, the file
// name, whether it is modified or playing, the play options) and the operations every
// command shares. Commands, panels and dialogs change the session; the session
// signals each change, and whoever shows that state listens.
//
// The session asks no questions and shows no messages itself: the window gives it
// the few hooks that need the user (the save question, the engine's warnings).
#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <QUndoStack>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "document_edit.h"
#include "frame_options.h"
#include "gif_document.h"
#include "message_boxes.h"
#include "program_settings.h"

class TSynchronizer;
class TGifPainter;

// A frame's picture as the frame view shows it: transparent pixels over a
// checkerboard; a null image for a blank frame.
QImage ShownFramePicture(TGifFrame& frame);

// The "Play options" tab's choices.
struct TPlayOptions {
  bool Loop = true;
  bool Transparent = true;
  bool Dither = true;
  bool AutoDither = true;
  bool Stretch = false;
  // Playback speed in percent of the file's own timing: at 100 every frame shows for
  // the hundredths of a second its delay says.
  int Speed = 100;
  friend bool operator==(const TPlayOptions&, const TPlayOptions&) = default;
};

class TStudioSession : public QObject {
  Q_OBJECT
public:
  explicit TStudioSession(QObject* parent = nullptr);
  ~TStudioSession() override;

  // --- State ---
  // Read only: every change goes through Edit (or the operations below), which
  // announces it.
  const std::unique_ptr<TGifDocument>& Document = document_;
  // The copy that is shown and played, with the save options applied.
  TGifDocument* DisplayCopy() const { return displayCopy_.get(); }
  const int& SelectedFrame = selectedFrame_;
  QString CurrentFileName;
  int FrameCount() const;

  // What new documents are made with: the options dialog's defaults.
  TEngineSettings EngineDefaults;
  std::unique_ptr<TGifDocument> NewDocument() const;
  // The stored settings the program holds while it runs (the e-mail values live here
  // between the options dialog and the exit).
  TProgramSettings ProgramSettings;

  // Modified: marked so, or away from the state the last save (or open) left.
  bool Modified() const { return modified_; }
  // False marks the present state as the saved one: undoing back to it clears the
  // flag again, undoing past it sets it.
  void SetModified(bool modified);
  void MarkModified() { SetModified(true); }

  // --- Undoable edits ---
  // Makes one undoable command named `text` of `edit`, which works on a draft: a copy
  // of the document whose pixels stay shared until written. An edit that throws
  // changes nothing. Once it returns, the draft takes the document's place and the
  // views hear what changed. False (nothing done) without a document, or while
  // another edit is part-way: commands do not run inside each other.
  bool Edit(const QString& text, const std::function<void(TEditDraft&)>& edit);
  // Inside an edit: runs `work` on the draft's document off this thread, with `text`
  // and a progress bar with Cancel. A Cancel abandons the edit (false). Warnings the
  // work raises are shown once it has ended, from this thread.
  bool RunOnDraft(TEditDraft& draft, const QString& text, const std::function<void(TGifDocument&)>& work);
  // Takes back a change already made to the open document in place by a window that
  // edits it directly (the extensions explorer, 3D text): `before` is a copy taken
  // when that window opened. Nothing is recorded when `before` is null.
  void RecordEditMade(const QString& text, std::unique_ptr<TGifDocument> before,
                      const TDocumentChange& change = TDocumentChange::Whole());
  // A copy of the open document for RecordEditMade (pixels shared).
  std::unique_ptr<TGifDocument> DocumentSnapshot() const;
  // The frames' pictures reduced to what a GIF map holds, inside an edit; true when
  // anything changed.
  bool Requantize(TEditDraft& draft);
  // The same for a document not yet open (it is about to replace the open one).
  bool RequantizeNewDocument(TGifDocument& document) const;
  // True while an edit computes its draft.
  bool Editing() const { return editing_; }
  QUndoStack& UndoStack() { return undoStack_; }
  static constexpr int UndoLevels = 100;
  // Undo and Redo of the window's Edit menu (nothing while an edit is part-way or the
  // animation plays).
  void Undo();
  void Redo();

  bool Playing() const { return playing_; }
  // Starts or stops playing the display copy.
  void SetPlaying(bool playing);
  const TPlayOptions& PlayOptions() const { return playOptions_; }
  void SetPlayOptions(const TPlayOptions& options);
  TPaintOptions PlayPaintOptions() const;

  const TSaveOptions& SaveOptions() const { return saveOptions_; }
  // The document as Save writes it: a copy with the save options applied.
  std::unique_ptr<TGifDocument> SavedCopy() const;

  // Where the painters of every display copy run their steps.
  void SetSynchronizer(TSynchronizer* synchronizer) { synchronizer_ = synchronizer; }

  // --- Hooks the window fills ---
  // "Save changes?": Yes, No or Cancel.
  std::function<TSaveAnswer()> AskSaveChanges;
  // Saves the document as Save does; false when it was not written.
  std::function<bool()> SaveDocument;
  // The engine's warnings; throwing from here aborts the engine's operation.
  std::function<void(WarningSeverity, const std::string&)> ReportWarning;
  // Progress of long steps; may let the window paint.
  std::function<void(TProgressStage, int, const std::string&)> ShowProgress;
  // "File ... already exist. Overwrite?": true to replace the file.
  std::function<bool(const QString& fileName)> AskOverwrite;
  // Converts a clip (MP4, WebM, MKV, MOV, animated WebP, APNG) to the GIF beside it
  // with the user's choices; returns the GIF's name, or an empty one when cancelled.
  std::function<QString(const QString& clipPath)> ConvertVideoClip;

  // --- Shared operations ---
  // Asks to save a modified document, stops playback, clears the views and destroys
  // the document; the title and status texts no longer name it. False (document left
  // open and modified) when the user cancelled or the save they asked for did not
  // complete.
  bool CloseDocument();
  // The question alone: true when the open document may go (not modified, No, or Yes
  // with a completed save).
  bool MayLeaveDocument() { return !Modified() || ConfirmSaveChanges(); }
  // Replaces the open document, without asking, by one made complete elsewhere, and
  // attaches it. The caller asked MayLeaveDocument first.
  void TakeDocument(std::unique_ptr<TGifDocument> document);
  // The same as an undoable command named `text` when a document is open (undo brings
  // it back, with its file name and title); the new one is shown as `title`, without
  // a file, and counts as modified.
  void ReplaceDocument(const QString& text, std::unique_ptr<TGifDocument> document, const QString& title);
  // True when the caller may go on (No, or Yes with a completed save).
  bool ConfirmSaveChanges();
  // Takes Document into the views: events wired, display copy made, frame 1 shown.
  void AttachDocument();
  // An AVI video is first converted to the GIF beside it (ConvertVideo). The file
  // becomes CurrentFileName only once it is open: a file that cannot be read, a
  // missing one or a cancelled conversion leaves the open document as it was (title,
  // file name, selected frame and modified state too) and the error passes on, naming
  // the file. True when the file was opened.
  bool OpenAnimationFile(const QString& path);
  // Converts the video to the GIF beside it, asking before replacing that GIF, and
  // shows the frames as they come (VideoFrameConverted). Returns the GIF's name, or
  // empty when the user kept the GIF there was; failures pass on as errors and leave
  // no finished GIF behind.
  QString ConvertVideo(const QString& aviPath);
  // DisplayCopy := a fresh copy of Document (none when there is no document).
  void ReplaceDisplayCopy();
  // Selects a frame (clamped to the frames there are) and shows it.
  void SelectFrame(int index);
  void ShowCurrentFrame();
  void RefreshFrameLists();
  // Reduces the frames whose pictures hold more colours than a GIF map does and
  // optimizes the colour maps then; true (and modified) when anything changed.
  bool RequantizeFrames();
  // Where an imported picture goes: into the selected frame, into a new frame made at
  // the selected position, or into a new frame after the last.
  enum class TImportPlace { SelectedFrame, NewFrameHere, NewFrameAtEnd };
  // Fills a frame from a picture file; a GIF of several frames fills it with its last
  // frame and inserts the others before it, each at its own place, so the file's
  // frames end at the frame's position in their own order. A document without frames
  // gets one first. The file is read before anything changes: one that cannot be
  // read leaves the document as it was (its error passes on, naming the file).
  // `shownName` is what the error calls the picture (its file name when empty).
  // `requantize` reduces the frames' colours afterwards, in the same command.
  void ImportPictureFile(const QString& path, TImportPlace place, const QString& shownName = {},
                         bool requantize = false);
  void ImportIntoFrame(const QString& path) { ImportPictureFile(path, TImportPlace::SelectedFrame); }
  // Writes the options into the selected frame (both documents), as "Save options"
  // does after its reduction: the picture resized, the blocks filled.
  void StoreFrameOptions(const TFrameOptions& options);
  // "Save options": places the frame, re-reduces the frames, stores the options and
  // reduces once more.
  void SaveFrameOptions(const TFrameOptions& options);

  // --- What the window shows ---
  void SetTitle(const QString& title);
  const QString& Title() const { return title_; }
  void SetTitleFile(const QString& fileName);
  void SetStatusText(int panel, const QString& text);
  void RememberRecentFile();
  // The open dialog starts from this file's folder next time.
  void SuggestOpenPath(const QString& path);

signals:
  // A document was attached, or the open one was closed.
  void DocumentAttached();
  void DocumentClosed();
  void DisplayCopyChanged(TGifDocument* copy);
  // Anything may have changed: lists are rebuilt and thumbnails made again.
  void FramesChanged();
  // Narrower news of an edit (and of its undo): frames [first, first + count) came or
  // went; `count` frames from `first` now start at `to`; frame `index` looks
  // different; the logical screen (size, global map, background) changed; the save
  // options changed.
  void FramesInserted(int first, int count);
  void FramesRemoved(int first, int count);
  void FramesMoved(int first, int count, int to);
  void FrameChanged(int index);
  void ScreenChanged();
  void SaveOptionsChanged();
  // An edit started (true) or ended: views that let the user start another hold off.
  void EditingChanged(bool editing);
  // The selected frame is to be shown (again).
  void CurrentFrameChanged();
  void ModifiedChanged(bool modified);
  void PlayingChanged(bool playing);
  void PlayOptionsChanged();
  // The painter put frame `active` of `count` on the screen; ended when it stopped.
  void PainterFrame(int active, int count, bool ended);
  void TitleChanged(const QString& title);
  void StatusTextChanged(int panel, const QString& text);
  void RecentFileUsed(const QString& path);
  void OpenPathSuggested(const QString& path);
  // A frame of the video being converted, to show while the conversion runs; a null
  // image when it has ended.
  void VideoFrameConverted(const QImage& frame);
  // Frame 1 of a GIF file still being read, to show until the document is attached; a
  // null image when the open ended without attaching it (a file that failed part-way).
  void FirstFrameRead(const QImage& picture);

private:
  // The open document and what the window shows of it, put aside while another file
  // is read.
  struct TAsideDocument {
    std::unique_ptr<TGifDocument> Document;
    QString FileName, Title;
    int SelectedFrame = 0;
    bool Modified = false;
    TSaveOptions Options;
  };
  TAsideDocument SetDocumentAside();
  void RestoreDocument(TAsideDocument aside);
  // Stops playback, clears the views and destroys the document.
  void DropDocument();
  void AttachDocument(const TSaveOptions& options);
  friend class TSwapStateCommand;
  // Puts `other` in place of the open state (and the open one into `other`) and tells
  // the views what changed.
  void SwapState(TDocumentState& other, const TDocumentChange& change);
  void Announce(const TDocumentChange& change);
  void WireDocument(TGifDocument& document);
  void UpdateModified();
  // An error met while the undo stack swapped a state, raised once it has finished.
  void RaiseSwapError();
  std::exception_ptr swapError_;
  void ReadAnimationFile(const QString& path);
  void PlayEnded();
  void WireDisplayCopy(TGifDocument& copy);
  void ApplyPaintOptions();
  void ShowFirstFrameRead();

  std::unique_ptr<TGifDocument> document_;
  int selectedFrame_ = 0;
  std::unique_ptr<TGifDocument> displayCopy_;
  QUndoStack undoStack_;
  // Set by MarkModified, cleared by a save: modified whatever the history says.
  bool markedModified_ = false;
  bool editing_ = false;
  TSynchronizer* synchronizer_ = nullptr;
  bool modified_ = false;
  bool playing_ = false;
  // Counts the Plays, so the end of an earlier one stops no later one.
  int playRun_ = 0;
  TPlayOptions playOptions_;
  TSaveOptions saveOptions_;
  QString title_;
  // While a GIF file is read: frame 1 not yet looked at; then whether it went on show.
  bool firstFrameAwaited_ = false;
  bool firstFrameShown_ = false;
};

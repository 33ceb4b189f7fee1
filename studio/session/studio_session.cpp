#include "studio_session.h"

#include <QFile>
#include <optional>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <mutex>
#include <utility>

#include "background_work.h"
#include "frame_list_edits.h"
#include "frame_requantize.h"
#include "color_map_tools.h"
#include "gif_errors.h"
#include "gif_optimizer.h"
#include "gif_painter.h"
#include "image_conversion.h"
#include "picture_errors.h"
#include "picture_reader.h"
#include "studio_texts.h"
#include "video_clip.h"

namespace {
std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The painter's speed for the Speed option: the option is a percentage of the file's
// own timing (GIF89a delays are hundredths of a second), while the painter's delay
// unit lasts DelayUnitMs at its speed 100.
int PainterSpeed(int percent) { return int(std::lround(percent * DelayUnitMs / 10.0)); }
}  // namespace

namespace {
// Frame 1 of a document still being read, drawn in a scratch document of the screen
// and frame 1 alone, painted as the display copy is: the document being read stays as
// it is and reports no progress of its own (its status texts belong to the load). A
// null image when it cannot be drawn now: the frame view shows it once the document is
// attached.
QImage FirstFramePicture(TGifDocument& document, TPaintOptions options) {
  try {
    TGifDocument scratch(document.Settings());
    scratch.SetPaintOptions(options);
    scratch.ScreenHeader().Assign(document.ScreenHeader());
    auto frame = scratch.NewFrame();
    frame->Assign(*document.FrameItems().FrameAt(0));
    scratch.AppendFrame(std::move(frame));
    return ShownFramePicture(*scratch.FrameItems().FrameAt(0));
  } catch (...) {
    return QImage();
  }
}
}  // namespace

QImage ShownFramePicture(TGifFrame& frame) {
  if (!frame.FrameBitmap()) return QImage();
  return OverCheckerboard(BitmapToImage(FramePicture(frame)));
}

TDocumentChange TDocumentChange::Inverse() const {
  switch (Kind) {
    case TKind::Inserted: return Removed(First, Count);
    case TKind::Removed: return Inserted(First, Count);
    case TKind::Moved: return Moved(To, Count, First);
    default: return *this;
  }
}

// An edit on the history: it holds the side of the edit not shown now and swaps it
// with the open one on undo and redo. Nothing is copied either way.
class TSwapStateCommand : public QUndoCommand {
public:
  TSwapStateCommand(TStudioSession& session, const QString& text, TDocumentState other, TDocumentChange change,
                    bool alreadyDone)
      : QUndoCommand(text), session_(session), other_(std::move(other)), change_(change), skipRedo_(alreadyDone) {}
  void redo() override {
    if (skipRedo_) {
      // The change was made in place before it was recorded: only the views follow.
      skipRedo_ = false;
      try {
        session_.ReplaceDisplayCopy();
      } catch (...) {
        if (!session_.swapError_) session_.swapError_ = std::current_exception();
      }
      session_.Announce(change_);
      session_.ShowCurrentFrame();
      return;
    }
    session_.SwapState(other_, change_);
  }
  void undo() override { session_.SwapState(other_, change_.Inverse()); }

private:
  TStudioSession& session_;
  TDocumentState other_;
  TDocumentChange change_;
  bool skipRedo_;
};

TStudioSession::TStudioSession(QObject* parent) : QObject(parent) {
  setObjectName("StudioSession");
  undoStack_.setObjectName("UndoStack");
  // Frames an edit left alone cost the history nothing, but a whole-animation change
  // keeps the old pixels of every frame: the oldest steps go beyond this many.
  undoStack_.setUndoLimit(UndoLevels);
  connect(&undoStack_, &QUndoStack::cleanChanged, this, &TStudioSession::UpdateModified);
}

TStudioSession::~TStudioSession() {
  if (displayCopy_) displayCopy_->StopAllPainters();
  // The history goes before the documents it would hand back.
  undoStack_.clear();
}

int TStudioSession::FrameCount() const { return Document ? Document->FrameItems().ItemCount() : 0; }

std::unique_ptr<TGifDocument> TStudioSession::NewDocument() const {
  return std::make_unique<TGifDocument>(EngineDefaults);
}

void TStudioSession::SetModified(bool modified) {
  markedModified_ = modified;
  if (!modified) undoStack_.setClean();
  UpdateModified();
}

void TStudioSession::UpdateModified() {
  const bool modified = markedModified_ || !undoStack_.isClean();
  if (modified_ == modified) return;
  modified_ = modified;
  emit ModifiedChanged(modified);
}

std::unique_ptr<TGifDocument> TStudioSession::DocumentSnapshot() const {
  if (!document_) return nullptr;
  auto copy = std::make_unique<TGifDocument>(document_->Settings());
  copy->Assign(document_.get());
  // What Assign leaves to the caller.
  copy->SetConversionBits(document_->ConversionBits());
  copy->PlaybackSpeed = document_->PlaybackSpeed;
  return copy;
}

void TStudioSession::WireDocument(TGifDocument& document) {
  document.OnWarningMessage = [this](TPersistent*, WarningSeverity severity, const std::string& message) {
    if (ReportWarning) ReportWarning(severity, message);
  };
  document.OnProgress = [this](TPersistent*, TProgressStage stage, int percent, bool, const TRect&,
                               const std::string& message) {
    if (ShowProgress) ShowProgress(stage, percent, message);
  };
}

bool TStudioSession::Edit(const QString& text, const std::function<void(TEditDraft&)>& edit) {
  if (!document_ || editing_) return false;
  struct TEditingScope {
    TStudioSession& session;
    explicit TEditingScope(TStudioSession& s) : session(s) {
      session.editing_ = true;
      emit session.EditingChanged(true);
    }
    ~TEditingScope() {
      session.editing_ = false;
      emit session.EditingChanged(false);
    }
  };
  TDocumentState next;
  {
    TEditingScope editing(*this);
    next.Document = DocumentSnapshot();
    WireDocument(*next.Document);
    TEditDraft draft{*next.Document, selectedFrame_, saveOptions_, TDocumentChange::Whole()};
    edit(draft);
    if (draft.Abandoned) return false;
    next.SelectedFrame = draft.SelectedFrame;
    next.SaveOptions = draft.SaveOptions;
    // Pushing swaps the draft in.
    undoStack_.push(new TSwapStateCommand(*this, text, std::move(next), draft.Change, false));
  }
  RaiseSwapError();
  return true;
}

bool TStudioSession::RunOnDraft(TEditDraft& draft, const QString& text,
                                const std::function<void(TGifDocument&)>& work) {
  TGifDocument& document = draft.Document;
  struct TWarning {
    WarningSeverity Severity;
    std::string Message;
  };
  std::vector<TWarning> warnings;
  std::mutex warningsLock;
  document.OnWarningMessage = [&](TPersistent*, WarningSeverity severity, const std::string& message) {
    const std::lock_guard<std::mutex> hold(warningsLock);
    warnings.push_back({severity, message});
  };
  TWorkResult result = TWorkResult::Cancelled;
  try {
    result = RunOnDocument(document, text, [&](TWorkControl&) { work(document); });
  } catch (...) {
    WireDocument(document);
    throw;
  }
  WireDocument(document);
  if (ReportWarning)
    for (const TWarning& warning : warnings) ReportWarning(warning.Severity, warning.Message);
  if (result == TWorkResult::Cancelled) draft.Abandoned = true;
  return !draft.Abandoned;
}

void TStudioSession::RaiseSwapError() {
  if (!swapError_) return;
  std::exception_ptr error = std::exchange(swapError_, nullptr);
  std::rethrow_exception(error);
}

void TStudioSession::RecordEditMade(const QString& text, std::unique_ptr<TGifDocument> before,
                                    const TDocumentChange& change) {
  if (!before || !document_ || editing_) return;
  TDocumentState other{std::move(before), selectedFrame_, saveOptions_, std::nullopt};
  undoStack_.push(new TSwapStateCommand(*this, text, std::move(other), change, true));
  RaiseSwapError();
}

void TStudioSession::SwapState(TDocumentState& other, const TDocumentChange& change) {
  std::swap(document_, other.Document);
  std::swap(selectedFrame_, other.SelectedFrame);
  const bool optionsChanged = !(saveOptions_ == other.SaveOptions);
  std::swap(saveOptions_, other.SaveOptions);
  if (other.Naming) {
    std::swap(CurrentFileName, other.Naming->FileName);
    QString title = title_;
    SetTitle(other.Naming->Title);
    other.Naming->Title = title;
  }
  // The side put away keeps no pictures drawn for the views, and reports nothing.
  TGifDocument& away = *other.Document;
  away.OnWarningMessage = nullptr;
  away.OnProgress = nullptr;
  away.DiscardScreenBitmap();
  for (const auto& frame : away.FrameItems()) frame->DiscardFrameBitmap();
  WireDocument(*document_);
  // The history must not be left half-way by an error: the views get the document's
  // own copy, and the error is raised once the undo stack has finished the step.
  try {
    ReplaceDisplayCopy();
  } catch (...) {
    if (!swapError_) swapError_ = std::current_exception();
  }
  Announce(change);
  if (optionsChanged && change.Kind != TDocumentChange::TKind::Options) emit SaveOptionsChanged();
  ShowCurrentFrame();
}

void TStudioSession::Announce(const TDocumentChange& change) {
  using K = TDocumentChange::TKind;
  switch (change.Kind) {
    case K::Whole: emit FramesChanged(); break;
    case K::Inserted: emit FramesInserted(change.First, change.Count); break;
    case K::Removed: emit FramesRemoved(change.First, change.Count); break;
    case K::Moved: emit FramesMoved(change.First, change.Count, change.To); break;
    case K::Frame: emit FrameChanged(change.First); break;
    case K::Screen: emit ScreenChanged(); break;
    case K::Options: emit SaveOptionsChanged(); break;
  }
}

void TStudioSession::Undo() {
  if (editing_ || playing_) return;
  undoStack_.undo();
  RaiseSwapError();
}

void TStudioSession::Redo() {
  if (editing_ || playing_) return;
  undoStack_.redo();
  RaiseSwapError();
}

TPaintOptions TStudioSession::PlayPaintOptions() const {
  TPaintOptions options = PaintAsync | PaintLoop | PaintDirect;
  if (playOptions_.Transparent) options |= PaintTransparent;
  if (playing_) options |= PaintAnimate;
  if (playOptions_.Loop) options |= PaintLoopForever;
  if (playOptions_.Dither) options |= PaintDither;
  if (playOptions_.AutoDither) options |= PaintAutoDither;
  return options;
}

void TStudioSession::SetPlayOptions(const TPlayOptions& options) {
  if (playOptions_ == options) return;
  playOptions_ = options;
  emit PlayOptionsChanged();
}

void TStudioSession::ApplyPaintOptions() {
  if (!displayCopy_) return;
  displayCopy_->DiscardScreenBitmap();
  displayCopy_->PlaybackSpeed = PainterSpeed(playOptions_.Speed);
  displayCopy_->SetPaintOptions(PlayPaintOptions());
}

void TStudioSession::SetPlaying(bool playing) {
  if (playing) {
    playing_ = true;
    ++playRun_;
    ApplyPaintOptions();
    emit PlayingChanged(true);
    return;
  }
  // Stopping is asked for on every close, playing or not; with no document there is
  // nothing to stop.
  if (!Document) return;
  playing_ = false;
  ApplyPaintOptions();
  if (displayCopy_) {
    displayCopy_->StopDrawPainter();
    displayCopy_->DiscardScreenBitmap();
  }
  Document->DiscardScreenBitmap();
  emit PlayingChanged(false);
  ShowCurrentFrame();
}

namespace {
// The save options that shape pixels and maps; `fitScreen` too when writing.
void ApplySaveOptions(TGifDocument& document, const TSaveOptions& options, bool fitScreen) {
  if (options.OnePalette) BuildGlobalColorMap(document);
  if (options.CompactColorMap) CompactGlobalColorMap(document);
  if (fitScreen && options.FitScreen) FitScreenToFrames(document);
}
}  // namespace

std::unique_ptr<TGifDocument> TStudioSession::SavedCopy() const {
  auto copy = DocumentSnapshot();
  if (copy) ApplySaveOptions(*copy, saveOptions_, true);
  return copy;
}

void TStudioSession::ReplaceDisplayCopy() {
  if (!Document) return;
  // The old copy goes first, so a long animation is not held three times over.
  if (displayCopy_) {
    emit DisplayCopyChanged(nullptr);
    displayCopy_->StopAllPainters();
    displayCopy_.reset();
  }
  auto copy = std::make_unique<TGifDocument>(Document->Settings());
  copy->Assign(Document.get());
  std::exception_ptr failed;
  try {
    ApplySaveOptions(*copy, saveOptions_, false);
  } catch (...) {
    // The views still get a copy, the document's own; the error passes on.
    failed = std::current_exception();
    copy->Assign(Document.get());
  }
  WireDisplayCopy(*copy);
  displayCopy_ = std::move(copy);
  emit DisplayCopyChanged(displayCopy_.get());
  if (failed) std::rethrow_exception(failed);
}

void TStudioSession::WireDisplayCopy(TGifDocument& copy) {
  copy.OnProgress = [this](TPersistent*, TProgressStage stage, int percent, bool, const TRect&,
                           const std::string& message) {
    if (ShowProgress) ShowProgress(stage, percent, message);
  };
  auto report = [this](TGifPainter& painter, bool ended) {
    const int count = painter.Document() ? painter.Document()->FrameItems().ItemCount() : 0;
    emit PainterFrame(painter.ActiveFrame(), count, ended || painter.ActiveFrame() < 0);
  };
  copy.OnFramePaint = [report](TGifPainter& painter) { report(painter, false); };
  copy.OnPlayEnd = [this, report](TGifPainter& painter) {
    report(painter, true);
    // A pass that ran out by itself (no looping) ends the playing; the painter is
    // still finishing here, so the stop comes once it has.
    if (!playing_ || painter.Ending()) return;
    QTimer::singleShot(0, this, [this, run = playRun_] {
      // Not when Stop and Play were chosen again meanwhile.
      if (run == playRun_) PlayEnded();
    });
  };
  copy.PlaybackSpeed = PainterSpeed(playOptions_.Speed);
  copy.SetPaintOptions(PlayPaintOptions());
  if (synchronizer_) copy.SetSynchronizer(synchronizer_);
}

bool TStudioSession::ConfirmSaveChanges() {
  switch (AskSaveChanges ? AskSaveChanges() : TSaveAnswer::No) {
    // The document goes only when it is safely written; a cancelled or failed save
    // keeps it open and modified.
    case TSaveAnswer::Yes: return SaveDocument && SaveDocument();
    case TSaveAnswer::No: return true;
    case TSaveAnswer::Cancel: return false;
  }
  return false;
}

void TStudioSession::PlayEnded() {
  if (playing_) SetPlaying(false);
}

bool TStudioSession::CloseDocument() {
  if (editing_ || !MayLeaveDocument()) return false;
  DropDocument();
  // Nothing shown names the document that went.
  SetTitle(StudioText::AppTitle);
  SetStatusText(1, QString());
  return true;
}

void TStudioSession::DropDocument() {
  SetPlaying(false);
  SetModified(false);
  if (displayCopy_) {
    emit DisplayCopyChanged(nullptr);
    displayCopy_->StopAllPainters();
    displayCopy_.reset();
  }
  undoStack_.clear();
  document_.reset();
  saveOptions_ = {};
  emit DocumentClosed();
}

void TStudioSession::TakeDocument(std::unique_ptr<TGifDocument> document) {
  if (editing_) return;
  DropDocument();
  document_ = std::move(document);
  AttachDocument();
}

void TStudioSession::ReplaceDocument(const QString& text, std::unique_ptr<TGifDocument> document,
                                     const QString& title) {
  if (editing_ || !document) return;
  if (!document_ || playing_) {
    CurrentFileName.clear();
    TakeDocument(std::move(document));
    SetTitle(title);
    MarkModified();
    return;
  }
  // Set up as AttachDocument sets up a document it takes.
  document->ConversionReduction = ReductionOptimizedWindows;
  document->BackdropColor = clWindow;
  TDocumentState other{std::move(document), 0, TSaveOptions{}, TDocumentState::TNaming{QString(), title}};
  undoStack_.push(new TSwapStateCommand(*this, text, std::move(other), TDocumentChange::Whole(), false));
  RaiseSwapError();
}

void TStudioSession::AttachDocument() { AttachDocument(TSaveOptions{}); }

void TStudioSession::AttachDocument(const TSaveOptions& options) {
  TGifDocument& document = *Document;
  WireDocument(document);
  document.ConversionReduction = ReductionOptimizedWindows;
  EngineDefaults.DefaultReduction = ReductionOptimizedWindows;
  EngineDefaults.DefaultReductionBits = 8;
  document.BackdropColor = clWindow;
  SetStatusText(1, QString());
  saveOptions_ = options;
  ReplaceDisplayCopy();
  selectedFrame_ = 0;
  emit DocumentAttached();
  RefreshFrameLists();
  ShowCurrentFrame();
}

bool TStudioSession::OpenAnimationFile(const QString& chosen) {
  // A missing file changes nothing, and says so.
  if (!QFileInfo::exists(chosen))
    throw std::runtime_error(QString("%1: %2").arg(chosen, StudioText::FileNotExists).toStdString());
  if (editing_ || !MayLeaveDocument()) return false;
  SetPlaying(false);
  // What is open stays aside while the file is read, and comes back unless it opens.
  TAsideDocument aside = SetDocumentAside();
  QString path = chosen;
  try {
    CurrentFileName = chosen;
    if (QFileInfo(path).suffix().compare("avi", Qt::CaseInsensitive) == 0) {
      path = ConvertVideo(path);
      if (path.isEmpty()) {
        RestoreDocument(std::move(aside));
        return false;
      }
    } else if (ConvertVideoClip && IsVideoClipName(NativePath(path))) {
      path = ConvertVideoClip(path);
      if (path.isEmpty()) {
        RestoreDocument(std::move(aside));
        return false;
      }
    }
    ReadAnimationFile(path);
    SetTitleFile(path);
  } catch (const std::exception& error) {
    RestoreDocument(std::move(aside));
    if (dynamic_cast<const EAbort*>(&error)) throw;
    throw ErrorAboutFile(path, error);
  }
  aside.Document.reset();
  SetStatusText(1, QString());
  AttachDocument();
  // The frame view shows the attached document from here on.
  firstFrameShown_ = false;
  SetModified(false);
  RequantizeFrames();
  return true;
}

TStudioSession::TAsideDocument TStudioSession::SetDocumentAside() {
  TAsideDocument aside;
  aside.FileName = CurrentFileName;
  aside.Title = title_;
  aside.SelectedFrame = SelectedFrame;
  aside.Modified = Modified();
  aside.Options = saveOptions_;
  if (displayCopy_) {
    emit DisplayCopyChanged(nullptr);
    displayCopy_->StopAllPainters();
    displayCopy_.reset();
  }
  aside.Document = std::move(document_);
  // An open that fails brings the document back without its history.
  undoStack_.clear();
  SetModified(false);
  // The views show no document meanwhile, and no command can act on one.
  emit DocumentClosed();
  return aside;
}

void TStudioSession::RestoreDocument(TAsideDocument aside) {
  document_.reset();
  CurrentFileName = aside.FileName;
  SetTitle(aside.Title.isEmpty() ? QString(StudioText::AppTitle) : aside.Title);
  if (!aside.Document) {
    SetStatusText(1, QString());
    return;
  }
  document_ = std::move(aside.Document);
  AttachDocument(aside.Options);
  SelectFrame(aside.SelectedFrame);
  SetModified(aside.Modified);
}

void TStudioSession::ReadAnimationFile(const QString& path) {
  document_ = NewDocument();
  // Frame 1 on show stands for the file until the document is attached: an open that
  // ends otherwise takes it away again.
  struct TFirstFrameEnd {
    TStudioSession& session;
    bool opened = false;
    ~TFirstFrameEnd() {
      session.firstFrameAwaited_ = false;
      if (session.firstFrameShown_ && !opened) emit session.FirstFrameRead(QImage());
      if (!opened) session.firstFrameShown_ = false;
    }
  } firstFrameEnd{*this};
  if (QFileInfo(path).suffix().compare("gif", Qt::CaseInsensitive) == 0) {
    // Read off this thread, with the reader's progress on a bar and a Cancel. The
    // reader reports after every frame it has read, so frame 1 goes on show as soon as
    // it is complete, long before a long animation is; its picture is made there, by
    // the thread that owns the document meanwhile.
    TGifDocument& loading = *Document;
    const TPaintOptions shownWith = PlayPaintOptions();
    const TWorkResult read = RunOnDocument(loading, GifText::Loading, [&](TWorkControl& work) {
      const TProgressEvent report = loading.OnProgress;
      bool firstMade = false;
      loading.OnProgress = [&, report](TPersistent* sender, TProgressStage stage, int percent, bool redraw,
                                       const TRect& rect, const std::string& message) {
        report(sender, stage, percent, redraw, rect, message);
        if (stage != ProgressRunning || firstMade || loading.FrameItems().ItemCount() == 0) return;
        firstMade = true;
        QImage picture = FirstFramePicture(loading, shownWith);
        if (!picture.isNull())
          work.Post([this, picture] {
            firstFrameShown_ = true;
            emit FirstFrameRead(picture);
          });
      };
      loading.LoadFromFile(NativePath(path));
    });
    if (read == TWorkResult::Cancelled) throw EAbort();
  } else {
    TBitmap picture = ReadPictureFile(NativePath(path));
    Document->AssignBitmap(picture);
  }
  firstFrameEnd.opened = true;
}

void TStudioSession::ShowFirstFrameRead() {
  // Progress from another thread, or before a frame is complete, shows nothing.
  if (QThread::currentThread() != thread() || Document->FrameItems().ItemCount() == 0) return;
  firstFrameAwaited_ = false;
  const QImage picture = FirstFramePicture(*Document, PlayPaintOptions());
  if (picture.isNull()) return;
  firstFrameShown_ = true;
  emit FirstFrameRead(picture);
}

void TStudioSession::ImportPictureFile(const QString& path, TImportPlace place, const QString& shownName,
                                       bool requantize) {
  if (!document_) return;
  // Read first: a file that cannot be read changes nothing.
  std::unique_ptr<TGifDocument> file;
  std::optional<TBitmap> picture;
  try {
    if (QFileInfo(path).suffix().compare("gif", Qt::CaseInsensitive) == 0) {
      file = std::make_unique<TGifDocument>(Document->Settings());
      file->LoadFromFile(NativePath(path));
      if (file->FrameItems().ItemCount() == 0) throw EGifError(GifText::ImageIsEmpty);
    } else {
      picture = ReadPictureFile(NativePath(path));
    }
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& error) {
    throw ErrorAboutFile(shownName.isEmpty() ? path : shownName, error);
  }

  const QString text = place == TImportPlace::SelectedFrame ? StudioText::ImportCommand : StudioText::InsertCommand;
  Edit(text, [&](TEditDraft& draft) {
    TGifDocument& document = draft.Document;
    int& selected = draft.SelectedFrame;
    const int before = document.FrameItems().ItemCount();
    if (place == TImportPlace::NewFrameHere && before > 0) {
      selected = InsertFrame(document, std::clamp(selected, 0, before - 1), BlankFrameBitmap());
    } else if (place != TImportPlace::SelectedFrame || before == 0) {
      document.AppendFrame(BlankFrameBitmap());
      selected = document.FrameItems().ItemCount() - 1;
    }
    selected = std::clamp(selected, 0, document.FrameItems().ItemCount() - 1);
    const int first = selected;
    if (file) {
      const int count = file->FrameItems().ItemCount();
      for (int k = count - 1; k >= 0; --k) {
        TGifFrame& source = *file->FrameItems().FrameAt(k);
        const TBitmap sourcePicture = FramePicture(source);
        if (k == count - 1)
          ReplaceFrameFromGraphic(*document.FrameItems().FrameAt(selected), sourcePicture);
        else
          InsertFrame(document, selected, sourcePicture);
        TGifFrame& target = *document.FrameItems().FrameAt(selected);
        target.SetFrameBounds(source.FrameLeft(), source.FrameTop(), target.FrameWidth(), target.FrameHeight());
        source.DiscardFrameBitmap();
      }
    } else {
      ReplaceFrameFromGraphic(*document.FrameItems().FrameAt(selected), *picture);
    }
    const int added = document.FrameItems().ItemCount() - before;
    if (added == 0)
      draft.Change = TDocumentChange::Frame(first);
    else if (place == TImportPlace::SelectedFrame)
      draft.Change = TDocumentChange::Whole();  // new frames before one that changed
    else
      draft.Change = TDocumentChange::Inserted(first, added);
    if (requantize) Requantize(draft);
  });
}

void TStudioSession::SelectFrame(int index) {
  selectedFrame_ = index;
  ShowCurrentFrame();
}

void TStudioSession::ShowCurrentFrame() {
  const int count = displayCopy_ ? displayCopy_->FrameItems().ItemCount() : 0;
  if (Document && count > 0) {
    if (selectedFrame_ > count - 1) selectedFrame_ = count - 1;
    if (selectedFrame_ < 0) selectedFrame_ = 0;
  }
  emit CurrentFrameChanged();
}

void TStudioSession::RefreshFrameLists() { emit FramesChanged(); }

namespace {
// Reduces the frames whose pictures hold more colours than a GIF map does, then
// optimizes the colour maps; true when anything changed.
bool RequantizeDocument(TGifDocument& document, int bits) {
  if (document.FrameItems().ItemCount() == 0) return false;
  document.ConversionReduction = ReductionOptimizedWindows;
  document.SetConversionBits(bits);
  document.ConversionDither = DitherNearest;

  TBitmap lastReduced;
  const int last = RequantizeFrameColors(document, lastReduced);
  // Frames that already fit keep their colours and maps: nothing changed.
  if (last < 0) return false;
  auto optimize = [&document] {
    OptimizeFrames(document, OptimizeColorMap, document.ConversionReduction, document.ConversionBits(),
                   document.ConversionDither);
  };
  try {
    optimize();
  } catch (const std::exception&) {
    ReplaceFrameFromGraphic(*document.FrameItems().FrameAt(last), lastReduced);
    optimize();
  }
  return true;
}
}  // namespace

bool TStudioSession::Requantize(TEditDraft& draft) {
  if (!RequantizeDocument(draft.Document, EngineDefaults.DefaultReductionBits)) return false;
  draft.Change = TDocumentChange::Whole();
  return true;
}

bool TStudioSession::RequantizeNewDocument(TGifDocument& document) const {
  return RequantizeDocument(document, EngineDefaults.DefaultReductionBits);
}

bool TStudioSession::RequantizeFrames() {
  // Part of opening a file: before any history, so not a command of its own.
  if (!document_ || document_->FrameItems().ItemCount() == 0) return false;
  bool changed = false;
  try {
    changed = RequantizeDocument(*document_, EngineDefaults.DefaultReductionBits);
  } catch (...) {
    MarkModified();
    emit FramesChanged();
    ReplaceDisplayCopy();
    throw;
  }
  if (!changed) return false;
  ReplaceDisplayCopy();
  emit FramesChanged();
  MarkModified();
  return true;
}

void TStudioSession::StoreFrameOptions(const TFrameOptions& options) {
  if (!Document || !displayCopy_ || Document->FrameItems().ItemCount() == 0) return;
  Edit(StudioText::FrameOptionsCommand, [&](TEditDraft& draft) {
    ApplyFrameOptions(draft.Document, draft.SelectedFrame, options);
    draft.Change = TDocumentChange::Frame(draft.SelectedFrame);
  });
}

void TStudioSession::SaveFrameOptions(const TFrameOptions& options) {
  if (!Document || !displayCopy_ || Document->FrameItems().ItemCount() == 0) return;
  Edit(StudioText::FrameOptionsCommand, [&](TEditDraft& draft) {
    TGifFrame* frame = draft.Document.FrameItems().FrameAt(draft.SelectedFrame);
    frame->SetFrameBounds(options.Left, options.Top, frame->FrameWidth(), frame->FrameHeight());
    draft.Change = TDocumentChange::Frame(draft.SelectedFrame);
    try {
      Requantize(draft);
    } catch (...) {
      // The options are stored all the same; the reduction after them reports.
    }
    ApplyFrameOptions(draft.Document, draft.SelectedFrame, options);
    Requantize(draft);
  });
}

void TStudioSession::SetTitle(const QString& title) {
  title_ = title;
  emit TitleChanged(title);
}

void TStudioSession::SetTitleFile(const QString& fileName) {
  SetTitle(StudioText::TitlePrefix + QFileInfo(fileName).fileName());
}

void TStudioSession::SetStatusText(int panel, const QString& text) { emit StatusTextChanged(panel, text); }

void TStudioSession::RememberRecentFile() { emit RecentFileUsed(CurrentFileName); }

void TStudioSession::SuggestOpenPath(const QString& path) { emit OpenPathSuggested(path); }

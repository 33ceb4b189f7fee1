#include "studio_session.h"

#include <QFile>
#include <optional>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <cmath>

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

TStudioSession::TStudioSession(QObject* parent) : QObject(parent) { setObjectName("StudioSession"); }

TStudioSession::~TStudioSession() {
  if (displayCopy_) displayCopy_->StopAllPainters();
}

int TStudioSession::FrameCount() const { return Document ? Document->FrameItems().ItemCount() : 0; }

std::unique_ptr<TGifDocument> TStudioSession::NewDocument() const {
  return std::make_unique<TGifDocument>(EngineDefaults);
}

void TStudioSession::SetModified(bool modified) {
  if (modified_ == modified) return;
  modified_ = modified;
  emit ModifiedChanged(modified);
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

void TStudioSession::SetOutputChoices(const TOutputChoices& choices) {
  outputChoices_ = choices;
  ReplaceDisplayCopy();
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
    if (outputChoices_.OnePalette) BuildGlobalColorMap(*copy);
    if (outputChoices_.CompactColorMap) CompactGlobalColorMap(*copy);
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
  if (!MayLeaveDocument()) return false;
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
  Document.reset();
  outputChoices_ = {};
  emit DocumentClosed();
}

void TStudioSession::TakeDocument(std::unique_ptr<TGifDocument> document) {
  DropDocument();
  Document = std::move(document);
  AttachDocument();
}

void TStudioSession::AttachDocument() { AttachDocument(TOutputChoices{}); }

void TStudioSession::AttachDocument(const TOutputChoices& choices) {
  TGifDocument& document = *Document;
  document.OnWarningMessage = [this](TPersistent*, WarningSeverity severity, const std::string& message) {
    if (ReportWarning) ReportWarning(severity, message);
  };
  document.OnProgress = [this](TPersistent*, TProgressStage stage, int percent, bool, const TRect&,
                               const std::string& message) {
    if (ShowProgress) ShowProgress(stage, percent, message);
  };
  document.ConversionReduction = ReductionOptimizedWindows;
  EngineDefaults.DefaultReduction = ReductionOptimizedWindows;
  EngineDefaults.DefaultReductionBits = 8;
  document.BackdropColor = clWindow;
  SetStatusText(1, QString());
  outputChoices_ = choices;
  ReplaceDisplayCopy();
  SelectedFrame = 0;
  emit DocumentAttached();
  RefreshFrameLists();
  ShowCurrentFrame();
}

bool TStudioSession::OpenAnimationFile(const QString& chosen) {
  // A missing file changes nothing, and says so.
  if (!QFileInfo::exists(chosen))
    throw std::runtime_error(QString("%1: %2").arg(chosen, StudioText::FileNotExists).toStdString());
  if (!MayLeaveDocument()) return false;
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
  aside.Choices = outputChoices_;
  if (displayCopy_) {
    emit DisplayCopyChanged(nullptr);
    displayCopy_->StopAllPainters();
    displayCopy_.reset();
  }
  aside.Document = std::move(Document);
  SetModified(false);
  // The views show no document meanwhile, and no command can act on one.
  emit DocumentClosed();
  return aside;
}

void TStudioSession::RestoreDocument(TAsideDocument aside) {
  Document.reset();
  CurrentFileName = aside.FileName;
  SetTitle(aside.Title.isEmpty() ? QString(StudioText::AppTitle) : aside.Title);
  if (!aside.Document) {
    SetStatusText(1, QString());
    return;
  }
  Document = std::move(aside.Document);
  AttachDocument(aside.Choices);
  SelectFrame(aside.SelectedFrame);
  SetModified(aside.Modified);
}

void TStudioSession::ReadAnimationFile(const QString& path) {
  Document = NewDocument();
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

void TStudioSession::ImportPictureFile(const QString& path, TImportPlace place, const QString& shownName) {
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

  // From here the document changes: whatever happens, the views follow it.
  struct TAlways {
    TStudioSession& session;
    ~TAlways() {
      session.MarkModified();
      session.RefreshFrameLists();
    }
  } always{*this};
  TGifDocument& document = *Document;
  if (place == TImportPlace::NewFrameHere && document.FrameItems().ItemCount() > 0) {
    SelectedFrame = InsertFrame(document, std::clamp(SelectedFrame, 0, document.FrameItems().ItemCount() - 1),
                                BlankFrameBitmap());
  } else if (place != TImportPlace::SelectedFrame || document.FrameItems().ItemCount() == 0) {
    document.AppendFrame(BlankFrameBitmap());
    SelectedFrame = document.FrameItems().ItemCount() - 1;
  }
  SelectedFrame = std::clamp(SelectedFrame, 0, document.FrameItems().ItemCount() - 1);
  if (file) {
    const int count = file->FrameItems().ItemCount();
    for (int k = count - 1; k >= 0; --k) {
      TGifFrame& source = *file->FrameItems().FrameAt(k);
      const TBitmap sourcePicture = FramePicture(source);
      if (k == count - 1)
        ReplaceFrameFromGraphic(*document.FrameItems().FrameAt(SelectedFrame), sourcePicture);
      else
        InsertFrame(document, SelectedFrame, sourcePicture);
      TGifFrame& target = *document.FrameItems().FrameAt(SelectedFrame);
      target.SetFrameBounds(source.FrameLeft(), source.FrameTop(), target.FrameWidth(), target.FrameHeight());
      source.DiscardFrameBitmap();
    }
  } else {
    ReplaceFrameFromGraphic(*document.FrameItems().FrameAt(SelectedFrame), *picture);
  }
  ReplaceDisplayCopy();
  ShowCurrentFrame();
}

void TStudioSession::SelectFrame(int index) {
  SelectedFrame = index;
  ShowCurrentFrame();
}

void TStudioSession::ShowCurrentFrame() {
  const int count = displayCopy_ ? displayCopy_->FrameItems().ItemCount() : 0;
  if (Document && count > 0) {
    if (SelectedFrame > count - 1) SelectedFrame = count - 1;
    if (SelectedFrame < 0) SelectedFrame = 0;
  }
  emit CurrentFrameChanged();
}

void TStudioSession::RefreshFrameLists() { emit FramesChanged(); }

void TStudioSession::OptimizeAndShow() {
  TGifDocument& document = *Document;
  // The frames list may have drawn frames on the way; it draws them again as they
  // are now.
  emit FramePicturesChanged();
  OptimizeFrames(document, OptimizeColorMap, document.ConversionReduction, document.ConversionBits(),
                 document.ConversionDither);
  ReplaceDisplayCopy();
  ShowCurrentFrame();
}

bool TStudioSession::RequantizeFrames() {
  if (!Document || Document->FrameItems().ItemCount() == 0) return false;
  TGifDocument& document = *Document;
  document.ConversionReduction = ReductionOptimizedWindows;
  document.SetConversionBits(EngineDefaults.DefaultReductionBits);
  document.ConversionDither = DitherNearest;

  TBitmap lastReduced;
  const int last = RequantizeFrameColors(document, lastReduced);
  // Frames that already fit keep their colours and maps: nothing changed.
  if (last < 0) return false;
  try {
    OptimizeAndShow();
  } catch (const std::exception&) {
    try {
      if (last >= 0) ReplaceFrameFromGraphic(*document.FrameItems().FrameAt(last), lastReduced);
      OptimizeAndShow();
    } catch (...) {
      MarkModified();
      throw;
    }
  }
  MarkModified();
  return true;
}

void TStudioSession::StoreFrameOptions(const TFrameOptions& options) {
  if (!Document || !displayCopy_ || Document->FrameItems().ItemCount() == 0) return;
  ApplyFrameOptions(*Document, SelectedFrame, options);
  ReplaceDisplayCopy();
  MarkModified();
  ShowCurrentFrame();
}

void TStudioSession::SaveFrameOptions(const TFrameOptions& options) {
  if (!Document || !displayCopy_ || Document->FrameItems().ItemCount() == 0) return;
  for (TGifDocument* document : {displayCopy_.get(), Document.get()}) {
    TGifFrame* frame = document->FrameItems().FrameAt(SelectedFrame);
    frame->SetFrameBounds(options.Left, options.Top, frame->FrameWidth(), frame->FrameHeight());
  }
  try {
    RequantizeFrames();
  } catch (...) {
    // The options are stored all the same; the reduction after them reports.
  }
  StoreFrameOptions(options);
  MarkModified();
  RequantizeFrames();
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

/*
 * Builds the "Play options" tab and runs the frame-stepping, Play and Stop commands of the main
 * form, each one through the form's RunCommand so that an exception ends in a message box. The
 * check boxes feed PlayPaintOptions, which ApplyPlayOptions writes into the display copy held by
 * the preview image. Play and Stop swap the preview image with the frame image and switch the
 * document commands off or on. The display copy's painter reports each frame through
 * PainterFrameChanged, which sets the second status panel.
 */
#include "play_commands.h"

#include <QActionGroup>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "frame_view.h"
#include "gif_painter.h"
#include "preview_image.h"
#include "reelcraft_form.h"
#include "studio_actions.h"
#include "studio_texts.h"

TPlayCommands::TPlayCommands(TReelcraftForm& form) : QObject(&form), form_(form) {
  setObjectName("PlayCommands");
  tab_ = new QWidget;
  tab_->setObjectName("TabSheet2");
  auto* panel = new QWidget(tab_);
  panel->setObjectName("PlayOptionsPanel");
  auto* outer = new QVBoxLayout(tab_);
  outer->addWidget(panel);
  outer->addStretch(1);
  auto* layout = new QVBoxLayout(panel);
  auto* heading = new QLabel("Play options:");
  heading->setObjectName("Label3");
  QFont font = heading->font();
  font.setBold(true);
  font.setUnderline(true);
  heading->setFont(font);
  layout->addWidget(heading);
  auto box = [&](const char* caption, const char* name, bool checked) {
    auto* check = new QCheckBox(caption);
    check->setObjectName(name);
    check->setChecked(checked);
    layout->addWidget(check);
    return check;
  };
  // The boxes start from fixed defaults; their state takes effect when PlayPaintOptions or
  // ApplyPlayOptions reads it, as on Play and Stop.
  CBLoop = box("Loop", "CBLoop", true);
  CBTransparent = box("Transparent", "CBTransparent", true);
  CBDither = box("Dither", "CBDither", true);
  CBAutoDither = box("Auto Dither", "CBAutoDither", true);
  CBStretch = box("Stretch", "CBStretch", false);
  auto* speedRow = new QFormLayout;
  SpeedEdit = new QSpinBox;
  SpeedEdit->setObjectName("SpeedEdit");
  SpeedEdit->setRange(1, 1000);
  SpeedEdit->setValue(120);
  // Playback follows the document's own speed; the box is shown as it always was.
  SpeedEdit->setEnabled(false);
  speedRow->addRow("Speed", SpeedEdit);
  layout->addLayout(speedRow);

  TStudioActions& actions = form.Actions();
  // Play and Stop form an exclusive checkable pair, so checking one unchecks the other; Playing()
  // reads only Play's check.
  auto* group = new QActionGroup(this);
  group->setExclusive(true);
  for (const char* name : {"PlayAnimationAction", "StopAnimationAction"}) {
    actions[name]->setCheckable(true);
    group->addAction(actions[name]);
  }
  actions["StopAnimationAction"]->setChecked(true);
  auto wire = [&](const char* name, void (TPlayCommands::*handler)()) {
    connect(actions[name], &QAction::triggered, this, [this, handler] { form_.RunCommand([=, this] { (this->*handler)(); }); });
  };
  wire("FirstFrameAction", &TPlayCommands::FirstFrameActionExecute);
  wire("PreviousFrameAction", &TPlayCommands::PreviousFrameActionExecute);
  wire("NextFrameAction", &TPlayCommands::NextFrameActionExecute);
  wire("LastFrameAction", &TPlayCommands::LastFrameActionExecute);
  wire("PlayAnimationAction", &TPlayCommands::PlayAnimationActionExecute);
  wire("StopAnimationAction", &TPlayCommands::StopAnimationActionExecute);
}

bool TPlayCommands::Playing() const { return form_.Actions()["PlayAnimationAction"]->isChecked(); }

void TPlayCommands::Step(int selected) {
  form_.SelectedFrame = selected;
  form_.ShowCurrentFrame();
  form_.FrameView().SelectFrameEntry();
}

void TPlayCommands::FirstFrameActionExecute() { Step(0); }

void TPlayCommands::PreviousFrameActionExecute() {
  form_.FrameView().PreviewImage->hide();
  const int count = form_.FrameView().FrameList->count();
  // Wraps around: with 5 frames, stepping back from frame 0 selects frame 4.
  Step(form_.SelectedFrame <= 0 ? count - 1 : form_.SelectedFrame - 1);
}

void TPlayCommands::NextFrameActionExecute() {
  form_.FrameView().PreviewImage->hide();
  const int count = form_.FrameView().FrameList->count();
  // Wraps around: with 5 frames, stepping forward from frame 4 selects frame 0.
  Step(form_.SelectedFrame >= count - 1 ? 0 : form_.SelectedFrame + 1);
}

void TPlayCommands::LastFrameActionExecute() { Step(form_.FrameView().FrameList->count() - 1); }

// Async, Loop and Direct are always set and the rest follow the check boxes; PaintAnimate is added
// only while Play is checked, which is why Play and Stop set their checks before calling
// ApplyPlayOptions.
TPaintOptions TPlayCommands::PlayPaintOptions() const {
  TPaintOptions options = PaintAsync | PaintLoop | PaintDirect;
  if (CBTransparent->isChecked()) options |= PaintTransparent;
  if (Playing()) options |= PaintAnimate;
  if (CBLoop->isChecked()) options |= PaintLoopForever;
  if (CBDither->isChecked()) options |= PaintDither;
  if (CBAutoDither->isChecked()) options |= PaintAutoDither;
  return options;
}

// Does nothing without a display copy. Discarding the screen bitmap makes the next paint start
// over with the new options; when stretching, the image is sized to the scroll box's viewport.
void TPlayCommands::ApplyPlayOptions() {
  TPreviewImage* image = form_.FrameView().PreviewImage;
  TGifDocument* display = form_.DisplayCopy();
  if (!display) return;
  image->SetStretch(CBStretch->isChecked());
  if (CBStretch->isChecked()) image->resize(form_.FrameView().PreviewScrollBox->viewport()->size());
  display->DiscardScreenBitmap();
  display->SetPaintOptions(PlayPaintOptions());
  image->update();
}

void TPlayCommands::PlayAnimationActionExecute() {
  TFrameView& view = form_.FrameView();
  form_.Actions()["PlayAnimationAction"]->setChecked(true);
  view.FrameRectShape->hide();
  view.PreviewImage->show();
  view.FrameImage->hide();
  ApplyPlayOptions();
  view.FrameList->setEnabled(false);
  form_.EnableDocumentActions(false);
  // EnableDocumentActions(false) also disabled Play and Stop, so both are turned back on: Stop
  // must stay usable during playback, and Stop's guard reads Play's enabled state.
  form_.Actions()["StopAnimationAction"]->setEnabled(true);
  form_.Actions()["PlayAnimationAction"]->setEnabled(true);
}

void TPlayCommands::StopAnimationActionExecute() {
  // Play is disabled by EnableDocumentActions(false), so with no document open Stop returns at
  // once; CloseDocument and closeEvent call it regardless.
  if (!form_.Actions()["PlayAnimationAction"]->isEnabled()) return;
  TFrameView& view = form_.FrameView();
  form_.Actions()["StopAnimationAction"]->setChecked(true);
  form_.EnableDocumentActions(true);
  view.FrameRectShape->show();
  view.PreviewImage->hide();
  view.FrameImage->show();
  ApplyPlayOptions();
  if (TGifDocument* display = form_.DisplayCopy()) {
    display->StopDrawPainter();
    display->DiscardScreenBitmap();
  }
  // Both the display copy and the edited document drop their screen bitmaps before the current
  // frame is shown again, so the next draw of either starts from scratch.
  if (form_.Document) form_.Document->DiscardScreenBitmap();
  form_.ShowCurrentFrame();
  view.FrameList->setEnabled(true);
}

void TPlayCommands::PainterFrameChanged(TGifPainter& painter, bool ended) {
  // An ended run, or a painter with no active frame, clears the frame counter.
  if (ended || painter.ActiveFrame() < 0) {
    form_.SetStatusText(1, QString());
    return;
  }
  // ActiveFrame is zero-based and shown one-based: active frame 2 of a 10-frame document shows as
  // frame 3 of 10; a painter without a document counts 0 frames.
  const int count = painter.Document() ? painter.Document()->FrameItems().ItemCount() : 0;
  form_.SetStatusText(1, QString("%1%2%3%4").arg(StudioText::FrameOf).arg(painter.ActiveFrame() + 1)
                             .arg(StudioText::Of).arg(count));
}

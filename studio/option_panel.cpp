/*
 * Builds the frame options panel and moves values between its option grid and the selected frame.
 * FillOptionGrid reads the display copy's frame into the grid's value column. An overlaid check
 * box, combo box or colour button covers each row that takes no typing. SaveOptions checks the
 * numbers, writes the position, requantizes and then has StoreFrameOptions write size, control,
 * comment and loop extensions into the document. Row numbers are TOptionRow values, one more than
 * the grid's row index, and filling_ keeps the panel's own writes from counting as user edits.
 */
#include "option_panel.h"

#include <QHeaderView>
#include <QVBoxLayout>
#include <stdexcept>

#include "gif_commands.h"
#include "gif_extension.h"
#include "gif_frame.h"
#include "frame_view.h"
#include "palette_form.h"
#include "reelcraft_form.h"
#include "studio_texts.h"

namespace {
constexpr int RowCount = 11;  // value rows below the title row
constexpr int ColumnWidth = 104;

// Indexed by grid row, so RowTitles[RowDelay - 1] is "Delay".
const char* const RowTitles[RowCount] = {
    "Width", "Height", "Left", "Top", "Delay", "Transparent color", "Transparent", "Disposal",
    "Wait for user input", "Loop GIF", "Loop infinity"};

// Takes a TOptionRow, not a grid index.
bool IsCheckRow(int row) { return row == RowTransparent || row == RowWaitForInput || row == RowLoopInfinity; }
// Rows with an overlay are not editable as text; the check box, combo box or colour button writes
// them.
bool HasOverlay(int row) { return IsCheckRow(row) || row == RowDisposal || row == RowTransparentColor; }

const char* TrueText(bool on) { return on ? "true" : "false"; }

// The grid's numbers are read strictly; anything else is the user's to correct.
int ToInteger(const QString& text) {
  bool ok = false;
  // Surrounding spaces are allowed: " 12 " gives 12, while "12px" or an empty text throws.
  int value = text.trimmed().toInt(&ok);
  if (!ok) throw std::runtime_error("'" + text.toStdString() + "' is not a valid integer value");
  return value;
}

// Both bounds are inclusive, and the message carries the row title, e.g. "Width must lie between 1
// and 65535".
void CheckRange(const QString& text, int low, int high, const char* title) {
  int value = ToInteger(text);
  if (value < low || value > high)
    throw std::runtime_error(std::string(title) + " must lie between " + std::to_string(low) + " and " +
                             std::to_string(high));
}
}  // namespace

const QStringList& DisposalNames() {
  // The position in the list is the disposal mode, so FillOptionGrid maps mode to name with
  // operator[] and StoreFrameOptions maps back with indexOf.
  static const QStringList names = {"None specified", "Do not dispose", "Background", "Previuos"};
  return names;
}

TOptionPanel::TOptionPanel(TReelcraftForm& form) : QObject(&form), form_(form) {
  setObjectName("OptionPanel");
  widget_ = new QWidget;
  widget_->setObjectName("OptionsPanel");
  auto* layout = new QVBoxLayout(widget_);
  layout->setContentsMargins(0, 0, 0, 0);

  OptionsLabel = new QLabel(StudioText::FrameOptions);
  OptionsLabel->setObjectName("OptionsLabel");
  QFont bold = OptionsLabel->font();
  bold.setBold(true);
  OptionsLabel->setFont(bold);
  layout->addWidget(OptionsLabel);

  OptionGrid = new QTableWidget(RowCount, 2);
  OptionGrid->setObjectName("OptionGrid");
  OptionGrid->verticalHeader()->hide();
  OptionGrid->setColumnWidth(0, ColumnWidth);
  OptionGrid->setColumnWidth(1, ColumnWidth);
  OptionGrid->horizontalHeader()->setStretchLastSection(true);
  // Row height follows the font with a 16-pixel floor; the grid's height is fixed to fit the
  // header row and all eleven value rows.
  const int rowHeight = std::max(16, OptionGrid->fontMetrics().height() + 4);
  OptionGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
  OptionGrid->verticalHeader()->setMinimumSectionSize(rowHeight);
  OptionGrid->setShowGrid(true);
  OptionGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  OptionGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  OptionGrid->setMinimumHeight(rowHeight * (RowCount + 1) + 6);
  OptionGrid->setMaximumHeight(rowHeight * (RowCount + 1) + 6);
  for (int r = 0; r < RowCount; ++r) {
    auto* title = new QTableWidgetItem;
    // Title cells are enabled but neither selectable nor editable.
    title->setFlags(Qt::ItemIsEnabled);
    title->setBackground(OptionGrid->palette().button());
    OptionGrid->setItem(r, 0, title);
    auto* value = new QTableWidgetItem;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // r + 1 turns the grid index into a TOptionRow for HasOverlay.
    if (!HasOverlay(r + 1)) flags |= Qt::ItemIsEditable;
    value->setFlags(flags);
    OptionGrid->setItem(r, 1, value);
  }
  layout->addWidget(OptionGrid);

  // The editors are children of the viewport because visualItemRect gives viewport coordinates, so
  // PlaceEditors can put them straight over the cell.
  OptionsCheckBox = new QCheckBox(OptionGrid->viewport());
  OptionsCheckBox->setObjectName("OptionsCheckBox");
  OptionsCheckBox->setAutoFillBackground(true);
  OptionsComboBox = new QComboBox(OptionGrid->viewport());
  OptionsComboBox->setObjectName("OptionsComboBox");
  OptionsComboBox->addItems(DisposalNames());
  SelectButton = new QPushButton("Select color", OptionGrid->viewport());
  SelectButton->setObjectName("SelectButton");
  HideEditors();

  ApplyButton = new QPushButton("Save options");
  ApplyButton->setObjectName("ApplyButton");
  layout->addWidget(ApplyButton);
  CommentLabel = new QLabel("Comments");
  CommentLabel->setObjectName("CommentLabel");
  CommentLabel->setFont(bold);
  layout->addWidget(CommentLabel);
  CommentMemo = new QPlainTextEdit;
  CommentMemo->setObjectName("CommentMemo");
  CommentMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(CommentMemo, 1);

  // Choosing a title cell moves to the value beside it, which fires this signal again and places
  // the editors then.
  connect(OptionGrid, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    if (column == 0 && row >= 0) {
      OptionGrid->setCurrentCell(row, 1);
      return;
    }
    PlaceEditors();
  });
  // itemChanged fires on every setText, the panel's own included; OptionGridSetEditText ignores
  // those while filling_ is set.
  connect(OptionGrid, &QTableWidget::itemChanged, this, &TOptionPanel::OptionGridSetEditText);
  connect(OptionsCheckBox, &QCheckBox::clicked, this, &TOptionPanel::OptionsCheckBoxClick);
  connect(OptionsComboBox, &QComboBox::activated, this, &TOptionPanel::OptionsComboBoxChange);
  connect(ApplyButton, &QPushButton::clicked, this, [this] { form_.RunCommand([this] { ApplyButtonClick(); }); });
  connect(SelectButton, &QPushButton::clicked, this, [this] { form_.RunCommand([this] { SelectButtonClick(); }); });
}

QString TOptionPanel::Value(int row) const {
  // Gives an empty string for a row outside the grid.
  QTableWidgetItem* item = OptionGrid->item(row - 1, 1);
  return item ? item->text() : QString();
}

void TOptionPanel::SetValue(int row, const QString& text) {
  // The earlier flag is restored rather than cleared, so a SetValue inside FillOptionGrid or
  // Restore leaves their filling_ in force.
  const bool was = filling_;
  filling_ = true;
  OptionGrid->item(row - 1, 1)->setText(text);
  filling_ = was;
  // When the current row's text changes, the overlay editor is rebuilt to show it.
  if (OptionGrid->currentRow() == row - 1) PlaceEditors();
}

QStringList TOptionPanel::MemoLines() const {
  QString text = CommentMemo->toPlainText();
  // An empty memo gives no lines, not one empty line; a trailing newline still gives an empty last
  // line.
  if (text.isEmpty()) return {};
  return text.split('\n');
}

void TOptionPanel::WriteGridTitles() {
  OptionGrid->setHorizontalHeaderLabels({"Parameter", "Value"});
  for (int r = 0; r < RowCount; ++r) OptionGrid->item(r, 0)->setText(RowTitles[r]);
}

void TOptionPanel::HideEditors() {
  OptionsCheckBox->hide();
  OptionsComboBox->hide();
  SelectButton->hide();
}

void TOptionPanel::ClearValues() {
  filling_ = true;
  for (int r = 1; r <= RowCount; ++r) OptionGrid->item(r - 1, 1)->setText(QString());
  filling_ = false;
  HideEditors();
}

void TOptionPanel::SetSelectButtonColor(uint32_t color) {
  QPalette palette = SelectButton->palette();
  // The colour is read with red in the low byte, so 0x0000FF gives pure red.
  palette.setColor(QPalette::ButtonText, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  SelectButton->setPalette(palette);
}

void TOptionPanel::PlaceEditors() {
  HideEditors();
  // setCurrentIndex does not emit activated, so clearing the combo box writes nothing into the
  // grid.
  OptionsComboBox->setCurrentIndex(-1);
  if (!form_.Document) return;
  const int row = OptionGrid->currentRow() + 1;
  // currentRow() is -1 when no cell is current, which gives row 0.
  if (row < 1) return;
  QRect r = OptionGrid->visualItemRect(OptionGrid->item(row - 1, 1));
  // The colour row shows only the button over its cell; the index stays as the cell's text.
  if (row == RowTransparentColor) {
    SelectButton->setGeometry(r.left() + 1, r.top() + 1, r.width() - 2, r.height() - 2);
    SelectButton->show();
    return;
  }
  OptionsCheckBox->setChecked(false);
  if (IsCheckRow(row)) {
    OptionsCheckBox->setGeometry(r.left() + 4, r.top() + 1, r.width() - 4, r.height() - 2);
    OptionsCheckBox->setText(Value(row));
    // Only the exact text "true" checks the box; any other value shows it unchecked.
    OptionsCheckBox->setChecked(Value(row) == "true");
    OptionsCheckBox->show();
  } else if (row == RowDisposal) {
    OptionsComboBox->setGeometry(r.left() + 1, r.top(), r.width() - 1, r.height());
    // An unknown or empty name gives index -1 and leaves the combo box blank.
    OptionsComboBox->setCurrentIndex(DisposalNames().indexOf(Value(row)));
    OptionsComboBox->show();
  }
}

void TOptionPanel::OptionsCheckBoxClick() {
  const char* caption = TrueText(OptionsCheckBox->isChecked());
  OptionsCheckBox->setText(caption);
  const int row = OptionGrid->currentRow() + 1;
  if (IsCheckRow(row)) SetValue(row, caption);
  form_.MarkModified();
}

void TOptionPanel::OptionsComboBoxChange(int index) {
  const int row = OptionGrid->currentRow() + 1;
  // Index -1 never reaches the grid.
  if (row >= 1 && index >= 0) SetValue(row, OptionsComboBox->itemText(index));
  form_.MarkModified();
}

void TOptionPanel::OptionGridSetEditText(QTableWidgetItem* item) {
  if (filling_ || !item || item->column() != 1) return;
  form_.MarkModified();
  // Typing a loop count switches Loop infinity off, since StoreFrameOptions lets infinity win over
  // the count.
  if (item->row() + 1 == RowLoopGif) SetValue(RowLoopInfinity, "false");
}

void TOptionPanel::FillOptionGrid() {
  TGifDocument* display = form_.DisplayCopy();
  HideEditors();
  OptionsComboBox->setCurrentIndex(-1);
  if (!display || display->FrameItems().ItemCount() == 0) return;
  TGifFrame* frame = display->FrameItems().FrameAt(form_.SelectedFrame);

  // The outline on the frame view is one pixel larger than the frame in each direction.
  form_.FrameView().FrameRectShape->resize(frame->FrameWidth() + 1, frame->FrameHeight() + 1);
  form_.FrameView().FrameRectShape->show();

  ClearValues();
  CommentMemo->clear();
  // One play and no infinity stand when the first frame carries no loop extension.
  filling_ = true;
  SetValue(RowLoopGif, "1");
  SetValue(RowLoopInfinity, "false");
  for (const auto& extension : frame->FrameExtensions()) {
    if (auto* control = dynamic_cast<TGifGraphicControlExtension*>(extension.get())) {
      // The delay is stored in hundredths of a second and shown in milliseconds: 5 hundredths show
      // as 50.
      SetValue(RowDelay, QString::number(control->DelayHundredths() * 10));
      SetValue(RowTransparentColor, QString::number(control->TransparentIndex()));
      try {
        SetSelectButtonColor(control->TransparentColorValue());
      } catch (...) {
        // A frame without any colour map has no colour to show.
      }
      SetValue(RowWaitForInput, TrueText(control->WaitsForInput()));
      SetValue(RowTransparent, TrueText(control->TransparencyOn()));
      const int disposal = control->DisposalMode();
      // Modes outside 0 to 3 leave the disposal row empty.
      SetValue(RowDisposal, disposal >= 0 && disposal <= 3 ? DisposalNames()[disposal] : QString());
    } else if (auto* comment = dynamic_cast<TGifCommentExtension*>(extension.get())) {
      QStringList lines;
      for (const std::string& line : comment->CommentLines) lines << QString::fromStdString(line);
      CommentMemo->setPlainText(lines.join('\n'));
    }
  }
  // Loop settings are read from the first frame, whatever frame is selected.
  for (const auto& extension : display->FrameItems().FrameAt(0)->FrameExtensions()) {
    if (auto* loop = dynamic_cast<TGifLoopExtension*>(extension.get())) {
      if (loop->LoopCount != 0) {
        // A stored repeat count N shows as N + 1 plays, so LoopCount 2 shows 3; a count of 0 shows
        // 0 plays with infinity on.
        SetValue(RowLoopGif, QString::number(loop->LoopCount + 1));
        SetValue(RowLoopInfinity, "false");
      } else {
        SetValue(RowLoopGif, "0");
        SetValue(RowLoopInfinity, "true");
      }
    }
  }
  SetValue(RowWidth, QString::number(frame->FrameWidth()));
  SetValue(RowHeight, QString::number(frame->FrameHeight()));
  SetValue(RowLeft, QString::number(frame->FrameLeft()));
  SetValue(RowTop, QString::number(frame->FrameTop()));
  filling_ = false;
  // PlaceEditors is called as well because the signal does not fire when the width cell was
  // already current.
  OptionGrid->setCurrentCell(RowWidth - 1, 1);
  PlaceEditors();
  OptionsLabel->setText(QString("%1%2").arg(StudioText::OptionOfFrame).arg(form_.SelectedFrame + 1));
}

void TOptionPanel::ResizeFrame() {
  TGifDocument* display = form_.DisplayCopy();
  if (!form_.Document || !display || display->FrameItems().ItemCount() == 0) return;
  // Throws on a non-number; SaveOptions has already checked both rows.
  const int width = ToInteger(Value(RowWidth)), height = ToInteger(Value(RowHeight));
  TGifFrame* shown = display->FrameItems().FrameAt(form_.SelectedFrame);
  const TBitmap* source = shown->FrameBitmap();
  // The bitmap keeps its top-left pixels and gains blank area or loses its right and
  // bottom part.
  TBitmap copy(width, height, source ? source->BitsPerPixel() : 8);
  if (source) {
    copy.SetPalette(source->Palette());
    // Only the overlapping area is copied: resizing 10x10 to 20x5 copies 10 columns and 5 rows.
    const int w = std::min(width, source->Width()), h = std::min(height, source->Height());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The copy has the source's bit depth, so indexed pictures copy palette indices and others
        // copy colours.
        if (copy.IsIndexed())
          copy.SetIndexAt(x, y, source->IndexAt(x, y));
        else
          copy.SetColorAt(x, y, source->ColorAt(x, y));
      }
  } else {
    // A frame without a picture becomes a blank 8-bit bitmap with a black and white palette.
    copy.SetPalette(TPalette{TRGB{0, 0, 0}, TRGB{255, 255, 255}});
  }
  // The document's frame is replaced, and the display copy is then rebuilt from the document.
  ReplaceFrameFromGraphic(*form_.Document->FrameItems().FrameAt(form_.SelectedFrame), copy);
  form_.ReplaceDisplayCopy();
}

void TOptionPanel::StoreFrameOptions() {
  // The size is written first, and the display copy it rebuilds is the one read below.
  ResizeFrame();
  TGifDocument* document = form_.Document.get();
  TGifDocument* display = form_.DisplayCopy();
  if (!document || !display || document->FrameItems().ItemCount() == 0) return;
  TGifFrame* target = document->FrameItems().FrameAt(form_.SelectedFrame);
  TGifFrame* shown = display->FrameItems().FrameAt(form_.SelectedFrame);

  // Empty delay or colour rows leave those fields as they were; the delay is divided by 10 with
  // truncation, so 55 ms stores 5 hundredths.
  auto fillControl = [this](TGifGraphicControlExtension& control) {
    if (!Value(RowDelay).isEmpty()) control.SetDelayHundredths(ToInteger(Value(RowDelay)) / 10);
    if (!Value(RowTransparentColor).isEmpty())
      control.SetTransparentIndex(ToInteger(Value(RowTransparentColor)));
    else
      control.SetTransparencyOn(false);
    control.SetTransparencyOn(Value(RowTransparent) == "true");
    // An unknown disposal name keeps the current mode.
    const int disposal = DisposalNames().indexOf(Value(RowDisposal));
    if (disposal >= 0) control.SetDisposalMode(disposal);
    control.SetWaitsForInput(Value(RowWaitForInput) == "true");
  };

  bool controlFound = false, commentFound = false, loopFound = false;
  const int extensionCount = shown->FrameExtensions().ItemCount();
  // Control extensions are found on the display copy's frame and changed at the same index in the
  // document's frame.
  for (int i = 0; i < extensionCount; ++i) {
    if (!dynamic_cast<TGifGraphicControlExtension*>(shown->FrameExtensions().ItemAt(i))) continue;
    if (auto* control = dynamic_cast<TGifGraphicControlExtension*>(target->FrameExtensions().ItemAt(i)))
      fillControl(*control);
    controlFound = true;
  }

  const QStringList lines = MemoLines();
  // A memo holding one empty line counts as empty, and an empty memo deletes the frame's comment.
  const bool memoEmpty = lines.isEmpty() || (lines.size() == 1 && lines[0].isEmpty());
  for (int i = 0; i < extensionCount; ++i) {
    if (!dynamic_cast<TGifCommentExtension*>(shown->FrameExtensions().ItemAt(i))) continue;
    commentFound = true;
    if (memoEmpty) {
      target->FrameExtensions().DeleteItem(i);
      break;
    }
    if (auto* comment = dynamic_cast<TGifCommentExtension*>(target->FrameExtensions().ItemAt(i))) {
      comment->CommentLines.clear();
      for (const QString& line : lines) comment->CommentLines.push_back(line.toStdString());
    }
  }

  TGifFrame* first = document->FrameItems().FrameAt(0);
  for (int i = 0; i < first->FrameExtensions().ItemCount(); ++i) {
    auto* loop = dynamic_cast<TGifLoopExtension*>(first->FrameExtensions().ItemAt(i));
    if (!loop) continue;
    loopFound = true;
    // Infinity stores 0 repeats. A count of n plays stores n - 1, capped at 65535, so 3 stores 2;
    // 1 or 0 removes the extension, and a negative count leaves it unchanged.
    if (Value(RowLoopInfinity) == "true") {
      loop->LoopCount = 0;
    } else if (!Value(RowLoopGif).isEmpty()) {
      const int n = ToInteger(Value(RowLoopGif));
      if (n >= 2)
        loop->LoopCount = uint16_t(std::min(n - 1, 65535));
      else if (n == 1 || n == 0)
        first->FrameExtensions().DeleteItem(i);
    }
    break;
  }

  if (!controlFound) {
    // A frame without a graphic control extension gets one filled from the grid.
    auto control = std::make_unique<TGifGraphicControlExtension>(target);
    fillControl(*control);
    target->FrameExtensions().AppendItem(std::move(control));
  }
  // Without a loop extension, one is added only for infinity or two or more plays; 70000 plays
  // gives 65535 repeats.
  if (!loopFound) {
    int count = -1;
    if (Value(RowLoopInfinity) == "true") {
      count = 0;
    } else if (!Value(RowLoopGif).isEmpty()) {
      const int n = ToInteger(Value(RowLoopGif));
      if (n >= 2) count = std::min(n - 1, 65535);
    }
    if (count >= 0) {
      auto loop = std::make_unique<TGifLoopExtension>(first);
      loop->LoopCount = uint16_t(count);
      first->FrameExtensions().AppendItem(std::move(loop));
    }
  }
  // A new comment is added only when the memo has text and the frame had no comment.
  if (!commentFound && !memoEmpty) {
    auto comment = std::make_unique<TGifCommentExtension>(target);
    for (const QString& line : lines) comment->CommentLines.push_back(line.toStdString());
    target->FrameExtensions().AppendItem(std::move(comment));
  }

  form_.ReplaceDisplayCopy();
  form_.MarkModified();
  // Refilling reads back from the rebuilt display copy, so the grid shows what was stored.
  FillOptionGrid();
}

TOptionPanel::TPending TOptionPanel::Pending() const {
  TPending pending;
  for (int r = 1; r <= RowCount; ++r) pending.Values << Value(r);
  pending.Memo = CommentMemo->toPlainText();
  return pending;
}

void TOptionPanel::Restore(const TPending& pending) {
  filling_ = true;
  // Expects all eleven values, as Pending gives them.
  for (int r = 1; r <= RowCount; ++r) SetValue(r, pending.Values[r - 1]);
  CommentMemo->setPlainText(pending.Memo);
  filling_ = false;
}

void TOptionPanel::CheckNumbers() const {
  // Everything is checked before anything changes, so a mistyped number leaves the
  // frame as it was.
  CheckRange(Value(RowWidth), 1, 65535, "Width");
  CheckRange(Value(RowHeight), 1, 65535, "Height");
  CheckRange(Value(RowLeft), 0, 65535, "Left");
  CheckRange(Value(RowTop), 0, 65535, "Top");
  if (!Value(RowDelay).isEmpty()) CheckRange(Value(RowDelay), 0, 655350, "Delay");
  if (!Value(RowTransparentColor).isEmpty()) CheckRange(Value(RowTransparentColor), 0, 255, "Transparent color");
  // The loop count is only checked for being a number; StoreFrameOptions handles its range.
  if (!Value(RowLoopGif).isEmpty()) ToInteger(Value(RowLoopGif));
}

void TOptionPanel::SaveOptions() {
  TGifDocument* display = form_.DisplayCopy();
  if (!form_.Document || !display || form_.Document->FrameItems().ItemCount() == 0) return;
  CheckNumbers();
  const int left = ToInteger(Value(RowLeft)), top = ToInteger(Value(RowTop));
  // The position goes into both the display copy and the document, each frame keeping its current
  // size.
  for (TGifDocument* document : {display, form_.Document.get()}) {
    TGifFrame* frame = document->FrameItems().FrameAt(form_.SelectedFrame);
    frame->SetFrameBounds(left, top, frame->FrameWidth(), frame->FrameHeight());
  }
  // Re-reducing the frames shows the frame again, which refills the grid: the
  // values typed so far are carried across.
  const TPending pending = Pending();
  // If requantizing fails, the typed values are still restored and stored; a failure of the second
  // StoreFrameOptions goes to the caller.
  try {
    form_.RequantizeFrames();
    Restore(pending);
    StoreFrameOptions();
  } catch (...) {
    Restore(pending);
    StoreFrameOptions();
  }
  form_.ShowCurrentFrame();
  form_.MarkModified();
  form_.RequantizeFrames();
}

void TOptionPanel::ApplyButtonClick() { SaveOptions(); }

void TOptionPanel::SelectButtonClick() {
  if (!form_.Document) return;
  SaveOptions();
  form_.RequantizeFrames();
  TGifDocument* display = form_.DisplayCopy();
  if (!display || display->FrameItems().ItemCount() == 0) return;
  TGifFrame* frame = display->FrameItems().FrameAt(form_.SelectedFrame);
  // The frame's own colour map is used when it has any colour, otherwise the screen colour map.
  TGifColorMap& map = frame->OwnColorMap().ColorCount() >= 1 ? static_cast<TGifColorMap&>(frame->OwnColorMap())
                                                             : display->ScreenColorMap();
  PaletteForm->PaletteColorMap = &map;
  // Cancelling leaves the options as SaveOptions stored them.
  if (PaletteForm->Execute() != QDialog::Accepted) return;
  const TColor picked = PaletteForm->SelectedColor;
  // The picked colour becomes an index of that same map, which turns into the transparent colour
  // with transparency switched on.
  SetValue(RowTransparentColor, QString::number(map.FindColor(picked)));
  form_.MarkModified();
  SetValue(RowTransparent, "true");
  SetSelectButtonColor(picked);
  StoreFrameOptions();
  form_.ShowCurrentFrame();
  form_.MarkModified();
}

/*
 * Builds a panel that edits one frame's options: a two-column grid of RowCount parameter rows, a
 * Save button and a comments memo, enabled only while a document is open and nothing plays.
 * FillOptionGrid writes the selected frame's options from the session's display copy into the grid
 * as text. PlaceEditors lays a check box, a disposal drop-down or a colour button over the current
 * row's value cell when that row needs one. Edits only mark the session modified; GridOptions
 * parses and range-checks every value, and SaveOptions or the colour picker hand the result to the
 * session. filling_ hides the panel's own writes from the edit handler.
 */
#include "option_panel.h"

#include <QHeaderView>
#include <QVBoxLayout>
#include <stdexcept>

#include "gif_document.h"
#include "message_boxes.h"
#include "palette_form.h"
#include "studio_dialogs.h"
#include "studio_session.h"
#include "studio_texts.h"

namespace {
// Rows are addressed by 1-based Row* numbers; the grid index is that number minus 1 throughout
// this code.
constexpr int RowCount = 11;  // value rows below the title row
constexpr int ColumnWidth = 104;

// Titles in grid order, for rows 1 to RowCount.
const char* const RowTitles[RowCount] = {
    "Width", "Height", "Left", "Top", "Delay", "Transparent color", "Transparent", "Disposal",
    "Wait for user input", "Loop GIF", "Loop infinity"};

// Rows holding true or false, changed through the check box instead of typed.
bool IsCheckRow(int row) { return row == RowTransparent || row == RowWaitForInput || row == RowLoopInfinity; }
// Rows whose value cell is covered by an editor widget and is therefore not typed into.
bool HasOverlay(int row) { return IsCheckRow(row) || row == RowDisposal || row == RowTransparentColor; }

const char* TrueText(bool on) { return on ? "true" : "false"; }

// The grid's numbers are read strictly; anything else is the user's to correct.
int ToInteger(const QString& text) {
  bool ok = false;
  int value = text.trimmed().toInt(&ok);
  if (!ok) throw std::runtime_error("'" + text.toStdString() + "' is not a valid integer value");
  return value;
}

void CheckRange(const QString& text, int low, int high, const char* title) {
  // Both bounds are inclusive: with 1 and 65535, "0" throws and "65535" passes.
  int value = ToInteger(text);
  if (value < low || value > high)
    throw std::runtime_error(std::string(title) + " must lie between " + std::to_string(low) + " and " +
                             std::to_string(high));
}
}  // namespace

const QStringList& DisposalNames() {
  // Listed in order of the disposal codes 0 to 3, so a code indexes this list and indexOf turns a
  // name back into a code, giving -1 for an empty or unknown name.
  static const QStringList names = {"None specified", "Do not dispose", "Background", "Previuos"};
  return names;
}

TOptionPanel::TOptionPanel(TStudioSession& session, QObject* parent) : QObject(parent), session_(session) {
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
  // Both columns wide enough for their longest text in the font in use ("Wait for
  // user input", "Do not dispose" in its drop-down), never narrower than designed.
  const QFontMetrics metrics = OptionGrid->fontMetrics();
  int captionWidth = ColumnWidth, valueWidth = ColumnWidth;
  // Each title's text width plus 14 pixels of padding; the caption column takes the widest.
  for (const char* title : RowTitles) captionWidth = std::max(captionWidth, metrics.horizontalAdvance(title) + 14);
  // A throwaway combo filled with the disposal names gives the width the overlaid drop-down needs,
  // plus 2 pixels for the cell border.
  QComboBox probe;
  probe.addItems(DisposalNames());
  valueWidth = std::max(valueWidth, probe.sizeHint().width() + 2);
  OptionGrid->setColumnWidth(0, captionWidth);
  OptionGrid->setColumnWidth(1, valueWidth);
  // The grid is never narrower than both columns, its frame on each side and 2 more pixels.
  OptionGrid->setMinimumWidth(captionWidth + valueWidth + 2 * OptionGrid->frameWidth() + 2);
  OptionGrid->horizontalHeader()->setStretchLastSection(true);
  // Rows are at least 16 pixels, or the font's height plus 4 when that is larger.
  const int rowHeight = std::max(16, OptionGrid->fontMetrics().height() + 4);
  OptionGrid->verticalHeader()->setDefaultSectionSize(rowHeight);
  OptionGrid->verticalHeader()->setMinimumSectionSize(rowHeight);
  OptionGrid->setShowGrid(true);
  OptionGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  OptionGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  // Minimum and maximum are equal, so the grid keeps exactly the header and RowCount rows plus 6
  // pixels, and the memo below takes the spare room.
  OptionGrid->setMinimumHeight(rowHeight * (RowCount + 1) + 6);
  OptionGrid->setMaximumHeight(rowHeight * (RowCount + 1) + 6);
  for (int r = 0; r < RowCount; ++r) {
    auto* title = new QTableWidgetItem;
    // Titles can be neither selected nor edited, and are painted in the button colour.
    title->setFlags(Qt::ItemIsEnabled);
    title->setBackground(OptionGrid->palette().button());
    OptionGrid->setItem(r, 0, title);
    auto* value = new QTableWidgetItem;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only rows without an overlay are typed into; the others change through their overlay.
    if (!HasOverlay(r + 1)) flags |= Qt::ItemIsEditable;
    value->setFlags(flags);
    OptionGrid->setItem(r, 1, value);
  }
  layout->addWidget(OptionGrid);

  // The overlays are children of the viewport, so PlaceEditors can place them with the viewport
  // coordinates of the cells.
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

  connect(OptionGrid, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    // The title column cannot hold the current cell: moving onto it moves on to the value in the
    // same row, which runs this handler again for column 1.
    if (column == 0 && row >= 0) {
      OptionGrid->setCurrentCell(row, 1);
      return;
    }
    PlaceEditors();
  });
  // itemChanged fires for the panel's own writes too; OptionGridSetEditText ignores those through
  // filling_.
  connect(OptionGrid, &QTableWidget::itemChanged, this, &TOptionPanel::OptionGridSetEditText);
  connect(OptionsCheckBox, &QCheckBox::clicked, this, &TOptionPanel::OptionsCheckBoxClick);
  connect(OptionsComboBox, &QComboBox::activated, this, &TOptionPanel::OptionsComboBoxChange);
  connect(ApplyButton, &QPushButton::clicked, this,
          [this] { RunShowingErrors(widget_->window(), [this] { ApplyButtonClick(); }); });
  connect(SelectButton, &QPushButton::clicked, this,
          [this] { RunShowingErrors(widget_->window(), [this] { SelectButtonClick(); }); });

  // A new current frame refills the grid from the session.
  connect(&session, &TStudioSession::CurrentFrameChanged, this, &TOptionPanel::FillOptionGrid);
  connect(&session, &TStudioSession::DocumentAttached, this, &TOptionPanel::EnableEditing);
  connect(&session, &TStudioSession::PlayingChanged, this, &TOptionPanel::EnableEditing);
  connect(&session, &TStudioSession::DocumentClosed, this, [this] {
    CommentMemo->clear();
    ClearValues();
    EnableEditing();
  });
  EnableEditing();
}

void TOptionPanel::EnableEditing() {
  // Editing needs an open document and no playback, the same rule the frame view applies to its
  // combo.
  const bool enabled = session_.Document && !session_.Playing();
  OptionGrid->setEnabled(enabled);
  CommentMemo->setEnabled(enabled);
  ApplyButton->setEnabled(enabled);
}

QString TOptionPanel::Value(int row) const {
  // row is 1-based; a missing item gives an empty text.
  QTableWidgetItem* item = OptionGrid->item(row - 1, 1);
  return item ? item->text() : QString();
}

void TOptionPanel::SetValue(int row, const QString& text) {
  // The earlier filling_ is restored instead of cleared, so writes made during FillOptionGrid,
  // which holds it for the whole fill, stay silent.
  const bool was = filling_;
  filling_ = true;
  OptionGrid->item(row - 1, 1)->setText(text);
  filling_ = was;
  // If the written row is current, its overlay is laid out again to show the new value.
  if (OptionGrid->currentRow() == row - 1) PlaceEditors();
}

QStringList TOptionPanel::MemoLines() const {
  QString text = CommentMemo->toPlainText();
  // An empty memo gives no lines instead of one empty line; a trailing newline still gives an
  // empty last line, as "a\n" splits into "a" and "".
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
  // The colour holds red in its lowest byte, then green, then blue: 0x0000FF shows as pure red.
  palette.setColor(QPalette::ButtonText, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  SelectButton->setPalette(palette);
}

void TOptionPanel::PlaceEditors() {
  HideEditors();
  // -1 leaves the drop-down with no entry, so an old name is not kept while it is hidden.
  OptionsComboBox->setCurrentIndex(-1);
  if (!session_.Document) return;
  const int row = OptionGrid->currentRow() + 1;
  if (row < 1) return;
  // Each overlay covers the value cell of the current row, inset by one to four pixels.
  QRect r = OptionGrid->visualItemRect(OptionGrid->item(row - 1, 1));
  if (row == RowTransparentColor) {
    SelectButton->setGeometry(r.left() + 1, r.top() + 1, r.width() - 2, r.height() - 2);
    SelectButton->show();
    return;
  }
  OptionsCheckBox->setChecked(false);
  if (IsCheckRow(row)) {
    OptionsCheckBox->setGeometry(r.left() + 4, r.top() + 1, r.width() - 4, r.height() - 2);
    // The check box repeats the cell's text as its caption and is ticked only for exactly "true".
    OptionsCheckBox->setText(Value(row));
    OptionsCheckBox->setChecked(Value(row) == "true");
    OptionsCheckBox->show();
  } else if (row == RowDisposal) {
    OptionsComboBox->setGeometry(r.left() + 1, r.top(), r.width() - 1, r.height());
    // An unknown or empty name gives index -1, an empty drop-down.
    OptionsComboBox->setCurrentIndex(DisposalNames().indexOf(Value(row)));
    OptionsComboBox->show();
  }
}

void TOptionPanel::OptionsCheckBoxClick() {
  // The caption and the cell take "true" or "false" from the new state; the session is marked
  // modified even when the current row is not a check row.
  const char* caption = TrueText(OptionsCheckBox->isChecked());
  OptionsCheckBox->setText(caption);
  const int row = OptionGrid->currentRow() + 1;
  if (IsCheckRow(row)) SetValue(row, caption);
  session_.MarkModified();
}

void TOptionPanel::OptionsComboBoxChange(int index) {
  const int row = OptionGrid->currentRow() + 1;
  // The chosen name goes into whichever row is current; the drop-down is shown only over the
  // disposal row.
  if (row >= 1 && index >= 0) SetValue(row, OptionsComboBox->itemText(index));
  session_.MarkModified();
}

void TOptionPanel::OptionGridSetEditText(QTableWidgetItem* item) {
  if (filling_ || !item || item->column() != 1) return;
  session_.MarkModified();
  // Typing a loop count sets Loop infinity to false.
  if (item->row() + 1 == RowLoopGif) SetValue(RowLoopInfinity, "false");
}

void TOptionPanel::FillOptionGrid() {
  TGifDocument* display = session_.DisplayCopy();
  HideEditors();
  OptionsComboBox->setCurrentIndex(-1);
  // With no frames the grid keeps its old values; only the overlays are hidden.
  if (!session_.Document || !display || display->FrameItems().ItemCount() == 0) return;
  const TFrameOptions options = ReadFrameOptions(*display, session_.SelectedFrame);

  ClearValues();
  CommentMemo->clear();
  filling_ = true;
  // The delay, transparency, wait and disposal rows are filled only when options.HasControl is
  // set; otherwise they stay empty after ClearValues.
  if (options.HasControl) {
    SetValue(RowDelay, QString::number(options.DelayMilliseconds.value_or(0)));
    // A missing value shows as 0; a disposal code outside 0 to 3 shows empty.
    SetValue(RowTransparentColor, QString::number(options.TransparentIndex.value_or(0)));
    // Without a transparent colour the button keeps the text colour it had.
    if (options.TransparentColor) SetSelectButtonColor(*options.TransparentColor);
    SetValue(RowWaitForInput, TrueText(options.WaitForInput));
    SetValue(RowTransparent, TrueText(options.Transparent));
    SetValue(RowDisposal, options.Disposal >= 0 && options.Disposal <= 3 ? DisposalNames()[options.Disposal] : QString());
  }
  QStringList lines;
  for (const std::string& line : options.Comments) lines << QString::fromStdString(line);
  CommentMemo->setPlainText(lines.join('\n'));
  // A missing loop count shows as 1.
  SetValue(RowLoopGif, QString::number(options.LoopGif.value_or(1)));
  SetValue(RowLoopInfinity, TrueText(options.LoopInfinity));
  SetValue(RowWidth, QString::number(options.Width));
  SetValue(RowHeight, QString::number(options.Height));
  SetValue(RowLeft, QString::number(options.Left));
  SetValue(RowTop, QString::number(options.Top));
  filling_ = false;
  OptionGrid->setCurrentCell(RowWidth - 1, 1);
  PlaceEditors();
  // The title shows the frame number counted from 1.
  OptionsLabel->setText(QString("%1%2").arg(StudioText::OptionOfFrame).arg(session_.SelectedFrame + 1));
}

TFrameOptions TOptionPanel::GridOptions() const {
  // Everything is checked before anything changes, so a mistyped number leaves the
  // frame as it was.
  CheckRange(Value(RowWidth), 1, 65535, "Width");
  CheckRange(Value(RowHeight), 1, 65535, "Height");
  CheckRange(Value(RowLeft), 0, 65535, "Left");
  CheckRange(Value(RowTop), 0, 65535, "Top");
  // Delay and transparent colour may be left empty, which leaves them unset; filled in, they are
  // checked like the rest, the delay up to 655350.
  if (!Value(RowDelay).isEmpty()) CheckRange(Value(RowDelay), 0, 655350, "Delay");
  if (!Value(RowTransparentColor).isEmpty()) CheckRange(Value(RowTransparentColor), 0, 255, "Transparent color");

  TFrameOptions options;
  options.Width = ToInteger(Value(RowWidth));
  options.Height = ToInteger(Value(RowHeight));
  options.Left = ToInteger(Value(RowLeft));
  options.Top = ToInteger(Value(RowTop));
  if (!Value(RowDelay).isEmpty()) options.DelayMilliseconds = ToInteger(Value(RowDelay));
  if (!Value(RowTransparentColor).isEmpty()) options.TransparentIndex = ToInteger(Value(RowTransparentColor));
  // Check rows count as set only for the exact text "true".
  options.Transparent = Value(RowTransparent) == "true";
  // An empty or unknown disposal name gives -1.
  options.Disposal = int(DisposalNames().indexOf(Value(RowDisposal)));
  options.WaitForInput = Value(RowWaitForInput) == "true";
  options.LoopInfinity = Value(RowLoopInfinity) == "true";
  // Reset so that an empty loop count is saved as no count.
  options.LoopGif.reset();
  if (!Value(RowLoopGif).isEmpty()) options.LoopGif = ToInteger(Value(RowLoopGif));
  // An empty memo, or one empty line, holds no comment.
  const QStringList lines = MemoLines();
  // A memo of one empty line counts as no comment; several lines, even blank ones, are saved as
  // they are.
  if (!(lines.isEmpty() || (lines.size() == 1 && lines[0].isEmpty())))
    for (const QString& line : lines) options.Comments.push_back(line.toStdString());
  return options;
}

void TOptionPanel::SaveOptions() {
  TGifDocument* display = session_.DisplayCopy();
  // Without a document that has frames nothing is saved, so GridOptions does not run and no error
  // is raised.
  if (!session_.Document || !display || session_.Document->FrameItems().ItemCount() == 0) return;
  session_.SaveFrameOptions(GridOptions());
}

void TOptionPanel::ApplyButtonClick() { SaveOptions(); }

void TOptionPanel::SelectButtonClick() {
  if (!session_.Document) return;
  // The grid's values first (reduced as Apply reduces them), then the colour picked.
  SaveOptions();
  TGifDocument* display = session_.DisplayCopy();
  if (!display || display->FrameItems().ItemCount() == 0) return;
  TGifFrame* frame = display->FrameItems().FrameAt(session_.SelectedFrame);
  // The frame's own colour map is used if it has any colour, otherwise the display's screen map;
  // the picked colour's index is looked up in that same map.
  TGifColorMap& map = frame->OwnColorMap().ColorCount() >= 1 ? static_cast<TGifColorMap&>(frame->OwnColorMap())
                                                             : display->ScreenColorMap();
  TPaletteForm& palette = PaletteForm(widget_->window());
  palette.PaletteColorMap = &map;
  // Cancelling keeps the grid values saved above but changes no colour.
  if (palette.Execute() != QDialog::Accepted) return;
  const TColor picked = palette.SelectedColor;
  TFrameOptions options = GridOptions();
  // The grid is read again so the other fields keep what was just saved; only the index and the
  // Transparent flag change.
  options.TransparentIndex = map.FindColor(picked);
  options.Transparent = true;
  SetSelectButtonColor(picked);
  session_.StoreFrameOptions(options);
}

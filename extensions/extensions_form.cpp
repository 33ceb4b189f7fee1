/*
 * Runs the extensions explorer over a host that owns the document and a display copy of it. The
 * easy page edits each frame's control block and frame 0's looping block through the model's read,
 * check and apply steps. The professional page lists every frame's blocks, local palette and saved
 * sizes, and shows the chosen block's rows, comment text, hex dump or palette. Its edits are
 * written back by position into the document's frames, while the views read the display copy.
 * After a change, Changed refreshes the copy, marks the document modified and has Rebuild recreate
 * both trees, re-selecting the frames held in EasyFrameIndex and BlockFrameIndex.
 */
#include "extensions_form.h"

#include <QAction>
#include <QColorDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

#include "edit_property_form.h"
#include "extens_type_form.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "palette_box.h"
#include "settings_store.h"

namespace {
constexpr const char* UnsavedText = "Extension has not be saved";
constexpr const char* DeleteQuestion = "Are you sure that you want delete this extension?";

// The window's image list, by picture number.
QIcon Picture(const QWidget* widget, int picture) {
  // Numbers outside 0 to 6 are clamped, so every picture number maps to one of these seven icons;
  // 9, for example, shows the application icon.
  static const QStyle::StandardPixmap pixmaps[] = {
      QStyle::SP_FileIcon,                  // 0
      QStyle::SP_MessageBoxQuestion,        // 1 unknown extension
      QStyle::SP_FileDialogDetailedView,    // 2 frame, graphic control
      QStyle::SP_FileDialogContentsView,    // 3 plain text
      QStyle::SP_FileDialogInfoView,        // 4 comment, local palette
      QStyle::SP_BrowserReload,             // 5 looping
      QStyle::SP_ComputerIcon,              // 6 application
  };
  return widget->style()->standardIcon(pixmaps[std::clamp(picture, 0, 6)]);
}

// Kind, picture and object pointer go into item roles. The pointer is stored as an integer and is
// null for frame nodes. ShowBlock treats 0 as nothing to show and casts anything else back to a
// block. The block tree's frame nodes pass withPicture false and get no icon.
QTreeWidgetItem* Node(const std::string& text, TExtensionsForm::TNodeKind kind, int picture, const void* object,
                      const QWidget* widget, bool withPicture = true) {
  auto* node = new QTreeWidgetItem(QStringList{QString::fromStdString(text)});
  node->setData(0, TExtensionsForm::KindRole, int(kind));
  node->setData(0, TExtensionsForm::PictureRole, picture);
  node->setData(0, TExtensionsForm::ObjectRole, QVariant::fromValue(quintptr(object)));
  if (withPicture) node->setIcon(0, Picture(widget, picture));
  return node;
}

void ConfigureTree(QTreeWidget* tree, const char* name) {
  tree->setObjectName(QString::fromLatin1(name));
  tree->setHeaderHidden(true);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setSelectionMode(QAbstractItemView::SingleSelection);
}
}  // namespace

TTransparentSwatch::TTransparentSwatch(QWidget* parent) : QWidget(parent) {
  setObjectName("ColorShape");
  setFixedSize(40, 20);
  setCursor(Qt::PointingHandCursor);
}

void TTransparentSwatch::SetColor(TColor color) {
  color_ = color;
  update();
}

// The rectangle is shrunk by one pixel so the pen's outline falls inside the widget.
void TTransparentSwatch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setBrush(QColor(ColorToRgb(color_)));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Any mouse press emits Clicked, which the easy page wires to the same handler as the "..."
// button.
void TTransparentSwatch::mousePressEvent(QMouseEvent*) { emit Clicked(); }

TExtensionsForm::TExtensionsForm(TExtensionsHost& host, QWidget* parent) : QDialog(parent), host_(host) {
  setObjectName("ExtensionsForm");
  setWindowTitle("Extensions explorer");
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  PageControl->addTab(BuildEasyPage(), "Easy extensions editor");
  PageControl->addTab(BuildBlockPage(), "Professional extensions editor");
  layout->addWidget(PageControl);
  // Both helper dialogs are parented to the form and reused on each call.
  EditPropertyForm = new TEditPropertyForm(this);
  ExtensType = new TExtensType(this);
  resize(640, 460);
}

QWidget* TExtensionsForm::BuildEasyPage() {
  auto* page = new QWidget;
  page->setObjectName("EasySheet");
  auto* layout = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  EasyTreeView = new QTreeWidget(page);
  ConfigureTree(EasyTreeView, "EasyTreeView");
  EasyTreeView->setRootIsDecorated(false);
  EasyTreeView->setFixedWidth(180);
  row->addWidget(EasyTreeView);

  auto* fields = new QFormLayout;
  auto edit = [page](const char* name) {
    auto* e = new QLineEdit(page);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaximumWidth(120);
    return e;
  };
  DelayEdit = edit("DelayEdit");
  fields->addRow("Delay", DelayEdit);
  LoopsEdit = edit("LoopsEdit");
  LoopsEdit->setToolTip("Times the animation plays; 0 for ever");
  fields->addRow("Loops", LoopsEdit);
  DisposalLabel = new QLabel("Disposal", page);
  DisposalLabel->setObjectName("DisposalLabel");
  DisposalList = new QComboBox(page);
  DisposalList->setObjectName("DisposalList");
  // The combo's index equals the disposal mode because it is filled from DisposalNames. It is kept
  // hidden, yet ReadEasyPage still sends its index, which EasyTreeViewChange sets from the frame.
  for (const std::string& name : DisposalNames()) DisposalList->addItem(QString::fromStdString(name));
  DisposalList->hide();
  fields->addRow(DisposalLabel);
  auto* transparent = new QHBoxLayout;
  TransparentEdit = edit("TransparentEdit");
  TransparentEdit->setMaximumWidth(60);
  transparent->addWidget(TransparentEdit);
  ColorShape = new TTransparentSwatch(page);
  transparent->addWidget(ColorShape);
  ColorButton = new QPushButton("...", page);
  ColorButton->setObjectName("ColorButton");
  ColorButton->setFixedWidth(30);
  transparent->addWidget(ColorButton);
  transparent->addStretch(1);
  fields->addRow("Transparent", transparent);
  TransparentCheck = new QCheckBox("Transparent", page);
  TransparentCheck->setObjectName("TransparentCheck");
  fields->addRow(TransparentCheck);
  WaitInputCheck = new QCheckBox("Wait for user input", page);
  WaitInputCheck->setObjectName("WaitInputCheck");
  fields->addRow(WaitInputCheck);
  auto* right = new QVBoxLayout;
  right->addLayout(fields);
  right->addStretch(1);
  row->addLayout(right, 1);
  layout->addLayout(row, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ApplyButton = new QPushButton("Apply current", page);
  ApplyButton->setObjectName("ApplyButton");
  ApplyAllButton = new QPushButton("Apply to all", page);
  ApplyAllButton->setObjectName("ApplyAllButton");
  buttons->addWidget(ApplyButton);
  buttons->addWidget(ApplyAllButton);
  layout->addLayout(buttons);

  // Rebuild blocks this signal while it refills the tree, then calls the handler itself.
  connect(EasyTreeView, &QTreeWidget::currentItemChanged, this, [this] { EasyTreeViewChange(); });
  connect(ApplyButton, &QPushButton::clicked, this, &TExtensionsForm::ApplyButtonClick);
  connect(ApplyAllButton, &QPushButton::clicked, this, &TExtensionsForm::ApplyAllButtonClick);
  connect(ColorButton, &QPushButton::clicked, this, &TExtensionsForm::ColorButtonClick);
  connect(ColorShape, &TTransparentSwatch::Clicked, this, &TExtensionsForm::ColorButtonClick);
  return page;
}

QWidget* TExtensionsForm::BuildBlockPage() {
  auto* page = new QWidget;
  page->setObjectName("ProfessionalSheet");
  auto* layout = new QVBoxLayout(page);
  auto* split = new QSplitter(Qt::Horizontal, page);
  split->setObjectName("Splitter1");
  ExtenTree = new QTreeWidget(split);
  ConfigureTree(ExtenTree, "ExtenTree");
  // The second column: the bytes each frame and block take in the saved file.
  ExtenTree->setColumnCount(2);
  ExtenTree->header()->setStretchLastSection(false);
  ExtenTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  ExtenTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  auto* right = new QSplitter(Qt::Vertical, split);
  ListViewInfo = new QTreeWidget(right);
  ListViewInfo->setObjectName("ListViewInfo");
  ListViewInfo->setHeaderLabels({"Property", "Value"});
  ListViewInfo->setColumnWidth(0, 100);
  ListViewInfo->setColumnWidth(1, 140);
  ListViewInfo->setRootIsDecorated(false);
  ListViewInfo->setAllColumnsShowFocus(true);
  ListViewInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListViewInfo->setStyleSheet("QTreeWidget::item { border-bottom: 1px solid palette(mid); }");
  EditPropertyAction = new QAction("Edit property", ListViewInfo);
  EditPropertyAction->setObjectName("Editproperty");
  ListViewInfo->addAction(EditPropertyAction);
  // The "Edit property" action appears as the list's right-click menu.
  ListViewInfo->setContextMenuPolicy(Qt::ActionsContextMenu);

  auto* lower = new QWidget(right);
  lower->setObjectName("Panel3");
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->setSpacing(0);
  MemoPreview = new QPlainTextEdit(lower);
  MemoPreview->setObjectName("MemoPreview");
  QFont mono("Courier New");
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(11);
  MemoPreview->setFont(mono);
  MemoPreview->setLineWrapMode(QPlainTextEdit::NoWrap);
  lowerLayout->addWidget(MemoPreview, 1);
  PaintBoxPalette = new TPaletteBox(lower);
  PaintBoxPalette->SetEmptyColor(Qt::black);
  lowerLayout->addWidget(PaintBoxPalette, 1);
  auto* status = new QStatusBar(lower);
  status->setObjectName("StatusBar1");
  status->setSizeGripEnabled(false);
  // Panel 0 shows the hovered palette index and panel 1 its colour; PaletteMouseMove fills both.
  for (int i = 0; i < 2; ++i) {
    StatusPanels[i] = new QLabel(i == 0 ? "Index:" : "Color:", status);
    StatusPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
    StatusPanels[i]->setMinimumWidth(150);
    status->addWidget(StatusPanels[i]);
  }
  lowerLayout->addWidget(status);
  // The lower pane holds the comment text, the hex dump or the palette: room for them.
  lower->setMinimumHeight(140);
  right->setStretchFactor(0, 2);
  right->setStretchFactor(1, 3);
  split->setStretchFactor(1, 1);
  split->setSizes({200, 400});
  layout->addWidget(split, 1);

  auto* buttons = new QHBoxLayout;
  auto button = [page, buttons](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), page);
    b->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(b);
    return b;
  };
  AddButton = button("AddButton", "Add");
  EditButton = button("EditButton", "Edit");
  DelButton = button("DelButton", "Delete");
  SaveButton = button("SaveButton", "Save");
  buttons->addStretch(1);
  layout->addLayout(buttons);

  connect(ExtenTree, &QTreeWidget::currentItemChanged, this, [this] { ExtenTreeChange(); });
  connect(ListViewInfo, &QTreeWidget::itemSelectionChanged, this, [this] {
    // Editing is offered only when a row is selected and the current node is a block, not a frame
    // node and not the palette node.
    const bool on = !ListViewInfo->selectedItems().isEmpty() && ExtenTree->currentItem() &&
                    ExtenTree->currentItem()->parent() &&
                    ExtenTree->currentItem()->data(0, KindRole).toInt() != PaletteNode;
    EditButton->setEnabled(on);
    EditPropertyAction->setEnabled(on);
  });
  connect(EditButton, &QPushButton::clicked, this, &TExtensionsForm::EditpropertyClick);
  connect(EditPropertyAction, &QAction::triggered, this, &TExtensionsForm::EditpropertyClick);
  connect(ListViewInfo, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (EditButton->isEnabled()) EditpropertyClick();
  });
  connect(MemoPreview, &QPlainTextEdit::textChanged, this, [this] {
    // SetLoadedText raises loadingText_, so only typing by the user enables Save.
    if (!loadingText_) SaveButton->setEnabled(true);
  });
  connect(SaveButton, &QPushButton::clicked, this, &TExtensionsForm::SaveButtonClick);
  connect(DelButton, &QPushButton::clicked, this, &TExtensionsForm::DelButtonClick);
  connect(AddButton, &QPushButton::clicked, this, &TExtensionsForm::AddButtonClick);
  connect(PaintBoxPalette, &TPaletteBox::Hovered, this, &TExtensionsForm::PaletteMouseMove);
  connect(PaintBoxPalette, &TPaletteBox::Clicked, this, &TExtensionsForm::PaletteMouseUp);
  return page;
}

// Returns null when there is no document or the index is out of range, including the -1 that
// FrameNumberOf gives for an unreadable node.
TGifFrame* TExtensionsForm::DocumentFrame(int index) const {
  TGifDocument* document = host_.Document();
  if (!document || index < 0 || index >= document->FrameItems().ItemCount()) return nullptr;
  return document->FrameItems().FrameAt(index);
}

TGifFrame* TExtensionsForm::DisplayFrame(int index) const {
  TGifDocument* display = host_.DisplayCopy();
  if (!display || index < 0 || index >= display->FrameItems().ItemCount()) return nullptr;
  return display->FrameItems().FrameAt(index);
}

// Resets the page and hides the lower panes and Save before Rebuild fills the trees.
void TExtensionsForm::FormShow() {
  PageControl->setCurrentIndex(0);
  MemoPreview->hide();
  PaintBoxPalette->hide();
  SaveButton->setEnabled(false);
  Rebuild();
}

int TExtensionsForm::exec() {
  FormShow();
  // Centres the dialog on the parent's top-level window.
  if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
  return QDialog::exec();
}

// Rebuild refreshes the display copy again itself; this refresh comes first so MarkModified runs
// with the copy already current.
void TExtensionsForm::Changed() {
  host_.RefreshDisplayCopy();
  host_.MarkModified();
  Rebuild();
}

void TExtensionsForm::Rebuild() {
  // Where the block tree stood, to stand there again.
  int blockChild = -1;
  // Only the child position is kept. Rebuild recreates every node and block pointer, so the old
  // item cannot be reused.
  if (QTreeWidgetItem* node = ExtenTree->currentItem(); node && node->parent())
    blockChild = node->parent()->indexOfChild(node);

  host_.RefreshDisplayCopy();
  // With signals blocked, clearing and refilling the trees does not run the change handlers.
  // Otherwise they would select frames repeatedly and could raise the unsaved-edit warning for
  // each new current item.
  EasyTreeView->blockSignals(true);
  ExtenTree->blockSignals(true);
  EasyTreeView->clear();
  ExtenTree->clear();
  try {
    TGifDocument* document = host_.Document();
    const int count = document ? document->FrameItems().ItemCount() : 0;
    // What each block takes in the saved file, so the user sees where the bytes go.
    const std::vector<TFrameBytes> sizes = document ? FrameBytesOf(*document) : std::vector<TFrameBytes>();
    auto showBytes = [](QTreeWidgetItem* node, size_t bytes) {
      node->setText(1, QString::fromStdString(BytesText(bytes)));
      node->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    };
    for (int n = 0; n < count; ++n) {
      TGifFrame* frame = document->FrameItems().FrameAt(n);
      // When FrameBytesOf fails, sizes is empty and the byte column stays blank rather than
      // pairing sizes with the wrong frames.
      const TFrameBytes* bytes = size_t(n) < sizes.size() ? &sizes[size_t(n)] : nullptr;
      EasyTreeView->addTopLevelItem(Node(FrameNodeText(n), FrameNode, FramePicture, nullptr, this));
      QTreeWidgetItem* frameNode = Node(FrameNodeText(n), FrameNode, 0, nullptr, this, false);
      if (bytes) showBytes(frameNode, bytes->Total);
      ExtenTree->addTopLevelItem(frameNode);
      size_t e = 0;
      for (const auto& block : frame->FrameExtensions()) {
        const TBlockNode info = BlockNodeOf(*block);
        QTreeWidgetItem* node = Node(info.Text, ExtensionNode, info.Picture, block.get(), this);
        if (bytes && e < bytes->Blocks.size()) showBytes(node, bytes->Blocks[e]);
        ++e;
        frameNode->addChild(node);
      }
      // The local palette node is built from the display copy's frame, not the document's.
      TGifFrame* shown = DisplayFrame(n);
      if (shown && shown->OwnColorMap().ColorCount() > 0) {
        QTreeWidgetItem* node = Node(LocalPaletteText, PaletteNode, LocalPalettePicture, &shown->OwnColorMap(), this);
        if (bytes && bytes->LocalMap) showBytes(node, bytes->LocalMap);
        frameNode->addChild(node);
      }
    }
  } catch (const std::exception&) {
    // A damaged block leaves the trees with what was built.
  }
  ExtenTree->expandAll();
  if (QTreeWidgetItem* frameNode = ExtenTree->topLevelItem(BlockFrameIndex)) {
    // If the remembered position no longer exists, for example after the last block was deleted,
    // the frame node is selected instead. A BlockFrameIndex of -1 finds no frame node and selects
    // nothing.
    QTreeWidgetItem* node = blockChild >= 0 && blockChild < frameNode->childCount() ? frameNode->child(blockChild)
                                                                                    : frameNode;
    ExtenTree->setCurrentItem(node);
  }
  if (QTreeWidgetItem* easyNode = EasyTreeView->topLevelItem(EasyFrameIndex)) EasyTreeView->setCurrentItem(easyNode);
  EasyTreeView->blockSignals(false);
  ExtenTree->blockSignals(false);
  // The handlers run here, once, after the signals are unblocked, so the panes match the
  // re-selected nodes.
  ExtenTreeChange();
  EasyTreeViewChange();
}

// --- Easy page ---

void TExtensionsForm::EasyTreeViewChange() {
  // Every field is cleared first, so a frame without a control or looping block shows blanks
  // instead of the previous frame's values.
  PaintBoxPalette->hide();
  if (QTreeWidgetItem* node = EasyTreeView->currentItem())
    EasyFrameIndex = FrameNumberOf(node->text(0).toStdString());
  host_.SelectFrame(EasyFrameIndex);
  // Only frame 0 carries the looping block, so Loops is editable only there.
  LoopsEdit->setEnabled(EasyFrameIndex == 0);
  DelayEdit->clear();
  TransparentEdit->clear();
  LoopsEdit->clear();
  DisposalList->setCurrentIndex(-1);
  TransparentCheck->setChecked(false);
  WaitInputCheck->setChecked(false);
  TGifFrame* frame = DisplayFrame(EasyFrameIndex);
  if (!frame) return;
  const TEasyValues values = ReadEasyValues(*frame);
  if (values.DelayMilliseconds) DelayEdit->setText(QString::number(*values.DelayMilliseconds));
  if (values.TransparentIndex) TransparentEdit->setText(QString::number(*values.TransparentIndex));
  if (values.Loops) LoopsEdit->setText(QString::number(*values.Loops));
  // Reserved modes (4 and up) have no entry in the combo and show as no selection.
  if (values.Disposal) DisposalList->setCurrentIndex(*values.Disposal < DisposalList->count() ? *values.Disposal : -1);
  TransparentCheck->setChecked(values.Transparent);
  WaitInputCheck->setChecked(values.WaitForInput);
  // If the colour lookup throws, the swatch keeps its previous colour.
  if (TGifGraphicControlExtension* gce = frame->ControlExtension()) {
    try {
      ColorShape->SetColor(gce->TransparentColorValue());
    } catch (const std::exception&) {
      // An index past the frame's colours has no colour to show.
    }
  }
}

std::optional<TEasyValues> TExtensionsForm::ReadEasyPage() {
  TEasyValues values;
  // The first field that fails to parse is shown and stops the read. Blank fields stay empty, so
  // the matching block values are left alone.
  for (auto [field, edit, value] : {std::tuple{"Delay", DelayEdit, &values.DelayMilliseconds},
                                    std::tuple{"Transparent", TransparentEdit, &values.TransparentIndex},
                                    std::tuple{"Loops", LoopsEdit, &values.Loops}}) {
    const std::string error = ParseWholeNumber(field, edit->text().toStdString(), *value);
    if (!error.empty()) {
      ShowError(this, QString::fromStdString(error));
      return std::nullopt;
    }
  }
  // With Loops disabled (any frame but 0), its text is ignored.
  if (!LoopsEdit->isEnabled()) values.Loops.reset();
  if (DisplayFrame(EasyFrameIndex) == nullptr) return std::nullopt;
  if (DisposalList->currentIndex() >= 0) values.Disposal = DisposalList->currentIndex();
  values.Transparent = TransparentCheck->isChecked();
  values.WaitForInput = WaitInputCheck->isChecked();
  return values;
}

void TExtensionsForm::ApplyButtonClick() {
  const std::optional<TEasyValues> values = ReadEasyPage();
  TGifFrame* frame = DocumentFrame(EasyFrameIndex);
  if (!values || !frame) return;
  // Values are checked against the document's frame, whose palette bounds the transparent index.
  if (const std::string error = CheckEasyValues(*frame, *values); !error.empty()) {
    ShowError(this, QString::fromStdString(error));
    return;
  }
  ApplyEasyValues(*frame, EasyFrameIndex, *values);
  Changed();
}

void TExtensionsForm::ApplyAllButtonClick() {
  std::optional<TEasyValues> values = ReadEasyPage();
  TGifDocument* document = host_.Document();
  if (!values || !document) return;
  // The looping count of frame 0 goes to frame 0 whichever frame is shown.
  if (LoopsEdit->isEnabled() == false) values->Loops.reset();
  const int count = document->FrameItems().ItemCount();
  // Every frame is checked before any is written, so an error in a later frame leaves all frames
  // unchanged. The message names the frame, as in "Frame 3: ...".
  for (int f = 0; f < count; ++f)
    if (const std::string error = CheckEasyValues(*document->FrameItems().FrameAt(f), *values); !error.empty()) {
      ShowError(this, QString("Frame %1: %2").arg(f).arg(QString::fromStdString(error)));
      return;
    }
  // Passing each frame's own index means only frame 0 can gain a looping block. Looping blocks
  // already in other frames are updated or dropped as well.
  for (int f = 0; f < count; ++f) ApplyEasyValues(*document->FrameItems().FrameAt(f), f, *values);
  Changed();
}

void TExtensionsForm::ColorButtonClick() {
  host_.RequantizeFrames();
  TGifFrame* frame = DisplayFrame(EasyFrameIndex);
  TGifDocument* display = host_.DisplayCopy();
  if (!frame || !display) return;
  // Picks from the shown frame's own map when it has colours, otherwise from the display copy's
  // global map.
  TGifColorMap& map =
      frame->OwnColorMap().ColorCount() > 0 ? static_cast<TGifColorMap&>(frame->OwnColorMap()) : display->ScreenColorMap();
  if (map.ColorCount() == 0) {
    ShowError(this, QString::fromLatin1(GifText::ColorTableEmpty));
    return;
  }
  TColor chosen = ColorShape->Color();
  if (!host_.PickColor(map, chosen)) return;
  // The chosen colour's position in that map, from FindColor, becomes the transparent index in the
  // field. The block itself changes only on Apply.
  TransparentEdit->setText(QString::number(map.FindColor(chosen)));
  if (chosen != ColorShape->Color()) host_.MarkModified();
  ColorShape->SetColor(chosen);
}

// --- Professional page ---

QTreeWidgetItem* TExtensionsForm::CurrentBlockNode() const { return ExtenTree->currentItem(); }

// Raising loadingText_ around the load keeps the textChanged handler from enabling Save for text
// the program put there.
void TExtensionsForm::SetLoadedText(const QString& text) {
  loadingText_ = true;
  MemoPreview->setPlainText(text);
  loadingText_ = false;
}

void TExtensionsForm::ExtenTreeChange() {
  MemoPreview->hide();
  PaintBoxPalette->hide();
  QTreeWidgetItem* node = CurrentBlockNode();
  if (node) {
    QTreeWidgetItem* frameNode = node->parent() ? node->parent() : node;
    // Only block and palette nodes, which have a parent, can be deleted; frame nodes cannot.
    DelButton->setEnabled(node->parent() != nullptr);
    BlockFrameIndex = FrameNumberOf(frameNode->text(0).toStdString());
  } else {
    DelButton->setEnabled(false);
  }
  host_.SelectFrame(BlockFrameIndex);
  EditButton->setEnabled(false);
  EditPropertyAction->setEnabled(false);
  // Moving to another node with Save still enabled warns once and then drops the pending edits,
  // because ShowBlock reloads the pane from the block.
  if (SaveButton->isEnabled()) {
    QMessageBox box(QMessageBox::Information, "Warning", UnsavedText, QMessageBox::Ok, this);
    box.exec();
    SaveButton->setEnabled(false);
  }
  ShowBlock(node);
}

void TExtensionsForm::ShowBlock(QTreeWidgetItem* node) {
  ListViewInfo->clear();
  SetLoadedText(QString());
  // Frame nodes carry a null object and leave the panes empty.
  if (!node || node->data(0, ObjectRole).value<quintptr>() == 0) return;
  const auto kind = TNodeKind(node->data(0, KindRole).toInt());
  TPropertyRows rows;
  if (kind == PaletteNode) {
    // The palette node reads the display copy's frame, the same one Rebuild used to make the node.
    TGifFrame* frame = DisplayFrame(BlockFrameIndex);
    if (!frame) return;
    rows = ColorMapRows(frame->OwnColorMap());
    PaintBoxPalette->show();
    PaintBoxPalette->SetPaletteMap(&frame->OwnColorMap());
  } else {
    auto* block = reinterpret_cast<TGifExtension*>(node->data(0, ObjectRole).value<quintptr>());
    rows = BlockRows(*block);
    if (auto* comment = dynamic_cast<TGifCommentExtension*>(block)) {
      QStringList lines;
      // Comment lines are decoded as Latin-1, and SaveButtonClick encodes them back the same way,
      // so each byte round-trips as one character.
      for (const std::string& line : comment->CommentLines) lines << QString::fromLatin1(line.data(), int(line.size()));
      SetLoadedText(lines.join('\n'));
      MemoPreview->show();
    } else if (auto* app = dynamic_cast<TGifUnknownAppExtension*>(block)) {
      SetLoadedText(QString::fromLatin1(HexDump(app->RawSubBlocks).c_str()));
      MemoPreview->show();
    }
  }
  for (const TPropertyRow& row : rows)
    ListViewInfo->addTopLevelItem(
        new QTreeWidgetItem(QStringList{QString::fromStdString(row.Name), QString::fromStdString(row.Value)}));
}

// Only rows that TEditPropertyForm accepts can be edited. The new value goes into the row alone,
// and the block changes only when Save runs.
void TExtensionsForm::EditpropertyClick() {
  QTreeWidgetItem* row = ListViewInfo->selectedItems().isEmpty() ? nullptr : ListViewInfo->selectedItems().first();
  if (!row || !TEditPropertyForm::IsEditable(row->text(0))) return;
  const std::optional<QString> value = EditPropertyForm->EditRow(row->text(0), row->text(1));
  if (!value) return;
  row->setText(1, *value);
  SaveButton->setEnabled(true);
}

void TExtensionsForm::SaveButtonClick() {
  QTreeWidgetItem* node = CurrentBlockNode();
  TGifFrame* frame = DocumentFrame(BlockFrameIndex);
  // Only block nodes are saved; the palette node is excluded by its kind.
  if (!node || !node->parent() || !frame || node->data(0, KindRole).toInt() != ExtensionNode) return;
  // A frame node lists the frame's extensions first and in order, with the palette after them. So
  // a block node's child position is its index in FrameExtensions, and the block is found in the
  // document's frame rather than through the stored pointer.
  const int position = node->parent()->indexOfChild(node);
  if (position < 0 || position >= frame->FrameExtensions().ItemCount()) return;
  TGifExtension* block = frame->FrameExtensions().ItemAt(position);
  if (auto* comment = dynamic_cast<TGifCommentExtension*>(block)) {
    TTextLines lines;
    for (const QString& line : MemoPreview->toPlainText().split('\n')) lines.push_back(line.toLatin1().toStdString());
    comment->CommentLines = std::move(lines);
  } else {
    TPropertyRows rows;
    // Rows are collected in display order, and SaveBlockRows reads them by that position.
    for (int i = 0; i < ListViewInfo->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = ListViewInfo->topLevelItem(i);
      rows.push_back({item->text(0).toStdString(), item->text(1).toStdString()});
    }
    if (const std::string error = SaveBlockRows(*block, rows); !error.empty()) {
      // The edits stay pending for the user to put right.
      ShowError(this, QString::fromStdString(error));
      return;
    }
  }
  // Save is turned off before Changed, so the ExtenTreeChange that Rebuild runs does not warn
  // about unsaved edits.
  SaveButton->setEnabled(false);
  Changed();
}

void TExtensionsForm::DelButtonClick() {
  QTreeWidgetItem* node = CurrentBlockNode();
  if (!node || !node->parent()) return;
  if (!AskWarning(this, DeleteQuestion)) return;
  if (node->data(0, KindRole).toInt() != ExtensionNode) return;
  TGifFrame* frame = DocumentFrame(BlockFrameIndex);
  // Deletes by child position, which for block nodes matches the frame's extension index.
  const int position = node->parent()->indexOfChild(node);
  if (!frame || position >= frame->FrameExtensions().ItemCount()) return;
  frame->FrameExtensions().DeleteItem(position);
  Changed();
}

void TExtensionsForm::AddButtonClick() {
  TGifFrame* frame = DocumentFrame(BlockFrameIndex);
  if (!frame) return;
  // The looping block is offered only for frame 0. The new block is appended after the frame's
  // existing ones.
  const std::optional<TExtensionKind> kind = ExtensType->Choose(BlockFrameIndex == 0);
  if (!kind) return;
  frame->FrameExtensions().AppendItem(NewExtension(*kind, *frame));
  Changed();
}

void TExtensionsForm::PaletteMouseMove(int index) {
  TGifColorMap* map = PaintBoxPalette->Map();
  // A null map or a negative index resets both panels to their bare captions.
  if (!map || index < 0) {
    StatusPanels[0]->setText("Index:");
    StatusPanels[1]->setText("Color:");
    return;
  }
  StatusPanels[0]->setText(QString("Index:%1").arg(index));
  StatusPanels[1]->setText("Color:" + ColorToString(RGBToColor(map->EntryAt(index))));
}

void TExtensionsForm::PaletteMouseUp(int index) {
  TGifFrame* shown = DisplayFrame(BlockFrameIndex);
  TGifFrame* frame = DocumentFrame(BlockFrameIndex);
  // The index must fall inside the shown frame's own map.
  if (!shown || !frame || index < 0 || index >= shown->OwnColorMap().ColorCount()) return;
  QColorDialog dialog(QColor(ColorToRgb(RGBToColor(shown->OwnColorMap().EntryAt(index)))), this);
  dialog.setObjectName("ColorDialog1");
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return;
  // The colour is changed in the display copy's map, and then the whole map is copied into the
  // document's frame so both agree.
  shown->OwnColorMap().SetColorAt(index, RgbToColor(dialog.selectedColor().rgb()));
  frame->OwnColorMap().Assign(shown->OwnColorMap());
  // Clearing the cache makes the shown frame redraw with the new colour.
  shown->SetBitmapCached(false);
  host_.ShowCurrentFrame();
  PaintBoxPalette->show();
  PaintBoxPalette->SetPaletteMap(&shown->OwnColorMap());
  host_.MarkModified();
}

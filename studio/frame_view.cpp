/*
 * Builds the preview and frames tabs of the main form and keeps them in step with the form's
 * document and SelectedFrame. The preview tab stacks a frame-number combo box, a scroll box whose
 * content overlays the frame picture, a blue outline and a preview image at its top left, and a
 * three-panel status bar. The frames tab holds a list that draws a 16 x 16 thumbnail before each
 * entry. RefreshFrameLists rebuilds both lists and then calls ShowCurrentFrame, which draws the
 * selected frame of the form's display copy.
 */
#include "frame_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "image_conversion.h"
#include "gif_frame.h"
#include "option_panel.h"
#include "preview_image.h"
#include "reelcraft_form.h"
#include "studio_texts.h"

namespace {
constexpr int ThumbSize = 16;
// Entries are 13 pixels in the original layout, which cuts the 16-pixel thumbnails;
// they get the thumbnail's height and a pixel of air on each side.
constexpr int EntryHeight = ThumbSize + 2;

// Draws each entry as a background in the highlight or base colour, the row's thumbnail from the
// picker, and the entry text starting 24 pixels in (ThumbSize plus 8).
class TImagePickerDelegate : public QStyledItemDelegate {
public:
  explicit TImagePickerDelegate(TImagePicker& picker) : QStyledItemDelegate(&picker), picker_(picker) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    QPixmap thumb = picker_.Thumbnail(index.row());
    if (!thumb.isNull()) painter->drawPixmap(option.rect.topLeft() + QPoint(0, 1), thumb);
    QRect text = option.rect.adjusted(ThumbSize + 8, 0, 0, 0);
    painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, index.data().toString());
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Widens the default hint by the thumbnail and its gap, and fixes every entry at EntryHeight,
    // which is 18 pixels.
    return QSize(size.width() + ThumbSize + 8, EntryHeight);
  }

private:
  TImagePicker& picker_;
};
}  // namespace

TFrameRectShape::TFrameRectShape(QWidget* parent) : QWidget(parent) {
  setObjectName("FrameRectShape");
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TFrameRectShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(Qt::blue, 1));
  painter.setBrush(Qt::NoBrush);
  // Drawn to width-1 and height-1 so the one-pixel outline's right and bottom edges fall inside
  // the widget.
  painter.drawRect(0, 0, width() - 1, height() - 1);
}

// Frames list

TImagePicker::TImagePicker(TReelcraftForm& form, QWidget* parent) : QListWidget(parent), form_(form) {
  setObjectName("ImagePicker");
  setItemDelegate(new TImagePickerDelegate(*this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
}

void TImagePicker::ForgetThumbnails() { thumbnails_.clear(); }

QPixmap TImagePicker::Thumbnail(int k) {
  TGifDocument* document = form_.Document.get();
  if (!document || k < 0 || k >= document->FrameItems().ItemCount()) return {};
  // The cache is sized to the list's entry count, and any change of count drops every cached
  // thumbnail: going from 5 to 6 entries refills all six slots with null pixmaps.
  if (thumbnails_.size() != size_t(count())) thumbnails_.assign(size_t(count()), QPixmap());
  if (size_t(k) >= thumbnails_.size()) return {};
  if (thumbnails_[size_t(k)].isNull()) {
    TGifFrame* frame = document->FrameItems().FrameAt(k);
    // Noted before FrameBitmap is asked for, so that only a bitmap made for this thumbnail is
    // discarded afterwards.
    const bool wasCached = frame->IsBitmapCached();
    QPixmap thumb(ThumbSize, ThumbSize);
    thumb.fill(Qt::white);
    // Made while the list paints: progress must not repaint other widgets now.
    TPaintingScope painting;
    try {
      // Scaled to 16 x 16 regardless of aspect ratio, so a 320 x 200 frame is squeezed, not
      // letterboxed; a null bitmap leaves the white square.
      if (TBitmap* bitmap = frame->FrameBitmap())
        thumb = QPixmap::fromImage(BitmapToImage(*bitmap).scaled(ThumbSize, ThumbSize, Qt::IgnoreAspectRatio)
                                       .convertToFormat(QImage::Format_ARGB32));
    } catch (...) {
      // A frame that cannot be drawn keeps a blank thumbnail.
    }
    // Thumbnails of long animations would otherwise keep every frame's picture.
    if (!wasCached) frame->DiscardFrameBitmap();
    thumbnails_[size_t(k)] = thumb;
  }
  return thumbnails_[size_t(k)];
}

// Drags from other widgets or other programs are refused, so only the list's own entries can be
// dropped here.
void TImagePicker::dragEnterEvent(QDragEnterEvent* event) {
  if (event->source() == this)
    event->acceptProposedAction();
  else
    event->ignore();
}

void TImagePicker::dragMoveEvent(QDragMoveEvent* event) {
  if (event->source() == this)
    event->acceptProposedAction();
  else
    event->ignore();
}

void TImagePicker::dropEvent(QDropEvent* event) {
  if (event->source() != this) {
    event->ignore();
    return;
  }
  // The list does not move its own entries: the document is reordered and the list
  // rebuilt from it.
  event->setDropAction(Qt::IgnoreAction);
  event->accept();
  // Dropping below the last entry hits no index, which gives -1, and then no frame is moved.
  QModelIndex target = indexAt(event->position().toPoint());
  ImagePickerDragDrop(target.isValid() ? target.row() : -1);
}

void TImagePicker::ImagePickerDragDrop(int target) {
  form_.RunCommand([&] {
    if (target >= 0 && form_.Document && currentRow() >= 0) {
      // The current row is taken as the frame being moved. After the move, the display copy is
      // replaced and both lists are rebuilt, which also clears the thumbnail cache.
      form_.Document->FrameItems().MoveItem(currentRow(), target);
      form_.ReplaceDisplayCopy();
      form_.RefreshFrameLists();
    }
    form_.MarkModified();
  });
}

// The view

TFrameView::TFrameView(TReelcraftForm& form) : QObject(&form), form_(form) {
  setObjectName("FrameView");
  previewTab_ = new QWidget;
  previewTab_->setObjectName("TabSheet1");
  auto* previewLayout = new QVBoxLayout(previewTab_);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  previewLayout->setSpacing(0);

  auto* header = new QWidget;
  header->setObjectName("FrameHeader");
  auto* headerLayout = new QHBoxLayout(header);
  headerLayout->setContentsMargins(4, 2, 4, 2);
  auto* frameLabel = new QLabel("Frame");
  FrameList = new QComboBox;
  FrameList->setObjectName("FrameList");
  FrameList->setMinimumWidth(80);
  frameLabel->setBuddy(FrameList);
  headerLayout->addWidget(frameLabel);
  headerLayout->addWidget(FrameList);
  headerLayout->addStretch(1);
  previewLayout->addWidget(header);

  PreviewScrollBox = new QScrollArea;
  PreviewScrollBox->setObjectName("PreviewScrollBox");
  PreviewScrollBox->setBackgroundRole(QPalette::Base);
  QPalette white = PreviewScrollBox->palette();
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::Window, Qt::white);
  PreviewScrollBox->setPalette(white);
  PreviewScrollBox->setWidgetResizable(false);
  scrollContent_ = new QWidget;
  scrollContent_->setObjectName("PreviewContent");
  scrollContent_->setAutoFillBackground(true);
  scrollContent_->setPalette(white);
  // The three overlaid children sit at 0,0 and start hidden; FitScrollContent sizes the content
  // from whichever of them are shown.
  FrameImage = new QLabel(scrollContent_);
  FrameImage->setObjectName("FrameImage");
  FrameImage->move(0, 0);
  FrameImage->hide();
  FrameRectShape = new TFrameRectShape(scrollContent_);
  FrameRectShape->move(0, 0);
  FrameRectShape->hide();
  PreviewImage = new TPreviewImage(scrollContent_);
  PreviewImage->move(0, 0);
  PreviewImage->hide();
  PreviewScrollBox->setWidget(scrollContent_);
  previewLayout->addWidget(PreviewScrollBox, 1);

  FrameStatusBar = new QStatusBar;
  FrameStatusBar->setObjectName("FrameStatusBar");
  FrameStatusBar->setSizeGripEnabled(false);
  const int widths[3] = {150, 120, 50};
  for (int i = 0; i < 3; ++i) {
    FrameStatusPanels[i] = new QLabel;
    FrameStatusPanels[i]->setObjectName(QString("FrameStatusPanel%1").arg(i));
    FrameStatusPanels[i]->setMinimumWidth(widths[i]);
    FrameStatusBar->addWidget(FrameStatusPanels[i], i == 2 ? 1 : 0);
  }
  previewLayout->addWidget(FrameStatusBar);

  framesTab_ = new QWidget;
  framesTab_->setObjectName("TabSheet3");
  auto* framesLayout = new QVBoxLayout(framesTab_);
  framesLayout->setContentsMargins(0, 0, 0, 0);
  ImagePicker = new TImagePicker(form, framesTab_);
  framesLayout->addWidget(ImagePicker);

  // activated fires only when the user chooses an entry, so the setCurrentIndex call in
  // SelectFrameEntry does not call back here.
  connect(FrameList, &QComboBox::activated, this, &TFrameView::FrameListChange);
}

void TFrameView::FrameListChange(int index) {
  if (filling_ || index < 0) return;
  form_.RunCommand([&] {
    // The entry text is the frame number counting from 1, so the entry "3" selects frame index 2.
    form_.SelectedFrame = FrameList->itemText(index).toInt() - 1;
    form_.ShowCurrentFrame();
  });
}

void TFrameView::SelectFrameEntry() {
  // filling_ makes FrameListChange ignore the combo box while its index is set here. An
  // out-of-range SelectedFrame leaves the current entry as it is.
  filling_ = true;
  if (form_.SelectedFrame >= 0 && form_.SelectedFrame < FrameList->count())
    FrameList->setCurrentIndex(form_.SelectedFrame);
  filling_ = false;
}

void TFrameView::SetFrameImageVisible(bool visible) {
  FrameImage->setVisible(visible);
  FrameRectShape->setVisible(visible);
}

void TFrameView::FitScrollContent() {
  // Starts at 1 x 1 and grows to the right and bottom edges of each shown child: a 320 x 200
  // FrameImage at 0,0 has right 319 and bottom 199, which gives 320 x 200. isHidden counts only
  // children hidden explicitly, not those hidden because the tab is off screen.
  QSize size(1, 1);
  for (QWidget* child : {static_cast<QWidget*>(FrameImage), static_cast<QWidget*>(FrameRectShape),
                         static_cast<QWidget*>(PreviewImage)})
    if (!child->isHidden()) size = size.expandedTo(QSize(child->geometry().right() + 1, child->geometry().bottom() + 1));
  // A shown stretching preview fills the viewport instead, and is resized to match.
  if (PreviewImage->Stretch() && !PreviewImage->isHidden()) size = PreviewScrollBox->viewport()->size();
  scrollContent_->resize(size);
  if (PreviewImage->Stretch()) PreviewImage->resize(size);
}

void TFrameView::ShowCurrentFrame() {
  TGifDocument* display = form_.DisplayCopy();
  // The frame comes from the display copy, while the frame count in the status text comes from the
  // document. Either one missing or empty hides the picture.
  if (!form_.Document || !display || form_.Document->FrameItems().ItemCount() == 0 ||
      display->FrameItems().ItemCount() == 0) {
    FrameImage->hide();
    return;
  }
  FrameImage->show();
  const int count = display->FrameItems().ItemCount();
  // SelectedFrame is clamped into the display copy's range and written back to the form: with 5
  // frames, 7 becomes 4 and -1 becomes 0.
  if (form_.SelectedFrame > count - 1) form_.SelectedFrame = count - 1;
  if (form_.SelectedFrame < 0) form_.SelectedFrame = 0;

  form_.SetStatusText(0, StudioText::Rendering);
  TGifFrame* frame = display->FrameItems().FrameAt(form_.SelectedFrame);
  TBitmap* bitmap = frame->FrameBitmap();
  QPixmap pixmap = bitmap ? QPixmap::fromImage(BitmapToImage(*bitmap)) : QPixmap();
  FrameImage->setPixmap(pixmap);
  FrameImage->resize(pixmap.isNull() ? QSize(0, 0) : pixmap.size());
  form_.SetStatusText(0, StudioText::Ready);
  form_.SetStatusText(1, QString("%1%2%3%4").arg(StudioText::FrameOf).arg(form_.SelectedFrame + 1)
                             .arg(StudioText::Of).arg(form_.Document->FrameItems().ItemCount()));

  form_.OptionPanel().FillOptionGrid();
  FitScrollContent();

  bool ok = false;
  // The option panel's value 5 is read as whole milliseconds, and text that is not an integer
  // counts as 0. For example, 1500 shows as 1.500 seconds.
  double delayMs = form_.OptionPanel().Value(5).toInt(&ok);
  if (!ok) delayMs = 0;
  FrameStatusPanels[1]->setText(QString("%1%2%3").arg(StudioText::Time)
                                    .arg(QString::number(delayMs / 1000.0, 'f', 3)).arg(StudioText::Sec));
  FrameStatusPanels[2]->setText(QString("%1%2").arg(StudioText::NumberOfColors)
                                    .arg(frame->OwnColorMap().ColorCount()));
  SelectFrameEntry();
  emit FrameShown(form_.SelectedFrame);
}

void TFrameView::RefreshFrameLists() {
  try {
    const int count = form_.Document ? form_.Document->FrameItems().ItemCount() : 0;
    // Held while the combo box is emptied and refilled, and cleared before SelectFrameEntry, which
    // sets and clears it again itself.
    filling_ = true;
    FrameList->clear();
    QStringList numbers, entries;
    numbers.reserve(count);
    entries.reserve(count);
    for (int i = 1; i <= count; ++i) {
      numbers << QString::number(i);
      entries << QString("%1%2").arg(StudioText::FrameEntry).arg(i);
    }
    FrameList->addItems(numbers);
    filling_ = false;
    SelectFrameEntry();

    ImagePicker->clear();
    // Forgotten before the new entries are added, so no thumbnail from the old document shows for
    // the same row.
    ImagePicker->ForgetThumbnails();
    ImagePicker->addItems(entries);
    if (count > 0) ImagePicker->setCurrentRow(0);
    ImagePicker->viewport()->update();
    ShowCurrentFrame();
  } catch (...) {
    // Reset here too, so that a throw during the rebuild does not leave FrameListChange ignoring
    // the user.
    filling_ = false;
    // A list that cannot be rebuilt stays as far as it got.
  }
}

void TFrameView::ClearViews() {
  // Empties the frames list and its thumbnail cache and hides the picture and outline; the combo
  // box and the preview image stay as they are.
  ImagePicker->clear();
  ImagePicker->ForgetThumbnails();
  FrameImage->hide();
  FrameRectShape->hide();
}

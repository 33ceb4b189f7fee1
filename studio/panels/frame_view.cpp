/*
 * Builds the two frame tabs and keeps them in step with a TStudioSession. The preview tab stacks a
 * combo of frame numbers, a scroll area holding the still frame picture, its outline and the
 * playing preview, and a three-panel status bar. The frames tab holds a tool bar and a
 * TImagePicker list whose delegate draws a cached thumbnail beside each entry. Whole rebuilds go
 * through RefreshFrameLists, while single edits go through FramesInserted, FramesRemoved,
 * FramesMoved and FrameChanged, which also shift the thumbnail cache. Picks in the combo or list
 * go back to the session as selections, and drops go back as a move edit; filling_ marks changes
 * the view makes itself so they are not sent back.
 */
#include "frame_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

#include "frame_list_edits.h"
#include "frame_options.h"
#include "gif_frame.h"
#include "image_conversion.h"
#include "message_boxes.h"
#include "painting_scope.h"
#include "preview_image.h"
#include "studio_session.h"
#include "studio_texts.h"

namespace {
// Side of each square thumbnail in pixels; the delegate also reserves ThumbSize + 8 pixels before
// the entry text.
constexpr int ThumbSize = 16;
// Entries are 13 pixels in the original layout, which cuts the 16-pixel thumbnails;
// they get the thumbnail's height and a pixel of air on each side.
constexpr int EntryHeight = ThumbSize + 2;

// Paints each entry by hand as background, thumbnail and text, asking the owning picker for the
// thumbnail of the row being painted, so thumbnails are made as rows are drawn.
class TImagePickerDelegate : public QStyledItemDelegate {
public:
  // The picker is both the Qt parent, which deletes the delegate with the list, and the source of
  // the thumbnails.
  explicit TImagePickerDelegate(TImagePicker& picker) : QStyledItemDelegate(&picker), picker_(picker) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    QPixmap thumb = picker_.Thumbnail(index.row());
    // Drawn one pixel down so the 16-pixel picture sits in the middle of the 18-pixel entry; a
    // null pixmap (no document or a row out of range) leaves only the background.
    if (!thumb.isNull()) painter->drawPixmap(option.rect.topLeft() + QPoint(0, 1), thumb);
    // The text starts 8 pixels after the thumbnail's width, the same offset sizeHint adds to the
    // width.
    QRect text = option.rect.adjusted(ThumbSize + 8, 0, 0, 0);
    painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, index.data().toString());
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Width grows by the thumbnail and its gap; the height is fixed at EntryHeight whatever the
    // style suggests, and setUniformItemSizes applies it to every row.
    return QSize(size.width() + ThumbSize + 8, EntryHeight);
  }

private:
  // The picker outlives the delegate because it is the delegate's parent.
  TImagePicker& picker_;
};
}  // namespace

TFrameRectShape::TFrameRectShape(QWidget* parent) : QWidget(parent) {
  setObjectName("FrameRectShape");
  // Mouse events pass through to the widgets beneath, so the outline drawn over the frame picture
  // never takes clicks.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TFrameRectShape::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(Qt::blue, 1));
  painter.setBrush(Qt::NoBrush);
  // The rectangle lies within the widget's own pixels, which is why callers size it one pixel
  // larger than the frame: a 10 x 8 frame gets an 11 x 9 widget whose outline runs from 0,0 to
  // 10,8.
  painter.drawRect(0, 0, width() - 1, height() - 1);
}

// Frames list

TImagePicker::TImagePicker(TStudioSession& session, QWidget* parent) : QListWidget(parent), session_(session) {
  setObjectName("ImagePicker");
  setItemDelegate(new TImagePickerDelegate(*this));
  setUniformItemSizes(true);
  // With single selection a drag always carries the current row, which ImagePickerDragDrop takes
  // as the source.
  setSelectionMode(QAbstractItemView::SingleSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  // Drags may start here, but the drag handlers below accept only drags coming from this same
  // list.
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
}

void TImagePicker::ForgetThumbnails() { thumbnails_.clear(); }

void TImagePicker::ThumbnailsInserted(int first, int count) {
  // An insertion point beyond the cache means it is out of step with the list; dropping it all
  // lets Thumbnail rebuild entries on demand. With a cache of 3, inserting at 5 forgets
  // everything.
  if (size_t(first) > thumbnails_.size()) return ForgetThumbnails();
  // New slots are null pixmaps, which Thumbnail treats as not yet made; entries from first onward
  // keep their pictures, shifted by count.
  thumbnails_.insert(thumbnails_.begin() + first, size_t(count), QPixmap());
}

void TImagePicker::ThumbnailsRemoved(int first, int count) {
  // The removed range must lie inside the cache, otherwise the whole cache is dropped: with 5
  // cached, first 3 and count 3 reach 6 and everything is forgotten.
  if (size_t(first + count) > thumbnails_.size()) return ForgetThumbnails();
  thumbnails_.erase(thumbnails_.begin() + first, thumbnails_.begin() + first + count);
}

void TImagePicker::ThumbnailsMoved(int first, int count, int to) {
  const size_t size = thumbnails_.size();
  // to is a place in the list after the block is taken out: with 5 entries, first 1, count 2 and
  // to 3, the block leaves [0,3,4] and goes back in at 3, giving [0,3,4,1,2].
  if (size_t(first + count) > size || size_t(to + count) > size) return ForgetThumbnails();
  std::vector<QPixmap> block(thumbnails_.begin() + first, thumbnails_.begin() + first + count);
  thumbnails_.erase(thumbnails_.begin() + first, thumbnails_.begin() + first + count);
  thumbnails_.insert(thumbnails_.begin() + to, block.begin(), block.end());
}

void TImagePicker::ThumbnailStale(int index) {
  // Only that entry is emptied, so it is made again at its next paint; an index outside the cache
  // is ignored.
  if (size_t(index) < thumbnails_.size()) thumbnails_[size_t(index)] = QPixmap();
}

QPixmap TImagePicker::Thumbnail(int k) {
  TGifDocument* document = session_.Document.get();
  // With no document, or a row outside the document's frames, a null pixmap is returned, which the
  // delegate skips.
  if (!document || k < 0 || k >= document->FrameItems().ItemCount()) return {};
  // A cache whose size differs from the list's entry count is rebuilt empty; this covers the
  // cleared cache after ForgetThumbnails as well as a list filled before any thumbnail was asked
  // for.
  if (thumbnails_.size() != size_t(count())) thumbnails_.assign(size_t(count()), QPixmap());
  // Guards the case of a list with fewer entries than the document has frames.
  if (size_t(k) >= thumbnails_.size()) return {};
  if (thumbnails_[size_t(k)].isNull()) {
    TGifFrame* frame = document->FrameItems().FrameAt(k);
    // Remembered so that only a bitmap loaded here for the thumbnail is discarded afterwards.
    const bool wasCached = frame->IsBitmapCached();
    QPixmap thumb(ThumbSize, ThumbSize);
    // White is what a frame without a bitmap, or one that throws while being drawn, shows.
    thumb.fill(Qt::white);
    // Made while the list paints: progress must not repaint other widgets now.
    TPaintingScope painting;
    try {
      // The frame's picture is composed over a checkerboard, then squeezed to 16 x 16 without
      // keeping its aspect ratio.
      if (frame->FrameBitmap())
        thumb = QPixmap::fromImage(OverCheckerboard(BitmapToImage(FramePicture(*frame)), 4)
                                       .scaled(ThumbSize, ThumbSize, Qt::IgnoreAspectRatio));
    } catch (...) {
      // A frame that cannot be drawn keeps a blank thumbnail.
    }
    // Thumbnails of long animations would otherwise keep every frame's picture.
    if (!wasCached) frame->DiscardFrameBitmap();
    // Stored even when blank: a filled white pixmap is not null, so a failing frame is not retried
    // at every paint.
    thumbnails_[size_t(k)] = thumb;
  }
  return thumbnails_[size_t(k)];
}

void TImagePicker::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags started in this list are accepted; anything dragged in from elsewhere is refused.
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
  // A drop below the last entry hits no item, and -1 then makes ImagePickerDragDrop do nothing.
  QModelIndex target = indexAt(event->position().toPoint());
  ImagePickerDragDrop(target.isValid() ? target.row() : -1);
}

void TImagePicker::ImagePickerDragDrop(int target) {
  RunShowingErrors(window(), [&] {
    const int from = currentRow();
    // Nothing happens without a target, a document or a selected entry, or when the frame is
    // dropped onto itself.
    if (target < 0 || !session_.Document || from < 0 || from == target) return;
    // The move is one session edit under the command's text; the draft records the selection at
    // target and the change as one frame moved from `from` to target.
    session_.Edit(StudioText::MoveFrameCommand, [&](TEditDraft& draft) {
      MoveFrame(draft.Document, from, target);
      draft.SelectedFrame = target;
      draft.Change = TDocumentChange::Moved(from, 1, target);
    });
  });
}

// The view

TFrameView::TFrameView(TStudioSession& session, QObject* parent) : QObject(parent), session_(session) {
  setObjectName("FrameView");
  // The two tab widgets get no parent here; the caller places them through PreviewTab and
  // FramesTab.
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
  // The preview area is white whatever the style's base colour, in both the scroll area and its
  // content widget.
  QPalette white = PreviewScrollBox->palette();
  white.setColor(QPalette::Base, Qt::white);
  white.setColor(QPalette::Window, Qt::white);
  PreviewScrollBox->setPalette(white);
  // The content keeps the size FitScrollContent gives it, so the scroll bars follow the largest
  // shown picture rather than the viewport.
  PreviewScrollBox->setWidgetResizable(false);
  scrollContent_ = new QWidget;
  scrollContent_->setObjectName("PreviewContent");
  scrollContent_->setAutoFillBackground(true);
  scrollContent_->setPalette(white);
  // The still picture, its outline and the playing preview share the content's top-left corner,
  // each created later lying above the earlier ones, and all start hidden.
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
  // Minimum widths of the three panels; the last also gets stretch factor 1 and so takes the spare
  // width.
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
  FrameListToolBar = new QToolBar(framesTab_);
  FrameListToolBar->setObjectName("FrameListToolBar");
  FrameListToolBar->setIconSize(QSize(16, 16));
  FrameListToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  framesLayout->addWidget(FrameListToolBar);
  // The picker reads frames from the same session to make its thumbnails.
  ImagePicker = new TImagePicker(session, framesTab_);
  framesLayout->addWidget(ImagePicker);
  // Choosing an entry selects and shows that frame.
  connect(ImagePicker, &QListWidget::currentRowChanged, this, [this](int row) {
    // filling_ silences rows set by the view itself, and a row equal to the selected frame is
    // already shown.
    if (filling_ || row < 0 || row == session_.SelectedFrame) return;
    RunShowingErrors(previewTab_->window(), [&] { session_.SelectFrame(row); });
  });

  connect(FrameList, &QComboBox::activated, this, &TFrameView::FrameListChange);

  // The session's display copy goes straight to the preview that plays it.
  connect(&session, &TStudioSession::DisplayCopyChanged, PreviewImage, &TPreviewImage::SetPicture);
  connect(&session, &TStudioSession::DocumentAttached, this, [this] {
    PreviewImage->update();
    EnableViews();
  });
  connect(&session, &TStudioSession::DocumentClosed, this, [this] {
    ClearViews();
    PreviewImage->hide();
    EnableViews();
  });
  // FramesChanged rebuilds both lists; the four narrower signals adjust them entry by entry and
  // shift the thumbnail cache.
  connect(&session, &TStudioSession::FramesChanged, this, &TFrameView::RefreshFrameLists);
  connect(&session, &TStudioSession::FramesInserted, this, &TFrameView::FramesInserted);
  connect(&session, &TStudioSession::FramesRemoved, this, &TFrameView::FramesRemoved);
  connect(&session, &TStudioSession::FramesMoved, this, &TFrameView::FramesMoved);
  connect(&session, &TStudioSession::FrameChanged, this, &TFrameView::FrameChanged);
  connect(&session, &TStudioSession::CurrentFrameChanged, this, &TFrameView::ShowCurrentFrame);
  connect(&session, &TStudioSession::PlayingChanged, this, &TFrameView::PlayingChanged);
  // A video being converted shows its frames here until the GIF is opened.
  connect(&session, &TStudioSession::VideoFrameConverted, this, [this](const QImage& frame) {
    // Only the picture changes: no outline, no lists, no status texts; a null image hides the
    // label.
    FrameImage->setPixmap(QPixmap::fromImage(frame));
    FrameImage->resize(frame.size());
    FrameImage->setVisible(!frame.isNull());
    FitScrollContent();
  });
  connect(&session, &TStudioSession::FirstFrameRead, this, &TFrameView::ShowFirstFrameRead);
  // Sets the combo's enabled state from the session as it stands now.
  EnableViews();
}

void TFrameView::ShowFirstFrameRead(const QImage& picture) {
  // Only the picture and its outline: the lists, the status texts and the frame's
  // figures follow once the document is attached.
  FrameImage->setPixmap(QPixmap::fromImage(picture));
  FrameImage->resize(picture.size());
  FrameImage->setVisible(!picture.isNull());
  // The outline is one pixel larger than the picture, as ShowCurrentFrame sizes it for a frame.
  FrameRectShape->resize(picture.width() + 1, picture.height() + 1);
  FrameRectShape->setVisible(!picture.isNull());
  FitScrollContent();
  // A null picture emits no FrameShown and forces no repaint.
  if (picture.isNull()) return;
  emit FrameShown(0);
  // The window takes its next turn only at a later progress report of the load: the
  // frame is painted now.
  if (TPaintingScope::Depth() == 0) scrollContent_->repaint();
}

void TFrameView::EnableViews() {
  // The combo is usable only with a document open and nothing playing.
  FrameList->setEnabled(session_.Document && !session_.Playing());
}

void TFrameView::PlayingChanged(bool playing) {
  // While playing, the preview replaces the still picture and its outline; stopping brings both
  // back.
  FrameRectShape->setVisible(!playing);
  PreviewImage->setVisible(playing);
  FrameImage->setVisible(!playing);
  ApplyStretch();
  EnableViews();
}

void TFrameView::ApplyStretch() {
  const bool stretch = session_.PlayOptions().Stretch;
  PreviewImage->SetStretch(stretch);
  // Only a stretched preview is resized here, to the viewport's visible size.
  if (stretch) PreviewImage->resize(PreviewScrollBox->viewport()->size());
  PreviewImage->update();
}

void TFrameView::FrameListChange(int index) {
  if (filling_ || index < 0) return;
  // The entry's text is the frame number counted from 1, so the entry "3" selects frame index 2.
  RunShowingErrors(previewTab_->window(), [&] { session_.SelectFrame(FrameList->itemText(index).toInt() - 1); });
}

void TFrameView::SelectFrameEntry() {
  // filling_ stays on while both lists are moved, so neither change goes back to the session as a
  // new choice.
  filling_ = true;
  // A selection out of range, such as -1 with no document, leaves each list as it is.
  if (session_.SelectedFrame >= 0 && session_.SelectedFrame < FrameList->count())
    FrameList->setCurrentIndex(session_.SelectedFrame);
  // The picker is set only when its row differs, which avoids a needless currentRowChanged.
  if (session_.SelectedFrame >= 0 && session_.SelectedFrame < ImagePicker->count() &&
      ImagePicker->currentRow() != session_.SelectedFrame)
    ImagePicker->setCurrentRow(session_.SelectedFrame);
  filling_ = false;
}

void TFrameView::SetFrameListCommands(const QList<QAction*>& commands) {
  // Earlier actions are removed first, so a second call replaces the set instead of adding to it.
  FrameListToolBar->clear();
  for (QAction* command : commands)
    if (command)
      FrameListToolBar->addAction(command);
    else
      FrameListToolBar->addSeparator();
}

void TFrameView::SetFrameImageVisible(bool visible) {
  FrameImage->setVisible(visible);
  FrameRectShape->setVisible(visible);
}

void TFrameView::FitScrollContent() {
  // Starts at 1 x 1 so the content never collapses, then grows to the right and bottom edges of
  // each shown child: a 100 x 50 picture with its 101 x 51 outline gives 101 x 51.
  QSize size(1, 1);
  for (QWidget* child : {static_cast<QWidget*>(FrameImage), static_cast<QWidget*>(FrameRectShape),
                         static_cast<QWidget*>(PreviewImage)})
    if (!child->isHidden()) size = size.expandedTo(QSize(child->geometry().right() + 1, child->geometry().bottom() + 1));
  // A stretched, shown preview sizes the content to the viewport instead.
  if (PreviewImage->Stretch() && !PreviewImage->isHidden()) size = PreviewScrollBox->viewport()->size();
  scrollContent_->resize(size);
  // A stretched preview is kept at the content's size even while hidden.
  if (PreviewImage->Stretch()) PreviewImage->resize(size);
}

void TFrameView::ShowCurrentFrame() {
  TGifDocument* display = session_.DisplayCopy();
  // Both the document and the display copy must have frames; otherwise only the still picture is
  // hidden, and the status texts and lists are left alone.
  if (!session_.Document || !display || session_.Document->FrameItems().ItemCount() == 0 ||
      display->FrameItems().ItemCount() == 0) {
    FrameImage->hide();
    return;
  }
  // During play the still picture stays hidden under the preview; only its content is updated.
  if (!session_.Playing()) FrameImage->show();

  // Rendering is shown before the draw, and Ready is shown once the picture is made.
  session_.SetStatusText(0, StudioText::Rendering);
  TGifFrame* frame = display->FrameItems().FrameAt(session_.SelectedFrame);
  // Transparent pixels show over a checkerboard.
  QPixmap pixmap = QPixmap::fromImage(ShownFramePicture(*frame));
  FrameImage->setPixmap(pixmap);
  // A picture that could not be drawn shrinks the label to nothing instead of keeping the last
  // size.
  FrameImage->resize(pixmap.isNull() ? QSize(0, 0) : pixmap.size());
  session_.SetStatusText(0, StudioText::Ready);
  // Frame numbers are shown from 1: selected index 4 of 12 frames reads as the FrameOf text, 5,
  // the Of text, 12.
  session_.SetStatusText(1, QString("%1%2%3%4").arg(StudioText::FrameOf).arg(session_.SelectedFrame + 1)
                                .arg(StudioText::Of).arg(session_.Document->FrameItems().ItemCount()));

  // The outline follows the frame's own width and height, which can differ from the picture's
  // size.
  FrameRectShape->resize(frame->FrameWidth() + 1, frame->FrameHeight() + 1);
  if (!session_.Playing()) FrameRectShape->show();
  FitScrollContent();

  const TFrameOptions options = ReadFrameOptions(*display, session_.SelectedFrame);
  // The delay in milliseconds is shown as seconds with three decimals: 120 ms reads 0.120, and a
  // frame with no delay shows 0.000.
  const double delayMs = options.DelayMilliseconds.value_or(0);
  FrameStatusPanels[1]->setText(QString("%1%2%3").arg(StudioText::Time)
                                    .arg(QString::number(delayMs / 1000.0, 'f', 3)).arg(StudioText::Sec));
  FrameStatusPanels[2]->setText(QString("%1%2").arg(StudioText::NumberOfColors)
                                    .arg(frame->OwnColorMap().ColorCount()));
  // The lists follow the frame just shown before listeners hear of it through FrameShown.
  SelectFrameEntry();
  emit FrameShown(session_.SelectedFrame);
}

void TFrameView::RefreshFrameLists() {
  try {
    // FrameCount is read first, so if it throws nothing has been cleared yet.
    const int count = session_.FrameCount();
    // filling_ keeps the combo's clear and refill away from the selection handlers.
    filling_ = true;
    FrameList->clear();
    QStringList numbers, entries;
    numbers.reserve(count);
    entries.reserve(count);
    // Combo entries are bare numbers and picker entries are FrameEntry followed by the number,
    // both counted from 1.
    for (int i = 1; i <= count; ++i) {
      numbers << QString::number(i);
      entries << QString("%1%2").arg(StudioText::FrameEntry).arg(i);
    }
    FrameList->addItems(numbers);
    filling_ = false;
    SelectFrameEntry();

    // The thumbnail cache goes with the entries, since any row may now show a different frame.
    ImagePicker->clear();
    ImagePicker->ForgetThumbnails();
    filling_ = true;
    ImagePicker->addItems(entries);
    // The current row is clamped into range: with 5 frames a selection of 7 lands on row 4, and -1
    // lands on row 0.
    if (count > 0) ImagePicker->setCurrentRow(std::clamp(session_.SelectedFrame, 0, count - 1));
    filling_ = false;
    ImagePicker->viewport()->update();
    // The session is then asked to show its current frame.
    session_.ShowCurrentFrame();
  } catch (...) {
    // filling_ must not stay set, or the lists would stop passing on the user's choices.
    filling_ = false;
    // A list that cannot be rebuilt stays as far as it got.
  }
}

void TFrameView::FramesInserted(int first, int count) {
  filling_ = true;
  // Entries only number places, so new ones are appended at the end and the numbers stay in order;
  // frame positions shift only in the thumbnail cache.
  for (int i = 0; i < count; ++i) {
    FrameList->addItem(QString::number(FrameList->count() + 1));
    ImagePicker->addItem(QString("%1%2").arg(StudioText::FrameEntry).arg(ImagePicker->count() + 1));
  }
  filling_ = false;
  // The cache opens null slots at first, so frames after the insertion keep their thumbnails.
  ImagePicker->ThumbnailsInserted(first, count);
  ImagePicker->viewport()->update();
}

void TFrameView::FramesRemoved(int first, int count) {
  filling_ = true;
  // Entries are numbered by place: the last ones go, the thumbnails from `first`.
  for (int i = 0; i < count && FrameList->count() > 0; ++i) FrameList->removeItem(FrameList->count() - 1);
  // takeItem hands the item over without deleting it, so it is deleted here.
  for (int i = 0; i < count && ImagePicker->count() > 0; ++i) delete ImagePicker->takeItem(ImagePicker->count() - 1);
  filling_ = false;
  ImagePicker->ThumbnailsRemoved(first, count);
  ImagePicker->viewport()->update();
}

void TFrameView::FramesMoved(int first, int count, int to) {
  // Entry texts number places, not frames, so only the cached thumbnails move.
  ImagePicker->ThumbnailsMoved(first, count, to);
  ImagePicker->viewport()->update();
}

void TFrameView::FrameChanged(int index) {
  // Only the changed frame's thumbnail is dropped; the repaint then makes it again.
  ImagePicker->ThumbnailStale(index);
  ImagePicker->viewport()->update();
}

void TFrameView::ClearViews() {
  ImagePicker->clear();
  ImagePicker->ForgetThumbnails();
  // The frame's figures belong to the document that went.
  for (QLabel* panel : FrameStatusPanels) panel->clear();
  // The combo is cleared with filling_ set, so the index change this causes is not taken as a
  // choice.
  filling_ = true;
  FrameList->clear();
  filling_ = false;
  FrameImage->hide();
  FrameRectShape->hide();
}

// The frame view: the "GIF Preview" tab (frame combo, the selected frame with its
// outline, the preview image that plays, the frame status bar) and the "Frames
// list" tab (thumbnails, reordering by drag and drop). It shows what the session
// holds and follows its signals; a choice made here goes back to the session.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QObject>
#include <QScrollArea>
#include <QStatusBar>

class TStudioSession;
class TPreviewImage;
class TGifDocument;

// The blue outline around the selected frame.
class TFrameRectShape : public QWidget {
  Q_OBJECT
public:
  explicit TFrameRectShape(QWidget* parent);

protected:
  void paintEvent(QPaintEvent* event) override;
};

// The frames list: entries "Frame n" with lazily made 16 x 16 thumbnails; a drop
// moves the dragged frame to the entry under the drop point.
class TImagePicker : public QListWidget {
  Q_OBJECT
public:
  TImagePicker(TStudioSession& session, QWidget* parent);
  // Drops the thumbnails made so far.
  void ForgetThumbnails();
  // Keeps the thumbnails made so far in step with the frames: `count` entries come
  // or go at `first`, move from `first` to `to`, or one goes stale.
  void ThumbnailsInserted(int first, int count);
  void ThumbnailsRemoved(int first, int count);
  void ThumbnailsMoved(int first, int count, int to);
  void ThumbnailStale(int index);
  // The frame shown in entry k as a 16 x 16 picture (made on first use).
  QPixmap Thumbnail(int k);
  // What a drop onto entry target does (the dragged entry is the selected one).
  void ImagePickerDragDrop(int target);

protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  TStudioSession& session_;
  std::vector<QPixmap> thumbnails_;
};

class TFrameView : public QObject {
  Q_OBJECT
public:
  explicit TFrameView(TStudioSession& session, QObject* parent = nullptr);

  QWidget* PreviewTab() const { return previewTab_; }
  QWidget* FramesTab() const { return framesTab_; }

  void ShowCurrentFrame();
  void RefreshFrameLists();
  // The lists follow an edit entry by entry; only the thumbnails it touched are drawn
  // again.
  void FramesInserted(int first, int count);
  void FramesRemoved(int first, int count);
  void FramesMoved(int first, int count, int to);
  void FrameChanged(int index);
  // What closing the document clears.
  void ClearViews();
  void SetFrameImageVisible(bool visible);
  void SelectFrameEntry();  // FrameList and the frames list follow SelectedFrame
  // The frames list's own tool bar above it (null entries are separators).
  void SetFrameListCommands(const QList<QAction*>& commands);

  QComboBox* FrameList = nullptr;
  QScrollArea* PreviewScrollBox = nullptr;
  QLabel* FrameImage = nullptr;
  TFrameRectShape* FrameRectShape = nullptr;
  TPreviewImage* PreviewImage = nullptr;
  QStatusBar* FrameStatusBar = nullptr;
  QLabel* FrameStatusPanels[3] = {nullptr, nullptr, nullptr};
  TImagePicker* ImagePicker = nullptr;
  class QToolBar* FrameListToolBar = nullptr;

signals:
  // A frame has just been put on the screen.
  void FrameShown(int index);

private:
  void FrameListChange(int index);
  void ShowFirstFrameRead(const QImage& picture);
  void FitScrollContent();
  void PlayingChanged(bool playing);
  void ApplyStretch();
  void EnableViews();

  TStudioSession& session_;
  QWidget* previewTab_ = nullptr;
  QWidget* framesTab_ = nullptr;
  QWidget* scrollContent_ = nullptr;
  bool filling_ = false;
};

// The sizing handles, the piece-of-frame dialog and the clipboard preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>

#include "clipboard_form.h"
#include "insert_crop_form.h"
#include "mouse_util.h"
#include "stretch_handle.h"

namespace {
// Expects the handle box to reach 2 pixels beyond the control's left and top edges and 3 beyond
// its last pixel: the control covers x 16..40 and y 8..32, the box covers 14..43 and 6..35. The
// handle is also expected to move into the control's parent.
TEST(StretchHandleTest, AttachingSurroundsTheControl) {
  QWidget parent;
  parent.resize(200, 200);
  QWidget shape(&parent);
  shape.setGeometry(16, 8, 25, 25);
  TStretchHandle handle;
  handle.AttachControl(&shape);
  EXPECT_EQ(handle.geometry(), QRect(14, 6, 30, 30));
  EXPECT_EQ(handle.parentWidget(), &parent);
  EXPECT_TRUE(handle.isEnabled());

  QWidget second(&parent);
  second.setGeometry(60, 50, 10, 10);
  handle.AttachControl(&second);
  // A second attach of the same control must not add it again. With two controls the box surrounds
  // both, from (14, 6) to 3 past the second control's last pixel (69, 59).
  handle.AttachControl(&second);  // only once
  EXPECT_EQ(handle.ControlCount(), 2);
  EXPECT_EQ(handle.geometry(), QRect(QPoint(14, 6), QPoint(72, 62)));

  QWidget form;
  // A widget without a parent must make AttachControl throw EBadChild with this message.
  try {
    handle.AttachControl(&form);
    ADD_FAILURE() << "a window was taken";
  } catch (const EBadChild& error) {
    EXPECT_STREQ(error.what(), "Handles can not be attached to a Form!");
  }
  // After DetachAll the handle holds no controls, shrinks to 24 by 24 and is disabled.
  handle.DetachAll();
  EXPECT_EQ(handle.ControlCount(), 0);
  EXPECT_EQ(handle.size(), QSize(24, 24));
  EXPECT_FALSE(handle.isEnabled());
}

TEST(StretchHandleTest, HandleNumbersAndDraggedBounds) {
  struct Hit {
    QPoint at;
    int handle;
  };
  const QSize client(30, 30);
  // Corners give 1 to 4 (top left, top right, bottom left, bottom right) and side middles give 5
  // to 8 (top, left, bottom, right). The interior, and edge points away from a handle such as (10,
  // 2), give 0.
  const Hit hits[] = {{{0, 0}, 1}, {{29, 29}, 4}, {{29, 1}, 2}, {{1, 29}, 3}, {{15, 2}, 5},
                      {{16, 28}, 7}, {{2, 14}, 6}, {{28, 15}, 8}, {{15, 15}, 0}, {{10, 2}, 0}};
  for (const Hit& h : hits) EXPECT_EQ(HandleAt(h.at, client), h.handle) << h.at.x() << "," << h.at.y();

  struct Case {
    const char* name;
    int handle, grid;
    QPoint to, from;
    QRect expected;
  };
  const QRect current(14, 6, 30, 30);
  // Handle 0 moves the whole box. The grid snaps the control's position, which lies 2 inside the
  // box, so 16 + 5 = 21 snaps down to 16 and the box stays at 14. In "top left" the pointer moves
  // by (-5, -3), so the corner moves and the size grows by (5, 3). In "bottom right" the pointer
  // moves 22 left, so the control would be 3 wide; it comes out 5 and the box is 10.
  const Case cases[] = {
      {"move", 0, 1, {12, 7}, {2, 2}, QRect(24, 11, 30, 30)},
      {"move on an 8 grid: 21 snaps to 16", 0, 8, {7, 2}, {2, 2}, QRect(14, 6, 30, 30)},
      {"top left", 1, 1, {-3, -1}, {2, 2}, QRect(9, 3, 35, 33)},
      {"bottom right to width 3 gives 5", 4, 1, {7, 29}, {29, 29}, QRect(14, 6, 10, 30)},
      {"right side", 8, 1, {39, 15}, {29, 15}, QRect(14, 6, 40, 30)},
      {"bottom side", 7, 1, {15, 49}, {15, 29}, QRect(14, 6, 30, 50)},
  };
  for (const Case& c : cases) EXPECT_EQ(DraggedBounds(c.handle, c.to, c.from, current, c.grid, c.grid), c.expected) << c.name;
}

TEST(StretchHandleTest, MouseAndKeysMoveAndResizeTheControl) {
  QWidget parent;
  parent.resize(200, 200);
  QWidget shape(&parent);
  shape.setGeometry(16, 8, 25, 25);
  TStretchHandle handle;
  handle.AttachControl(&shape);
  // Drag from the middle: a move by (10, 20).
  Drag(&handle, {{15, 15}, {20, 25}, {25, 35}});
  EXPECT_EQ(shape.geometry(), QRect(26, 28, 25, 25));
  // The box follows the control, staying 2 above and to the left of it, and stays 30 by 30 while
  // the control is 25 by 25.
  EXPECT_EQ(handle.geometry(), QRect(shape.x() - 2, shape.y() - 2, 30, 30));
  // The bottom-right handle: 10 wider and 5 taller.
  Drag(&handle, {{28, 28}, {38, 33}});
  // Pressing at (28, 28) hits handle 4, and the drag by (10, 5) grows the 25 by 25 control to 35
  // by 30.
  EXPECT_EQ(shape.size(), QSize(35, 30));
  const QRect before = shape.geometry();
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  QApplication::sendEvent(&handle, &right);
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(&handle, &up);
  // Each arrow key moves the control by one pixel: right adds 1 to x and up takes 1 from y.
  EXPECT_EQ(shape.geometry(), before.translated(1, -1));
  // With Locked set, the same key leaves the control where it was.
  handle.Locked = true;
  QApplication::sendEvent(&handle, &right);
  EXPECT_EQ(shape.geometry(), before.translated(1, -1));
}

TBitmap Numbered(int width, int height) {
  // Index (x * 7 + y * 13) % 256, with 256 distinct palette entries, lets each piece pixel be
  // matched back to its place in the picture.
  TBitmap bitmap(width, height, 8);
  TPalette palette;
  for (int i = 0; i < 256; ++i) palette.push_back(TRGB{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
  bitmap.SetPalette(palette);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.SetIndexAt(x, y, (x * 7 + y * 13) % 256);
  return bitmap;
}

TEST(InsertCropFormTest, PieceIsThePictureUnderTheRectangle) {
  TInsertCropForm form;
  const TBitmap picture = Numbered(120, 90);
  form.SetPicture(picture);
  form.show();
  EXPECT_EQ(form.windowTitle(), "Insert piece of selected frame");
  // The handle starts on a 25 by 25 rectangle at (16, 8), which lies 2 inside the box.
  EXPECT_EQ(form.StchHandle->geometry(), QRect(14, 6, 30, 30));
  // Move the rectangle by (20, 30) with the handles.
  Drag(form.StchHandle, {{15, 15}, {35, 45}});
  // Dragging the middle by (20, 30) moves the piece from (16, 8) to (36, 38).
  EXPECT_EQ(form.PieceRect(), QRect(36, 38, 25, 25));
  const TBitmap piece = form.Piece();
  ASSERT_EQ(piece.Width(), 25);
  ASSERT_EQ(piece.Height(), 25);
  for (QPoint p : {QPoint(0, 0), QPoint(24, 24), QPoint(3, 17)})
    EXPECT_EQ(piece.IndexAt(p.x(), p.y()), picture.IndexAt(36 + p.x(), 38 + p.y()));
  // The piece keeps the picture's palette size, so the copied indexes still name the same colours.
  EXPECT_EQ(piece.Palette().size(), picture.Palette().size());
  form.accept();

  // A picture smaller than the rectangle gives only what lies inside it.
  form.SetPicture(Numbered(40, 20));
  form.show();
  // The rectangle stays at (36, 38) while the picture is only 40 by 20. Its x range 36..60
  // overlaps 36..39, but its y range 38..62 misses 0..19, so the intersection and the piece are
  // both empty.
  EXPECT_EQ(form.PieceRect(), QRect(36, 38, 25, 25).intersected(QRect(0, 0, 40, 20)));
  EXPECT_TRUE(form.Piece().Empty());
  form.reject();
}

TEST(ClipboardFormTest, ShowsTextBeforeAPicture) {
  TClipboardForm form;
  QImage red(30, 20, QImage::Format_RGB32);
  red.fill(Qt::red);
  struct Case {
    const char* name;
    bool text, image;
    TClipboardKind kind;
  };
  const Case cases[] = {{"empty", false, false, TClipboardKind::Empty},
                        {"text", true, false, TClipboardKind::Text},
                        {"bitmap", false, true, TClipboardKind::Bitmap},
                        {"both", true, true, TClipboardKind::Text}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMimeData data;
    if (c.text) data.setText("Hello");
    if (c.image) data.setImageData(red);
    form.ShowContent(&data);
    // When the data holds both text and a picture, text wins: the "both" case expects Text.
    EXPECT_EQ(form.Kind(), c.kind);
    switch (c.kind) {
      case TClipboardKind::Empty: EXPECT_TRUE(form.Preview().isNull()); break;
      case TClipboardKind::Bitmap:
        EXPECT_EQ(form.Preview().size(), QSize(30, 20));
        EXPECT_EQ(form.PreviewBitmap().ColorAt(5, 5).r, 255);
        break;
      // For text, the preview is a rendered image that is not null and has the same size as the
      // ClipboardImage widget.
      default:
        EXPECT_FALSE(form.Preview().isNull());
        EXPECT_EQ(form.ClipboardImage->size(), form.Preview().size());
        break;
    }
  }
}

// A picture with transparent pixels makes a frame with those pixels transparent (not
// black), and partly transparent ones blended over white.
TEST(ClipboardFormTest, PictureKeepsItsTransparentPixels) {
  // Pixel (0, 0) is opaque blue, (1, 0) is blue at alpha 128, and every other pixel is fully
  // transparent.
  QImage image(4, 2, QImage::Format_ARGB32);
  image.fill(qRgba(0, 0, 0, 0));
  image.setPixel(0, 0, qRgba(0, 0, 255, 255));
  image.setPixel(1, 0, qRgba(0, 0, 255, 128));
  QMimeData data;
  data.setImageData(image);
  TClipboardForm form;
  form.ShowContent(&data);
  ASSERT_EQ(form.Kind(), TClipboardKind::Bitmap);
  const TBitmap picture = form.PreviewBitmap();
  ASSERT_TRUE(picture.Transparent());
  // MaskAt is true where a pixel is transparent: the opaque and half-opaque pixels are not masked,
  // and the clear ones are.
  EXPECT_FALSE(picture.MaskAt(0, 0));
  EXPECT_FALSE(picture.MaskAt(1, 0));
  EXPECT_TRUE(picture.MaskAt(3, 1));
  EXPECT_EQ(picture.ColorAt(0, 0), (TRGB{0, 0, 255}));
  // The half-opaque blue is blended over white: 255 * (255 - 128) / 255 = 127 for red and green,
  // while blue stays 255.
  EXPECT_EQ(picture.ColorAt(1, 0), (TRGB{127, 127, 255}));
}
}  // namespace

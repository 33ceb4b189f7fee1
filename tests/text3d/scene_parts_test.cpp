// The designer's pieces that need no window: panel sizing, texture sizes and layout,
// the glyph code page and outlines.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTemporaryDir>

#include "designer_test_util.h"
#include "file_filter.h"
#include "glyph_outlines.h"
#include "image_conversion.h"
#include "scene_pictures.h"

namespace {

TEST(DesignerPanelSize, FitsWithin500By350) {
  struct Case {
    int w, h, panelW, panelH;
  } cases[] = {{1000, 100, 500, 50}, {400, 700, 200, 350}, {800, 800, 350, 350},
               {240, 120, 240, 120}, {1001, 1, 500, 0 + 1}, {501, 3, 500, 3}};
  // Each size is scaled down by one factor to fit 500 x 350 and is never enlarged. For example,
  // 800 x 800 takes 350/800 to give 350 x 350, and 501 x 3 gives 3 x 500/501 ≈ 2.99, expected as
  // 3.
  for (const Case& c : cases)
    EXPECT_EQ(DesignerPanelSize(c.w, c.h), QSize(c.panelW, c.panelH)) << c.w << " x " << c.h;
}

TEST(TexturePixels, StretchedToPowersOfTwoTopRowFirstPaddedRows) {
  // TextureDimension gives the smallest power of two not below its argument: 100 becomes 128,
  // while 64 and 1 stay as they are.
  EXPECT_EQ(TextureDimension(64), 64);
  EXPECT_EQ(TextureDimension(100), 128);
  EXPECT_EQ(TextureDimension(1), 1);
  QTemporaryDir dir;
  TBitmap picture(2, 2, 24);  // top row red, bottom row blue
  picture.SetColorAt(0, 0, {255, 0, 0});
  picture.SetColorAt(1, 0, {255, 0, 0});
  picture.SetColorAt(0, 1, {0, 0, 255});
  picture.SetColorAt(1, 1, {0, 0, 255});
  const QString path = dir.filePath("t.png");
  ASSERT_TRUE(BitmapToImage(picture).save(path));
  const TRgbPicture texture = LoadTexturePixels(path, 1024);
  ASSERT_EQ(texture.Width, 2);
  ASSERT_EQ(texture.Pixels.size(), 16u) << "rows of 6 bytes padded to 8";
  // The top-left pixel's red comes first, so rows run top down in RGB order; byte 8 + 2 is the
  // blue of the bottom row's first pixel.
  EXPECT_EQ(texture.Pixels[0], 255);
  EXPECT_EQ(texture.Pixels[8 + 2], 255);
  // The same 2 x 2 file is refused when the second argument is 1 instead of 1024.
  EXPECT_THROW(LoadTexturePixels(path, 1), ETextureError);
  const TRgbPicture background = LoadBackgroundPicture(path, 3, 2);
  // Stretched to 3 x 2, each row holds 9 bytes padded to 12, so 24 in all; byte 2 is blue here
  // because the bottom row comes first.
  EXPECT_EQ(background.Pixels.size(), 24u);
  EXPECT_EQ(background.Pixels[2], 255) << "bottom row first";
}

TEST(GlyphOutlines, CodePageAndOutlines) {
  EXPECT_EQ(EncodeGlyphText(QStringLiteral("Ab")), "Ab");
  // Each of these Cyrillic letters and the euro sign becomes one byte, and a character outside the
  // code page becomes '?'.
  EXPECT_EQ(EncodeGlyphText(QString::fromUtf8("Жж€")), "\xc6\xe6\x88");
  EXPECT_EQ(EncodeGlyphText(QString::fromUtf8("漢")), "?");
  QString note;
  const QFont font = OutlineFont(QFont(QStringLiteral("No Such Font Family 123")), &note);
  EXPECT_TRUE(note.contains("No Such Font Family 123")) << note.toStdString();
  const QPainterPath a = GlyphPath(font, QLatin1Char('A'));
  ASSERT_FALSE(a.isEmpty());
  // Em units, standing on the baseline and growing upward.
  EXPECT_GT(a.boundingRect().top(), -0.05);
  EXPECT_GT(a.boundingRect().bottom(), 0.5);
  EXPECT_LT(a.boundingRect().bottom(), 1.0);
}

// The faces cover the outline exactly: holes stay open, nothing sticks out.
TEST(GlyphOutlines, TrianglesCoverTheOutline) {
  const QFont font = OutlineFont(QFont(QStringLiteral("Times New Roman")), nullptr);
  const QString characters = QString::fromUtf8("ABDOPQRabdegopq04689&%@ЖЯёфщ");
  for (QChar ch : characters) {
    SCOPED_TRACE(QString(ch).toStdString());
    const QPainterPath path = GlyphPath(font, ch);
    const auto triangles = TessellateOutline(path);
    // Tessellation returns a flat list of corners, three per triangle, each read by its first two
    // coordinates.
    ASSERT_EQ(triangles.size() % 3, 0u);
    // Both drawn at 100 pixels per em, without antialiasing.
    const QTransform view = QTransform::fromTranslate(20, 110).scale(100, -100);
    QImage outline(160, 160, QImage::Format_Grayscale8), faces = outline;
    outline.fill(0);
    faces.fill(0);
    QPainter(&outline).fillPath(view.map(path), Qt::white);
    {
      QPainter painter(&faces);
      painter.setPen(Qt::NoPen);
      painter.setBrush(Qt::white);
      for (size_t i = 0; i < triangles.size(); i += 3) {
        QPointF corners[3];
        for (int k = 0; k < 3; ++k) corners[k] = view.map(QPointF(triangles[i + k][0], triangles[i + k][1]));
        painter.drawPolygon(corners, 3);
      }
    }
    int differ = 0, inside = 0;
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 160; ++x) {
        inside += qGray(outline.pixel(x, y)) > 127;
        differ += (qGray(outline.pixel(x, y)) > 127) != (qGray(faces.pixel(x, y)) > 127);
      }
    ASSERT_GT(inside, 100);
    // Fewer than 4% of the outline's pixels may differ, e.g. fewer than 100 of 2500; a filled hole
    // or a triangle sticking out would exceed that.
    EXPECT_LT(differ, inside / 25) << differ << " of " << inside;
  }
}

TEST(FileFilter, PairsBecomeQtFilters) {
  // Each label|patterns pair becomes 'label (patterns)' with semicolons turned into spaces, and
  // the pairs are joined by ';;'.
  EXPECT_EQ(QtFileFilter("All|*.bmp;*.jpg|BMP|*.bmp"), "All (*.bmp *.jpg);;BMP (*.bmp)");
}

}  // namespace

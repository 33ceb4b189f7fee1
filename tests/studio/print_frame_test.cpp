// Printing a frame: one frame pixel to one point, centred on the page. Printed to a
// PDF file and rasterised with pdftoppm, as a printer would put it on paper: the
// pixels stay sharp blocks (no JPEG smear, no smoothing).
#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>

#include "animation_commands.h"
#include "bitmap.h"

namespace {

TEST(PrintFrame, LandsCentredAtOnePointPerPixel) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A 100 x 50 red frame with a blue top-left pixel, on a 400 x 300 point page.
  TBitmap picture(100, 50, 24);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) picture.SetColorAt(x, y, TRGB{255, 0, 0});
  picture.SetColorAt(0, 0, TRGB{0, 0, 255});

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("frame.pdf"));
  printer.setPageLayout(QPageLayout(QPageSize(QSizeF(400, 300), QPageSize::Point), QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0), QPageLayout::Point));
  PrintFramePicture(printer, picture);

  // At 144 dots per inch a point is two dots: the page is 800 x 600, the frame
  // 200 x 100 at (300, 250), its first pixel a 2 x 2 block.
  QProcess rasterise;
  rasterise.start("pdftoppm", {"-r", "144", "-png", "-singlefile", dir.filePath("frame.pdf"), dir.filePath("page")});
  ASSERT_TRUE(rasterise.waitForFinished(60000));
  ASSERT_EQ(rasterise.exitCode(), 0) << rasterise.readAllStandardError().toStdString();
  const QImage page(dir.filePath("page.png"));
  ASSERT_EQ(page.size(), QSize(800, 600));

  QRect inked;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (page.pixelColor(x, y).lightness() < 200) inked |= QRect(x, y, 1, 1);
  EXPECT_EQ(inked, QRect(300, 250, 200, 100));
  const QColor corner = page.pixelColor(inked.left() + 1, inked.top() + 1);
  EXPECT_GT(corner.blue(), 200);
  EXPECT_LT(corner.red(), 60);
  const QColor next = page.pixelColor(inked.left() + 3, inked.top() + 3);
  EXPECT_GT(next.red(), 200) << "the blue pixel is one point wide, not smoothed into its neighbours";
  EXPECT_LT(next.blue(), 60);
}

}  // namespace

/*
 * Builds the host's two-frame document and a shown designer form that is ready once its GL panel
 * is valid. It also provides pixel helpers that bound or count the pixels of a read-back picture
 * passing a colour test.
 */
#include "designer_test_util.h"

#include <QApplication>

#include "toolkit_test_util.h"

TTestHost::TTestHost() : document(std::make_unique<TGifDocument>()) {
  document->SetWidth(240);
  document->SetHeight(120);
  document->AppendFrame(PatternBitmap(240, 120, 8, 256, false));
  document->AppendFrame(PatternBitmap(80, 40, 8, 256, false));
}

TDesignerFixture::TDesignerFixture()
    : form(std::make_unique<TGLTextForm>(host, dialogs)) {
  form->SetPanelSize(QSize(240, 120));
  form->show();
  WaitUntil([this] { return form->Panel()->isValid(); });
}

TDesignerFixture::~TDesignerFixture() { form.reset(); }

QRect InkBounds(const QImage& image, const TPixelTest& test) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (test(image.pixel(x, y))) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

int CountPixels(const QImage& image, const TPixelTest& test, const QRect& area) {
  // A null area means the whole image; any other area is clipped to it, so an area wholly outside
  // the image counts 0.
  const QRect box = area.isNull() ? image.rect() : area & image.rect();
  int count = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) count += test(image.pixel(x, y));
  return count;
}

bool IsSelectionBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

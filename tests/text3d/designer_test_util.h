// A designer on a small animation, and what the tests look for in its pictures.
#pragma once

#include <QImage>
#include <QRect>
#include <functional>
#include <memory>

#include "designer_host.h"
#include "gif_document.h"
#include "gl_text_form.h"
#include "option_dialogs.h"

// The main window's side: a document, the selected frame and what was asked of it.
class TTestHost : public TDesignerHost {
public:
  TTestHost();
  TGifDocument* Document() override { return document.get(); }
  int SelectedFrame() override { return selected; }
  void MarkModified() override { ++modified; }
  void FrameReplaced() override { ++replaced; }
  void PreviousFrame() override { selected = std::max(selected - 1, 0); }
  void NextFrame() override { selected = std::min(selected + 1, document->FrameItems().ItemCount() - 1); }

  std::unique_ptr<TGifDocument> document;
  int selected = 0;
  int modified = 0, replaced = 0;
};

// Frame 0 is 240 x 120 (the panel's size), frame 1 is 80 x 40.
struct TDesignerFixture {
  TDesignerFixture();
  ~TDesignerFixture();
  TTestHost host;
  TDesignerDialogs dialogs;
  std::unique_ptr<TGLTextForm> form;
};

using TPixelTest = std::function<bool(QRgb)>;
// Bounding box of the pixels that pass (empty when none).
QRect InkBounds(const QImage& image, const TPixelTest& test);
int CountPixels(const QImage& image, const TPixelTest& test, const QRect& area = {});
bool IsSelectionBlue(QRgb c);

// Documents and pictures through the clipboard, in one process.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "clipboard.h"
#include "gif_errors.h"
#include "image_conversion.h"
#include "toolkit_test_util.h"

namespace {
// Two 9 x 5 frames built from different PatternBitmap settings, so a swapped or merged frame shows
// up in the colour checks.
std::unique_ptr<TGifDocument> TwoFrameDocument() {
  auto document = std::make_unique<TGifDocument>();
  document->AppendFrame(PatternBitmap(9, 5, 8, 256, false));
  document->AppendFrame(PatternBitmap(9, 5, 4, 16, false));
  return document;
}

// Returns the what() text of any std::exception the call throws, or '(no error)' when none is
// thrown, so a wrong error shows as a string mismatch; other throw types pass through.
std::string ErrorOf(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Clipboard, DocumentGoesAsGifAndAsPicture) {
  // Cleared first so that formats left by an earlier test cannot satisfy the checks below.
  QGuiApplication::clipboard()->clear();
  auto document = TwoFrameDocument();
  SaveToClipboard(*document);
  ASSERT_TRUE(ClipboardHasFormat(TClipboardFormat::GifImage));
  ASSERT_TRUE(ClipboardHasFormat(TClipboardFormat::Bitmap));
  EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->data("image/gif").startsWith("GIF8"));

  TGifDocument pasted;
  LoadFromClipboard(pasted, TClipboardFormat::GifImage);
  // Pasting the GIF brings back both frames and the 9 x 5 logical screen.
  ASSERT_EQ(pasted.FrameItems().ItemCount(), 2);
  EXPECT_EQ(pasted.Width(), 9);
  EXPECT_EQ(pasted.Height(), 5);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(CompareColors(*pasted.FrameItems().FrameAt(i)->FrameBitmap(),
                            *document->FrameItems().FrameAt(i)->FrameBitmap()),
              "")
        << "frame " << i;

  // The picture beside it is the first frame on the logical screen.
  TGifDocument asPicture;
  LoadFromClipboard(asPicture, TClipboardFormat::Bitmap);
  // The bitmap format yields a single frame equal to the first one.
  ASSERT_EQ(asPicture.FrameItems().ItemCount(), 1);
  EXPECT_EQ(CompareColors(*asPicture.FrameItems().FrameAt(0)->FrameBitmap(),
                          *document->FrameItems().FrameAt(0)->FrameBitmap()),
            "");
}

TEST(Clipboard, FramePictureComesBackAsOneFrame) {
  struct Case {
    const char* label;
    TBitmap picture;
  };
  const Case cases[] = {
      {"palette picture", PatternBitmap(11, 6, 8, 40, false)},
      {"palette picture with a mask", PatternBitmap(11, 6, 8, 40, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A single picture goes only as a bitmap, not as GIF data.
    CopyBitmapToClipboard(c.picture);
    EXPECT_FALSE(ClipboardHasFormat(TClipboardFormat::GifImage));
    TGifDocument document;
    LoadFromClipboard(document, TClipboardFormat::Bitmap);
    ASSERT_EQ(document.FrameItems().ItemCount(), 1);
    TGifFrame& frame = *document.FrameItems().FrameAt(0);
    EXPECT_EQ(frame.FrameWidth(), 11);
    EXPECT_EQ(frame.FrameHeight(), 6);
    // The frame has transparency exactly when the picture had a mask.
    EXPECT_EQ(frame.HasTransparency(), c.picture.Transparent());
    // Masked pixels are transparent in the frame; the others keep their colours
    // (a masked picture arrives as 24 bits and is reduced, 40 colours fit).
    TBitmap shown = *frame.FrameBitmap();
    // Copies the frame's mask into the copy at one byte per pixel, row-major at y * width + x (for
    // 11 wide, (3, 2) is byte 25), so CompareColors treats masked pixels as the source picture
    // does.
    if (const TBitmap* mask = frame.FrameMask()) {
      std::vector<uint8_t> bytes(size_t(shown.Width()) * shown.Height());
      for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x) bytes[size_t(y) * shown.Width() + x] = mask->IndexAt(x, y);
      shown.SetMask(bytes);
    }
    EXPECT_EQ(CompareColors(shown, c.picture), "");
  }
}

TEST(Clipboard, WhatCannotBeLoadedSaysSo) {
  auto setText = [] { QGuiApplication::clipboard()->setText("hello"); };
  auto setJunkGif = [] {
    // setMimeData takes ownership of this object, so it is not deleted here.
    auto* data = new QMimeData;
    data->setData("image/gif", "not a gif at all");
    QGuiApplication::clipboard()->setMimeData(data);
  };
  struct Case {
    const char* label;
    std::function<void()> fill;
    TClipboardFormat format;
    std::string error;
  };
  // Both formats on an empty or text-only clipboard report UnsupportedClipboardFormat, while GIF
  // bytes without a valid header report InvalidSignature instead.
  const Case cases[] = {
      {"empty clipboard, GIF", [] { QGuiApplication::clipboard()->clear(); }, TClipboardFormat::GifImage,
       GifText::UnsupportedClipboardFormat},
      {"empty clipboard, bitmap", [] { QGuiApplication::clipboard()->clear(); }, TClipboardFormat::Bitmap,
       GifText::UnsupportedClipboardFormat},
      {"text only, bitmap", setText, TClipboardFormat::Bitmap, GifText::UnsupportedClipboardFormat},
      {"text only, GIF", setText, TClipboardFormat::GifImage, GifText::UnsupportedClipboardFormat},
      {"damaged GIF data", setJunkGif, TClipboardFormat::GifImage, GifText::InvalidSignature},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.fill();
    TGifDocument document;
    EXPECT_EQ(ErrorOf([&] { LoadFromClipboard(document, c.format); }), c.error);
  }
}

TEST(Clipboard, EmptyDocumentLeavesTheClipboardAlone) {
  QGuiApplication::clipboard()->setText("kept");
  TGifDocument empty;
  // With no frames to copy, the clipboard keeps its text.
  SaveToClipboard(empty);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
  EXPECT_FALSE(ClipboardHasFormat(TClipboardFormat::GifImage));
}
}  // namespace

// Another program's picture with alpha: fully transparent pixels stay transparent,
// partly transparent ones are blended over the white canvas, as a PNG file's are.
namespace {
QImage AlphaSample() {
  QImage image(3, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(255, 0, 0, 255));  // opaque red
  image.setPixel(1, 0, qRgba(255, 0, 0, 128));  // half red over white
  image.setPixel(2, 0, qRgba(0, 0, 0, 0));      // transparent
  return image;
}
}  // namespace

TEST(Clipboard, PictureWithAlphaKeepsTransparencyAndBlendsTheRest) {
  const TBitmap picture = BitmapFromClipboardImage(AlphaSample());
  ASSERT_TRUE(picture.Transparent());
  // Only the pixel with alpha 0 is masked; alpha 128 counts as opaque after blending.
  EXPECT_FALSE(picture.MaskAt(0, 0));
  EXPECT_FALSE(picture.MaskAt(1, 0));
  EXPECT_TRUE(picture.MaskAt(2, 0));
  EXPECT_EQ(picture.ColorAt(0, 0), (TRGB{255, 0, 0}));
  // Red at alpha 128 over white: green and blue are 255 - 128 = 127, and red stays 255.
  EXPECT_EQ(picture.ColorAt(1, 0), (TRGB{255, 127, 127}));

  QMimeData data;
  data.setImageData(AlphaSample());
  TGifDocument document;
  // The same picture goes through mime data into a document, where transparency becomes the
  // frame's transparent index.
  LoadFromMimeData(document, data, TClipboardFormat::Bitmap);
  TGifFrame* frame = document.FrameItems().FrameAt(0);
  ASSERT_TRUE(frame->HasTransparency()) << "the transparent pixel needs a transparent index";
  const TBitmap* bitmap = frame->FrameBitmap();
  // The fully transparent pixel takes the transparent index, while the half-transparent one keeps
  // a colour.
  EXPECT_EQ(frame->PixelAt(2, 0), frame->ControlExtension()->TransparentIndex());
  EXPECT_NE(frame->PixelAt(1, 0), frame->ControlExtension()->TransparentIndex());
  const TRGB half = bitmap->ColorAt(1, 0);
  EXPECT_EQ(half.r, 255);
  // The frame's colours are allowed 8 either way of 127, unlike the exact check on the bitmap
  // above.
  EXPECT_NEAR(half.g, 127, 8);
  EXPECT_NEAR(half.b, 127, 8);
}

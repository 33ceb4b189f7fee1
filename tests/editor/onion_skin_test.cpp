// Onion skin: the previous frame shows faintly over the picture on screen, follows
// its toggle, and never reaches the saved picture.
#include <gtest/gtest.h>

#include <QAction>

#include "edit_form.h"
#include "gif_document.h"
#include "mouse_util.h"
#include "onion_skin.h"
#include "toolkit_test_util.h"

namespace {

TBitmap Filled(int width, int height, TRGB color) {
  TBitmap picture(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.SetColorAt(x, y, color);
  return picture;
}

class OnionSkinTest : public ::testing::Test {
protected:
  void SetUp() override {
    form.OpenFrame(Filled(20, 10, {0, 0, 255}), 1);
    // Red where the previous frame showed something: its right half showed nothing.
    TBitmap previous = Filled(20, 10, {255, 0, 0});
    // Mask entries of 1 mark the right half, columns 10 to 19, as showing nothing; the left half
    // stays 0.
    std::vector<uint8_t> mask(200, 0);
    for (int y = 0; y < 10; ++y)
      for (int x = 10; x < 20; ++x) mask[size_t(y) * 20 + x] = 1;
    previous.SetMask(mask);
    form.OnionSkin->SetPreviousFrame(previous);
    // Captures the picture the form hands out when the frame is saved, for the last test.
    form.OnSaveFrame = [this](const TBitmap& picture) { saved = picture; };
    form.show();
  }
  void TearDown() override {
    form.SaveAction->setEnabled(false);
    form.hide();
  }
  // Reads the pixel as it is painted on screen and forces alpha to opaque, so it compares equal to
  // qRgb values.
  QRgb Shown(int x, int y) { return form.EditingImage->grab().toImage().pixel(x, y) | 0xFF000000; }

  TEditForm form;
  TBitmap saved;
};

TEST_F(OnionSkinTest, PreviousFrameShowsFaintlyWhereItShowedAnything) {
  // In the left half, where the previous frame is opaque red, red is mixed in while blue stays
  // over 150.
  const QRgb blended = Shown(3, 3);
  EXPECT_GT(qRed(blended), 40) << "the previous frame shows";
  EXPECT_GT(qBlue(blended), 150) << "faintly: the frame being painted still leads";
  EXPECT_EQ(Shown(15, 3), qRgb(0, 0, 255)) << "where it showed nothing, nothing is added";
  EXPECT_EQ(form.findChild<QAction*>("OnionSkinAction"), form.OnionSkin->ToggleAction);
}

TEST_F(OnionSkinTest, ToggleAndFirstFrameShowThePictureAlone) {
  struct Case {
    const char* name;
    bool on;
    bool previous;
  } cases[] = {{"toggled off", false, true}, {"first frame", true, false}, {"back on", true, true}};
  for (const Case& c : cases) {
    form.OnionSkin->ToggleAction->setChecked(c.on);
    // An empty TBitmap means no previous frame, as on the first frame.
    form.OnionSkin->SetPreviousFrame(c.previous ? Filled(20, 10, {255, 0, 0}) : TBitmap());
    const bool plain = Shown(3, 3) == qRgb(0, 0, 255);
    // The picture shows unchanged unless the toggle is on and a previous frame is set.
    EXPECT_EQ(plain, !(c.on && c.previous)) << c.name;
  }
}

TEST_F(OnionSkinTest, SavedPictureHoldsOnlyWhatWasPainted) {
  form.ChooseTool(TEditTool::Pen);
  Drag(form.EditingImage, {{2, 5}, {8, 5}});
  form.SaveActionExecute();
  ASSERT_EQ(saved.Width(), 20);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const TRGB c = saved.ColorAt(x, y);
      // Red must be 0 everywhere, so no red from the previous frame got into the saved pixels.
      EXPECT_EQ(c.r, 0) << x << "," << y << ": the skin reached the picture";
    }
  EXPECT_FALSE(saved.Transparent());
}

}  // namespace

// The frame editor driven with synthetic mouse input; results are read back from
// the frame the editor saved into.
#include <gtest/gtest.h>

#include <QTest>

#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QMessageBox>
#include <QComboBox>
#include <QSet>

#include "edit_form.h"
#include "frame_list_edits.h"
#include "gamma_panel.h"
#include "gif_document.h"
#include "mouse_util.h"
#include "paint_tools.h"
#include "text_form.h"
#include "toolkit_test_util.h"

namespace {
// Each colour keeps red in the lowest byte and blue in the third, so 0x0000FF is red; the
// colour-text test below reads 0x0000FF back as clRed.
constexpr TColor Red = 0x0000FF, Green = 0x00FF00, Blue = 0xFF0000, White = 0xFFFFFF, Black = 0;

// Fixture: a one-frame document holding a 60 x 50 white picture, open in the editor. Each save
// goes straight back into that frame, so tests check results in the frame and not in the editor's
// own copy.
class EditFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A 24-bit bitmap with every byte 0xFF has all three channels at 255, so every pixel starts
    // white.
    TBitmap white(60, 50, 24);
    std::fill(white.Pixels().begin(), white.Pixels().end(), 0xFF);
    document.ConversionReduction = ReductionNone;  // few colours: kept exactly
    document.AppendFrame(white);
    // The editor works on the frame's stored picture as index 0, and OnSaveFrame writes each save
    // back into the same frame.
    form.OpenFrame(*Frame()->FrameBitmap(), 0);
    form.OnSaveFrame = [this](const TBitmap& picture) { Frame()->ReplaceFromGraphic(&picture); };
    form.show();
    // Tests rely on these defaults: black pen, white background, fill style 1 (outline plus
    // inside, as the fill-style cases show) and lines one pixel wide.
    form.GammaPanel1->SetForegroundColor(Black);
    form.GammaPanel1->SetBackgroundColor(White);
    form.ChooseFillStyle(1);
    form.ChooseLineWidth(1);
  }
  void TearDown() override {
    form.SaveAction->setEnabled(false);  // no question on the way out
    form.hide();
  }

  TGifFrame* Frame() { return document.FrameItems().ItemAt(0); }
  QWidget* Image() { return form.EditingImage; }
  // Saves into the frame and reads the frame's picture back.
  const TBitmap& Saved() {
    form.SaveActionExecute();
    return *Frame()->FrameBitmap();
  }
  // Turns the bitmap's RGB triple into a TColor, so results compare directly with the constants
  // above.
  static TColor At(const TBitmap& b, int x, int y) { return RGBToColor(b.ColorAt(x, y)); }
  static int Count(const TBitmap& b, TColor color) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) n += At(b, x, y) == color;
    return n;
  }
  // Pixels of the colour outside the rectangle (right and bottom exclusive).
  static int CountOutside(const TBitmap& b, TColor color, QRect inside) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
      for (int x = 0; x < b.Width(); ++x) n += !inside.contains(x, y) && At(b, x, y) == color;
    return n;
  }

  TGifDocument document;
  TEditForm form;
};

// The index passed to OpenFrame counts from zero and the title counts from one, so index 2 shows
// as "frame - 3". The form is hidden around the reopen and shown again.
TEST_F(EditFormTest, OpeningNamesTheFrameAndStartsUnmodified) {
  form.hide();
  form.OpenFrame(*Frame()->FrameBitmap(), 2);
  form.show();
  EXPECT_EQ(form.windowTitle(), "Editing frame - 3");
  EXPECT_EQ(form.EditingImage->size(), QSize(60, 50));
  EXPECT_FALSE(form.SaveAction->isEnabled());
  EXPECT_FALSE(form.UndoAction->isEnabled());
  EXPECT_FALSE(form.RedoAction->isEnabled());
}

TEST_F(EditFormTest, LineLeavesNoRubberBandBehind) {
  form.GammaPanel1->SetForegroundColor(Red);
  form.ChooseTool(TEditTool::Line);
  // The pointer wanders through (30,30) and (15,40) before it ends at (20,2). Each step draws a
  // temporary line, and only the last one may stay.
  Drag(Image(), {{2, 2}, {30, 30}, {15, 40}, {20, 2}});
  const TBitmap& saved = Saved();
  EXPECT_EQ(At(saved, 2, 2), Red);
  EXPECT_EQ(At(saved, 11, 2), Red);
  EXPECT_EQ(At(saved, 19, 2), Red);
  EXPECT_GE(Count(saved, Red), 18);
  // Only the line's row changed: the bands drawn on the way were taken away again.
  EXPECT_EQ(CountOutside(saved, White, QRect(2, 2, 19, 1)), 60 * 50 - 19);
}

TEST_F(EditFormTest, FilledRectangleHasOutlineInPenAndInsideInBrush) {
  form.GammaPanel1->SetForegroundColor(Blue);
  form.GammaPanel1->SetBackgroundColor(Green);
  form.ChooseTool(TEditTool::Rectangle);
  // The shape runs from (5,5) to (16,12) and only the end point counts, so it spans x 5..15 and y
  // 5..11: 11 x 7 pixels. The outline has 2*11 + 2*5 = 32 pixels and the inside 9*5 = 45.
  Drag(Image(), {{5, 5}, {40, 30}, {8, 7}, {16, 12}});
  const TBitmap& saved = Saved();
  // From the start point up to (not including) the end point.
  EXPECT_EQ(At(saved, 5, 5), Blue);
  EXPECT_EQ(At(saved, 15, 11), Blue);
  EXPECT_EQ(At(saved, 10, 8), Green);
  EXPECT_EQ(At(saved, 16, 12), White);
  EXPECT_EQ(Count(saved, Blue), 2 * 11 + 2 * 5);
  EXPECT_EQ(Count(saved, Green), 9 * 5);
  EXPECT_EQ(Count(saved, White), 60 * 50 - 11 * 7);
}

TEST_F(EditFormTest, FillStylesDecideOutlineAndInside) {
  struct Case {
    int style;
    int outline, inside;
  };
  // Style 1 draws outline and inside (32, 45). Style 2 draws only the outline. Style 3 draws only
  // the inside, 10 x 6 = 60 pixels for the same 11 x 7 box.
  const Case cases[] = {{1, 32, 45}, {2, 32, 0}, {3, 0, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // Each case starts from a white picture and saves on its own, so counts never carry over from
    // the previous style.
    form.MutablePicture().fill(Qt::white);
    form.GammaPanel1->SetForegroundColor(Blue);
    form.GammaPanel1->SetBackgroundColor(Green);
    form.ChooseFillStyle(c.style);
    form.ChooseTool(TEditTool::Rectangle);
    Drag(Image(), {{5, 5}, {16, 12}});
    const TBitmap& saved = Saved();
    EXPECT_EQ(Count(saved, Blue), c.outline);
    // Without an outline the inside is one pixel short on the right and bottom.
    EXPECT_EQ(Count(saved, Green), c.inside);
  }
}

TEST_F(EditFormTest, FloodFillStopsAtTheBorder) {
  // Step one is an outline-only black rectangle, x 4..19 and y 4..15. Its hollow inside is x 5..18
  // by y 5..14, which is 14 x 10 = 140 pixels.
  form.ChooseFillStyle(2);
  form.ChooseTool(TEditTool::Rectangle);
  Drag(Image(), {{4, 4}, {20, 16}});
  form.GammaPanel1->SetBackgroundColor(Red);
  form.ChooseFillStyle(1);
  // The test expects the fill in the background colour, red here. It spreads only over the white
  // pixels joined to (10,10), so it stops at the black border.
  form.ChooseTool(TEditTool::Fill);
  Press(Image(), {10, 10});
  Release(Image(), {10, 10});
  const TBitmap& saved = Saved();
  EXPECT_EQ(Count(saved, Red), 14 * 10);
  EXPECT_EQ(At(saved, 5, 5), Red);
  EXPECT_EQ(At(saved, 4, 4), Black);
  EXPECT_EQ(At(saved, 3, 3), White);
  EXPECT_EQ(At(saved, 30, 30), White);
}

TEST_F(EditFormTest, UndoThenRedo) {
  form.GammaPanel1->SetForegroundColor(Red);
  form.ChooseTool(TEditTool::Pen);
  Drag(Image(), {{1, 1}, {10, 1}});
  ASSERT_TRUE(form.UndoAction->isEnabled());
  form.UndoActionExecute();
  EXPECT_FALSE(form.UndoAction->isEnabled());
  EXPECT_TRUE(form.RedoAction->isEnabled());
  // Undo keeps Save enabled even though the only edit was taken back.
  EXPECT_TRUE(form.SaveAction->isEnabled());
  // Saving while the stroke is undone writes the unchanged white picture, so no red reaches the
  // frame.
  EXPECT_EQ(Count(Saved(), Red), 0);
  form.RedoActionExecute();
  EXPECT_TRUE(form.UndoAction->isEnabled());
  EXPECT_FALSE(form.RedoAction->isEnabled());
  const TBitmap& saved = Saved();
  EXPECT_EQ(At(saved, 1, 1), Red);
  EXPECT_EQ(At(saved, 10, 1), Red);
}

TEST_F(EditFormTest, ManyStrokesUndoneAndRedoneOneByOneWithTheKeys) {
  // Three strokes, each in its own colour and row; every undo takes back the last.
  const TColor colors[] = {Red, Green, Blue};
  form.ChooseTool(TEditTool::Pen);
  for (int i = 0; i < 3; ++i) {
    form.GammaPanel1->SetForegroundColor(colors[i]);
    // Strokes lie on rows 1, 6 and 11 and are sampled at x 10.
    Drag(Image(), {{1, 1 + 5 * i}, {20, 1 + 5 * i}});
  }
  // Key shortcuts only fire for an active window, so the form is activated before the synthetic
  // key presses.
  QApplication::setActiveWindow(&form);
  auto strokes = [this] {
    // Each check saves first, so the frame always matches the editor's current picture. The undo
    // buttons are checked separately, without saving.
    const TBitmap& saved = Saved();
    return std::vector<bool>{At(saved, 10, 1) == Red, At(saved, 10, 6) == Green, At(saved, 10, 11) == Blue};
  };
  ASSERT_EQ(strokes(), (std::vector<bool>{true, true, true}));
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(strokes(), (std::vector<bool>{true, true, false}));
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(strokes(), (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(form.UndoAction->isEnabled());
  // Ctrl+Y and Ctrl+Shift+Z both redo, one step each, which brings back red and then green.
  QTest::keyClick(&form, Qt::Key_Y, Qt::ControlModifier);
  QTest::keyClick(&form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(strokes(), (std::vector<bool>{true, true, false}));
  // A new stroke forgets what was undone.
  form.GammaPanel1->SetForegroundColor(Black);
  Drag(Image(), {{1, 30}, {20, 30}});
  EXPECT_FALSE(form.RedoAction->isEnabled());
  // The black stroke and then the green one are undone, which leaves only red.
  form.UndoActionExecute();
  form.UndoActionExecute();
  EXPECT_EQ(strokes(), (std::vector<bool>{true, false, false}));
}

TEST_F(EditFormTest, SelectionRectangleFromTheDrag) {
  struct Case {
    const char* name;
    QPoint from, to;
    QRect source, frame;
  };
  // In each case the source starts one pixel past the smaller corner and ends on the larger one.
  // Forwards, (10,20) to (50,40) gives x 11..50 and y 21..40, that is 40 x 20. The frame is 3
  // pixels wider and taller. Past the right edge, the source is cut at width 60 (60 - 41 = 19).
  // From outside the top left, the source starts at (1,1).
  const Case cases[] = {
      {"backwards", {50, 40}, {10, 20}, QRect(11, 21, 40, 20), QRect(11, 21, 43, 23)},
      {"forwards", {10, 20}, {50, 40}, QRect(11, 21, 40, 20), QRect(11, 21, 43, 23)},
      {"past the right edge", {40, 5}, {90, 9}, QRect(41, 6, 19, 4), QRect(41, 6, 22, 7)},
      {"from outside the top left", {-5, -7}, {3, 2}, QRect(1, 1, 3, 2), QRect(1, 1, 6, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TSelectionPlace place = SelectionFromDrag(c.from, c.to, QSize(60, 50));
    EXPECT_EQ(place.Source, c.source);
    EXPECT_EQ(place.Frame, c.frame);
  }
  // A drag that starts and ends on the same point selects nothing.
  EXPECT_TRUE(SelectionFromDrag({7, 7}, {7, 7}, QSize(60, 50)).Source.isEmpty());

  // The editor places its dotted frame there and takes those pixels.
  form.MutablePicture().setPixel(11, 21, qRgb(255, 0, 0));
  form.MutablePicture().setPixel(50, 40, qRgb(0, 0, 255));
  form.ChooseTool(TEditTool::Select);
  Drag(Image(), {{50, 40}, {30, 30}, {10, 20}});
  EXPECT_TRUE(form.HasFloatingSelection());
  EXPECT_EQ(form.SelectFrameGeometry(), QRect(11, 21, 43, 23));
  EXPECT_EQ(form.SelectionRect(), QRect(11, 21, 40, 20));
  // Making a selection alone is no undoable change.
  EXPECT_FALSE(form.UndoAction->isEnabled());
  // The rubber band left nothing behind.
  const TBitmap& saved = Saved();
  EXPECT_EQ(Count(saved, White), 60 * 50 - 2);
}

TEST_F(EditFormTest, MovedSelectionCopiesThePiece) {
  for (int y = 11; y <= 13; ++y)
    for (int x = 11; x <= 13; ++x) form.MutablePicture().setPixel(x, y, qRgb(0, 0, 255));
  form.ChooseTool(TEditTool::Select);
  // Dragging from (10,10) to (13,13) selects source (11,11,3,3), which is the 3 x 3 blue block.
  // The frame then starts at (11,11).
  Drag(Image(), {{10, 10}, {13, 13}});
  ASSERT_TRUE(form.HasFloatingSelection());
  QWidget* piece = form.findChild<QWidget*>("SelectImage");
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(piece->geometry(), QRect(12, 12, 3, 3));  // one pixel inside the frame
  // Moving the pointer from (1,1) to (11,6) over the piece shifts the frame by (10,5), from
  // (11,11) to (21,16).
  Drag(piece, {{1, 1}, {6, 3}, {11, 6}});
  EXPECT_EQ(form.SelectFrameGeometry().topLeft(), QPoint(21, 16));
  form.ChooseTool(TEditTool::Pen);  // puts the piece down
  EXPECT_FALSE(form.HasFloatingSelection());
  const TBitmap& saved = Saved();
  // The piece is copied and not cut: 9 blue pixels stay at 11..13, and 9 more land at x 21..23, y
  // 16..18.
  EXPECT_EQ(Count(saved, Blue), 18);
  EXPECT_EQ(At(saved, 11, 11), Blue);
  EXPECT_EQ(At(saved, 21, 16), Blue);
  EXPECT_EQ(At(saved, 23, 18), Blue);
  EXPECT_EQ(At(saved, 24, 19), White);
}

TEST_F(EditFormTest, EraserSprayAndBrushStayInTheirSquares) {
  form.MutablePicture().fill(Qt::black);
  form.GammaPanel1->SetBackgroundColor(White);
  // The eraser paints the background colour over x-4..x+3 and y-4..y+3. Around (10,10) that is x
  // 6..13 by y 6..13, or 64 pixels.
  form.ChooseEraser(1);  // half size 4
  form.ChooseTool(TEditTool::Clear);
  Drag(Image(), {{10, 10}});
  TBitmap saved = Saved();
  EXPECT_EQ(Count(saved, White), 8 * 8);
  EXPECT_EQ(At(saved, 6, 6), White);
  EXPECT_EQ(At(saved, 13, 13), White);
  EXPECT_EQ(At(saved, 14, 14), Black);

  form.MutablePicture().fill(Qt::white);
  form.GammaPanel1->SetForegroundColor(Red);
  form.ChooseSpray(true);
  form.ChooseTool(TEditTool::Spray);
  Drag(Image(), {{30, 25}});
  saved = Saved();
  EXPECT_GT(Count(saved, Red), 10);
  // The square x 22..37, y 19..34 is (30,25) offset by -8..+7 across and -6..+9 down, the same
  // reach the big puffs show in the spray-points test.
  EXPECT_EQ(CountOutside(saved, Red, QRect(22, 19, 16, 16)), 0);

  form.MutablePicture().fill(Qt::white);
  form.ChooseBrushTip(5);  // line from (x - 2, y - 2) to (x + 2, y + 2), 3 pixels wide
  form.ChooseTool(TEditTool::Brush);
  Drag(Image(), {{30, 25}});
  saved = Saved();
  EXPECT_EQ(At(saved, 30, 25), Red);
  EXPECT_EQ(At(saved, 28, 23), Red);
  // The square spans x 26..34 and y 21..29, two pixels past each end of the tip's line on every
  // side.
  EXPECT_EQ(CountOutside(saved, Red, QRect(26, 21, 9, 9)), 0);
}

TEST(SprayPointsTest, PuffsCoverTheirSquares) {
  // A fixed seed makes the puffs repeat from run to run.
  std::mt19937 random(7);
  struct Case {
    TSpraySize size;
    int count;
    QRect square;
  };
  // Around (100,200), small puffs of 31 points reach x 95..104 and y 195..204, a 10 x 10 square.
  // Big puffs of 101 points reach x 92..107 and y 194..209, a 16 x 16 square that sits lower than
  // it is wide to the left.
  const Case cases[] = {{TSpraySize::Small, 31, QRect(QPoint(95, 195), QPoint(104, 204))},
                        {TSpraySize::Big, 101, QRect(QPoint(92, 194), QPoint(107, 209))}};
  for (const Case& c : cases) {
    QRect covered;
    for (int puff = 0; puff < 100; ++puff) {
      const std::vector<QPoint> points = SprayPoints({100, 200}, c.size, random);
      ASSERT_EQ(int(points.size()), c.count);
      // The |= operator on QRect keeps only the bounding rectangle. So this checks how far the
      // points reach, not that every pixel of the square was hit.
      for (QPoint p : points) covered |= QRect(p, QSize(1, 1));
    }
    EXPECT_EQ(covered, c.square);
  }
}

TEST_F(EditFormTest, GetColorByButton) {
  form.MutablePicture().setPixel(3, 3, qRgb(0, 255, 0));
  form.ChooseTool(TEditTool::GetColor);
  struct Case {
    Qt::MouseButton button;
    TColor foreground, background;
  };
  // The middle button picks nothing. The left button sets the foreground and the right button sets
  // the background, and the cases run in order, so each one starts where the last left the
  // colours.
  const Case cases[] = {{Qt::MiddleButton, Black, White}, {Qt::LeftButton, Green, White}, {Qt::RightButton, Green, Green}};
  for (const Case& c : cases) {
    Press(Image(), {3, 3}, c.button);
    Release(Image(), {3, 3}, c.button);
    EXPECT_EQ(form.GammaPanel1->ForegroundColor(), c.foreground);
    EXPECT_EQ(form.GammaPanel1->BackgroundColor(), c.background);
  }
  // Picking colours never changes the picture, so Save stays disabled.
  EXPECT_FALSE(form.SaveAction->isEnabled());
}

TEST_F(EditFormTest, StatusBarDescribesThePixelUnderTheMouse) {
  form.MutablePicture().setPixel(7, 4, qRgb(0x12, 0xAB, 0x0C));
  SendMouse(Image(), QEvent::MouseMove, {7, 4}, Qt::NoButton, Qt::NoButton);
  QStringList texts;
  for (QLabel* panel : form.StatusPanels) texts << panel->text();
  // The pixel (0x12,0xAB,0x0C) shows as $000CAB12, blue byte first as in TColor. The channels show
  // in decimal (0x12 = 18, 0xAB = 171, 0x0C = 12), and Hex shows them red first.
  EXPECT_EQ(texts, QStringList({"X:7", "Y:4", "Color:$000CAB12", "Red:18", "Green:171", "Blue:12", "Hex:12AB0C"}));
  SendMouse(Image(), QEvent::MouseMove, {8, 4}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(form.StatusPanels[2]->text(), "Color:clWhite");
}

TEST(ColorTextTest, NamedColoursAndHexadecimal) {
  struct Case {
    TColor color;
    const char* text;
  };
  const Case cases[] = {{0x000000, "clBlack"}, {0xFFFFFF, "clWhite"}, {0x0000FF, "clRed"},
                        {0x808080, "clGray"},  {0x123456, "$00123456"}, {0x00000A, "$0000000A"}};
  // Colours with a name show that name. Any other colour shows as "$" with eight hex digits, for
  // example 0x00000A as $0000000A.
  for (const Case& c : cases) EXPECT_EQ(ColorText(c.color), c.text);
  // HexText puts the red byte first, so 0x0A0B0C, which has red 0x0C, becomes "0C0B0A".
  EXPECT_EQ(HexText(0x0A0B0C), "0C0B0A");
}

TEST_F(EditFormTest, TextWithShadowUnderneathAndDisplaced) {
  form.TextForm->TextEdit->setText("HI");
  QFont font("DejaVu Sans");
  font.setPixelSize(16);
  font.setBold(true);
  form.TextForm->PreviewLabel->setFont(font);
  form.TextForm->SetShadowColor(Green);
  form.TextForm->ShadowCheck->setChecked(true);
  form.ChooseTool(TEditTool::Text);
  struct Case {
    const char* displacement;
    bool greenShows;
  };
  // With displacement 0 the green shadow lies entirely under the black text. With 3 it shows
  // beside it.
  const Case cases[] = {{"0", false}, {"3", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.displacement);
    form.MutablePicture().fill(Qt::white);
    // The callback fills in the text dialog that the press on the image opens, then accepts it.
    AnswerNext<TTextForm>([&c](TTextForm* dialog) {
      dialog->DisplacementEdit->setText(c.displacement);
      dialog->PositionBox->setCurrentIndex(2);  // "Right-Bottom"
      dialog->accept();
    });
    Press(Image(), {5, 5});
    const TBitmap& saved = Saved();
    EXPECT_GT(Count(saved, Black), 20);
    EXPECT_EQ(Count(saved, Green) > 0, c.greenShows);
  }
}

TEST_F(EditFormTest, DisplacementThatIsNoWholeNumberDrawsNothing) {
  form.ChooseTool(TEditTool::Text);
  QString error;
  AnswerNext<TTextForm>([&error](TTextForm* dialog) {
    dialog->ShadowCheck->setChecked(true);
    // A displacement must be a whole number. 1.5 brings up the error box, which the nested
    // callback reads and closes.
    dialog->DisplacementEdit->setText("1.5");
    AnswerNext<QMessageBox>([&error](QMessageBox* box) {
      error = box->text();
      box->accept();
    });
    dialog->accept();
  });
  Press(Image(), {5, 5});
  EXPECT_EQ(error, TEditForm::DisplacementError);
  // After the rejected dialog, all 3000 pixels are still white.
  EXPECT_EQ(Count(Saved(), White), 60 * 50);
}

TEST_F(EditFormTest, ClosingAsksWhileModified) {
  form.GammaPanel1->SetForegroundColor(Red);
  form.ChooseTool(TEditTool::Pen);
  Drag(Image(), {{1, 1}});
  struct Case {
    QMessageBox::StandardButton answer;
    bool staysOpen, saved;
  };
  // Cancel keeps the form open and leaves the frame unsaved. Yes saves the stroke into the frame
  // and closes the form.
  const Case cases[] = {{QMessageBox::Cancel, true, false}, {QMessageBox::Yes, false, true}};
  for (const Case& c : cases) {
    QString question;
    AnswerNext<QMessageBox>([&](QMessageBox* box) {
      question = box->text();
      box->done(c.answer);
    });
    form.CloseActionExecute();
    EXPECT_EQ(question, TEditForm::ModifiedQuestion);
    EXPECT_EQ(form.isVisible(), c.staysOpen);
    EXPECT_EQ(At(*Frame()->FrameBitmap(), 1, 1) == Red, c.saved);
    EXPECT_EQ(form.Picture().pixel(1, 1), qRgb(255, 0, 0));  // the drawing is intact either way
  }
}

TEST_F(EditFormTest, ReopenTakesTheFrameAgain) {
  // The unsaved stroke never reached the frame, so reopening brings back the white picture and
  // clears the modified state.
  form.OnReopenFrame = [this]() -> std::optional<TBitmap> { return *Frame()->FrameBitmap(); };
  form.ChooseTool(TEditTool::Pen);
  Drag(Image(), {{1, 1}, {5, 1}});
  form.ReopenActionExecute();
  EXPECT_FALSE(form.SaveAction->isEnabled());
  EXPECT_EQ(form.Picture().pixel(1, 1), qRgb(255, 255, 255));
}

TEST(EditFormTransparencyTest, UntouchedTransparentPixelsStayTransparent) {
  TGifDocument document;
  TBitmap picture(10, 10, 24);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) picture.SetColorAt(x, y, TRGB{uint8_t(x * 20), 0, 200});
  std::vector<uint8_t> mask(100, 0);
  std::fill(mask.begin(), mask.begin() + 30, 1);  // the top three rows
  picture.SetMask(mask);
  document.AppendFrame(picture);
  TGifFrame* frame = document.FrameItems().ItemAt(0);
  auto transparent = [frame] {
    int n = 0;
    // A frame without a mask counts as no transparent pixels.
    if (const TBitmap* m = frame->FrameMask())
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) n += m->IndexAt(x, y);
    return n;
  };
  ASSERT_EQ(transparent(), 30);
  TEditForm form;
  form.OpenFrame(FramePicture(*frame), 0);
  form.OnSaveFrame = [frame](const TBitmap& b) { frame->ReplaceFromGraphic(&b); };
  form.show();
  // A save without any painting must keep all 30 masked pixels transparent.
  form.SaveActionExecute();
  EXPECT_EQ(transparent(), 30);
  // Painting on a transparent pixel makes it a pixel of the picture.
  form.GammaPanel1->SetForegroundColor(Red);
  form.ChooseTool(TEditTool::Pen);
  // (4,1) lies in the masked top rows, so one transparent pixel turns opaque: 30 becomes 29.
  Drag(form.EditingImage, {{4, 1}});
  form.SaveActionExecute();
  EXPECT_EQ(transparent(), 29);
  EXPECT_FALSE(frame->FrameMask()->IndexAt(4, 1));
  form.hide();
}

// A frame whose right half is transparent over black, the colour GIF files most often
// keep under their transparent index; the left half is opaque white.
class EditFormOverTransparency : public ::testing::Test {
protected:
  void SetUp() override {
    TBitmap picture(20, 10, 24);
    std::vector<uint8_t> mask(200, 0);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 20; ++x) {
        const bool clear = x >= 10;
        picture.SetColorAt(x, y, clear ? TRGB{0, 0, 0} : TRGB{255, 255, 255});
        // The mask is stored row by row, index y*20 + x, and 1 marks a transparent pixel. Here
        // that is columns 10..19, which is 100 pixels.
        mask[size_t(y) * 20 + x] = clear;
      }
    picture.SetMask(mask);
    document.ConversionReduction = ReductionNone;
    document.AppendFrame(picture);
    form.OpenFrame(FramePicture(*Frame()), 0);
    form.OnSaveFrame = [this](const TBitmap& b) { Frame()->ReplaceFromGraphic(&b); };
    form.show();
    form.GammaPanel1->SetForegroundColor(Black);
    form.GammaPanel1->SetBackgroundColor(White);
    form.ChooseLineWidth(1);
  }
  void TearDown() override {
    form.SaveAction->setEnabled(false);
    form.hide();
  }
  TGifFrame* Frame() { return document.FrameItems().ItemAt(0); }
  // Saves and tells, pixel by pixel, which are transparent in the frame.
  std::vector<bool> SavedTransparency() {
    form.SaveActionExecute();
    std::vector<bool> clear(200, false);
    // A frame without a mask counts as fully opaque.
    if (const TBitmap* m = Frame()->FrameMask())
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) clear[size_t(y) * 20 + x] = m->IndexAt(x, y) != 0;
    return clear;
  }
  static int Count(const std::vector<bool>& clear) { return int(std::count(clear.begin(), clear.end(), true)); }
  static bool At(const std::vector<bool>& clear, int x, int y) { return clear[size_t(y) * 20 + x]; }

  TGifDocument document;
  TEditForm form;
};

TEST_F(EditFormOverTransparency, StrokesInTheHiddenColourAreKept) {
  ASSERT_EQ(Count(SavedTransparency()), 100);
  // Black on transparent-over-black: a pen stroke and a line of 7 pixels each.
  form.ChooseTool(TEditTool::Pen);
  // Both strokes run x 12..18, 7 pixels each. They are black on pixels that already hold black
  // under the mask, yet the test expects exactly these 14 to become opaque.
  Drag(form.EditingImage, {{12, 2}, {18, 2}});
  form.ChooseTool(TEditTool::Line);
  Drag(form.EditingImage, {{12, 6}, {15, 6}, {18, 6}});
  std::vector<bool> clear = SavedTransparency();
  EXPECT_EQ(Count(clear), 100 - 14);
  EXPECT_FALSE(At(clear, 12, 2));
  EXPECT_FALSE(At(clear, 18, 6));
  EXPECT_TRUE(At(clear, 12, 4)) << "untouched pixels stay transparent";
  // The painted pixel keeps black as its stored colour.
  EXPECT_EQ(RGBToColor(Frame()->FrameBitmap()->ColorAt(15, 2)), Black);

  // Undo takes the line back to transparency; redo brings it again.
  form.UndoActionExecute();
  clear = SavedTransparency();
  EXPECT_EQ(Count(clear), 100 - 7);
  EXPECT_TRUE(At(clear, 15, 6));
  form.RedoActionExecute();
  EXPECT_EQ(Count(SavedTransparency()), 100 - 14);
}

TEST_F(EditFormOverTransparency, TransparencyShowsAsACheckerboard) {
  const QImage shown = form.EditingImage->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(20, 10));
  QSet<QRgb> seen;
  for (int y = 0; y < 10; ++y)
    for (int x = 10; x < 20; ++x) seen.insert(shown.pixel(x, y) | 0xFF000000);
  EXPECT_FALSE(seen.contains(qRgb(0, 0, 0))) << "the hidden colour does not show";
  EXPECT_EQ(seen.size(), 2) << "light and dark squares";
  EXPECT_EQ(shown.pixel(3, 3) | 0xFF000000, qRgb(255, 255, 255));
  // The status bar does not pretend a transparent pixel has a colour.
  SendMouse(form.EditingImage, QEvent::MouseMove, {15, 5}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(form.StatusPanels[2]->text(), "Color:clNone");
  EXPECT_EQ(form.StatusPanels[6]->text(), "Hex:");
}

TEST_F(EditFormOverTransparency, TheTransparentColourPaintsTransparencyBack) {
  // The panel's transparent swatch: the right button makes it the background colour.
  Press(form.GammaPanel1->TransparentShape, {2, 2}, Qt::RightButton);
  ASSERT_EQ(form.GammaPanel1->BackgroundColor(), clNone);
  // The 8 x 8 square at (5,5) covers x 1..8 and y 1..8, all inside the opaque left half, so 64
  // pixels turn transparent.
  form.ChooseEraser(1);  // an 8 x 8 square
  form.ChooseTool(TEditTool::Clear);
  Drag(form.EditingImage, {{5, 5}});
  // The left button makes it the foreground colour: a pen stroke along the bottom row.
  Press(form.GammaPanel1->TransparentShape, {2, 2}, Qt::LeftButton);
  ASSERT_EQ(form.GammaPanel1->ForegroundColor(), clNone);
  form.ChooseTool(TEditTool::Pen);
  // The bottom row x 0..9 stays clear of the eraser's rows 1..8 and adds 10 more: 100 + 64 + 10 =
  // 174.
  Drag(form.EditingImage, {{0, 9}, {9, 9}});
  std::vector<bool> clear = SavedTransparency();
  EXPECT_EQ(Count(clear), 100 + 8 * 8 + 10);
  EXPECT_TRUE(At(clear, 1, 1));
  EXPECT_TRUE(At(clear, 0, 9));
  EXPECT_FALSE(At(clear, 0, 0));

  // Filling with it clears the whole white area that is left; "Get color" on a
  // transparent pixel gives the transparent colour.
  form.GammaPanel1->SetBackgroundColor(White);
  Press(form.GammaPanel1->TransparentShape, {2, 2}, Qt::RightButton);
  form.ChooseTool(TEditTool::Fill);
  // The fill starts from (0,0), one of the white pixels left. The test expects all 200 transparent
  // afterwards, so every white pixel left is reached.
  Press(form.EditingImage, {0, 0});
  Release(form.EditingImage, {0, 0});
  EXPECT_EQ(Count(SavedTransparency()), 200);
  form.GammaPanel1->SetForegroundColor(Black);
  form.ChooseTool(TEditTool::GetColor);
  Press(form.EditingImage, {0, 0});
  EXPECT_EQ(form.GammaPanel1->ForegroundColor(), clNone);
}

TEST_F(EditFormTest, TextIsWrittenInTheForegroundColour) {
  form.TextForm->TextEdit->setText("HI");
  QFont font("DejaVu Sans");
  font.setPixelSize(16);
  font.setBold(true);
  form.TextForm->PreviewLabel->setFont(font);
  form.GammaPanel1->SetForegroundColor(Red);
  form.ChooseTool(TEditTool::Text);
  // The text must come out red both with and without the shadow, and the test expects no black
  // pixel either way.
  for (bool shadow : {false, true}) {
    SCOPED_TRACE(shadow);
    form.MutablePicture().fill(Qt::white);
    AnswerNext<TTextForm>([shadow](TTextForm* dialog) {
      dialog->ShadowCheck->setChecked(shadow);
      dialog->DisplacementEdit->setText("3");
      dialog->accept();
    });
    Press(Image(), {5, 5});
    const TBitmap& saved = Saved();
    EXPECT_GT(Count(saved, Red), 20);
    EXPECT_EQ(Count(saved, Black), 0);
  }
}

TEST_F(EditFormTest, ToolsShowTheirOptionBars) {
  struct Case {
    TEditTool tool;
    const char* bar;
  };
  // Cursor and Fill show no option bar. Ellipse and Rectangle share the fill-style bar.
  const Case cases[] = {{TEditTool::Cursor, nullptr},           {TEditTool::Clear, "EraserBar"},
                        {TEditTool::Spray, "SprayBar"},         {TEditTool::Brush, "BrushTipBar"},
                        {TEditTool::Line, "LineWidthBar"},      {TEditTool::Ellipse, "FillStyleBar"},
                        {TEditTool::Rectangle, "FillStyleBar"}, {TEditTool::Fill, nullptr}};
  for (const Case& c : cases) {
    form.ChooseTool(c.tool);
    QWidget* bar = form.VisibleOptionBar();
    EXPECT_EQ(bar ? bar->objectName() : QString(), QString(c.bar ? c.bar : ""));
    // Only the Cursor tool shows the arrow. Every other tool shows the cross cursor.
    EXPECT_EQ(form.EditingImage->cursor().shape(), c.tool == TEditTool::Cursor ? Qt::ArrowCursor : Qt::CrossCursor);
  }
  EXPECT_EQ(form.ToolAction(TEditTool::Select)->shortcut(), QKeySequence("A"));
  EXPECT_EQ(form.ToolAction(TEditTool::Rectangle)->toolTip(), "Rectangle");
}
}  // namespace

// The New GIF wizard: pages, choices and the animation it builds, read back from a
// saved file; pictures of several formats and sizes are made here.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "bmp_writer.h"
#include "gif_extension.h"
#include "frame_options.h"
#include "gif_painter.h"
#include "image_conversion.h"
#include "new_gif_form.h"
#include "preview_form.h"
#include "toolkit_test_util.h"

namespace {
// A picture of one colour in RGB888, so each test knows every pixel's value.
QImage Solid(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(color);
  return image;
}

// Five pictures of different sizes and formats.
class NewGifFormTest : public ::testing::Test {
protected:
  // Writes five one-colour pictures of different formats and sizes: PNG 40 × 30 red, BMP 20 × 50
  // green, JPEG 64 × 64 blue, GIF 30 × 30 yellow and TIFF 100 × 20 magenta; the BMP and GIF go
  // through the program's own writers.
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    const QString png = Path("a.png"), bmp = Path("b.bmp"), jpg = Path("c.jpg"), gif = Path("d.gif"),
                  tif = Path("e.tif");
    ASSERT_TRUE(Solid(40, 30, Qt::red).save(png));
    WriteBmpFile(ImageToBitmap(Solid(20, 50, Qt::green)), bmp.toStdString());
    // JPEG is lossy, so the tests check only this picture's size, not its colour.
    ASSERT_TRUE(Solid(64, 64, Qt::blue).save(jpg, "JPG", 95));
    TGifDocument document;
    document.AppendFrame(ImageToBitmap(Solid(30, 30, Qt::yellow)));
    document.SaveToFile(gif.toStdString());
    ASSERT_TRUE(Solid(100, 20, Qt::magenta).save(tif, "TIFF"));
    // This order is the frame order the tests expect: a, b, c, d, e.
    files = {png, bmp, jpg, gif, tif};
  }

  QString Path(const char* name) const { return folder.filePath(name); }

  // Through the pages with Next, as a user would, to the last page.
  void WalkToFinish(TNewGIFForm& form) {
    // The guard stops after six clicks if Next never reaches page 5, and the ASSERT then fails
    // instead of the loop running forever; a failed ASSERT leaves only this helper.
    for (int guard = 0; form.Page() < 5 && guard < 6; ++guard) form.NextButtonClick();
    ASSERT_EQ(form.Page(), 5);
  }

  // The built animation, saved and read back.
  std::unique_ptr<TGifDocument> SavedAndRead(TNewGIFForm& form) {
    const std::string path = Path("built.gif").toStdString();
    form.NewImage()->SaveToFile(path);
    auto read = std::make_unique<TGifDocument>();
    read->LoadFromFile(path);
    return read;
  }

  QTemporaryDir folder;
  QStringList files;
};

// The loop count from the first frame's looping block, or -1 when the frame has none, which these
// tests read as one play; the document needs at least one frame.
int LoopCount(TGifDocument& document) {
  for (int i = 0; i < document.FrameItems().ItemAt(0)->FrameExtensions().ItemCount(); ++i)
    if (auto* loop = dynamic_cast<TGifLoopExtension*>(document.FrameItems().ItemAt(0)->FrameExtensions().ItemAt(i)))
      return loop->LoopCount;
  return -1;
}

TEST_F(NewGifFormTest, BuildsOneFramePerFileOnTheStandardCanvas) {
  TNewGIFForm form;
  form.show();
  // Setting the index does not emit activated, which Qt emits only for user choices, so the test
  // emits it to make the form take the size.
  form.SizeComboBox->setCurrentIndex(3);  // "120x120"
  emit form.SizeComboBox->activated(3);
  form.AddFiles(files);
  form.PlayRadioButton2->setChecked(true);
  // Three plays are stored as 2, the repeats after the first play.
  form.PlayItEdit->setValue(3);
  form.DelayEdit->setValue(25);
  WalkToFinish(form);
  EXPECT_EQ(form.NextButton->text(), "Finish");
  form.NextButtonClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);

  std::unique_ptr<TGifDocument> read = SavedAndRead(form);
  ASSERT_EQ(read->FrameItems().ItemCount(), 5);
  EXPECT_EQ(read->Width(), 120);
  EXPECT_EQ(read->Height(), 120);
  EXPECT_EQ(LoopCount(*read), 2) << "played 3 times: 2 repeats after the first";
  for (int i = 0; i < 5; ++i) {
    TGifFrame* frame = read->FrameItems().ItemAt(i);
    EXPECT_EQ(frame->FrameWidth(), 120);
    ASSERT_NE(frame->ControlExtension(), nullptr);
    EXPECT_EQ(frame->ControlExtension()->DelayHundredths(), 25);
  }
  // Top left placement: each picture at the origin, white beyond it.
  const TBitmap* first = read->FrameItems().ItemAt(0)->FrameBitmap();
  // The red 40 × 30 picture ends at (39, 29), so the next pixel at (40, 29) is white canvas.
  EXPECT_EQ(RGBToColor(first->ColorAt(39, 29)), RGBToColor(255, 0, 0));
  EXPECT_EQ(RGBToColor(first->ColorAt(40, 29)), clWhite);
  const TBitmap* fourth = read->FrameItems().ItemAt(3)->FrameBitmap();
  // The yellow 30 × 30 GIF is at the origin of the fourth frame; (29, 29) is its last pixel.
  EXPECT_EQ(RGBToColor(fourth->ColorAt(29, 29)), RGBToColor(255, 255, 0));
  const TBitmap* fifth = read->FrameItems().ItemAt(4)->FrameBitmap();
  // The magenta 100 × 20 TIFF ends at (99, 19).
  EXPECT_EQ(RGBToColor(fifth->ColorAt(99, 19)), RGBToColor(255, 0, 255));
}

// With the original size chosen, Next skips the placement page (page 2) and Back returns past it
// to page 1.
TEST_F(NewGifFormTest, OriginalSizeSkipsThePlacementPageAndKeepsSizes) {
  TNewGIFForm form;
  form.show();
  form.SizeRadioButton3->click();
  form.NextButtonClick();
  EXPECT_EQ(form.Page(), 3);
  EXPECT_TRUE(form.BackButton->isEnabled());
  form.BackButtonClick();
  EXPECT_EQ(form.Page(), 1);
  EXPECT_FALSE(form.BackButton->isEnabled());
  form.AddFiles(files);
  WalkToFinish(form);
  form.NextButtonClick();
  std::unique_ptr<TGifDocument> read = SavedAndRead(form);
  ASSERT_EQ(read->FrameItems().ItemCount(), 5);
  const QSize sizes[] = {{40, 30}, {20, 50}, {64, 64}, {30, 30}, {100, 20}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(read->FrameItems().ItemAt(i)->FrameWidth(), sizes[i].width()) << i;
    EXPECT_EQ(read->FrameItems().ItemAt(i)->FrameHeight(), sizes[i].height()) << i;
  }
  // The canvas is 100 wide (from the TIFF) and 64 high (from the JPEG), so it is the largest width
  // and the largest height, not any single picture.
  EXPECT_EQ(read->Width(), 100);
  EXPECT_EQ(read->Height(), 64);
  // The play choices were left at their defaults, which give 0: loop for ever.
  EXPECT_EQ(LoopCount(*read), 0);
  // Pictures of their own sizes do not pile onto each other: each is cleared away.
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(read->FrameItems().ItemAt(i)->ControlExtension(), nullptr);
    // Each frame is cleared to the background before the next, so a smaller frame never shows
    // parts of the one before it.
    EXPECT_EQ(read->FrameItems().ItemAt(i)->ControlExtension()->DisposalMode(), DisposalBackground) << i;
  }
}

// A 40 × 30 picture on a 10 × 10 canvas under each placement choice: crop the top left, crop the
// middle, or squeeze the whole picture.
TEST_F(NewGifFormTest, PlacementOfAPictureLargerThanTheCanvas) {
  // 40 x 30: left half red, right half blue; top rows green.
  QImage picture = Solid(40, 30, Qt::red);
  // Columns 20 to 39 become blue.
  for (int y = 0; y < 30; ++y)
    for (int x = 20; x < 40; ++x) picture.setPixelColor(x, y, Qt::blue);
  // Row 0 turns green over both halves.
  for (int x = 0; x < 40; ++x) picture.setPixelColor(x, 0, Qt::green);
  ASSERT_TRUE(picture.save(Path("big.png")));
  struct Case {
    const char* name;
    // A pointer to a member, so one loop can check the chosen radio button of each new form.
    QRadioButton* TNewGIFForm::*place;
    QColor left, right, top;
  };
  // The canvas's left and right middle pixels and its top row.
  const Case cases[] = {{"top left part", &TNewGIFForm::PlaceRadioButton1, Qt::red, Qt::red, Qt::green},
                        {"middle part", &TNewGIFForm::PlaceRadioButton2, Qt::red, Qt::blue, Qt::red},
                        {"whole, squeezed", &TNewGIFForm::PlaceRadioButton3, Qt::red, Qt::blue, QColor()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TNewGIFForm form;
    form.SizeRadioButton2->click();
    form.FrameWidthEdit->setValue(10);
    form.FrameHeightEdit->setValue(10);
    (form.*c.place)->setChecked(true);
    form.AddFiles({Path("big.png")});
    // Builds straight from the controls, without showing the form or walking through its pages.
    form.BuildAnimation();
    const TBitmap* frame = form.NewImage()->FrameItems().ItemAt(0)->FrameBitmap();
    ASSERT_EQ(frame->Width(), 10);
    // Converted through the program's colour type into QColor, so the result compares directly
    // with Qt's named colours.
    EXPECT_EQ(QColor(ColorToRgb(RGBToColor(frame->ColorAt(0, 5)))), c.left);
    EXPECT_EQ(QColor(ColorToRgb(RGBToColor(frame->ColorAt(9, 5)))), c.right);
    // An invalid QColor marks a case whose top row is not checked.
    if (c.top.isValid()) {
      EXPECT_EQ(QColor(ColorToRgb(RGBToColor(frame->ColorAt(2, 0)))), c.top);
    }
  }
}

// The delay box is in hundredths of a second, as its label says. "Play it n times"
// counts every play: the file stores the repeats after the first (0 for ever), and a
// single play is a file without a looping block.
TEST_F(NewGifFormTest, DelayAndLoopChoices) {
  // One row per combination of delay box and play choice, with the delay, loop block and "Loop
  // GIF" value the built frame must show.
  struct Case {
    int delayBox;
    bool infinity;
    int count;
    int delay, loops;  // -1: no looping block
    int plays;         // as the option grid's "Loop GIF" shows them
  };
  // Play for ever gives 0 whatever the count; 3 plays store 2; 1 play has no block; a delay of -50
  // becomes 0 and a count of -2 becomes one play; 70000 caps both the delay and the loop count at
  // 65535, shown as 65535 + 1 = 65536 plays.
  const Case cases[] = {{100, true, 7, 100, 0, 0},       {5, false, 3, 5, 2, 3},
                        {50, false, 2, 50, 1, 2},        {105, false, 1, 105, -1, 1},
                        {-50, false, -2, 0, -1, 1},      {70000, false, 70000, 65535, 65535, 65536}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "delay box " << c.delayBox << ", play it " << c.count);
    TNewGIFForm form;
    form.AddFiles({files[0]});
    form.DelayEdit->setValue(c.delayBox);
    (c.infinity ? form.PlayRadioButton1 : form.PlayRadioButton2)->setChecked(true);
    form.PlayItEdit->setValue(c.count);
    form.BuildAnimation();
    TGifFrame* frame = form.NewImage()->FrameItems().ItemAt(0);
    // One extension when there is only the control block, two when a looping block comes as well.
    ASSERT_EQ(frame->FrameExtensions().ItemCount(), c.loops < 0 ? 1 : 2);
    // The loop first, then the control extension.
    if (c.loops >= 0) {
      EXPECT_NE(dynamic_cast<TGifLoopExtension*>(frame->FrameExtensions().ItemAt(0)), nullptr);
    }
    EXPECT_EQ(frame->ControlExtension()->DelayHundredths(), c.delay);
    EXPECT_EQ(LoopCount(*form.NewImage()), c.loops);
    // The option grid shows plays: stored repeats + 1 for a finite count, and 0 for ever.
    EXPECT_EQ(ReadFrameOptions(*form.NewImage(), 0).LoopGif, c.plays);
  }
}

TEST_F(NewGifFormTest, StandardSizeOverwritesCustomValues) {
  TNewGIFForm form;
  form.show();
  // The custom width starts at 75.
  EXPECT_EQ(form.FrameWidthEdit->value(), 75);
  form.SizeRadioButton2->click();
  EXPECT_TRUE(form.FrameWidthEdit->isEnabled());
  form.FrameWidthEdit->setValue(321);
  // Entry 7 fills in 468 × 60 and replaces the 321 typed before, even while the custom choice is
  // active.
  form.SizeComboBox->setCurrentIndex(7);
  emit form.SizeComboBox->activated(7);
  EXPECT_EQ(form.FrameWidthEdit->value(), 468);
  EXPECT_EQ(form.FrameHeightEdit->value(), 60);
  // Going back to a standard size disables the custom edits again.
  form.SizeRadioButton1->click();
  EXPECT_FALSE(form.FrameWidthEdit->isEnabled());
}

TEST_F(NewGifFormTest, FileButtonsFollowTheList) {
  TNewGIFForm form;
  form.show();
  // Three clicks from page 1 reach the file page; with no files, Next and Preview are both
  // disabled.
  for (int i = 0; i < 3; ++i) form.NextButtonClick();
  ASSERT_EQ(form.Page(), 4);
  EXPECT_FALSE(form.NextButton->isEnabled());
  EXPECT_FALSE(form.PreviewBtn->isEnabled());
  // ChooseFiles is replaced, so Add takes these three files without a dialog.
  form.ChooseFiles = [this] { return QStringList{files[0], files[1], files[2]}; };
  form.AddImageBtnClick();
  EXPECT_TRUE(form.NextButton->isEnabled());
  EXPECT_TRUE(form.PreviewBtn->isEnabled());
  // Delete needs a selected row, and adding files selects none.
  EXPECT_FALSE(form.DelBtn->isEnabled());
  form.FilesListBox->setCurrentRow(1);
  EXPECT_TRUE(form.DelBtn->isEnabled());
  // Removing row 1 (b.bmp) moves c.jpg up to row 1.
  form.DelBtnClick();
  EXPECT_EQ(form.FilesListBox->count(), 2);
  EXPECT_EQ(form.FilesListBox->item(1)->text(), files[2]);
  form.ClearBtnClick();
  EXPECT_FALSE(form.NextButton->isEnabled());
  EXPECT_FALSE(form.PreviewBtn->isEnabled());
}

TEST_F(NewGifFormTest, DraggingReordersOnlyWithinTheList) {
  TNewGIFForm form;
  // A fixed size makes the item rectangles known and leaves empty space below the last line.
  form.resize(453, 243);
  form.show();
  form.AddFiles(files);
  TFilesListBox* list = form.FilesListBox;
  auto order = [list] {
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << QFileInfo(list->item(i)->text()).fileName();
    return names.join(",");
  };
  // a.png in row 0 is the item being dragged.
  list->setCurrentRow(0);
  // Dropping on row 2 moves a.png to index 2: b, c, a, d, e.
  list->FilesListBoxDragDrop(list, list->visualItemRect(list->item(2)).center());
  EXPECT_EQ(order(), "b.bmp,c.jpg,a.png,d.gif,e.tif");
  // A drop below the last line leaves the order alone.
  list->FilesListBoxDragDrop(list, QPoint(5, list->viewport()->height() - 2));  // below the last line
  EXPECT_EQ(order(), "b.bmp,c.jpg,a.png,d.gif,e.tif");
  QPushButton other;
  // Only the list itself is accepted as a drag source; another widget is refused, and a drop from
  // it changes nothing.
  EXPECT_FALSE(list->FilesListBoxDragOver(&other));
  list->FilesListBoxDragDrop(&other, list->visualItemRect(list->item(0)).center());
  EXPECT_EQ(order(), "b.bmp,c.jpg,a.png,d.gif,e.tif");
}

TEST_F(NewGifFormTest, UnreadableFileKeepsTheWizardOnItsLastPage) {
  QFile broken(Path("broken.gif"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  // A file that starts with a GIF signature but holds no picture.
  broken.write("GIF89a\x10\x00");
  broken.close();
  TNewGIFForm form;
  form.show();
  form.AddFiles({files[0], Path("broken.gif")});
  WalkToFinish(form);
  QString shown;
  // Answers the next message box as it opens, so the test can read its text and the box does not
  // block.
  AnswerNext<QMessageBox>([&shown](QMessageBox* box) {
    shown = box->text();
    box->accept();
  });
  // Finish cannot read the second file, so it shows a message and keeps the wizard open on page 5
  // without accepting it.
  form.NextButtonClick();
  EXPECT_FALSE(shown.isEmpty());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Page(), 5);
  EXPECT_NE(form.result(), QDialog::Accepted);
}

// Showing the form again resets the page, Back and the Next caption, but keeps the file list and
// the size chosen before.
TEST_F(NewGifFormTest, ShowingAgainKeepsTheListAndStartsOnPageOne) {
  TNewGIFForm form;
  form.show();
  form.AddFiles(files);
  // Entry 4 is 75 × 75, which also sets the custom width to 75.
  form.SizeComboBox->setCurrentIndex(4);
  emit form.SizeComboBox->activated(4);
  WalkToFinish(form);
  form.hide();
  form.show();
  EXPECT_EQ(form.Page(), 1);
  EXPECT_EQ(form.SizeComboBox->currentText(), "75x75");
  EXPECT_EQ(form.FrameWidthEdit->value(), 75);
  EXPECT_EQ(form.NextButton->text(), "Next >>");
  EXPECT_FALSE(form.BackButton->isEnabled());
  EXPECT_EQ(form.FilesListBox->count(), 5);
}

// BuildAnimation throws for a canvas side of 0 or 70000 rather than building, even when the form
// was never shown.
TEST_F(NewGifFormTest, CanvasSideOutsideTheFormatIsRefused) {
  TNewGIFForm form;
  form.SizeRadioButton2->click();
  form.FrameWidthEdit->setValue(0);
  form.AddFiles({files[0]});
  EXPECT_THROW(form.BuildAnimation(), std::exception);
  form.FrameWidthEdit->setValue(70000);
  EXPECT_THROW(form.BuildAnimation(), std::exception);
}

// The canvas size is checked on its own page, where it was typed: Next says what is
// wrong and stays there.
TEST_F(NewGifFormTest, CanvasSizeIsCheckedOnItsPage) {
  // One case per size typed on page 1, with the message Next must show, if any.
  struct Case {
    int width, height;
    const char* message;  // empty: accepted
  };
  // 65535 × 1 is the largest width that passes, with the smallest height.
  const Case cases[] = {{0, 50, "Width must be a whole number from 1 to 65535."},
                        {50, 70000, "Height must be a whole number from 1 to 65535."},
                        {65535, 1, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    TNewGIFForm form;
    form.show();
    form.SizeRadioButton2->click();
    form.FrameWidthEdit->setValue(c.width);
    form.FrameHeightEdit->setValue(c.height);
    QString shown;
    // An answer is set only when a message is expected; otherwise shown stays empty and must match
    // the empty message.
    if (*c.message)
      AnswerNext<QMessageBox>([&shown](QMessageBox* box) {
        shown = box->text();
        box->accept();
      });
    form.NextButtonClick();
    EXPECT_EQ(shown, c.message);
    // A refused size keeps page 1; an accepted custom size goes on to the placement page, page 2.
    EXPECT_EQ(form.Page(), *c.message ? 1 : 2);
  }
}

// A custom size typed once is still there the next time the wizard is shown.
TEST_F(NewGifFormTest, CustomSizeSurvivesShowingAgain) {
  // Hiding and showing keep the custom choice and both values typed.
  TNewGIFForm form;
  form.show();
  form.SizeRadioButton2->click();
  form.FrameWidthEdit->setValue(321);
  form.FrameHeightEdit->setValue(123);
  form.hide();
  form.show();
  EXPECT_TRUE(form.SizeRadioButton2->isChecked());
  EXPECT_EQ(form.FrameWidthEdit->value(), 321);
  EXPECT_EQ(form.FrameHeightEdit->value(), 123);
}

// The file dialog offers PNG, under "All" and as its own entry.
TEST_F(NewGifFormTest, FileDialogOffersPng) {
  TNewGIFForm form;
  form.show();
  QStringList filters;
  // The dialog is cancelled at once, after its name filters are read.
  AnswerNext<QFileDialog>([&filters](QFileDialog* dialog) {
    filters = dialog->nameFilters();
    dialog->reject();
  });
  EXPECT_TRUE(form.ChooseFiles().isEmpty());
  ASSERT_FALSE(filters.isEmpty());
  // The first filter, "All", must include *.png.
  EXPECT_TRUE(filters[0].contains("*.png")) << filters[0].toStdString();
  // Exactly one entry lists PNG on its own.
  EXPECT_TRUE(filters.filter("(*.png)").size() == 1) << filters.join("\n").toStdString();
}

// One rule for alpha: a fully transparent pixel stays transparent, a half transparent
// one is blended over the white canvas, on a canvas of its own and at its own size.
TEST_F(NewGifFormTest, PartialAlphaIsBlendedOverTheCanvas) {
  // Opaque blue, except (1, 0) at alpha 128 and (2, 0) at alpha 0.
  QImage picture(4, 2, QImage::Format_ARGB32);
  picture.fill(qRgba(0, 0, 255, 255));
  picture.setPixel(1, 0, qRgba(0, 0, 255, 128));
  picture.setPixel(2, 0, qRgba(0, 0, 0, 0));
  ASSERT_TRUE(picture.save(Path("alpha.png")));
  for (bool original : {false, true}) {
    SCOPED_TRACE(original ? "original size" : "on a 6 x 4 canvas");
    TNewGIFForm form;
    (original ? form.SizeRadioButton3 : form.SizeRadioButton2)->click();
    form.FrameWidthEdit->setValue(6);
    form.FrameHeightEdit->setValue(4);
    form.AddFiles({Path("alpha.png")});
    form.BuildAnimation();
    TGifFrame* frame = form.NewImage()->FrameItems().ItemAt(0);
    ASSERT_TRUE(frame->HasTransparency());
    // The palette index that marks transparent pixels in this frame.
    const int clear = frame->ControlExtension()->TransparentIndex();
    EXPECT_EQ(frame->PixelAt(2, 0), clear);
    EXPECT_NE(frame->PixelAt(1, 0), clear);
    EXPECT_NE(frame->PixelAt(0, 0), clear);
    const TBitmap* shown = frame->FrameBitmap();
    EXPECT_EQ(shown->ColorAt(0, 0), (TRGB{0, 0, 255}));
    const TRGB half = shown->ColorAt(1, 0);
    // Blue at alpha 128 over white gives red and green near 255 × 127 / 255 = 127, and blue stays
    // at 255; the tolerance allows for rounding and the palette.
    EXPECT_NEAR(half.r, 127, 8);
    EXPECT_NEAR(half.g, 127, 8);
    EXPECT_EQ(half.b, 255);
    if (!original) {
      // On the 6 × 4 canvas, (5, 3) lies beyond the 4 × 2 picture.
      EXPECT_NE(frame->PixelAt(5, 3), clear) << "the canvas beyond the picture is white";
    }
    // A picture with see-through pixels is cleared before the next one.
    EXPECT_EQ(frame->ControlExtension()->DisposalMode(), DisposalBackground);
    // 100 hundredths is the delay when the delay box is left alone.
    EXPECT_EQ(frame->ControlExtension()->DelayHundredths(), 100);
  }
}
}  // namespace

namespace {
// Preview, as a user would: the window shows the animation playing, then Close.
TEST_F(NewGifFormTest, PreviewCanBeUsedAgainAndAgain) {
  TNewGIFForm form;
  form.show();
  // Three clicks reach the file page; the delay of 5 hundredths makes both frames pass quickly.
  for (int i = 0; i < 3; ++i) form.NextButtonClick();
  form.DelayEdit->setValue(5);
  form.AddFiles({files[2], files[1]});  // a JPEG and a BMP
  // Four rounds check that the same preview window can be opened, played and closed again.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    bool played = false;
    // Runs when the preview window opens; waiting for frame 1 and then frame 0 shows that the
    // animation both advances and wraps around.
    AnswerNext<TPreviewForm>([&played](TPreviewForm* preview) {
      TGifDocument* shown = preview->Image1->Document();
      auto showing = [shown](int frame) {
        return [shown, frame] {
          TGifPainter* painter = shown->DrawPainter();
          return painter && painter->ActiveFrame() == frame;
        };
      };
      // Both frames go by, with repaints between, before the window is closed.
      played = shown && WaitUntil(showing(1));
      preview->Image1->repaint();
      played = played && WaitUntil(showing(0));
      preview->Image1->repaint();
      preview->CloseBtn->click();
    });
    // Returns once the handler has closed the window, so played is set by then.
    form.PreviewBtnClick();
    EXPECT_TRUE(played);
    ASSERT_NE(form.PreviewForm, nullptr);
    EXPECT_FALSE(form.PreviewForm->isVisible());
    // Closing the window stops the animation, leaving no painter running.
    EXPECT_EQ(form.PreviewForm->Image1->Document()->PainterCount(), 0) << "the animation stops with the window";
  }
}
}  // namespace

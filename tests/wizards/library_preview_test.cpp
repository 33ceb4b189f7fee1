// The image library over a folder made here, the preview window, and the program's
// own pictures as the build writes them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>

#include "artwork.h"
#include "image_library_form.h"
#include "picture_loader.h"
#include "preview_form.h"
#include "toolkit_test_util.h"

namespace {
// Writes a solid dark cyan RGB picture of the given size as PNG; a failed save fails the test,
// though the ASSERT only leaves this helper and the calling SetUp keeps going.
void WritePng(const QString& path, int width, int height) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(Qt::darkCyan);
  ASSERT_TRUE(image.save(path, "PNG"));
}

// Fixture with a Library folder holding two picture categories and one dot-named folder, so tests
// can check which folders count as categories and how each category's files fill the grid.
class LibraryTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    const QString library = folder.path() + "/Library/";
    // ".hidden" is made only so the tests can see that it is not listed among the categories.
    for (const char* category : {"Buttons", "Lines", ".hidden"}) QDir().mkpath(library + category);
    // Seven readable pictures b0.png to b6.png, widths 20 to 26 and height 10, enough to spill
    // past one grid row.
    for (int i = 0; i < 7; ++i) WritePng(library + QString("Buttons/b%1.png").arg(i), 20 + i, 10);
    WritePng(library + "Lines/line.png", 50, 4);
    QDir().mkpath(library + "Lines/nested");  // a folder inside a category is no picture
    // A file with a picture's name but plain text inside; it still counts as a library file, yet
    // its thumbnail must fail with a message.
    QFile broken(library + "Lines/broken.png");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // Set before any test calls show(), which is when these tests expect the categories to be
    // read.
    form.ProgramFolder = folder.path();
  }

  // Sorted, so the check does not depend on the order in which the form lists the folders.
  QStringList Categories() const {
    QStringList names;
    for (int i = 0; i < form.CategoryListView->count(); ++i) names << form.CategoryListView->item(i)->text();
    names.sort();
    return names;
  }
  // Selects the row whose text matches; with no match the current row stays as it was.
  void Choose(const QString& category) {
    for (int i = 0; i < form.CategoryListView->count(); ++i)
      if (form.CategoryListView->item(i)->text() == category) form.CategoryListView->setCurrentRow(i);
  }

  // Declared before the form, so the form is destroyed first and the folder is removed only after
  // it.
  QTemporaryDir folder;
  TImageLibraryForm form;
};

// A category lists its files in a grid of six columns, and a cell chooses the file at row × 6 +
// column, or nothing when no file is there.
TEST_F(LibraryTest, CategoriesAndTheirPictures) {
  form.show();
  EXPECT_EQ(Categories(), QStringList({"Buttons", "Lines"}));
  // The first category is listed at once.
  EXPECT_EQ(form.CategoryListView->currentRow(), 0);
  EXPECT_FALSE(form.LibraryFiles.isEmpty());
  Choose("Buttons");
  EXPECT_EQ(form.LibraryFiles.size(), 7);
  // Seven files at six per row need two rows: 7 / 6 rounded up.
  EXPECT_EQ(form.DrawGrid->rowCount(), 2);
  EXPECT_EQ(form.DrawGrid->columnCount(), 6);
  EXPECT_TRUE(form.ChosenFile.isEmpty());  // OK without a click chooses nothing

  // Row 1, column 0 is entry 1 × 6 + 0 = 6, the seventh file.
  form.DrawGrid->setCurrentCell(1, 0);  // entry 6
  EXPECT_EQ(form.ChosenFile, form.LibraryFiles[6]);
  // Row 1, column 3 is entry 9, past the seven files, so the choice is cleared rather than kept.
  form.DrawGrid->setCurrentCell(1, 3);  // entry 9: none
  EXPECT_TRUE(form.ChosenFile.isEmpty());
  form.DrawGrid->setCurrentCell(0, 2);
  EXPECT_EQ(form.ChosenFile, form.LibraryFiles[2]);
  // Switching category clears the choice, so a file from the old category is never returned.
  Choose("Lines");
  EXPECT_TRUE(form.ChosenFile.isEmpty());
  // line.png and broken.png count, while the nested folder does not.
  EXPECT_EQ(form.LibraryFiles.size(), 2);
  EXPECT_EQ(form.DrawGrid->rowCount(), 1);
}

TEST_F(LibraryTest, ThumbnailsStretchAndBrokenPicturesSayWhy) {
  form.show();
  Choose("Lines");
  // indexOf returns -1 when no entry matches, which the ASSERTs below catch before the indexes are
  // used.
  const int line = form.LibraryFiles.indexOf(QRegularExpression(".*line.png"));
  const int broken = form.LibraryFiles.indexOf(QRegularExpression(".*broken.png"));
  ASSERT_GE(line, 0);
  ASSERT_GE(broken, 0);
  QString error;
  // The 50 × 4 picture comes back as 60 × 60, so the thumbnail fills its square and does not keep
  // the picture's shape.
  EXPECT_EQ(form.Thumbnail(line, QSize(64, 64), &error).size(), QSize(60, 60));
  EXPECT_TRUE(error.isEmpty());
  EXPECT_TRUE(form.Thumbnail(broken, QSize(64, 64), &error).isNull());
  EXPECT_FALSE(error.isEmpty());
  // The grid paints every cell, the broken one included, without a message box.
  form.DrawGrid->viewport()->grab();
}

// ChooseFile is replaced so that no dialog opens; the chosen path is taken as it is and the form
// is accepted.
TEST_F(LibraryTest, FromFileChoosesAnyPicture) {
  form.show();
  form.ChooseFile = [] { return QString("/somewhere/picture.png"); };
  form.Button3->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.ChosenFile, "/somewhere/picture.png");
}

// A program folder that does not exist leaves the list and the grid empty, with no error.
TEST(LibraryFolderTest, MissingFolderListsNothing) {
  TImageLibraryForm form;
  form.ProgramFolder = "/nonexistent/reelcraft";
  form.show();
  EXPECT_EQ(form.CategoryListView->count(), 0);
  EXPECT_EQ(form.DrawGrid->rowCount(), 0);
}

// The buttons stay 55 pixels above the bottom edge, Close keeps its right edge 20 pixels from the
// right side, and the scroll box takes all but 65 pixels of the height.
TEST(PreviewFormTest, ButtonsKeepTheirPlaceWhenResized) {
  TPreviewForm form;
  form.show();
  // The default size, then a larger one, then one smaller than the default, so the layout is
  // checked while growing and shrinking.
  for (QSize size : {QSize(347, 265), QSize(600, 420), QSize(300, 200)}) {
    form.resize(size);
    const int h = form.height(), w = form.width();
    EXPECT_EQ(form.PlayBtn->y(), h - 55);
    EXPECT_EQ(form.CloseBtn->y(), h - 55);
    EXPECT_EQ(form.CloseBtn->x() + form.CloseBtn->width(), w - 20);
    EXPECT_EQ(form.ScrollBox->height(), h - 65);
  }
}

// Play starts painters on the shown document and Stop removes them all; Stop with nothing loaded
// must simply return.
TEST(PreviewFormTest, PlayAndStopAnAnimation) {
  TPreviewForm form;
  form.StopBtnClick();  // nothing to stop
  auto document = std::make_unique<TGifDocument>();
  for (int i = 0; i < 3; ++i) {
    TBitmap frame(8, 8, 24);
    // Byte values 0, 100 and 200 make each of the three frames differ.
    std::fill(frame.Pixels().begin(), frame.Pixels().end(), uint8_t(i * 100));
    document->AppendFrame(frame);
  }
  // Kept before ownership moves into Image1, so the test can still watch the document's painters.
  TGifDocument* shown = document.get();
  form.Image1->SetDocument(std::move(document));
  form.show();
  form.PlayBtnClick();
  EXPECT_EQ(shown->PaintOptions(), TPreviewForm::PlayOptions);
  // Play starts its painters asynchronously, so the test polls until at least one exists.
  ASSERT_TRUE(WaitUntil([shown] { return shown->PainterCount() > 0; }));
  form.StopBtnClick();
  EXPECT_TRUE(WaitUntil([shown] { return shown->PainterCount() == 0; }));
  form.CloseBtn->click();
  EXPECT_FALSE(form.isVisible());
}

// Every picture the program writes must load back through its own readers; the side picture, the
// spinner, a bullet and the About picture are each checked further.
TEST(ProgramPicturesTest, EveryPictureReadsBackWithOurReaders) {
  QTemporaryDir folder;
  const QStringList written = WriteProgramPictures(folder.path());
  ASSERT_GT(written.size(), 20);
  for (const QString& path : written) {
    SCOPED_TRACE(path.toStdString());
    // giflogo.dat is a bitmap under another name and is checked on its own below.
    if (path.endsWith("giflogo.dat")) continue;
    EXPECT_FALSE(LoadPictureFile(path).Empty());
  }
  // The side picture is a Windows bitmap of the strip's size.
  QFile file(folder.filePath("giflogo.dat"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // A Windows bitmap file starts with the two bytes "BM".
  EXPECT_TRUE(bytes.startsWith("BM"));
  const QImage strip = QImage::fromData(bytes, "BMP");
  EXPECT_EQ(strip.size(), QSize(96, 200));
  // Animations are animations.
  std::unique_ptr<TGifDocument> spinner = LoadGifDocument(folder.filePath("Library/Animations/spinner.gif"));
  // The spinner keeps all eight of its frames.
  EXPECT_EQ(spinner->FrameItems().ItemCount(), 8);
  // A bullet's corner is transparent when loaded, so it sits on any background.
  const TBitmap bullet = LoadPictureFile(folder.filePath("Library/Bullets/ball_red.gif"));
  // The mask is set at the corner (0, 0) and clear at (8, 8), so the corner is transparent and the
  // middle is drawn.
  ASSERT_TRUE(bullet.Transparent());
  EXPECT_TRUE(bullet.MaskAt(0, 0));
  EXPECT_FALSE(bullet.MaskAt(8, 8));
  EXPECT_EQ(AboutPicture().size(), QSize(303, 205));
}
}  // namespace

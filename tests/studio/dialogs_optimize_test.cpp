// Magic optimize, Reduce colors and GIF properties on files other tools made: the
// labels against the sizes of the files really saved, what the saved files hold,
// and nothing lost that a frame shows.
#include <cmath>

#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <set>

#include "dialogs_test_util.h"
#include "gif_info_form.h"
#include "gif_size_estimate.h"
#include "magic_optimize_form.h"
#include "reduce_colors_form.h"
#include "studio_dialogs.h"
#include "color_reduction.h"
#include "picture_reader.h"

using namespace dialogs_test;

namespace {

// Makes a fixture with another tool; false when the tool failed.
struct Fixture {
  const char* name;
  std::function<bool(const QString& path)> make;
};

// Every fixture has whole-screen frames whose borders are transparent: the lossless
// optimization has something to crop.
const Fixture Fixtures[] = {
    {"imagemagick.gif",
     [](const QString& path) {
       return RunTool("/usr/bin/convert",
                      {"-dispose", "none", "-size", "96x64", "xc:none", "-fill", "red", "-draw", "circle 30,30 40,30",
                       "(", "-size", "96x64", "xc:none", "-fill", "yellow", "-draw", "rectangle 60,10 80,50", ")", "(",
                       "-size", "96x64", "xc:none", "-fill", "blue", "-draw", "circle 70,40 76,40", ")", "-set",
                       "delay", "20", "-loop", "0", path});
     }},
    // A box moving over white, coded with unchanged pixels transparent and frames not
    // cropped.
    {"ffmpeg.gif",
     [](const QString& path) {
       return RunTool("/usr/bin/ffmpeg",
                      {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=white:s=80x60:r=5:d=0.6", "-f", "lavfi",
                       "-i", "color=c=red:s=12x12", "-filter_complex",
                       "[0][1]overlay=x=10+t*80:y=10:shortest=1,split[a][b];[a]palettegen=max_colors=16[p];"
                       "[b][p]paletteuse=dither=none",
                       "-gifflags", "-offsetting+transdiff", path});
     }},
    // gifsicle's merge of two pictures on transparent ground, each with its own palette.
    {"gifsicle.gif",
     [](const QString& path) {
       const QString a = path + ".a.gif", b = path + ".b.gif";
       return RunTool("/usr/bin/convert",
                      {"-size", "64x48", "xc:none", "-fill", "blue", "-draw", "rectangle 4,4 30,30", a}) &&
              RunTool("/usr/bin/convert",
                      {"-size", "64x48", "xc:none", "-fill", "green", "-draw", "circle 48,30 56,30", b}) &&
              RunTool("/usr/bin/gifsicle",
                      {"--no-warnings", "--disposal", "none", "--delay", "15", "--loopcount=forever", a, b, "-o", path});
     }},
};

class MagicOptimize : public DialogsWindow, public ::testing::WithParamInterface<Fixture> {};

TEST_P(MagicOptimize, LabelsAreTheSavedSizesAndNoFrameChanges) {
  const QString input = Path(QString("input_") + GetParam().name);
  ASSERT_TRUE(GetParam().make(input));
  const QString path = Path(GetParam().name);
  QFile::copy(input, path);
  Open(path);
  const qint64 before = Save();

  QString size, optimized, reduction;
  QStringList boxes;  // none expected; answered so that a failure does not hang
  BoxAnswerer answerer(&boxes);
  AnswerDialog<TMagicOptimizeForm>(
      [&](TMagicOptimizeForm* dialog) {
    size = dialog->SizeLabel->text();
    optimized = dialog->OptimizedLabel->text();
    reduction = dialog->ReductionLabel->text();
    dialog->findChild<QAbstractButton*>("BitBtn1")->click();
      },
      &boxes, [](TMagicOptimizeForm* dialog) { return dialog->OptimizedLabel->text() != "Optimized"; });
  Trigger("MagicOptimizeAction");
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
  EXPECT_TRUE(Form().IsModified());
  const qint64 after = Save();

  EXPECT_EQ(size, QString("Size: %1").arg(before));
  EXPECT_EQ(optimized, QString("Optimized: %1").arg(after));
  EXPECT_LT(after, before) << "every fixture has transparent borders to crop";
  EXPECT_EQ(reduction, QString("%1%").arg(qRound64(double(before - after) * 100 / double(before))));
  // Saving fits the logical screen to the frames, which may trim transparent borders
  // off the screen: compare on the input's screen.
  TGifDocument original;
  original.LoadFromFile(input.toStdString());
  const QSize screen(original.Width(), original.Height());
  EXPECT_TRUE(SameFrames(CoalescedFrames(input), CoalescedFrames(path, screen)));
}

// A test copy that cannot be read back (here: over the pixel budget of the settings it
// is read with) is reported, and "Optimize" applies nothing.
TEST_F(DialogsWindow, MagicOptimizeReportsATestCopyItCannotMakeAndChangesNothing) {
  const QString path = Path("box.gif");
  ASSERT_TRUE(Fixtures[0].make(path));
  Open(path);
  const qint64 before = Save();
  Form().Session().EngineDefaults.MaxDocumentPixels = 100;

  QStringList boxes;
  BoxAnswerer answerer(&boxes);
  QString optimized;
  AnswerDialog<TMagicOptimizeForm>(
      [&](TMagicOptimizeForm* dialog) {
        optimized = dialog->OptimizedLabel->text();
        dialog->findChild<QAbstractButton*>("BitBtn1")->click();
      },
      &boxes, [&](TMagicOptimizeForm*) { return !boxes.isEmpty(); });
  Trigger("MagicOptimizeAction");

  ASSERT_FALSE(boxes.isEmpty());
  EXPECT_TRUE(boxes.first().startsWith("The optimized copy could not be made, so nothing will be changed:"))
      << boxes.first().toStdString();
  EXPECT_EQ(optimized, "Optimized");
  EXPECT_EQ(Save(), before) << "nothing was applied";
}

// Optimize frames size on files whose frames are cleared, restored or placed at
// offsets: every frame shows what it showed.
TEST_F(DialogsWindow, OptimizeFramesSizeKeepsEveryPicture) {
  const Fixture made[] = {
      // A bar every frame repeats on a ground each frame clears.
      {"background.gif",
       [](const QString& path) {
         QStringList arguments{"-delay", "10", "-dispose", "Background"};
         for (int i = 0; i < 4; ++i)
           arguments << "(" << "-size" << "60x40" << "xc:none" << "-fill" << "blue" << "-draw" << "rectangle 0,30 59,39"
                     << "-fill" << "red" << "-draw" << QString("rectangle %1,4 %2,11").arg(2 + 8 * i).arg(9 + 8 * i)
                     << ")";
         return RunTool("/usr/bin/convert", arguments << "-loop" << "0" << path);
       }},
      // Boxes that restore what was beneath them, over a ground that stays.
      {"previous.gif",
       [](const QString& path) {
         QStringList arguments{"-delay", "10", "-dispose", "None", "-size", "40x30", "xc:yellow", "-dispose",
                               "Previous"};
         for (int i = 0; i < 3; ++i)
           arguments << "(" << "-size" << "40x30" << "xc:yellow" << "-fill" << "blue" << "-draw"
                     << QString("rectangle %1,5 %2,12").arg(3 + 9 * i).arg(9 + 9 * i) << ")";
         return RunTool("/usr/bin/convert", arguments << "-loop" << "0" << path);
       }},
      Fixtures[1],  // FFmpeg: frames cut to what changed, at offsets
  };
  for (const Fixture& fixture : made) {
    SCOPED_TRACE(fixture.name);
    const QString input = Path(QString("input_") + fixture.name);
    ASSERT_TRUE(fixture.make(input));
    const QString path = Path(fixture.name);
    QFile::copy(input, path);
    Open(path);
    QStringList boxes;
    BoxAnswerer answerer(&boxes);
    Trigger("OptimizeFrameSizeAction");
    EXPECT_EQ(boxes, QStringList{"Optimization complete."});
    Save();
    TGifDocument original;
    original.LoadFromFile(input.toStdString());
    EXPECT_TRUE(SameFrames(CoalescedFrames(input), CoalescedFrames(path, QSize(original.Width(), original.Height()))));
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, MagicOptimize, ::testing::ValuesIn(Fixtures), [](const auto& info) {
  return QFileInfo(info.param.name).baseName().toStdString();
});

// What a saved file holds: every frame's colour count within the method's, every
// pixel an entry of its palette, the palette of the method's kind.
struct Method {
  const char* button;
  int maxColors;
  std::function<bool(TRGB)> inPalette;
};

bool Gray(TRGB c) { return c.r == c.g && c.g == c.b; }

class ReduceColors : public DialogsWindow, public ::testing::WithParamInterface<Method> {};

TEST_P(ReduceColors, SavedFileHoldsOnlyTheMethodsColours) {
  const QString path = Path("reduce.gif");
  // A smooth plasma and a second frame of other colours: many colours to reduce.
  ASSERT_TRUE(RunTool("/usr/bin/convert", {"-seed", "3", "-size", "48x32", "plasma:red-blue", "(", "-seed", "4", "-size",
                                       "48x32", "plasma:green-yellow", ")", "-set", "delay", "10", path}));
  Open(path);
  AnswerDialog<TReduceColorsForm>([this](TReduceColorsForm* dialog) {
    dialog->findChild<QRadioButton*>(GetParam().button)->click();
    dialog->findChild<QRadioButton*>("FloydButton")->click();
    dialog->findChild<QAbstractButton*>("OptimizeBtn")->click();
  });
  Trigger("ReduceColorsAction");
  Save();

  TGifDocument saved;
  saved.LoadFromFile(path.toStdString());
  ASSERT_EQ(saved.FrameItems().ItemCount(), 2);
  for (int f = 0; f < 2; ++f) {
    TGifFrame* frame = saved.FrameItems().FrameAt(f);
    TGifColorMap& map = frame->EffectiveColorMap();
    std::set<int> used;
    for (int y = 0; y < frame->FrameHeight(); ++y)
      for (int x = 0; x < frame->FrameWidth(); ++x) {
        const int index = frame->PixelAt(x, y);
        ASSERT_LT(index, map.ColorCount()) << "frame " << f << " pixel " << x << "," << y;
        used.insert(index);
      }
    std::set<TColor> colors;
    for (int index : used) {
      EXPECT_TRUE(GetParam().inPalette(map.EntryAt(index))) << "frame " << f << " entry " << index;
      colors.insert(RGBToColor(map.EntryAt(index)));
    }
    EXPECT_LE(int(colors.size()), GetParam().maxColors) << "frame " << f;
    EXPECT_GT(int(colors.size()), 1) << "frame " << f;
  }
  QByteArray counts;
  ASSERT_TRUE(RunTool("/usr/bin/identify", {"-format", "%k ", path}, &counts)) << "ImageMagick reads the file";
  for (const QByteArray& count : counts.trimmed().split(' ')) EXPECT_LE(count.toInt(), GetParam().maxColors);
}

const auto Any = [](TRGB) { return true; };
INSTANTIATE_TEST_SUITE_P(
    Methods, ReduceColors,
    ::testing::Values(Method{"NoneColor", 256, Any},
                      Method{"MonochromeColor", 2, [](TRGB c) { return Gray(c) && (c.r == 0 || c.r == 255); }},
                      Method{"RadioButton5", 8, Any}, Method{"RadioButton6", 16, Any}, Method{"RadioButton7", 32, Any},
                      Method{"RadioButton15", 64, Any}, Method{"RadioButton8", 128, Any},
                      Method{"GrayScaleColor", 256, Gray}, Method{"WindowsGray", 4, Gray},
                      Method{"Windows20", 20, Any}, Method{"Windows256", 256, Any},
                      Method{"NetscapeColor", 216, [](TRGB c) { return c.r % 51 == 0 && c.g % 51 == 0 && c.b % 51 == 0; }},
                      Method{"OptimizedWindows", 256, Any}, Method{"BestQualityColor", 256, Any}),
    [](const auto& info) { return std::string(info.param.button); });

TEST_F(DialogsWindow, ReduceColorsRleAndOnePaletteReachTheSavedFileAndTheInformation) {
  const QString path = Path("rle.gif"), input = Path("rle_input.gif");
  ASSERT_TRUE(Fixtures[0].make(input));
  QFile::copy(input, path);
  Open(path);
  const qint64 lzwSize = Save();

  AnswerDialog<TReduceColorsForm>([](TReduceColorsForm* dialog) {
    dialog->findChild<QRadioButton*>("RadioButton14")->click();
    dialog->findChild<QRadioButton*>("OnePallButton")->click();
    // The preview measures what would be saved.
    dialog->findChild<QAbstractButton*>("PreviewButton")->click();
    EXPECT_EQ(dialog->PageControl1->currentIndex(), 3);
    EXPECT_NE(dialog->AfterLabel->text(), "0");
    dialog->setProperty("after", dialog->AfterLabel->text());
    dialog->findChild<QAbstractButton*>("OptimizeBtn")->click();
  });
  Trigger("ReduceColorsAction");
  const qint64 rleSize = Save();
  EXPECT_EQ(ReduceColorsForm().property("after").toString(), QString::number(rleSize));
  EXPECT_GT(rleSize, lzwSize) << "run-length codes take more room than LZW here";
  QByteArray info;
  ASSERT_TRUE(RunTool("/usr/bin/gifsicle", {"--xinfo", path}, &info));
  EXPECT_FALSE(info.contains("local color table")) << "one palette for all frames";
  EXPECT_TRUE(SameFrames(CoalescedFrames(input), CoalescedFrames(path))) << "ImageMagick decodes the run-length file";

  QString compression;
  AnswerDialog<TGifInfoForm>([&](TGifInfoForm* dialog) {
    compression = dialog->CompressLabel->text();
    dialog->reject();
  });
  Trigger("GIFPropertiesAction");
  EXPECT_EQ(compression, "Compression: RLE");

  // The dialog shows the document's choice again next time.
  AnswerDialog<TReduceColorsForm>([](TReduceColorsForm* dialog) {
    EXPECT_TRUE(dialog->findChild<QRadioButton*>("RadioButton14")->isChecked());
    EXPECT_EQ(dialog->PageControl1->currentIndex(), 0);
    dialog->reject();
  });
  Trigger("ReduceColorsAction");
}

// A photo opened in the studio and reduced with Best quality comes out as close to the
// photo as the same reduction of the photo itself (the command line's convert): the
// frame still has the photo's colours, not the colours it was first reduced to.
TEST_F(DialogsWindow, ReduceColorsBestQualityStartsFromThePhoto) {
  const QString path = Path("photo.png");
  ASSERT_TRUE(RunTool("/usr/bin/convert", {"-seed", "5", "-size", "120x80", "plasma:fractal", "-attenuate", "0.4",
                                           "+noise", "Gaussian", path}));
  const TBitmap photo = ReadPictureFile(path.toStdString());
  auto rmse = [&](const TBitmap& reduced) {
    double sum = 0;
    for (int y = 0; y < photo.Height(); ++y)
      for (int x = 0; x < photo.Width(); ++x) {
        const TRGB p = photo.ColorAt(x, y), q = reduced.ColorAt(x, y);
        sum += double(p.r - q.r) * (p.r - q.r) + double(p.g - q.g) * (p.g - q.g) + double(p.b - q.b) * (p.b - q.b);
      }
    return std::sqrt(sum / (3.0 * photo.Width() * photo.Height())) / 255;
  };
  for (const auto& [button, dither] : {std::pair{"NearestButton", DitherNearest}, {"FloydButton", DitherFloydSteinberg}}) {
    SCOPED_TRACE(button);
    Open(path);
    AnswerDialog<TReduceColorsForm>([button](TReduceColorsForm* dialog) {
      dialog->findChild<QRadioButton*>("BestQualityColor")->click();
      dialog->findChild<QRadioButton*>(button)->click();
      dialog->findChild<QAbstractButton*>("OptimizeBtn")->click();
    });
    Trigger("ReduceColorsAction");
    const double studio = rmse(*Form().Document->FrameItems().FrameAt(0)->FrameBitmap());
    const double direct = rmse(ReduceBitmapColors(photo, ReductionBestQuality, dither, TPalette{}, 8));
    EXPECT_LE(studio, direct * 1.01) << "studio " << studio << ", the photo reduced directly " << direct;
    Form().Session().SetModified(false);  // opened again without a question
  }
}

TEST_F(DialogsWindow, ColourCountButtonSetsTheBitsEvenWhenCancelled) {
  const QString path = Path("bits.gif");
  ASSERT_TRUE(Fixtures[0].make(path));
  Open(path);
  const qint64 before = Save();
  AnswerDialog<TReduceColorsForm>([](TReduceColorsForm* dialog) {
    dialog->findChild<QRadioButton*>("RadioButton6")->click();
    dialog->reject();
  });
  Trigger("ReduceColorsAction");
  EXPECT_EQ(Form().Session().EngineDefaults.DefaultReductionBits, 4);
  EXPECT_EQ(Save(), before) << "Cancel reduces nothing";
}

TEST_F(DialogsWindow, GifPropertiesShowTheSavedSizeAndSetTheScreen) {
  EXPECT_EQ(QLocale::c().toString(DownloadSeconds(9000, 1.8), 'f', 2), "5.00");
  EXPECT_EQ(QLocale::c().toString(DownloadSeconds(9000, 16), 'f', 2), "0.56");

  const QString path = Path("info.gif");
  ASSERT_TRUE(Fixtures[0].make(path));
  Open(path);
  const qint64 size = Save();
  QStringList texts;
  AnswerDialog<TGifInfoForm>([&](TGifInfoForm* dialog) {
    texts << dialog->SizeLabel->text() << dialog->GlobalPal->text() << dialog->CompressLabel->text()
          << dialog->DownloadLabels[0]->text() << dialog->DownloadLabels[5]->text();
    EXPECT_EQ(dialog->WidthEdit->value(), 96);
    EXPECT_EQ(dialog->HeightEdit->value(), 64);
    dialog->WidthEdit->setValue(50);  // smaller than the frames: accepted as entered
    dialog->HeightEdit->setValue(40);
    dialog->findChild<QAbstractButton*>("BitBtn1")->click();
  });
  Trigger("GIFPropertiesAction");
  const QLocale locale;
  EXPECT_EQ(texts[0], QString("Size: %1").arg(size));
  EXPECT_EQ(texts[1], QString("Global colors: %1").arg(Form().DisplayCopy()->ScreenColorMap().ColorCount()));
  EXPECT_EQ(texts[2], "Compression: LZW");
  EXPECT_EQ(texts[3], "14,4K - " + locale.toString(size / 1000.0 / 1.8, 'f', 2) + "secs");
  EXPECT_EQ(texts[4], "128K - " + locale.toString(size / 1000.0 / 16, 'f', 2) + "secs");
  EXPECT_EQ(Form().Document->Width(), 50);
  EXPECT_EQ(Form().DisplayCopy()->Height(), 40);
  EXPECT_TRUE(Form().IsModified());

  AnswerDialog<TGifInfoForm>([](TGifInfoForm* dialog) {
    dialog->WidthEdit->setValue(300);
    dialog->reject();
  });
  Trigger("GIFPropertiesAction");
  EXPECT_EQ(Form().Document->Width(), 50) << "Cancel changes nothing";
}

}  // namespace

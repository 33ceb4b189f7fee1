// The scene as drawn: pictures rendered by OpenGL and read back, checked pixel by
// pixel against where the projection, the lights, the fog and the backdrop put them.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QLineEdit>
#include <QMatrix4x4>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include "color_swatch.h"
#include "designer_test_util.h"
#include "image_conversion.h"
#include "toolkit_test_util.h"

namespace {

void Click(QWidget* form, const char* name) {
  auto* button = form->findChild<QToolButton*>(QString::fromLatin1(name));
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

// The text's faces where the designed transform puts them: translate (8, 28, 50),
// scale (40, 40, 28), the object's offset / 30, rotations (+40, +180, +180), its scale;
// the orthographic projection then drops Z.
QImage ExpectedSilhouette(const TGLTextForm& form, QSize size) {
  const TSceneObject& text = form.Scene().Objects[0];
  QMatrix4x4 m;
  m.translate(8, 28, 50);
  m.scale(40, 40, 28);
  m.translate(text.X / 30, text.Y / 30, text.Z / 30);
  m.rotate(float(text.RotationX + 40), 1, 0, 0);
  m.rotate(float(text.RotationY + 180), 0, 1, 0);
  m.rotate(float(text.RotationZ + 180), 0, 0, 1);
  m.scale(float(text.ScaleX), float(text.ScaleY), float(text.ScaleZ));
  QPainterPath path;
  float advance = 0;
  for (unsigned char code : form.Scene().TextBytes) {
    QPainterPath glyph = GlyphPath(OutlineFont(form.Panel()->font(), nullptr), GlyphCharacter(code));
    path.addPath(glyph.translated(advance, 0));
    advance += form.GlyphMetrics()[code].CellIncX;
  }
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  // The front face swept to the back one, which covers the walls between them.
  for (int step = 0; step <= 16; ++step) {
    const float z = -GlyphExtrusion * step / 16;
    const QTransform face(m(0, 0), m(1, 0), m(0, 1), m(1, 1), m(0, 2) * z + m(0, 3),
                          m(1, 2) * z + m(1, 3));
    painter.fillPath(face.map(path), Qt::blue);
  }
  return image;
}

double Overlap(const QImage& a, const QImage& b) {
  int both = 0, either = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const bool inA = IsSelectionBlue(a.pixel(x, y)), inB = IsSelectionBlue(b.pixel(x, y));
      both += inA && inB;
      either += inA || inB;
    }
  return either ? double(both) / either : 0;
}

class SceneRender : public ::testing::Test, public TDesignerFixture {
protected:
  QImage Render() { return form->RenderPicture(false); }
  void LightsOff() { Click(form.get(), "ShowLightButton"); }
  // The text's material through the "Text option" dialog.
  void SetMaterial(QColor ambient, QColor diffuse, QColor emission) {
    AnswerNext<TObjectOption>([=](TObjectOption* dialog) {
      dialog->Ambient()->SetColor(ambient);
      dialog->Diffuse()->SetColor(diffuse);
      dialog->Specular()->SetColor(Qt::black);
      dialog->Emission()->SetColor(emission);
      dialog->accept();
    });
    form->TextOptionButtonClick();
  }
  void SetLight(QColor ambient, QColor diffuse) {
    AnswerNext<TLightsForm>([=](TLightsForm* dialog) {
      dialog->Ambient()->SetColor(ambient);
      dialog->Diffuse()->SetColor(diffuse);
      dialog->Specular()->SetColor(Qt::black);
      dialog->accept();
    });
    form->LightOptBtnClick();
  }
};

TEST_F(SceneRender, SilhouetteIsWhereTheProjectionPutsIt) {
  LightsOff();  // flat in the selection colour
  struct Case {
    const char* name;
    float x, y;
    double rotationY;
    const char* font;  // "Change font" to this one first
  } cases[] = {{"initial", 0, 0, 0, nullptr},
               {"moved", 45, 30, 0, nullptr},
               {"turned", 0, 0, 30, nullptr},
               {"another font", 0, 20, 0, "DejaVu Sans Mono"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.font) form->SetGlyphFont(QFont(QString::fromLatin1(c.font)));
    form->Scene().Objects[0].X = c.x;
    form->Scene().Objects[0].Y = c.y;
    form->Scene().Objects[0].RotationY = c.rotationY;
    const QImage drawn = Render();
    const QImage expected = ExpectedSilhouette(*form, drawn.size());
    const QRect got = InkBounds(drawn, IsSelectionBlue);
    const QRect want = InkBounds(expected, IsSelectionBlue);
    ASSERT_FALSE(want.isEmpty());
    EXPECT_NEAR(got.left(), want.left(), 2);
    EXPECT_NEAR(got.right(), want.right(), 2);
    EXPECT_NEAR(got.top(), want.top(), 2);
    EXPECT_NEAR(got.bottom(), want.bottom(), 2);
    EXPECT_GT(Overlap(drawn, expected), 0.85);
  }
  // A mirrored or upside-down text would cover the same box but not the same pixels.
  EXPECT_LT(Overlap(Render(), ExpectedSilhouette(*form, QSize(240, 120)).mirrored(true, false)), 0.7);
}

TEST_F(SceneRender, LightColourChangesLitFacesOnly) {
  SetMaterial(Qt::black, Qt::white, Qt::black);
  SetLight(Qt::black, Qt::white);
  const QImage white = Render();
  SetLight(Qt::black, Qt::red);
  const QImage red = Render();
  int litChanged = 0, backgroundChanged = 0;
  for (int y = 0; y < white.height(); ++y)
    for (int x = 0; x < white.width(); ++x) {
      const QRgb a = white.pixel(x, y), b = red.pixel(x, y);
      const bool background = a == qRgb(255, 255, 255);
      if (background) backgroundChanged += a != b;
      // A face lit white turns red: its red stays, its green and blue go.
      else if (qGreen(a) > 40 && std::abs(qRed(a) - qRed(b)) <= 2 && qGreen(b) <= 2) ++litChanged;
    }
  EXPECT_EQ(backgroundChanged, 0);
  EXPECT_GT(litChanged, 200);
}

TEST_F(SceneRender, FogMovesFarPixelsTowardFogColour) {
  SetMaterial(Qt::black, Qt::black, Qt::blue);  // text plain blue whatever the light
  const QImage clear = Render();
  const QRect text = InkBounds(clear, IsSelectionBlue);
  ASSERT_FALSE(text.isEmpty());

  // Density 0 with the exponential fog: nothing visible changes.
  Click(form.get(), "FogButton");
  EXPECT_EQ(Render(), clear);

  AnswerNext<TFogForm>([](TFogForm* dialog) {
    dialog->ShadeColor()->SetColor(Qt::green);
    dialog->TypeButton(3)->setChecked(true);  // linear from 0 to 100
    dialog->accept();
  });
  form->FogOptionBtnClick();
  auto greenish = [](QRgb c) { return qGreen(c) > qBlue(c) && qRed(c) < 60; };
  auto fogged = [&](float z) {
    form->Scene().Objects[0].Z = z;
    const QImage picture = Render();
    EXPECT_EQ(picture.pixel(picture.width() - 1, picture.height() - 1), qRgb(255, 255, 255))
        << "the background is not fogged";
    return CountPixels(picture, greenish, text.adjusted(-3, -3, 3, 3));
  };
  const int nearPixels = CountPixels(clear, IsSelectionBlue, text);
  EXPECT_LT(fogged(-50), nearPixels / 10) << "near the eye the text keeps its colour";
  EXPECT_GT(fogged(60), nearPixels / 2) << "beyond the fog's end the text is fog";
}

TEST_F(SceneRender, BackgroundPictureShowsBehindText) {
  LightsOff();
  QTemporaryDir dir;
  TBitmap picture(24, 12, 24);  // top half red, bottom half green
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 24; ++x) picture.SetColorAt(x, y, y < 6 ? TRGB{255, 0, 0} : TRGB{0, 255, 0});
  const QString path = dir.filePath("back.png");
  ASSERT_TRUE(BitmapToImage(picture).save(path));
  form->LoadBackground(path);
  const QImage drawn = Render();
  const QRect text = InkBounds(drawn, IsSelectionBlue);
  ASSERT_FALSE(text.isEmpty()) << "the text is drawn over the picture";
  EXPECT_EQ(drawn.pixel(235, 5), qRgb(255, 0, 0));
  EXPECT_EQ(drawn.pixel(235, 115), qRgb(0, 255, 0));
  EXPECT_EQ(drawn.pixel(0, 119), qRgb(0, 255, 0));
  EXPECT_EQ(CountPixels(drawn, [](QRgb c) { return c == qRgb(255, 255, 255); }), 0)
      << "no clear colour shows";
}

TEST_F(SceneRender, SaveImageWritesTheRenderedPictureIntoTheFrame) {
  // Flat colours, so that a frame's colour map holds the picture exactly.
  LightsOff();
  form->Scene().Objects[0].Y = 50;  // clear of the light's marker at (10, 10)
  const QImage withMarkers = form->RenderPicture(true);
  EXPECT_EQ(withMarkers.pixel(10, 10), qRgb(255, 0, 0)) << "the light's marker";
  const QImage picture = Render();
  EXPECT_NE(picture.pixel(10, 10), qRgb(255, 0, 0));

  form->SaveButtonClick();
  EXPECT_EQ(host.modified, 1);
  EXPECT_EQ(host.replaced, 1);
  QTemporaryDir dir;
  const std::string file = dir.filePath("saved.gif").toStdString();
  host.document->SaveToFile(file);
  TGifDocument reread;
  reread.LoadFromFile(file);
  const TBitmap* frame = reread.FrameItems().FrameAt(0)->FrameBitmap();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(CompareColors(*frame, ImageToBitmap(picture)), "");

  // The next frame is smaller: the panel's picture is stretched onto it.
  form->NextButtonClick();
  form->SaveButtonClick();
  const TBitmap* second = host.document->FrameItems().FrameAt(1)->FrameBitmap();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Width(), 80);
  EXPECT_EQ(second->Height(), 40);
}

TEST_F(SceneRender, TextOfAnyLengthRenders) {
  LightsOff();
  auto* edit = form->findChild<QLineEdit*>("TextEdit");
  edit->setText(QString());
  const QImage empty = Render();
  EXPECT_TRUE(InkBounds(empty, IsSelectionBlue).isEmpty());
  edit->setText(QString(1000, QLatin1Char('W')));
  EXPECT_FALSE(InkBounds(Render(), IsSelectionBlue).isEmpty());
  // Code 255 has no glyph: it draws nothing and does not advance.
  edit->setText(QStringLiteral("AB"));
  const QImage ab = Render();
  form->Scene().TextBytes = std::string("A\xff" "B");
  EXPECT_EQ(Render(), ab);
}

// What a user sees as the designer opens: the text, whole, on its backdrop, for
// frames wide and narrow, small and large.
TEST(DesignerOpening, TheWholeTextIsSeenOverTheBackground) {
  TTestHost host;
  TDesignerDialogs dialogs;
  struct Case {
    const char* name;
    QSize frame;
    const char* text;  // typed after opening; null keeps the first text
  } cases[] = {{"the fixture's frame", {240, 120}, nullptr},
               {"a small frame", {60, 40}, nullptr},
               {"a wide strip", {1000, 100}, nullptr},
               {"a tall frame", {120, 350}, nullptr},
               {"a longer text", {240, 120}, "Hello, wide world"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto form = std::make_unique<TGLTextForm>(host, dialogs);
    form->SetPanelSize(DesignerPanelSize(c.frame.width(), c.frame.height()));
    form->show();
    ASSERT_TRUE(WaitUntil([&] { return form->Panel()->isValid(); }));
    if (c.text) form->findChild<QLineEdit*>("TextEdit")->setText(QString::fromLatin1(c.text));
    const QImage picture = form->RenderPicture(false);
    const uint8_t* back = form->Scene().BackgroundRGB;
    // Ink: pixels that stand out from the background.
    auto ink = [back](QRgb c) {
      return std::abs(qRed(c) - back[0]) + std::abs(qGreen(c) - back[1]) + std::abs(qBlue(c) - back[2]) > 90;
    };
    const QRect bounds = InkBounds(picture, ink);
    ASSERT_FALSE(bounds.isEmpty()) << "the text is seen";
    EXPECT_GT(CountPixels(picture, ink), bounds.width() * bounds.height() / 5) << "letters, not specks";
    EXPECT_TRUE(picture.rect().adjusted(1, 1, -1, -1).contains(bounds))
        << "all of the text is inside, clear of the edges";
    // It fills the panel's width or its height, more or less.
    EXPECT_TRUE(bounds.width() > picture.width() * 0.6 || bounds.height() > picture.height() * 0.6);
  }
}

}  // namespace

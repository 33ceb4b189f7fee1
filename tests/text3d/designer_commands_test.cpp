// The designer's commands as a user meets them: lights, the object options, mouse
// editing and pictures that do not load.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "color_swatch.h"
#include "designer_test_util.h"
#include "image_conversion.h"
#include "text3d_texts.h"
#include "toolkit_test_util.h"

namespace {

// Each test gets its designer form from the fixture and its own temporary folder for pictures,
// which QTemporaryDir removes with the fixture.
class DesignerCommands : public ::testing::Test, public TDesignerFixture {
protected:
  // Controls are looked up by object name on every call, so a wrong name gives null.
  QComboBox* LightsBox() { return form->findChild<QComboBox*>("LightsBox"); }
  QToolButton* Button(const char* name) { return form->findChild<QToolButton*>(name); }
  QStringList LightItems() {
    QStringList items;
    for (int i = 0; i < LightsBox()->count(); ++i) items << LightsBox()->itemText(i);
    return items;
  }
  // Answers the next message box, keeping its text.
  void ExpectMessage(QString* text) {
    AnswerNext<QMessageBox>([text](QMessageBox* box) {
      *text = box->windowTitle() + ": " + box->text();
      box->accept();
    });
  }
  void CreateLight() {
    // Accepting the light dialog unchanged adds one light with the dialog's starting settings.
    AnswerNext<TLightsForm>([](TLightsForm* dialog) { dialog->accept(); });
    form->CreateLightBtnClick();
  }
  QString PictureFile(const char* name, int width, int height) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    // Saves a blank 24-bit bitmap of the given size, in the format that Qt picks from the file's
    // extension.
    BitmapToImage(TBitmap(width, height, 24)).save(path);
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(DesignerCommands, DeletingTheOnlyLightSwitchesLightsOff) {
  // A new form starts with one light, named "1", and with lights shown.
  ASSERT_EQ(LightItems(), QStringList{"1"});
  EXPECT_TRUE(Button("ShowLightButton")->isChecked());
  EXPECT_EQ(Button("ShowLightButton")->text(), "Hide");
  LightsBox()->setCurrentIndex(0);
  // Deleting the last light also unchecks the show button and sets its text back to "Show".
  form->DelLightBtnClick();
  EXPECT_TRUE(LightItems().isEmpty());
  EXPECT_FALSE(Button("ShowLightButton")->isChecked());
  EXPECT_EQ(Button("ShowLightButton")->text(), "Show");

  QString message;
  ExpectMessage(&message);
  // With no lights left, pressing Show reports an error and the button stays unchecked.
  Button("ShowLightButton")->click();
  EXPECT_EQ(message, QString("Error: ") + Text3DText::NoLights);
  EXPECT_FALSE(Button("ShowLightButton")->isChecked());

  ExpectMessage(&message);
  // Delete with nothing selected reports its own error.
  form->DelLightBtnClick();
  EXPECT_EQ(message, QString("Error: ") + Text3DText::NoLightSelected);
}

TEST_F(DesignerCommands, DeletingTheFirstOfThreeLightsRenumbersTheRest) {
  CreateLight();
  CreateLight();
  ASSERT_EQ(LightItems(), (QStringList{"1", "2", "3"}));
  // Each created light becomes the selected one, so after two creations the third, at index 2, is
  // current.
  EXPECT_EQ(LightsBox()->currentIndex(), 2) << "a new light is selected";
  // Marks the second light so that its move into first place can be checked after the delete.
  form->Scene().Lights[1].Position[0] = 77;
  LightsBox()->setCurrentIndex(0);
  form->DelLightBtnClick();
  EXPECT_EQ(LightItems(), (QStringList{"1", "2"}));
  // After the delete the lights are renamed "1" and "2" by position, and no light is selected.
  EXPECT_EQ(LightsBox()->currentIndex(), -1);
  EXPECT_EQ(form->Scene().Lights[0].Position[0], 77);
  Button("ShowLightButton")->click();
  EXPECT_TRUE(Button("ShowLightButton")->isChecked());
}

TEST_F(DesignerCommands, LightsBeyondWhatOpenGLOffersAreRefused) {
  QString message;
  // Presses Create up to 64 times until a message box appears. Each press is answered, whether it
  // opened the light dialog or the refusal box.
  for (int guard = 0; guard < 64 && message.isEmpty(); ++guard) {
    // Each press either shows the light dialog or refuses with a message.
    AnswerNextModal("QDialog", [&message](QWidget* widget) {
      if (auto* box = qobject_cast<QMessageBox*>(widget)) message = box->text();
      static_cast<QDialog*>(widget)->accept();
    });
    form->CreateLightBtnClick();
  }
  const int lights = int(form->Scene().Lights.size());
  // OpenGL guarantees at least eight lights, so the limit reached must be at least that. The
  // message names the count reached, and the box lists exactly that many lights.
  EXPECT_GE(lights, 8);
  EXPECT_EQ(message, QString::fromUtf8(Text3DText::TooManyLights).arg(lights));
  EXPECT_EQ(LightsBox()->count(), lights);
}

TEST_F(DesignerCommands, ObjectOptionsTextureKeptClearedAndCancelled) {
  const QString texture = PictureFile("wood.png", 100, 60);
  AnswerNext<TObjectOption>([&](TObjectOption* dialog) {
    // Each time the dialog is shown, its file name starts empty.
    EXPECT_TRUE(dialog->FileNameEdit()->text().isEmpty()) << "showing empties the file name";
    dialog->FileNameEdit()->setText(texture);
    dialog->accept();
  });
  form->TextOptionButtonClick();
  ASSERT_NE(form->Scene().Objects[0].Texture, nullptr);
  // The 100 x 60 picture is expected back as a 128 x 64 texture, so the texture's size is not the
  // picture's own.
  EXPECT_EQ(form->Scene().Objects[0].Texture->Width, 128);
  EXPECT_EQ(form->Scene().Objects[0].Texture->Height, 64);

  // Confirmed with an empty file name: the texture stays.
  AnswerNext<TObjectOption>([](TObjectOption* dialog) { dialog->accept(); });
  form->TextOptionButtonClick();
  // Accepting with an empty name keeps the old texture, and rendering with it still gives a
  // picture.
  EXPECT_NE(form->Scene().Objects[0].Texture, nullptr);
  EXPECT_FALSE(form->RenderPicture(false).isNull());

  // "Clear" acts at once, whatever the answer.
  AnswerNext<TObjectOption>([](TObjectOption* dialog) {
    // The "Clear" button removes the texture even though the dialog is cancelled afterwards.
    dialog->findChild<QPushButton*>("Button3")->click();
    dialog->reject();
  });
  form->TextOptionButtonClick();
  EXPECT_EQ(form->Scene().Objects[0].Texture, nullptr);
}

TEST_F(DesignerCommands, QuickColourAppliesEvenWhenItsDialogIsCancelled) {
  form->findChild<TColorSwatch*>("ColorShape")->SetColor(QColor(255, 0, 0));
  AnswerNext<QColorDialog>([](QColorDialog* dialog) { dialog->reject(); });
  form->ColorShapeMouseDown();
  const TSceneObject& text = form->Scene().Objects[0];
  // Red reaches ambient and emission as (1, 0, 0, 1) in the 0 to 1 range, while diffuse and
  // specular are expected white.
  EXPECT_EQ(text.Ambient, (TGLColor{1, 0, 0, 1}));
  EXPECT_EQ(text.Emission, (TGLColor{1, 0, 0, 1}));
  EXPECT_EQ(text.Diffuse, (TGLColor{1, 1, 1, 1}));
  EXPECT_EQ(text.Specular, (TGLColor{1, 1, 1, 1}));
}

TEST_F(DesignerCommands, PicturesThatDoNotLoadLeaveTheSceneAsItWas) {
  const QString damaged = dir.filePath("damaged.png");
  {
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The data begins with the eight-byte PNG signature followed by text, so the file passes for a
    // PNG yet cannot be read.
    file.write("\x89PNG\r\n\x1a\n not really");
  }
  // A good 10 x 10 background is loaded first. Its pointer and a render are kept to show that
  // failed loads change neither.
  form->LoadBackground(PictureFile("back.png", 10, 10));
  const TRgbPicture* background = form->Scene().Background.get();
  const QImage before = form->RenderPicture(false);
  struct Case {
    const char* name;
    std::function<void()> command;
  } cases[] = {
      {"background", [&] { form->LoadBackground(damaged); }},
      {"texture",
       [&] {
         AnswerNext<TObjectOption>([&](TObjectOption* dialog) {
           dialog->FileNameEdit()->setText(damaged);
           dialog->accept();
         });
         form->TextOptionButtonClick();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString message;
    // The message box may open inside the object dialog's exec: wait for it after that.
    AnswerNextModal("QMessageBox", [&message](QWidget* box) {
      message = static_cast<QMessageBox*>(box)->text();
      static_cast<QMessageBox*>(box)->accept();
    }, std::chrono::seconds(10));
    c.command();
    WaitUntil([&] { return !message.isEmpty(); });
    EXPECT_FALSE(message.isEmpty()) << "the reader's message is shown";
    EXPECT_EQ(form->Scene().Background.get(), background);
    // Neither case may leave a texture on the text object, and the render must match the earlier
    // one pixel for pixel.
    EXPECT_EQ(form->Scene().Objects[0].Texture, nullptr);
    EXPECT_EQ(form->RenderPicture(false), before);
  }
}

TEST_F(DesignerCommands, MouseDragsMoveTheText) {
  // Since the form starts with lights shown, this first click hides them.
  Button("ShowLightButton")->click();  // flat blue, easy to find
  // The bounds of the selection-blue ink give the text's place on the rendered picture.
  const QRect start = InkBounds(form->RenderPicture(false), IsSelectionBlue);
  ASSERT_FALSE(start.isEmpty());
  QWidget* panel = form->Panel();
  const float x = form->Scene().Objects[0].X, y = form->Scene().Objects[0].Y;
  // Left drag in "Move": 30 mouse pixels move the text 30 / 30 * 40 pixels.
  QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(200, 100));
  QTest::mouseMove(panel, QPoint(230, 115));
  QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(230, 115));
  // Scene coordinates follow the mouse one for one: 30 right and 15 down add 30 to X and 15 to Y.
  EXPECT_FLOAT_EQ(form->Scene().Objects[0].X, x + 30);
  EXPECT_FLOAT_EQ(form->Scene().Objects[0].Y, y + 15);
  const QRect moved = InkBounds(form->RenderPicture(false), IsSelectionBlue);
  // On the picture the move scales by 40 / 30, so 30 becomes 40 and 15 becomes 20, within one
  // pixel.
  EXPECT_NEAR(moved.left() - start.left(), 40, 1);
  EXPECT_NEAR(moved.top() - start.top(), 20, 1);

  // Right drag in "Move" leaves the text where it is.
  QTest::mousePress(panel, Qt::RightButton, {}, QPoint(100, 50));
  QTest::mouseMove(panel, QPoint(60, 90));
  QTest::mouseRelease(panel, Qt::RightButton, {}, QPoint(60, 90));
  // A right drag of (-40, +40) leaves the blue bounds exactly where the left drag put them.
  EXPECT_EQ(InkBounds(form->RenderPicture(false), IsSelectionBlue), moved);

  // On the "Light" page with a light selected, a left drag moves the light instead.
  form->findChild<QTabWidget*>("PageControl1")->setCurrentIndex(2);
  LightsBox()->setCurrentIndex(0);
  QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseMove(panel, QPoint(50, 30));
  QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(50, 30));
  // The light takes the release point (50, 30) as its position rather than the drag's distance,
  // and the text keeps its X.
  EXPECT_EQ(form->Scene().Lights[0].Position, (TGLColor{50, 30, 0, 0}));
  EXPECT_FLOAT_EQ(form->Scene().Objects[0].X, x + 30);

  // Once placed by hand, a new text keeps the place it was given.
  form->findChild<QLineEdit*>("TextEdit")->setText(QStringLiteral("Moved"));
  // Changing the text keeps the position the drag set instead of placing the new text afresh.
  EXPECT_FLOAT_EQ(form->Scene().Objects[0].X, x + 30);
  EXPECT_FLOAT_EQ(form->Scene().Objects[0].Y, y + 15);
}

}  // namespace

// The main window's "3D Text" command: the designer opens on the selected frame,
// "Save image" changes that frame and marks the animation modified, "Next frame"
// steps the main window's selection.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QToolButton>

#include "gif_document.h"
#include "gl_text_form.h"
#include "image_conversion.h"
#include "reelcraft_form.h"
#include "settings_store.h"
#include "studio_actions.h"
#include "studio_program.h"
#include "studio_session.h"
#include "program_folder.h"
#include "toolkit_test_util.h"

namespace {

TEST(StudioDesigner, ThreeDTextWritesTheSelectedFrameAndStepsTheSelection) {
  QTemporaryDir dir;
  SetProgramFolder(dir.path());
  TSettingsStore::SetUserFolder(dir.path() + "/config");
  TStudioProgram program;
  program.Show();
  TReelcraftForm& form = program.MainForm();
  TStudioSession& session = form.Session();

  // Two flat grey frames of 600 x 200: the designer's panel is 500 x 167.
  const QString path = dir.filePath("grey.gif");
  {
    TGifDocument document;
    document.SetWidth(600);
    document.SetHeight(200);
    TBitmap grey(600, 200, 24);
    std::fill(grey.Pixels().begin(), grey.Pixels().end(), uint8_t(128));
    document.AppendFrame(grey);
    document.AppendFrame(grey);
    document.SaveToFile(path.toStdString());
  }
  session.OpenAnimationFile(path);
  ASSERT_TRUE(session.Document);
  session.SetModified(false);

  QSize panel;
  AnswerNext<TGLTextForm>([&](TGLTextForm* designer) {
    panel = designer->Panel()->size();
    WaitUntil([designer] { return designer->Panel()->isValid(); });
    designer->findChild<QToolButton*>("SaveButton")->click();
    designer->findChild<QToolButton*>("NextButton")->click();
    designer->findChild<QToolButton*>("CloseButton")->click();
  });
  form.Actions()["OpenGLDesignerAction"]->trigger();

  EXPECT_EQ(panel, QSize(500, 167));
  EXPECT_TRUE(session.Modified());
  EXPECT_EQ(session.SelectedFrame, 1);
  const TBitmap* saved = session.Document->FrameItems().FrameAt(0)->FrameBitmap();
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->Width(), 600);
  // The designer's white backdrop replaced the grey, in the display copy too.
  EXPECT_EQ(saved->ColorAt(599, 199), (TRGB{255, 255, 255}));
  EXPECT_EQ(session.DisplayCopy()->FrameItems().FrameAt(0)->FrameBitmap()->ColorAt(599, 199),
            (TRGB{255, 255, 255}));
  EXPECT_EQ(session.Document->FrameItems().FrameAt(1)->FrameBitmap()->ColorAt(599, 199),
            (TRGB{128, 128, 128}));
  session.SetModified(false);
}

}  // namespace

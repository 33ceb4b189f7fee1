// The frame and whole-animation commands driven through the main window's actions,
// each result checked by saving the file and reading it back with the engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "frame_view.h"
#include "gif_document.h"
#include "gif_extension.h"
#include "gif_frame.h"
#include "modal_answer.h"
#include "reelcraft_form.h"
#include "settings_store.h"
#include "shell.h"
#include "small_forms.h"
#include "studio_actions.h"
#include "studio_program.h"
#include "studio_test_window.h"
#include "studio_texts.h"

namespace {

void ChooseFile(const QString& path) {
  AnswerModal([path](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr) << modal->metaObject()->className();
    dialog->setDirectory(QFileInfo(path).absolutePath());
    dialog->selectFile(path);
    if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(QFileInfo(path).fileName());
    static_cast<QDialog*>(dialog)->accept();
  });
}

void Press(QMessageBox::StandardButton which, QString* seenText = nullptr) {
  AnswerModal(
      [which](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr) << modal->metaObject()->className();
        box->button(which)->click();
      },
      seenText);
}

// A frame's look, by the colour of its middle pixel.
std::vector<TColor> MiddleColors(TGifDocument& document) {
  std::vector<TColor> colors;
  for (int i = 0; i < document.FrameItems().ItemCount(); ++i) {
    TGifFrame* f = document.FrameItems().FrameAt(i);
    colors.push_back(f->EffectiveColorMap().ColorAt(f->PixelAt(f->FrameWidth() / 2, f->FrameHeight() / 2)));
  }
  return colors;
}

// The loop count of each frame's looping block; -1 where a frame has none.
std::vector<int> LoopCounts(TGifDocument& document) {
  std::vector<int> counts;
  for (int i = 0; i < document.FrameItems().ItemCount(); ++i) {
    int count = -1;
    for (const auto& e : document.FrameItems().FrameAt(i)->FrameExtensions())
      if (auto* loop = dynamic_cast<TGifLoopExtension*>(e.get())) count = loop->LoopCount;
    counts.push_back(count);
  }
  return counts;
}

const TColor Red = RGBToColor(255, 0, 0), Lime = RGBToColor(0, 255, 0), Blue = RGBToColor(0, 0, 255),
             Yellow = RGBToColor(255, 255, 0), Magenta = RGBToColor(255, 0, 255), Cyan = RGBToColor(0, 255, 255),
             White = RGBToColor(255, 255, 255), Black = RGBToColor(0, 0, 0);

class RecordingShell : public TShell {
public:
  bool OpenUrl(const QUrl& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<QUrl> opened;
};

class FrameCommands : public TStudioTestWindow {
public:
  void TearDown() override {
    SetShell(nullptr);
    TStudioTestWindow::TearDown();
  }
  void Trigger(const char* action) {
    QAction* command = Form().Actions()[action];
    ASSERT_NE(command, nullptr) << action;
    ASSERT_TRUE(command->isEnabled()) << action;
    command->trigger();
  }
  void Open(const QString& path) {
    Form().RunCommand([&] {
      Form().CurrentFileName = path;
      Form().OpenAnimationFile(path);
    });
    ASSERT_TRUE(Form().Document);
  }
  // Solid 40 x 30 frames in the given colours, the first with a looping block of
  // count 3 (plays four times), written by the engine.
  QString MakeFrames(const QString& name, const std::vector<TColor>& colors) {
    TGifDocument document;
    const std::vector<TColor> map{Red, Lime, Blue, Yellow, Magenta, Cyan, White, Black};
    for (TColor c : map) document.ScreenColorMap().AppendColor(c);
    for (TColor c : colors) {
      auto frame = document.NewFrame();
      frame->SetFrameBounds(0, 0, 40, 30);
      const int index = int(std::find(map.begin(), map.end(), c) - map.begin());
      std::fill_n(frame->PixelData(), frame->PixelDataSize(), uint8_t(index));
      document.AppendFrame(std::move(frame));
    }
    auto loop = std::make_unique<TGifLoopExtension>(document.FrameItems().FrameAt(0));
    loop->LoopCount = 3;
    document.FrameItems().FrameAt(0)->FrameExtensions().AppendItem(std::move(loop));
    const QString path = Path(name);
    document.SaveToFile(QFile::encodeName(path).toStdString());
    return path;
  }
  QString MakeFive() { return MakeFrames("five.gif", {Red, Lime, Blue, Yellow, Magenta}); }
  // Saves under the current name and reads the file back.
  std::unique_ptr<TGifDocument> SaveAndRead() {
    Trigger("SaveAction");
    EXPECT_FALSE(Form().IsModified());
    auto saved = std::make_unique<TGifDocument>();
    saved->LoadFromFile(Form().CurrentFileName.toStdString());
    return saved;
  }
};

// Inserting and importing at frame 2 of five: a GIF of several frames ends at the
// selected position in its own order; a single picture replaces the selected frame.
TEST_F(FrameCommands, InsertAndImportPlaceTheFilesFramesAtTheSelectedFrame) {
  const QString three = MakeFrames("three.gif", {Cyan, White, Black});
  const QString one = MakeFrames("one.gif", {Cyan});
  struct Case {
    const char* action;
    QString file;
    std::vector<TColor> expected;
  } cases[] = {
      {"InsertFromFileAction", three, {Red, Cyan, White, Black, Lime, Blue, Yellow, Magenta}},
      {"InsertFromFileAction", one, {Red, Cyan, Lime, Blue, Yellow, Magenta}},
      {"ImportFrameAction", three, {Red, Cyan, White, Black, Blue, Yellow, Magenta}},
      {"ImportFrameAction", one, {Red, Cyan, Blue, Yellow, Magenta}},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.action) + " " + QFileInfo(c.file).fileName().toStdString();
    Form().Session().SetModified(false);
    Open(MakeFive());
    Form().Session().SelectFrame(1);
    ChooseFile(c.file);
    Trigger(c.action);
    auto saved = SaveAndRead();
    EXPECT_EQ(MiddleColors(*saved), c.expected) << label;
    std::vector<int> loops(c.expected.size(), -1);
    loops[0] = 3;
    EXPECT_EQ(LoopCounts(*saved), loops) << label << ": the looping block stays on the first frame";
  }
}

TEST_F(FrameCommands, CancelledImportChangesNothing) {
  Open(MakeFive());
  AnswerModal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->reject(); });
  Trigger("ImportFrameAction");
  EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 5);
  EXPECT_FALSE(Form().IsModified());
}

// Moves, reverses and drags keep the looping block on whichever frame is first.
TEST_F(FrameCommands, ReorderingKeepsTheLoopOnTheFirstFrame) {
  struct Case {
    const char* name;
    std::function<void(FrameCommands&)> edit;
    std::vector<TColor> expected;
  } cases[] = {
      {"move the first down", [](FrameCommands& t) { t.Trigger("MoveDownAction"); },
       {Lime, Red, Blue, Yellow, Magenta}},
      {"move the second up",
       [](FrameCommands& t) {
         t.Form().Session().SelectFrame(1);
         t.Trigger("MoveUpAction");
       },
       {Lime, Red, Blue, Yellow, Magenta}},
      {"reverse", [](FrameCommands& t) { t.Trigger("ReverseAction"); }, {Magenta, Yellow, Blue, Lime, Red}},
      {"reverse twice",
       [](FrameCommands& t) {
         t.Trigger("ReverseAction");
         t.Trigger("ReverseAction");
       },
       {Red, Lime, Blue, Yellow, Magenta}},
      {"drag the first onto the fourth",
       [](FrameCommands& t) {
         TImagePicker* list = t.Form().FrameView().ImagePicker;
         list->setCurrentRow(0);
         list->ImagePickerDragDrop(3);
       },
       {Lime, Blue, Yellow, Red, Magenta}},
  };
  for (const Case& c : cases) {
    Form().Session().SetModified(false);
    Open(MakeFive());
    c.edit(*this);
    auto saved = SaveAndRead();
    EXPECT_EQ(MiddleColors(*saved), c.expected) << c.name;
    EXPECT_EQ(LoopCounts(*saved), std::vector<int>({3, -1, -1, -1, -1})) << c.name;
  }
}

// Moving past either end does nothing: no change, nothing to save.
TEST_F(FrameCommands, MovesAtTheEndsChangeNothing) {
  Open(MakeFive());
  Form().Session().SelectFrame(0);
  Form().Actions()["MoveUpAction"]->trigger();
  Form().Session().SelectFrame(4);
  Form().Actions()["MoveDownAction"]->trigger();
  EXPECT_FALSE(Form().IsModified());
  EXPECT_EQ(Form().SelectedFrame, 4);
  EXPECT_EQ(MiddleColors(*Form().Document), std::vector<TColor>({Red, Lime, Blue, Yellow, Magenta}));
}

TEST_F(FrameCommands, AddAndInsertCopyAndDelete) {
  Open(MakeFive());
  Form().Session().SelectFrame(2);
  Trigger("InsertCopySelectedAction");  // a copy of blue, before it
  Trigger("AddFrameAction");            // a copy of the last frame, at the end
  EXPECT_EQ(Form().SelectedFrame, 6);
  Form().Session().SelectFrame(0);
  Press(QMessageBox::Ok);
  Trigger("DeleteFrameAction");
  auto saved = SaveAndRead();
  EXPECT_EQ(MiddleColors(*saved), std::vector<TColor>({Lime, Blue, Blue, Yellow, Magenta, Magenta}));
  EXPECT_EQ(LoopCounts(*saved), std::vector<int>({3, -1, -1, -1, -1, -1}));
}

// The only frame: the frame menu refuses, the frames list's command deletes it.
TEST_F(FrameCommands, DeletingTheOnlyFrameBothWays) {
  Open(MakeFrames("single.gif", {Red}));
  QString warning;
  Press(QMessageBox::Ok, &warning);
  Trigger("DeleteFrameAction");
  EXPECT_EQ(warning, StudioText::LastFrameDelete);
  EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 1);
  EXPECT_FALSE(Form().IsModified());

  Press(QMessageBox::Cancel);
  Trigger("DeleteFromFrameListAction");
  EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 1);

  QString question;
  Press(QMessageBox::Ok, &question);
  Trigger("DeleteFromFrameListAction");
  EXPECT_EQ(question, StudioText::DeleteFrameQuestion);
  EXPECT_EQ(Form().Document->FrameItems().ItemCount(), 0);
  EXPECT_EQ(Form().FrameView().ImagePicker->count(), 0);
  EXPECT_TRUE(Form().IsModified());
  // A frame can be added again to the empty animation and saved.
  Trigger("AddFrameAction");
  auto saved = SaveAndRead();
  EXPECT_EQ(saved->FrameItems().ItemCount(), 1);
}

// Viewing a 256-colour animation changes nothing: no "Save changes?", and saving it
// anyway writes the same colours at every pixel.
TEST_F(FrameCommands, OpenAndSaveWithoutAnEditKeepsEveryPixel) {
  // Two 64 x 48 frames of 256 colours each, every pixel a pseudo-random entry.
  const QString path = Path("plasma.gif");
  {
    TGifDocument document;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
    for (int i = 0; i < 256; ++i) document.ScreenColorMap().AppendColor(RGBToColor(next(), next(), next()));
    for (int f = 0; f < 2; ++f) {
      auto frame = document.NewFrame();
      frame->SetFrameBounds(0, 0, 64, 48);
      for (size_t p = 0; p < frame->PixelDataSize(); ++p) frame->PixelData()[p] = next();
      document.AppendFrame(std::move(frame));
    }
    document.SaveToFile(QFile::encodeName(path).toStdString());
  }
  Open(path);
  EXPECT_FALSE(Form().IsModified());
  EXPECT_FALSE(Form().Actions()["SaveAction"]->isEnabled());

  Form().CurrentFileName = Path("plasma_saved.gif");
  ASSERT_TRUE(Form().Session().SaveDocument());
  TGifDocument before, after;
  before.LoadFromFile(path.toStdString());
  after.LoadFromFile(Path("plasma_saved.gif").toStdString());
  ASSERT_EQ(after.FrameItems().ItemCount(), before.FrameItems().ItemCount());
  for (int i = 0; i < before.FrameItems().ItemCount(); ++i) {
    TGifFrame* a = before.FrameItems().FrameAt(i);
    TGifFrame* b = after.FrameItems().FrameAt(i);
    ASSERT_EQ(a->FrameRect(), b->FrameRect()) << "frame " << i;
    int differing = 0;
    for (int y = 0; y < a->FrameHeight(); ++y)
      for (int x = 0; x < a->FrameWidth(); ++x)
        differing += a->EffectiveColorMap().ColorAt(a->PixelAt(x, y)) != b->EffectiveColorMap().ColorAt(b->PixelAt(x, y));
    EXPECT_EQ(differing, 0) << "frame " << i;
  }
  // Closing asks nothing: a question would be left unanswered and fail the close.
  Trigger("CloseAction");
  EXPECT_FALSE(Form().Document);
}

TEST_F(FrameCommands, HtmlCodeEscapesTheFileName) {
  const QString path = MakeFrames("a\"&<b>.gif", {Red, Blue});
  Open(path);
  Trigger("HTMLCodeAction");
  EXPECT_EQ(QApplication::clipboard()->text(),
            "<img src=\"a&quot;&amp;&lt;b&gt;.gif\" width=\"40\" height=\"30\" alt=\"a&quot;&amp;&lt;b&gt;\">");
}

// A never-saved animation previews from a GIF written for the purpose; the document
// stays unsaved and modified.
TEST_F(FrameCommands, PreviewOfANeverSavedAnimationOpensATemporaryGif) {
  RecordingShell shell;
  SetShell(&shell);
  Open(MakeFive());
  Form().CurrentFileName.clear();
  Form().Session().SelectFrame(0);
  Trigger("AddFrameAction");
  ASSERT_TRUE(Form().IsModified());
  Trigger("PreviewAction");
  ASSERT_EQ(shell.opened.size(), 1u);
  const QUrl url = shell.opened[0];
  ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
  const QString file = url.toLocalFile();
  EXPECT_FALSE(file.startsWith(dir_.path())) << "the user's folder is left alone";
  TGifDocument previewed;
  previewed.LoadFromFile(file.toStdString());
  EXPECT_EQ(MiddleColors(previewed), std::vector<TColor>({Red, Lime, Blue, Yellow, Magenta, Magenta}));
  EXPECT_TRUE(Form().IsModified());
  EXPECT_TRUE(Form().CurrentFileName.isEmpty());
}

}  // namespace

namespace {
// Both export commands share one save dialog; each names itself in its title.
TEST_F(FrameCommands, ExportDialogsSayWhatTheyExport) {
  Open(MakeFive());
  for (auto [action, title] : {std::pair{"ExportFrameAction", "Export frame to file"},
                               std::pair{"ExportAllFramesAction", "Export all frames"}}) {
    QString seen;
    AnswerModal([&seen](QWidget* dialog) {
      seen = dialog->windowTitle();
      static_cast<QDialog*>(dialog)->reject();
    });
    Trigger(action);
    EXPECT_EQ(seen, title);
  }
}
}  // namespace

// The program's message boxes, answered from the event loop as a user would.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include "gif_errors.h"
#include "picture_errors.h"
#include "message_boxes.h"
#include "toolkit_test_util.h"

namespace {
// What Answer's handler copied from the box; if no box appears the handler never runs, and these
// defaults then fail the title, icon and format checks.
struct SeenBox {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;  // captions, in the box's order
  Qt::TextFormat format = Qt::AutoText;
};

// Answers the next message box by clicking the button with that caption (an empty
// caption closes it as the window's close button would) and records what it showed.
void Answer(SeenBox& seen, const QString& click) {
  // seen is captured by reference, so the caller's SeenBox must still exist when the box is
  // answered; click is copied.
  AnswerNext<QMessageBox>([&seen, click](QMessageBox* box) {
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.format = box->textFormat();
    QAbstractButton* target = nullptr;
    for (QAbstractButton* b : box->buttons()) {
      // Ampersands mark keyboard mnemonics in Qt captions and are dropped, so "&Yes" compares as
      // "Yes"; every caption is recorded, not only those before the match.
      seen.buttons << QString(b->text()).remove('&');
      if (QString(b->text()).remove('&') == click) target = b;
    }
    // An empty caption closes the box as its title-bar close would; the cases that expect Cancel,
    // 0 or Abort for "closed" rely on what that returns.
    if (click.isEmpty())
      box->close();
    else if (target)
      target->click();
    else {
      // An unknown caption records a failure but still rejects the box, so the show call returns
      // instead of blocking the test.
      ADD_FAILURE() << "no button " << click.toStdString();
      box->reject();
    }
  });
}

// One box to show and answer: the expected answer as an int, then the title, text, icon and button
// captions the box must show.
struct BoxCase {
  const char* label;
  std::function<int()> show;  // shows the box, returns its answer as a number
  QString click;
  int answer;
  const char* title;
  QString text;
  QMessageBox::Icon icon;
  QStringList buttons;
};

TEST(MessageBoxes, TitlesTextsIconsButtonsAndAnswers) {
  const QStringList yesNoCancel{"Yes", "No", "Cancel"};
  const QStringList okCancel{"OK", "Cancel"};
  const QStringList ok{"OK"};
  // Each lambda casts its function's answer to int, so enum answers and 0/1 answers share one
  // column: OK gives 1, and Cancel or closing gives 0.
  auto save = [] { return int(AskSaveChanges(nullptr)); };
  // The "<b>" in the path must appear literally in the text, which the plain-text format check
  // below backs up.
  auto overwrite = [] { return int(AskOverwrite(nullptr, "/tmp/a <b>.gif")); };
  auto create = [] { return int(AskAttention(nullptr, "Global color map is not exists. Create?")); };
  auto remove = [] { return int(AskWarning(nullptr, "Are you sure that you want delete this frame?")); };
  const BoxCase cases[] = {
      {"save, yes", save, "Yes", int(TSaveAnswer::Yes), "Confirm", "Save changes?", QMessageBox::Question, yesNoCancel},
      {"save, no", save, "No", int(TSaveAnswer::No), "Confirm", "Save changes?", QMessageBox::Question, yesNoCancel},
      {"save, cancel", save, "Cancel", int(TSaveAnswer::Cancel), "Confirm", "Save changes?", QMessageBox::Question,
       yesNoCancel},
      {"save, closed", save, "", int(TSaveAnswer::Cancel), "Confirm", "Save changes?", QMessageBox::Question,
       yesNoCancel},
      {"overwrite, ok", overwrite, "OK", 1, "Attention", "File /tmp/a <b>.gif already exist. Overwrite?",
       QMessageBox::Information, okCancel},
      {"overwrite, cancel", overwrite, "Cancel", 0, "Attention", "File /tmp/a <b>.gif already exist. Overwrite?",
       QMessageBox::Information, okCancel},
      {"overwrite, closed", overwrite, "", 0, "Attention", "File /tmp/a <b>.gif already exist. Overwrite?",
       QMessageBox::Information, okCancel},
      {"create, ok", create, "OK", 1, "Attention", "Global color map is not exists. Create?",
       QMessageBox::Information, okCancel},
      {"delete, ok", remove, "OK", 1, "Warning", "Are you sure that you want delete this frame?",
       QMessageBox::Information, okCancel},
      {"delete, cancel", remove, "Cancel", 0, "Warning", "Are you sure that you want delete this frame?",
       QMessageBox::Information, okCancel},
      {"warning notice", [] { ShowWarning(nullptr, "Selected file is not image!!"); return 0; }, "OK", 0, "Warning",
       "Selected file is not image!!", QMessageBox::NoIcon, ok},
      {"error", [] { ShowError(nullptr, "File not exists!!"); return 0; }, "OK", 0, "Error", "File not exists!!",
       QMessageBox::NoIcon, ok},
      {"error notice", [] { ShowErrorNotice(nullptr, "One of parameter = 0."); return 0; }, "OK", 0, "Error!",
       "One of parameter = 0.", QMessageBox::Information, ok},
      {"information", [] { ShowInformation(nullptr, "Optimization complete.", "OK!"); return 0; }, "OK", 0, "OK!",
       "Optimization complete.", QMessageBox::Information, ok},
      {"engine error", [] { ShowException(nullptr, EGifError("Invalid GIF signature")); return 0; }, "OK", 0,
       "Tavrin Reelcraft", "Invalid GIF signature", QMessageBox::Critical, ok},
      {"GIF warning, ignore",
       [] { return int(AskGifWarning(nullptr, SeverityError, "Premature end of data")); }, "Ignore",
       int(TGifWarningAnswer::Ignore), "Warning", "GIF Message:\nSeverity: Error\nMessage:  Premature end of data",
       QMessageBox::Warning, {"Abort", "Ignore", "All"}},
      {"GIF warning, all", [] { return int(AskGifWarning(nullptr, SeverityWarning, "x")); }, "All",
       int(TGifWarningAnswer::All), "Warning", "GIF Message:\nSeverity: Warning\nMessage:  x", QMessageBox::Warning,
       {"Abort", "Ignore", "All"}},
      {"GIF warning, closed", [] { return int(AskGifWarning(nullptr, SeverityInfo, "x")); }, "",
       int(TGifWarningAnswer::Abort), "Warning", "GIF Message:\nSeverity: Info\nMessage:  x", QMessageBox::Warning,
       {"Abort", "Ignore", "All"}},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.label);
    SeenBox seen;
    Answer(seen, c.click);
    // show() runs the modal box, so Answer must arm its handler first; the handler answers from
    // inside that box's event loop.
    EXPECT_EQ(c.show(), c.answer);
    EXPECT_EQ(seen.title.toStdString(), c.title);
    EXPECT_EQ(seen.text.toStdString(), c.text.toStdString());
    EXPECT_EQ(seen.icon, c.icon);
    // Every box uses plain text, so file names and messages are never read as markup.
    EXPECT_EQ(seen.format, Qt::PlainText);
    // Buttons compare as sorted lists because Qt lays out standard buttons in a platform-dependent
    // order.
    QStringList sortedSeen = seen.buttons, sortedWanted = c.buttons;
    sortedSeen.sort();
    sortedWanted.sort();
    EXPECT_EQ(sortedSeen.join(",").toStdString(), sortedWanted.join(",").toStdString());
  }
}

TEST(MessageBoxes, WarningHandlerAbortsUnlessIgnored) {
  TWarningEvent handler = GifWarningHandler(nullptr);
  // Infos and warnings pass without a box: a box would make this test time out.
  handler(nullptr, SeverityInfo, "info");
  handler(nullptr, SeverityWarning, GifText::InvalidColorIndex);

  struct Case {
    const char* click;
    bool aborts;
  };
  // Only Ignore lets the error pass; Abort, All and a closed box all make the handler throw, even
  // though All is a separate answer of AskGifWarning.
  for (const Case& c : {Case{"Ignore", false}, Case{"Abort", true}, Case{"All", true}, Case{"", true}}) {
    SCOPED_TRACE(c.click);
    SeenBox seen;
    Answer(seen, c.click);
    std::string error;
    try {
      handler(nullptr, SeverityError, "Unknown extension type");
    } catch (const EGifError& e) {
      error = e.what();
    }
    // error stays empty when nothing is thrown, and a thrown EGifError must carry exactly "GIF
    // file aborted".
    EXPECT_EQ(error, c.aborts ? "GIF file aborted" : "");
    // endsWith is used because the text opens with the "GIF Message:" and severity lines.
    EXPECT_TRUE(seen.text.endsWith("Message:  Unknown extension type"));
  }
}

// A user reads the fixed texts: no library's report of its insides, no C++ type
// names, and the file the error is about.
TEST(MessageBoxes, ErrorTextsAreTheProgramsOwn) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    const char* text;
  } cases[] = {
      {"allocation", std::make_exception_ptr(std::bad_alloc()), "Out of memory"},
      {"too long", std::make_exception_ptr(std::length_error("vector::_M_default_append")), "Out of memory"},
      {"reader's detail",
       std::make_exception_ptr(EPictureError(PictureText::Damaged,
                                             "Magick: Improper image header () reported by coders/bmp.c:658")),
       "Picture file is damaged or truncated"},
      {"engine", std::make_exception_ptr(EGifError(GifText::PrematureEnd)), GifText::PrematureEnd},
  };
  for (const Case& c : cases) {
    try {
      // Rethrowing and catching as std::exception gives UserErrorText only the base type, as a
      // general handler would see it; bad_alloc and length_error both become "Out of memory".
      std::rethrow_exception(c.error);
    } catch (const std::exception& error) {
      EXPECT_EQ(UserErrorText(error), c.text) << c.name;
      // ErrorAboutFile keeps only the file name: "/some/folder/x.bmp" gives "x.bmp: " followed by
      // the same user text.
      EXPECT_EQ(ErrorAboutFile("/some/folder/x.bmp", error).what(), "x.bmp: " + std::string(c.text)) << c.name;
    }
  }
  SeenBox seen;
  Answer(seen, "OK");
  // The exception_ptr form of ShowException shows the same mapped text.
  ShowException(nullptr, std::make_exception_ptr(std::bad_alloc()));
  EXPECT_EQ(seen.text, "Out of memory");
}

TEST(MessageBoxes, SilentAbortShowsNothing) {
  // No answer is armed here, so any box these calls showed would block; a plain EAbort, one
  // wrapped in an exception_ptr and a null exception_ptr must all show nothing.
  ShowException(nullptr, EAbort());
  ShowException(nullptr, std::make_exception_ptr(EAbort()));
  ShowException(nullptr, std::exception_ptr());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
}  // namespace

// The program options dialog, driven through its widgets by their names.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "options_form.h"
#include "settings_store.h"
#include "toolkit_test_util.h"

namespace {
// The failure message carries the widget name; the caller still gets nullptr when it is missing.
template <class T>
T* Find(QWidget* dialog, const char* name) {
  T* widget = dialog->findChild<T*>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// Names of the checked buttons are joined in list order: empty when none is checked, two names run
// together when two are, so one equality check catches both faults.
QString CheckedIn(QWidget* dialog, const QStringList& names) {
  QString checked;
  for (const QString& name : names)
    if (auto* b = dialog->findChild<QRadioButton*>(name); b && b->isChecked()) checked += name;
  return checked;
}

// The last five buttons are the colour counts, 8 through 128.
const QStringList ReductionNames{"NoneColor",      "Windows20",      "Windows256",    "WindowsGray",
                                 "MonochromeColor", "GrayScaleColor", "NetscapeColor", "OptimizedWindows",
                                 "BestQualityColor", "RadioButton5",   "RadioButton6",   "RadioButton7",  "RadioButton15",
                                 "RadioButton8"};
// Listed in dither-number order: 0 is RadioButton3 (nearest), 1 RadioButton1, 2 RadioButton2, 3
// RadioButton4, as the cases below map them.
const QStringList DitherNames{"RadioButton3", "RadioButton1", "RadioButton2", "RadioButton4"};

// engine_ outlives each form built in a test, since its address is handed to the form through
// SetEngineDefaults.
class OptionsFormTest : public ::testing::Test {
protected:
  // The program's engine defaults, which the dithering buttons change at once.
  TEngineSettings engine_;
};

TEST_F(OptionsFormTest, CaptionsNamesAndFirstShowing) {
  TPropertiesForm form{TProgramSettings{}};
  EXPECT_EQ(form.objectName(), "PropertiesForm");
  EXPECT_EQ(form.windowTitle(), "Properties");
  // A null here would also have been reported by Find; the ASSERT stops the test before the tab
  // loop uses it.
  auto* pages = Find<QTabWidget>(&form, "PageControl");
  ASSERT_NE(pages, nullptr);
  QStringList tabs;
  for (int i = 0; i < pages->count(); ++i) tabs << pages->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"General", "E-Mail", "Transparent color", "Default color reduction",
                               "Default dithering"}));

  struct Named {
    const char* name;
    const char* caption;
  };
  const Named buttons[] = {
      {"NoneColor", "None"},
      {"Windows20", "Windows system (20 colors)"},
      {"Windows256", "Windows halftone (256 colors)"},
      {"WindowsGray", "Windows gray scale (4 colors)"},
      {"MonochromeColor", "Monochrome (2 colors)"},
      {"GrayScaleColor", "Grayscale (256 colors)"},
      {"NetscapeColor", "Netscape (216 colors)"},
      {"OptimizedWindows", "Optimized windows"},
      {"BestQualityColor", "Best quality"},
      {"RadioButton5", "8 colors"},
      {"RadioButton6", "16 colors"},
      {"RadioButton7", "32 colors"},
      {"RadioButton15", "64 colors"},
      {"RadioButton8", "128 colors"},
      {"RadioButton3", "Nearest color"},
      {"RadioButton1", "Floyd steinberg"},
      {"RadioButton2", "Stuck"},
      {"RadioButton4", "Sierra"},
      {"ChangeColorBtn", "..."},
      {"Button1", "OK"},
      {"Button2", "Cancel"},
  };
  // A missing button is already reported by Find and skipped, so the loop goes on to check the
  // rest.
  for (const Named& n : buttons) {
    if (auto* b = Find<QAbstractButton>(&form, n.name)) {
      EXPECT_EQ(b->text().toStdString(), n.caption) << n.name;
    }
  }
  QStringList labels;
  // Every QLabel in the dialog is collected, whatever page it sits on; texts below must match
  // exactly.
  for (QLabel* label : form.findChildren<QLabel*>()) labels << label->text();
  for (const char* text : {"General options", "SMTP Server options", "SMTP Server", "Port", "You E-mail address",
                           "Transparent color in global palette", "Color", "Red", "Green", "Blue",
                           "Default dithering"})
    EXPECT_TRUE(labels.contains(text)) << text;
  EXPECT_NE(form.findChild<QWidget*>("Shape1"), nullptr);

  // The stored defaults as the dialog first shows them.
  EXPECT_EQ(Find<QLineEdit>(&form, "PortEdit")->text(), "25");
  EXPECT_EQ(Find<QLineEdit>(&form, "SMTPEdit")->text(), "");
  EXPECT_EQ(Find<QLineEdit>(&form, "SendFromEdit")->text(), DefaultSenderAddress);
  for (const char* edit : {"EditRed", "EditGreen", "EditBlue"}) {
    EXPECT_EQ(Find<QLineEdit>(&form, edit)->text(), "1") << edit;
    EXPECT_TRUE(Find<QLineEdit>(&form, edit)->isReadOnly()) << edit;
  }
  // A fresh settings object starts on "Optimized windows" and nearest-colour dithering.
  EXPECT_EQ(CheckedIn(&form, ReductionNames), "OptimizedWindows");
  EXPECT_EQ(CheckedIn(&form, DitherNames), "RadioButton3");
  // Shown and left alone, the dialog hands back exactly the settings it was built with.
  EXPECT_EQ(form.Settings(), TProgramSettings{});
}

TEST_F(OptionsFormTest, StoredNumbersCheckTheirButtons) {
  struct Case {
    int reduction, quantize, dither;
    const char* reductionButton;
    const char* ditherButton;
  };
  // With reduction 7 the button follows the quantize bits as 2 to that power: 3 gives 8 colours, 7
  // gives 128; reduction 9 with 4 bits shows the 16-colour button, and dither 6 has no button.
  const Case cases[] = {
      {0, 7, 0, "NoneColor", "RadioButton3"},      {1, 7, 1, "Windows20", "RadioButton1"},
      {2, 7, 2, "Windows256", "RadioButton2"},     {3, 7, 3, "WindowsGray", "RadioButton4"},
      {4, 7, 0, "MonochromeColor", "RadioButton3"}, {5, 7, 0, "GrayScaleColor", "RadioButton3"},
      {6, 7, 0, "NetscapeColor", "RadioButton3"},  {8, 5, 0, "OptimizedWindows", "RadioButton3"},
      {7, 3, 0, "RadioButton5", "RadioButton3"},   {7, 4, 0, "RadioButton6", "RadioButton3"},
      {7, 5, 0, "RadioButton7", "RadioButton3"},   {7, 6, 0, "RadioButton15", "RadioButton3"},
      {7, 7, 0, "RadioButton8", "RadioButton3"},   {10, 5, 0, "BestQualityColor", "RadioButton3"},
      // Numbers without a button of their own show the colour count; 8 bits has none.
      {9, 4, 0, "RadioButton6", "RadioButton3"},   {7, 8, 0, "", "RadioButton3"},
      {7, 5, 6, "RadioButton7", ""},
  };
  TPropertiesForm form{TProgramSettings{}};
  // With the engine attached, each SetSettings also writes the dither number into engine_.
  form.SetEngineDefaults(&engine_);
  // One form is reused for all cases, so each SetSettings must clear the previous case's check;
  // the cases expecting an empty string prove nothing stays checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.reduction) + "/" + std::to_string(c.quantize) + "/" + std::to_string(c.dither));
    TProgramSettings s;
    s.DefaultReduction = c.reduction;
    s.Quantize = c.quantize;
    s.Dither = c.dither;
    form.SetSettings(s);
    EXPECT_EQ(CheckedIn(&form, ReductionNames).toStdString(), c.reductionButton);
    EXPECT_EQ(CheckedIn(&form, DitherNames).toStdString(), c.ditherButton);
    // The engine takes the stored dither number as it is, even 6, which no button shows.
    EXPECT_EQ(engine_.DefaultDither, c.dither);
    // Unchanged, the dialog gives back what it was shown (7 for any number without a button).
    TProgramSettings expected = s;
    // Reduction 9 is shown through a count button, so it comes back as 7 with the same quantize.
    if (c.reduction == 9) expected.DefaultReduction = 7;
    EXPECT_EQ(form.Settings(), expected);
  }
}

TEST_F(OptionsFormTest, EveryReductionButtonGivesItsNumber) {
  struct Case {
    const char* button;
    int reduction;
    int quantize;
  };
  const Case cases[] = {
      {"NoneColor", 0, 6},       {"Windows20", 1, 6},     {"Windows256", 2, 6},    {"WindowsGray", 3, 6},
      {"MonochromeColor", 4, 6}, {"GrayScaleColor", 5, 6}, {"NetscapeColor", 6, 6}, {"OptimizedWindows", 8, 6},
      {"RadioButton5", 7, 3},    {"RadioButton6", 7, 4},  {"RadioButton7", 7, 5}, {"RadioButton15", 7, 6},
      {"RadioButton8", 7, 7},    {"BestQualityColor", 10, 6},
  };
  // Each case builds a new form from Quantize 6: named buttons leave 6 in place, count buttons
  // replace it with 3 to 7.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    TProgramSettings s;
    s.Quantize = 6;  // kept by the named buttons
    TPropertiesForm form{s};
    Find<QRadioButton>(&form, c.button)->click();
    EXPECT_EQ(form.Settings().DefaultReduction, c.reduction);
    EXPECT_EQ(form.Settings().Quantize, c.quantize);
    // QuantizeBits reports the same number the settings carry.
    EXPECT_EQ(form.QuantizeBits(), c.quantize);
  }
}

TEST_F(OptionsFormTest, EditedAndAcceptedLikeAUser) {
  QTemporaryDir folder;
  TPropertiesForm form{TProgramSettings{}};
  // The answer runs once exec shows the dialog; the colour dialog's answer is queued before
  // ChangeColorBtn is clicked, so it is ready when that dialog opens.
  AnswerNext<TPropertiesForm>([](TPropertiesForm* dialog) {
    Find<QRadioButton>(dialog, "RadioButton7")->click();  // 32 colors
    Find<QRadioButton>(dialog, "RadioButton1")->click();  // Floyd steinberg
    Find<QLineEdit>(dialog, "SMTPEdit")->setText("smtp.example.org");
    Find<QLineEdit>(dialog, "PortEdit")->setText("2525");
    Find<QLineEdit>(dialog, "SendFromEdit")->setText("me@example.org");
    AnswerNext<QColorDialog>([](QColorDialog* colors) {
      // The colour dialog opens on the current transparent colour, 1,1,1, as the read-only edits
      // showed.
      EXPECT_EQ(colors->currentColor(), QColor(1, 1, 1));
      colors->setCurrentColor(QColor(10, 20, 30));
      colors->accept();
    });
    Find<QPushButton>(dialog, "ChangeColorBtn")->click();
    EXPECT_EQ(Find<QLineEdit>(dialog, "EditRed")->text(), "10");
    EXPECT_EQ(Find<QLineEdit>(dialog, "EditGreen")->text(), "20");
    EXPECT_EQ(Find<QLineEdit>(dialog, "EditBlue")->text(), "30");
    Find<QPushButton>(dialog, "Button1")->click();
  });
  ASSERT_EQ(form.exec(), QDialog::Accepted);

  const TProgramSettings s = form.Settings();
  EXPECT_EQ(s.DefaultReduction, 7);
  // 32 colours is reduction 7 with 5 bits, since 2 to the fifth is 32.
  EXPECT_EQ(s.Quantize, 5);
  EXPECT_EQ(s.Dither, DitherFloydSteinberg);
  EXPECT_EQ(s.DefaultTransparent, RGBToColor(10, 20, 30));
  EXPECT_EQ(s.Server, "smtp.example.org");
  EXPECT_EQ(s.Port, "2525");
  EXPECT_EQ(s.From, "me@example.org");

  TSettingsStore store(folder.filePath("options.ini"));
  SaveOptions(s, store);
  EXPECT_EQ(store.ReadString("Option", "DefaultReduction", ""), "7");
  EXPECT_EQ(store.ReadString("Option", "Quantize", ""), "5");
  EXPECT_EQ(store.ReadString("Option", "Dither", ""), "1");
  // The colour is written as "$" and eight hex digits with blue highest: 30 is 1E, 20 is 14, 10 is
  // 0A, giving $001E140A.
  EXPECT_EQ(store.ReadString("Option", "DefaultTransparent", ""), "$001E140A");
}

TEST_F(OptionsFormTest, SaysUnderThePasswordWhenNoKeyringCanKeepIt) {
  TPropertiesForm form{TProgramSettings{}};
  auto* note = Find<QLabel>(&form, "KeyringNote");
  ASSERT_NE(note, nullptr);
  // The note lives on the E-Mail page, hidden until told no keyring is running.
  EXPECT_TRUE(Find<QWidget>(&form, "EMailSheet")->isAncestorOf(note));
  EXPECT_TRUE(note->isHidden());
  form.SetKeyringMissing(true);
  EXPECT_FALSE(note->isHidden());
  EXPECT_EQ(note->text(), "No keyring is running: the password is not kept, and will be asked for at each send.");
  form.SetKeyringMissing(false);
  EXPECT_TRUE(note->isHidden());
}

TEST_F(OptionsFormTest, CancelKeepsTheDitheringChosenAndTheMailBoxes) {
  TPropertiesForm form{TProgramSettings{}};
  form.SetEngineDefaults(&engine_);
  // Sierra, a new reduction, a rejected colour and a server name are all set before Cancel, to
  // show which of them survive it.
  AnswerNext<TPropertiesForm>([](TPropertiesForm* dialog) {
    Find<QRadioButton>(dialog, "RadioButton4")->click();  // Sierra
    Find<QRadioButton>(dialog, "NetscapeColor")->click();
    AnswerNext<QColorDialog>([](QColorDialog* colors) {
      colors->setCurrentColor(QColor(200, 0, 0));
      colors->reject();
    });
    Find<QPushButton>(dialog, "ChangeColorBtn")->click();
    Find<QLineEdit>(dialog, "SMTPEdit")->setText("mail.example.org");
    Find<QPushButton>(dialog, "Button2")->click();
  });
  ASSERT_EQ(form.exec(), QDialog::Rejected);
  // The next conversions dither with Sierra although the dialog was cancelled.
  EXPECT_EQ(engine_.DefaultDither, DitherSierra);
  // Rejecting the colour dialog leaves the transparent colour at its 1,1,1 default.
  EXPECT_EQ(form.Settings().DefaultTransparent, RGBToColor(1, 1, 1)) << "a cancelled colour dialog changes nothing";
  // The server edit is read as it stands, so text typed before Cancel still comes back.
  EXPECT_EQ(form.Settings().Server, "mail.example.org");

  // Shown again, the dialog reads the stored values afresh: dithering too.
  form.SetSettings(TProgramSettings{});
  // Re-reading the settings restores the reduction buttons and also puts the engine back on
  // nearest-colour dithering.
  EXPECT_EQ(CheckedIn(&form, ReductionNames), "OptimizedWindows");
  EXPECT_EQ(engine_.DefaultDither, DitherNearest);
}
}  // namespace

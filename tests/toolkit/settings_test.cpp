// The settings store and the program settings: value names, string encodings,
// defaults, malformed values and what each save writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "program_settings.h"
#include "settings_store.h"

namespace {
// Each test points TSettingsStore's user folder at a fresh temporary directory, so a
// default-constructed store writes there rather than to the real user's settings.
class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    TSettingsStore::SetUserFolder(folder_.path());
  }
  // The folder is cleared after each test; QTemporaryDir then removes the directory when the
  // fixture is destroyed.
  void TearDown() override { TSettingsStore::SetUserFolder(QString()); }

  // This is where a default-constructed store keeps its file inside the user folder; the saving
  // test checks store.Location() against it.
  QString IniPath() const { return folder_.filePath("Tavrin/Reelcraft.ini"); }
  // The INI file's text, as another program (or a person) would see it.
  QString IniText() const {
    QFile file(IniPath());
    // A missing or unreadable file gives an empty string, which then fails any contains() check.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

  QTemporaryDir folder_;
};

struct StoredValue {
  const char* subkey;
  const char* name;
  const char* text;
};

// Every value the program keeps, with the text its default is stored as.
const StoredValue DefaultTexts[] = {
    {"Option", "Width", "600"},
    {"Option", "Heigth", "400"},
    {"Option", "Left", "10"},
    {"Option", "Top", "10"},
    {"Option", "WinState", "0"},  // saved below with a normal window, so bounds are written
    {"Option", "FileToolBarLeft", "11"},
    {"Option", "FileToolBarTop", "2"},
    {"Option", "FileToolBarVisible", "1"},
    {"Option", "PlayToolBarLeft", "11"},
    {"Option", "PlayToolBarTop", "32"},
    {"Option", "PlayToolBarVisible", "1"},
    {"Option", "OptimizeToolBarLeft", "335"},
    {"Option", "OptimizeToolBarTop", "2"},
    {"Option", "OptimizeToolBarVisible", "1"},
    {"Option", "GIFToolBarLeft", "491"},
    {"Option", "GIFToolBarTop", "2"},
    {"Option", "GIFToolBarVisible", "1"},
    {"Option", "FrameToolBarLeft", "230"},
    {"Option", "FrameToolBarTop", "32"},
    {"Option", "FrameToolBarVisible", "1"},
    {"Option", "DefaultTransparent", "$00010101"},
    {"Option", "DefaultReduction", "8"},
    {"Option", "Quantize", "7"},
    {"Option", "Dither", "0"},
    {"SMTP", "Server", ""},
    {"SMTP", "Port", "25"},
    {"SMTP", "From", DefaultSenderAddress},
};

TEST_F(SettingsTest, FirstStartReadsTheDefaults) {
  TSettingsStore store;
  EXPECT_FALSE(QFile::exists(IniPath()));
  const TProgramSettings s = LoadSettings(store);
  // The result equals a value-initialised struct, so every member came from the defaults.
  EXPECT_EQ(s, TProgramSettings{});
  // Spelled out, so a changed default in the struct is noticed too.
  EXPECT_EQ(s.Width, 600);
  EXPECT_EQ(s.Heigth, 400);
  EXPECT_EQ(s.Left, 10);
  EXPECT_EQ(s.Top, 10);
  // WindowMaximized is the default state; the malformed-value test shows it reads back as 2.
  EXPECT_EQ(s.WinState, WindowMaximized);
  EXPECT_EQ(s.FileToolBar, (TToolBarPlace{11, 2, true}));
  EXPECT_EQ(s.PlayToolBar, (TToolBarPlace{11, 32, true}));
  EXPECT_EQ(s.OptimizeToolBar, (TToolBarPlace{335, 2, true}));
  EXPECT_EQ(s.GIFToolBar, (TToolBarPlace{491, 2, true}));
  EXPECT_EQ(s.FrameToolBar, (TToolBarPlace{230, 32, true}));
  EXPECT_EQ(s.DefaultTransparent, RGBToColor(1, 1, 1));
  EXPECT_EQ(s.DefaultReduction, 8);
  EXPECT_EQ(s.Quantize, 7);
  EXPECT_EQ(s.Dither, 0);
  EXPECT_EQ(s.Server, "");
  EXPECT_EQ(s.Port, "25");
}

TEST_F(SettingsTest, SavingWritesEveryValueAsTextUnderItsKey) {
  {
    TSettingsStore store;
    TProgramSettings s;
    // A normal state makes the window bounds get written; saving while maximized keeps the last
    // normal bounds, as a later test shows.
    s.WinState = WindowNormal;
    SaveSettings(s, store);
    // Both saves are needed for the full list: SaveSettings writes the window, toolbar and SMTP
    // values, and SaveOptions writes the engine defaults.
    SaveOptions(s, store);
    // cleanPath is applied to both sides, so doubled or trailing separators do not break the
    // comparison.
    EXPECT_EQ(QDir::cleanPath(store.Location()), QDir::cleanPath(IniPath()));
  }
  // Read back through a plain INI reader: strings, in the "Option" and "SMTP" sections.
  QSettings ini(IniPath(), QSettings::IniFormat);
  for (const StoredValue& v : DefaultTexts) {
    const QString key = QString(v.subkey) + "/" + v.name;
    EXPECT_TRUE(ini.contains(key)) << key.toStdString();
    EXPECT_EQ(ini.value(key).toString().toStdString(), v.text) << key.toStdString();
  }
  // Only these two sections may appear; the saves write no other section.
  EXPECT_EQ(ini.childGroups(), (QStringList{"Option", "SMTP"}));
  EXPECT_TRUE(IniText().contains("[Option]"));
  // The raw text is checked too, so the section header and the key spelling Heigth are confirmed
  // as they appear in the file.
  EXPECT_TRUE(IniText().contains("Heigth=400"));
}

TEST_F(SettingsTest, EverythingComesBackAsSaved) {
  TProgramSettings s;
  s.Width = 811;
  s.Heigth = 633;
  // A negative Left checks that signed numbers survive the round trip.
  s.Left = -4;
  s.Top = 25;
  s.WinState = WindowNormal;
  s.FileToolBar = {1, 2, false};
  s.PlayToolBar = {3, 4, true};
  s.OptimizeToolBar = {5, 6, false};
  s.GIFToolBar = {7, 8, true};
  s.FrameToolBar = {9, 10, false};
  s.DefaultTransparent = RGBToColor(10, 20, 30);
  s.DefaultReduction = ReductionNetscape;
  s.Quantize = 5;
  s.Dither = DitherSierra;
  s.Server = "smtp.example.org";
  s.Port = "587";
  s.From = "me@example.org";
  {
    TSettingsStore store;
    SaveSettings(s, store);
    SaveOptions(s, store);
  }
  TSettingsStore store;
  EXPECT_EQ(LoadSettings(store), s);
}

TEST_F(SettingsTest, ClosingMaximizedKeepsTheLastNormalBounds) {
  TProgramSettings normal;
  normal.WinState = WindowNormal;
  normal.Width = 700;
  normal.Heigth = 500;
  normal.Left = 30;
  normal.Top = 40;
  TSettingsStore store;
  SaveSettings(normal, store);

  TProgramSettings maximized = normal;
  maximized.WinState = WindowMaximized;
  maximized.Width = 1920;
  maximized.Heigth = 1080;
  maximized.Left = 0;
  maximized.Top = 0;
  // The same store is saved again, now maximized with screen-sized bounds; these must not replace
  // the 700 × 500 at 30, 40 saved while normal, though the maximized state itself is kept.
  SaveSettings(maximized, store);

  const TProgramSettings read = LoadSettings(store);
  EXPECT_EQ(read.WinState, WindowMaximized);
  EXPECT_EQ(read.Width, 700);
  EXPECT_EQ(read.Heigth, 500);
  EXPECT_EQ(read.Left, 30);
  EXPECT_EQ(read.Top, 40);
}

TEST_F(SettingsTest, OnlyTheOptionsDialogWritesTheEngineDefaults) {
  TProgramSettings s;
  s.Quantize = 4;
  // Separate files through the path constructor, so each save's keys are seen alone.
  TSettingsStore atExit(folder_.filePath("exit.ini"));
  SaveSettings(s, atExit);
  // The save at exit writes the SMTP values but neither engine default.
  EXPECT_TRUE(atExit.ValueExists("SMTP", "Server"));
  EXPECT_FALSE(atExit.ValueExists("Option", "Quantize"));
  EXPECT_FALSE(atExit.ValueExists("Option", "DefaultTransparent"));
  TSettingsStore onOk(folder_.filePath("ok.ini"));
  SaveOptions(s, onOk);
  // SaveOptions writes Quantize as the text "4" and touches neither the SMTP values nor the window
  // values.
  EXPECT_EQ(onOk.ReadString("Option", "Quantize", ""), "4");
  EXPECT_FALSE(onOk.ValueExists("SMTP", "Server")) << "the options dialog's OK leaves the e-mail values";
  EXPECT_FALSE(onOk.ValueExists("Option", "Width"));
}

struct MalformedCase {
  const char* label;
  const char* name;
  const char* text;
  std::function<bool(const TProgramSettings&)> check;
};

TEST_F(SettingsTest, MalformedValuesReadAsTheirDefaults) {
  // In these cases, "2.5", "12px", "1, 2" and "99999999999" (past the int range) fall back, while
  // "-20" and " 15 " parse; "no" leaves the toolbar visible, and nine hex digits are rejected as a
  // colour.
  const MalformedCase cases[] = {
      {"letters as a width", "Width", "abc", [](auto& s) { return s.Width == 600; }},
      {"empty height", "Heigth", "", [](auto& s) { return s.Heigth == 400; }},
      {"a fraction", "Left", "2.5", [](auto& s) { return s.Left == 10; }},
      {"trailing letters", "Top", "12px", [](auto& s) { return s.Top == 10; }},
      {"too large", "WinState", "99999999999", [](auto& s) { return s.WinState == 2; }},
      {"a word as a flag", "GIFToolBarVisible", "no", [](auto& s) { return s.GIFToolBar.Visible; }},
      {"a hex digit too many", "DefaultTransparent", "$001234567",
       [](auto& s) { return s.DefaultTransparent == RGBToColor(1, 1, 1); }},
      {"an unknown colour name", "DefaultTransparent", "clNotAColour",
       [](auto& s) { return s.DefaultTransparent == RGBToColor(1, 1, 1); }},
      {"a list in the INI file", "Quantize", "1, 2", [](auto& s) { return s.Quantize == 7; }},
      // What parses is taken as it is.
      {"negative numbers", "Left", "-20", [](auto& s) { return s.Left == -20; }},
      {"spaces around a number", "Top", " 15 ", [](auto& s) { return s.Top == 15; }},
      {"a flag of 0", "FrameToolBarVisible", "0", [](auto& s) { return !s.FrameToolBar.Visible; }},
  };
  int n = 0;
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A file per case: QSettings caches files by name, size and time.
    const QString path = folder_.filePath(QString("case%1.ini").arg(n++));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only one key is written, so every other value is absent and also read as its default.
    file.write(QByteArray("[Option]\n") + c.name + "=" + c.text + "\n");
    file.close();
    TSettingsStore store(path);
    EXPECT_TRUE(c.check(LoadSettings(store)));
  }
}

TEST(ColorText, NamesAndHexDigitsBothWays) {
  struct Case {
    TColor color;
    const char* written;
  };
  // Hex text lists bytes from high to low with blue first, so RGB 10, 20, 30 is written
  // "$001E140A" (1E = 30, 14 = 20, 0A = 10); colours with a name, such as pure red as clRed, are
  // written by name.
  const Case cases[] = {
      {RGBToColor(1, 1, 1), "$00010101"}, {RGBToColor(10, 20, 30), "$001E140A"},
      {clBlack, "clBlack"},               {RGBToColor(255, 0, 0), "clRed"},
      {RGBToColor(0, 0, 255), "clBlue"},  {clWhite, "clWhite"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorToString(c.color).toStdString(), c.written);
    // read is seeded with a junk value, so a success reported without writing the colour is
    // caught.
    TColor read = 0x12345678;
    EXPECT_TRUE(StringToColor(c.written, read)) << c.written;
    EXPECT_EQ(read, c.color) << c.written;
  }
  struct Reading {
    const char* text;
    bool ok;
    TColor color;
  };
  // Names ignore case; "$ff" is hex with red in the lowest byte; "257" is decimal 0x101, red 1 and
  // green 1; a "0x" prefix is accepted; empty text, a bare "$", a negative number and a name
  // without "cl" fail.
  const Reading readings[] = {
      {"clred", true, RGBToColor(255, 0, 0)},  {"$ff", true, RGBToColor(255, 0, 0)},
      {"257", true, RGBToColor(1, 1, 0)},      {"0x00010101", true, RGBToColor(1, 1, 1)},
      {"", false, 0},                          {"$", false, 0},
      {"$-1", false, 0},                       {"red", false, 0},
  };
  for (const Reading& r : readings) {
    TColor read = 0;
    EXPECT_EQ(StringToColor(r.text, read), r.ok) << r.text;
    if (r.ok) {
      EXPECT_EQ(read, r.color) << r.text;
    }
  }
}

TEST(LoadDefaultsTest, EngineDefaultsComeFromTheSettings) {
  TEngineSettings engine;
  TProgramSettings s;
  s.DefaultTransparent = RGBToColor(9, 8, 7);
  // 0x100 + ReductionGrayScale sets a bit above the low byte; the engine must end with
  // ReductionGrayScale, so only the low byte is kept.
  s.DefaultReduction = 0x100 + ReductionGrayScale;  // kept as a byte
  s.Quantize = 4;
  s.Dither = DitherStucki;
  LoadDefaults(s, engine);
  EXPECT_EQ(engine.ReservedTransparentColor, RGBToColor(9, 8, 7));
  EXPECT_EQ(engine.DefaultReduction, ReductionGrayScale);
  // The engine's reduction bits come from Quantize: 4 in, 4 out.
  EXPECT_EQ(engine.DefaultReductionBits, 4);
  EXPECT_EQ(engine.DefaultDither, DitherStucki);
}
}  // namespace

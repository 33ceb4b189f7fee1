// The program's settings as one plain value: window and tool-bar places, the
// engine defaults chosen in the options dialog and the e-mail server. Read from and
// written to the settings store; the main window and the options dialog share it.
#pragma once

#include <QString>

#include "gif_types.h"

class TSettingsStore;

struct TToolBarPlace {
  int Left = 0;
  int Top = 0;
  bool Visible = true;
  friend bool operator==(const TToolBarPlace&, const TToolBarPlace&) = default;
};

// The stored window state numbers.
enum TWindowStateValue { WindowNormal = 0, WindowMinimized = 1, WindowMaximized = 2 };

// The sender address offered until the user gives one.
inline constexpr const char* DefaultSenderAddress = "you@example.com";

struct TProgramSettings {
  // Subkey "Option": the main window.
  int Width = 600;
  int Heigth = 400;
  int Left = 10;
  int Top = 10;
  int WinState = WindowMaximized;
  // Tool bars, in the order the window loads them.
  TToolBarPlace FileToolBar{11, 2, true};
  TToolBarPlace PlayToolBar{11, 32, true};
  TToolBarPlace OptimizeToolBar{335, 2, true};
  TToolBarPlace GIFToolBar{491, 2, true};
  TToolBarPlace FrameToolBar{230, 32, true};
  // Subkey "Option": engine defaults (written by the options dialog's OK only).
  TColor DefaultTransparent = RGBToColor(1, 1, 1);
  int DefaultReduction = ReductionOptimizedWindows;  // a ReductionMethod number
  int Quantize = 7;                                  // bits of the optimized palette
  int Dither = DitherNearest;                        // a DitherMode number
  // Subkey "SMTP".
  QString Server;
  QString Port = QStringLiteral("25");
  QString From = QString::fromLatin1(DefaultSenderAddress);

  friend bool operator==(const TProgramSettings&, const TProgramSettings&) = default;
};

// Every value from the store; missing or malformed values give the defaults above.
TProgramSettings LoadSettings(const TSettingsStore& store);

// The engine defaults new documents start from: ReservedTransparentColor,
// DefaultReduction (as a byte), DefaultReductionBits and DefaultDither (as a byte).
void LoadDefaults(const TProgramSettings& settings, TEngineSettings& engine);

// What the program writes when its window closes: the window bounds (only when the
// state is normal, so a maximized window keeps the last normal bounds), the window
// state, the tool bars and the e-mail server.
void SaveSettings(const TProgramSettings& settings, TSettingsStore& store);

// What the options dialog's OK writes: "DefaultTransparent", "DefaultReduction",
// "Quantize" and "Dither".
void SaveOptions(const TProgramSettings& settings, TSettingsStore& store);

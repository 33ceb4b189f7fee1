/*
 * Maps TProgramSettings to and from the settings store under the subkeys "Option" and "SMTP".
 * LoadSettings reads every value, falling back to the struct's defaults. SaveSettings writes the
 * window, tool-bar and SMTP values, while SaveOptions writes only the four engine defaults. Each
 * tool-bar table pairs a key prefix with a pointer to member, so one loop covers all five bars.
 * LoadDefaults copies the engine defaults into TEngineSettings.
 */
#include "program_settings.h"

#include <array>

#include "settings_store.h"

namespace {
// Built once at static initialisation and shared by every read and write below.
const QString Option = QString::fromLatin1(SettingsKey::Option);
const QString SMTP = QString::fromLatin1(SettingsKey::SMTP);

struct TToolBarValues {
  const char* prefix;  // "File" for "FileToolBarLeft", "FileToolBarTop", ...
  // A pointer to member: s.*place picks that bar's field in any TProgramSettings.
  TToolBarPlace TProgramSettings::*place;
};
// Loading order; saving writes GIF before Optimize, as the program always has.
constexpr std::array<TToolBarValues, 5> LoadOrder{{
    {"File", &TProgramSettings::FileToolBar},
    {"Play", &TProgramSettings::PlayToolBar},
    {"Optimize", &TProgramSettings::OptimizeToolBar},
    {"GIF", &TProgramSettings::GIFToolBar},
    {"Frame", &TProgramSettings::FrameToolBar},
}};
// Same prefixes as LoadOrder, in a different order. Only the order of writes changes; the key
// names are identical, so loading finds every bar.
constexpr std::array<TToolBarValues, 5> SaveOrder{{
    {"File", &TProgramSettings::FileToolBar},
    {"Play", &TProgramSettings::PlayToolBar},
    {"GIF", &TProgramSettings::GIFToolBar},
    {"Optimize", &TProgramSettings::OptimizeToolBar},
    {"Frame", &TProgramSettings::FrameToolBar},
}};

QString ToolBarValue(const char* prefix, const char* what) {
  // ToolBarValue("File", "Left") gives "FileToolBarLeft".
  return QString::fromLatin1(prefix) + QLatin1String("ToolBar") + QLatin1String(what);
}
}  // namespace

TProgramSettings LoadSettings(const TSettingsStore& store) {
  // A default-built copy supplies each fallback, so a missing "Width" gives 600.
  const TProgramSettings defaults;
  TProgramSettings s;
  s.Width = store.ReadInteger(Option, "Width", defaults.Width);
  s.Heigth = store.ReadInteger(Option, "Heigth", defaults.Heigth);
  s.Left = store.ReadInteger(Option, "Left", defaults.Left);
  s.Top = store.ReadInteger(Option, "Top", defaults.Top);
  for (const TToolBarValues& bar : LoadOrder) {
    TToolBarPlace& place = s.*bar.place;
    // Fallbacks are per bar: a missing "GIFToolBarLeft" gives 491.
    const TToolBarPlace& fallback = defaults.*bar.place;
    place.Left = store.ReadInteger(Option, ToolBarValue(bar.prefix, "Left"), fallback.Left);
    place.Top = store.ReadInteger(Option, ToolBarValue(bar.prefix, "Top"), fallback.Top);
    place.Visible = store.ReadBool(Option, ToolBarValue(bar.prefix, "Visible"), fallback.Visible);
  }
  // The SMTP values stay text, so Port is kept as "25", not a number.
  s.Server = store.ReadString(SMTP, "Server", defaults.Server);
  s.Port = store.ReadString(SMTP, "Port", defaults.Port);
  s.From = store.ReadString(SMTP, "From", defaults.From);
  s.User = store.ReadString(SMTP, "User", defaults.User);
  s.WinState = store.ReadInteger(Option, "WinState", defaults.WinState);

  s.DefaultTransparent = store.ReadColor(Option, "DefaultTransparent", defaults.DefaultTransparent);
  s.DefaultReduction = store.ReadInteger(Option, "DefaultReduction", defaults.DefaultReduction);
  s.Quantize = store.ReadInteger(Option, "Quantize", defaults.Quantize);
  s.Dither = store.ReadInteger(Option, "Dither", defaults.Dither);
  return s;
}

void LoadDefaults(const TProgramSettings& settings, TEngineSettings& engine) {
  engine.ReservedTransparentColor = settings.DefaultTransparent;
  // Both are kept as a byte, as the engine has always stored them.
  engine.DefaultReduction = ReductionMethod(uint8_t(settings.DefaultReduction));
  engine.DefaultReductionBits = settings.Quantize;
  engine.DefaultDither = DitherMode(uint8_t(settings.Dither));
}

void SaveSettings(const TProgramSettings& settings, TSettingsStore& store) {
  // Bounds are written only in the normal state, so "Width" through "Top" keep the last normal
  // bounds while the window is maximized or minimized.
  if (settings.WinState == WindowNormal) {
    store.WriteInteger(Option, "Width", settings.Width);
    store.WriteInteger(Option, "Heigth", settings.Heigth);
    store.WriteInteger(Option, "Left", settings.Left);
    store.WriteInteger(Option, "Top", settings.Top);
  }
  store.WriteInteger(Option, "WinState", settings.WinState);
  for (const TToolBarValues& bar : SaveOrder) {
    const TToolBarPlace& place = settings.*bar.place;
    store.WriteInteger(Option, ToolBarValue(bar.prefix, "Left"), place.Left);
    store.WriteInteger(Option, ToolBarValue(bar.prefix, "Top"), place.Top);
    store.WriteBool(Option, ToolBarValue(bar.prefix, "Visible"), place.Visible);
  }
  store.WriteString(SMTP, "Server", settings.Server);
  store.WriteString(SMTP, "Port", settings.Port);
  store.WriteString(SMTP, "From", settings.From);
  store.WriteString(SMTP, "User", settings.User);
  // A single sync after all the writes puts them into the backing file or registry.
  store.Flush();
}

void SaveOptions(const TProgramSettings& settings, TSettingsStore& store) {
  // Window, tool-bar and SMTP keys are left as they are; only these four are written.
  store.WriteColor(Option, "DefaultTransparent", settings.DefaultTransparent);
  store.WriteInteger(Option, "DefaultReduction", settings.DefaultReduction);
  store.WriteInteger(Option, "Quantize", settings.Quantize);
  store.WriteInteger(Option, "Dither", settings.Dither);
  store.Flush();
}

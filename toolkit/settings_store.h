// The program's settings store: string values under the registry-style key
// "Software\Tavrin\Reelcraft" and its subkeys ("Option", "SMTP"). On Windows this is
// the current user's registry branch; elsewhere an INI file under the user's config
// folder (<config>/Tavrin/Reelcraft.ini, one section per subkey).
//
// Every value is a string: integers in decimal, booleans "0"/"1", colours as colour
// text ("$00BBGGRR" or a colour name). A missing value, or one that does not parse,
// reads as the caller's default.
#pragma once

#include <QString>
#include <memory>

#include "gif_types.h"

class QSettings;

namespace SettingsKey {
inline constexpr const char* Root = "Software\\Tavrin\\Reelcraft";
inline constexpr const char* Option = "Option";
inline constexpr const char* SMTP = "SMTP";
}  // namespace SettingsKey

class TSettingsStore {
public:
  // The current user's store (created on the first write).
  TSettingsStore();
  // A store kept in the given INI file (tests, tools).
  explicit TSettingsStore(const QString& iniFileName);
  ~TSettingsStore();
  TSettingsStore(const TSettingsStore&) = delete;
  TSettingsStore& operator=(const TSettingsStore&) = delete;

  // Where the current user's store lives from now on: an INI file below folder
  // instead of the user's config folder (or the registry). For tests.
  static void SetUserFolder(const QString& folder);

  // The file (or registry path) the values are kept in.
  QString Location() const;

  // subkey "" is the root key itself.
  bool ValueExists(const QString& subkey, const QString& name) const;
  QString ReadString(const QString& subkey, const QString& name, const QString& fallback) const;
  int ReadInteger(const QString& subkey, const QString& name, int fallback) const;
  bool ReadBool(const QString& subkey, const QString& name, bool fallback) const;
  TColor ReadColor(const QString& subkey, const QString& name, TColor fallback) const;

  void WriteString(const QString& subkey, const QString& name, const QString& value);
  void WriteInteger(const QString& subkey, const QString& name, int value);
  void WriteBool(const QString& subkey, const QString& name, bool value);
  void WriteColor(const QString& subkey, const QString& name, TColor value);

  // Writes pending changes out now (they are also written when the store closes).
  void Flush();

private:
  std::unique_ptr<QSettings> settings_;
};

// Integer text as the store writes and reads it: optional sign and decimal digits
// ("$" or "0x" followed by hexadecimal digits is read too). False when it is none.
bool ParseInteger(const QString& text, int& value);

// Colour text: a colour name ("clBlack", "clRed", ...) for the named colours, else
// "$" and eight hexadecimal digits 00BBGGRR. Reading accepts both and plain integers.
QString ColorToString(TColor color);
bool StringToColor(const QString& text, TColor& color);

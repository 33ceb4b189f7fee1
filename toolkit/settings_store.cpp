/*
 * Reads and writes named text values through QSettings. The default constructor opens the user's
 * store: an INI file in a folder set for tests, the registry on Windows, or a user-scope INI file
 * elsewhere. The other constructor opens a given INI file. Values live under "subkey/name";
 * integers, booleans and colours are stored as text and parsed back by ParseInteger and
 * StringToColor. A missing or unparsable value gives the caller's fallback.
 */
#include "settings_store.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <array>
#include <mutex>

namespace {
constexpr const char* Organization = "Tavrin";
constexpr const char* Application = "Reelcraft";

// Set by tests: the folder holding <Tavrin>/<Reelcraft>.ini instead of the user's.
std::mutex userFolderLock;
// Read only when a store is opened, so a change affects stores opened afterwards, not open ones.
QString userFolder;

std::unique_ptr<QSettings> OpenUserSettings() {
  QString folder;
  {
    std::lock_guard<std::mutex> lock(userFolderLock);
    folder = userFolder;
  }
  // A test folder wins: the INI file sits in an organisation-named subfolder of it, named after
  // the application.
  if (!folder.isEmpty())
    return std::make_unique<QSettings>(
        QDir(folder).filePath(QString("%1/%2.ini").arg(Organization, Application)),
        QSettings::IniFormat);
#ifdef Q_OS_WIN
  // HKEY_CURRENT_USER\Software\Tavrin\Reelcraft
  return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, Organization,
                                     Application);
#else
  return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, Organization,
                                     Application);
#endif
}

QString KeyPath(const QString& subkey, const QString& name) {
  // An empty subkey puts the name at top level; ("Option", "Width") gives "Option/Width".
  return subkey.isEmpty() ? name : subkey + QLatin1Char('/') + name;
}

struct TNamedColor {
  const char* name;
  TColor color;
};
// The colour names colour text uses; the first name of a colour is the one written.
constexpr std::array<TNamedColor, 21> NamedColors{{
    {"clBlack", 0x000000},      {"clMaroon", 0x000080},    {"clGreen", 0x008000},
    {"clOlive", 0x008080},      {"clNavy", 0x800000},      {"clPurple", 0x800080},
    {"clTeal", 0x808000},       {"clGray", 0x808080},      {"clSilver", 0xC0C0C0},
    {"clRed", 0x0000FF},        {"clLime", 0x00FF00},      {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},       {"clFuchsia", 0xFF00FF},   {"clAqua", 0xFFFF00},
    {"clWhite", 0xFFFFFF},      {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
    {"clCream", 0xF0FBFF},      {"clMedGray", 0xA4A0A0},   {"clNone", clNone},
}};
}  // namespace

TSettingsStore::TSettingsStore() : settings_(OpenUserSettings()) {
  // Without fallbacks, reads see only this file or scope, never system-wide or organisation-wide
  // values.
  settings_->setFallbacksEnabled(false);
}

TSettingsStore::TSettingsStore(const QString& iniFileName)
    : settings_(std::make_unique<QSettings>(iniFileName, QSettings::IniFormat)) {
  settings_->setFallbacksEnabled(false);
}

TSettingsStore::~TSettingsStore() = default;

void TSettingsStore::SetUserFolder(const QString& folder) {
  std::lock_guard<std::mutex> lock(userFolderLock);
  userFolder = folder;
}

QString TSettingsStore::Location() const { return settings_->fileName(); }

bool TSettingsStore::ValueExists(const QString& subkey, const QString& name) const {
  return settings_->contains(KeyPath(subkey, name));
}

QString TSettingsStore::ReadString(const QString& subkey, const QString& name,
                                   const QString& fallback) const {
  // value() gives an invalid QVariant when the key is missing, which returns the fallback.
  QVariant value = settings_->value(KeyPath(subkey, name));
  // A hand-edited INI line with commas reads as a list: that is no string of ours.
  if (!value.isValid() || value.typeId() != QMetaType::QString) return fallback;
  return value.toString();
}

int TSettingsStore::ReadInteger(const QString& subkey, const QString& name, int fallback) const {
  int value;
  // An empty default makes a missing key fail in ParseInteger, so the caller's fallback is
  // returned.
  return ParseInteger(ReadString(subkey, name, QString()), value) ? value : fallback;
}

bool TSettingsStore::ReadBool(const QString& subkey, const QString& name, bool fallback) const {
  int value;
  // Any nonzero integer, "$FF" included, reads as true and "0" as false; text such as "yes" gives
  // the fallback.
  return ParseInteger(ReadString(subkey, name, QString()), value) ? value != 0 : fallback;
}

TColor TSettingsStore::ReadColor(const QString& subkey, const QString& name, TColor fallback) const {
  TColor value;
  return StringToColor(ReadString(subkey, name, QString()), value) ? value : fallback;
}

void TSettingsStore::WriteString(const QString& subkey, const QString& name, const QString& value) {
  settings_->setValue(KeyPath(subkey, name), value);
}

void TSettingsStore::WriteInteger(const QString& subkey, const QString& name, int value) {
  // Written in decimal; ParseInteger also reads hexadecimal back.
  WriteString(subkey, name, QString::number(value));
}

void TSettingsStore::WriteBool(const QString& subkey, const QString& name, bool value) {
  // Stored as "1" or "0", which ReadBool reads back through ParseInteger.
  WriteString(subkey, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TSettingsStore::WriteColor(const QString& subkey, const QString& name, TColor value) {
  WriteString(subkey, name, ColorToString(value));
}

// Writes pending changes and reloads changes made by others.
void TSettingsStore::Flush() { settings_->sync(); }

bool ParseInteger(const QString& text, int& value) {
  QString t = text.trimmed();
  if (t.isEmpty()) return false;
  bool ok = false;
  // "$1F", "0x1F" and "0X1F" all take the hexadecimal path.
  if (t.startsWith(QLatin1Char('$')) || t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
    QString digits = t.mid(t.startsWith(QLatin1Char('$')) ? 1 : 2);
    // Hexadecimal is a 32-bit pattern: "$FFFFFFFF" is -1.
    if (digits.isEmpty() || digits.size() > 8) return false;
    // More than 8 digits would not fit 32 bits and is rejected above. A sign is refused as well,
    // so "$-1" fails.
    uint32_t bits = digits.toUInt(&ok, 16);
    if (!ok || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-')))
      return false;
    // The bits are reinterpreted: "$80000000" gives -2147483648.
    value = int(bits);
    return true;
  }
  // Decimal accepts a sign, and a value outside int range fails.
  int parsed = t.toInt(&ok, 10);
  if (!ok) return false;
  value = parsed;
  return true;
}

QString ColorToString(TColor color) {
  // The first entry with a matching value wins, so 0x0000FF is written "clRed". Other values fall
  // through to 8 upper-case hex digits: 0x123ABC gives "$00123ABC".
  for (const TNamedColor& named : NamedColors)
    if (named.color == color) return QString::fromLatin1(named.name);
  return QStringLiteral("$%1").arg(uint32_t(color), 8, 16, QLatin1Char('0')).toUpper();
}

bool StringToColor(const QString& text, TColor& color) {
  QString t = text.trimmed();
  // Names match in any case: "CLRED" gives 0x0000FF.
  for (const TNamedColor& named : NamedColors)
    if (t.compare(QLatin1String(named.name), Qt::CaseInsensitive) == 0) {
      color = named.color;
      return true;
    }
  int value;
  if (!ParseInteger(t, value)) return false;
  // Negative results come back as their 32-bit pattern: "$FFFFFFFF" gives 0xFFFFFFFF.
  color = TColor(uint32_t(value));
  return true;
}

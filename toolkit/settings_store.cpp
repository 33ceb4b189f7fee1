#include "settings_store.h"

#include <QSettings>

TSettingsStore::TSettingsStore() {}
TSettingsStore::TSettingsStore(const QString&) {}
TSettingsStore::~TSettingsStore() = default;
void TSettingsStore::SetUserFolder(const QString&) {}
QString TSettingsStore::Location() const { return {}; }
bool TSettingsStore::ValueExists(const QString&, const QString&) const { return false; }
QString TSettingsStore::ReadString(const QString&, const QString&, const QString& f) const { return f; }
int TSettingsStore::ReadInteger(const QString&, const QString&, int f) const { return f; }
bool TSettingsStore::ReadBool(const QString&, const QString&, bool f) const { return f; }
TColor TSettingsStore::ReadColor(const QString&, const QString&, TColor f) const { return f; }
void TSettingsStore::WriteString(const QString&, const QString&, const QString&) {}
void TSettingsStore::WriteInteger(const QString&, const QString&, int) {}
void TSettingsStore::WriteBool(const QString&, const QString&, bool) {}
void TSettingsStore::WriteColor(const QString&, const QString&, TColor) {}
void TSettingsStore::Flush() {}
bool ParseInteger(const QString&, int&) { return false; }
QString ColorToString(TColor) { return {}; }
bool StringToColor(const QString&, TColor&) { return false; }

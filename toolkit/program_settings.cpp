#include "program_settings.h"

TProgramSettings LoadSettings(const TSettingsStore&) { return {}; }
void LoadDefaults(const TProgramSettings&, TEngineSettings&) {}
void SaveSettings(const TProgramSettings&, TSettingsStore&) {}
void SaveOptions(const TProgramSettings&, TSettingsStore&) {}

/*
 * Holds a copy of the program settings for the properties dialog to read and return.
 */
#include "options_form.h"

TPropertiesForm::TPropertiesForm(const TProgramSettings& settings, QWidget* parent)
    : QDialog(parent), settings_(settings) {}
void TPropertiesForm::SetSettings(const TProgramSettings& settings) { settings_ = settings; }
TProgramSettings TPropertiesForm::Settings() const { return settings_; }

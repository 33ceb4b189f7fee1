/*
 * Builds the "Play options" tab around the session's play options and keeps the session in step
 * with it. The constructor sets each check box and the speed box from the session's current
 * options, then connects every toggle and every speed change to StoreChoices. StoreChoices reads
 * all six controls back into a fresh TPlayOptions and hands that to the session. The session is
 * held by reference, so it must outlive the panel.
 */
#include "play_options_panel.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "studio_session.h"

TPlayOptionsPanel::TPlayOptionsPanel(TStudioSession& session, QObject* parent) : QObject(parent), session_(session) {
  setObjectName("PlayOptionsPanel");
  tab_ = new QWidget;
  tab_->setObjectName("TabSheet2");
  auto* panel = new QWidget(tab_);
  panel->setObjectName("PlayOptionsPanel");
  auto* outer = new QVBoxLayout(tab_);
  outer->addWidget(panel);
  outer->addStretch(1);
  auto* layout = new QVBoxLayout(panel);
  auto* heading = new QLabel("Play options:");
  heading->setObjectName("Label3");
  QFont font = heading->font();
  font.setBold(true);
  font.setUnderline(true);
  heading->setFont(font);
  layout->addWidget(heading);
  const TPlayOptions& options = session.PlayOptions();
  auto box = [&](const char* caption, const char* name, bool checked) {
    auto* check = new QCheckBox(caption);
    check->setObjectName(name);
    check->setChecked(checked);
    layout->addWidget(check);
    connect(check, &QCheckBox::toggled, this, &TPlayOptionsPanel::StoreChoices);
    return check;
  };
  CBLoop = box("Loop", "CBLoop", options.Loop);
  CBTransparent = box("Transparent", "CBTransparent", options.Transparent);
  CBDither = box("Dither", "CBDither", options.Dither);
  CBAutoDither = box("Auto Dither", "CBAutoDither", options.AutoDither);
  CBStretch = box("Stretch", "CBStretch", options.Stretch);
  auto* speedRow = new QFormLayout;
  SpeedEdit = new QSpinBox;
  SpeedEdit->setObjectName("SpeedEdit");
  // Speed runs from 1 to 1000 and reads as a percentage; a stored speed outside that range is
  // clamped by the spin box when setValue runs below.
  SpeedEdit->setRange(1, 1000);
  SpeedEdit->setSuffix(" %");
  SpeedEdit->setValue(options.Speed);
  SpeedEdit->setMaximumWidth(90);
  connect(SpeedEdit, &QSpinBox::valueChanged, this, &TPlayOptionsPanel::StoreChoices);
  speedRow->addRow("Speed", SpeedEdit);
  layout->addLayout(speedRow);
}

// The options are built from every control, not only the one that changed, so the session always
// receives a complete set.
void TPlayOptionsPanel::StoreChoices() {
  TPlayOptions options;
  options.Loop = CBLoop->isChecked();
  options.Transparent = CBTransparent->isChecked();
  options.Dither = CBDither->isChecked();
  options.AutoDither = CBAutoDither->isChecked();
  options.Stretch = CBStretch->isChecked();
  options.Speed = SpeedEdit->value();
  session_.SetPlayOptions(options);
}

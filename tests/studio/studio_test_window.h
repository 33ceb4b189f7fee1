// The studio's main window for a test: a fresh program folder, user data folder and
// settings in a temporary folder, the window shown, and no save question on the way
// out. REELCRAFT_KEEP_TEST_FILES keeps the folder and prints where it is.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "program_folder.h"
#include "reelcraft_form.h"
#include "settings_store.h"
#include "studio_program.h"
#include "studio_session.h"

class TStudioTestWindow : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    if (qEnvironmentVariableIsSet("REELCRAFT_KEEP_TEST_FILES")) {
      dir_.setAutoRemove(false);
      std::printf("test files in %s\n", qPrintable(dir_.path()));
    }
    SetProgramFolder(dir_.path());
    SetUserDataFolder(dir_.path() + "/user");
    TSettingsStore::SetUserFolder(dir_.path() + "/config");
    program_ = std::make_unique<TStudioProgram>();
    program_->Show();
  }
  void TearDown() override {
    Form().Session().SetModified(false);  // no question on the way out
    program_.reset();
  }

public:
  TReelcraftForm& Form() { return program_->MainForm(); }
  QString Path(const QString& name) const { return dir_.path() + "/" + name; }

protected:
  QTemporaryDir dir_;
  std::unique_ptr<TStudioProgram> program_;
};

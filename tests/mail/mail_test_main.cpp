// One QApplication for every mail test, on the offscreen platform unless told
// otherwise (test discovery runs the program without ctest's environment). The
// settings go to a folder of their own, and no keyring is reachable: the tests
// never touch the user's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "settings_store.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/reelcraft-mail-tests");
  QApplication app(argc, argv);
  QTemporaryDir settings;
  TSettingsStore::SetUserFolder(settings.path());
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

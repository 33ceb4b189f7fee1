// One QApplication for the scanning tests, and SANE pointed at a configuration
// folder of ours that names only the backends this program is built for (the
// system's configuration probes the network).
#include <gtest/gtest.h>

#include <QApplication>

#include "scan_test_support.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TTempFolder config;
  UseSaneBackends(config.Path(), REELCRAFT_SANE_BACKENDS);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// SANE without any backend: nothing to list, nothing to scan from.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMessageBox>
#include <QSignalSpy>

#include "scan_form.h"
#include "scan_test_support.h"
#include "scan_texts.h"
#include "toolkit_test_util.h"

namespace {
TEST(NoDevice, TheListIsEmptyAndScanningSaysThereIsNoScanner) {
  const TDeviceList list = ListScanDevices();
  EXPECT_EQ(list.Error, nullptr);
  EXPECT_TRUE(list.Devices.empty());
  std::atomic<bool> cancel{false};
  // An empty device name with no options; cancel is never set, so only the missing device can
  // decide the result.
  const TScanResult result = ScanPicture("", {}, cancel);
  EXPECT_STREQ(result.Error, ScanText::NoScanner);
  EXPECT_STREQ(ReadScanSettings("").Error, ScanText::NoScanner);
}

TEST(NoDevice, TheDialogSaysThereIsNoScannerAndShowsNoPicture) {
  TScanForm form;
  form.show();
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The handler stores what the box showed and accepts it, so the checks below can run once the
  // scan has ended.
  AnswerNext<QMessageBox>([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    box->accept();
  });
  QSignalSpy ended(&form, &TScanForm::ScanEnded);
  form.ScanButtonClick();
  // count() == 1 covers ScanEnded having fired already inside ScanButtonClick; otherwise the spy
  // waits up to 30 s for it.
  ASSERT_TRUE(ended.count() == 1 || ended.wait(30000));
  EXPECT_EQ(title, ScanText::ErrorTitle);
  EXPECT_EQ(text, ScanText::NoScanner);
  EXPECT_EQ(icon, QMessageBox::Warning);
  EXPECT_FALSE(form.HasPicture());
  EXPECT_TRUE(form.Selection().isNull());
  // Without a device no settings can be read, so neither box becomes usable.
  EXPECT_FALSE(form.ModeBox()->isEnabled());
  EXPECT_FALSE(form.ResolutionBox()->isEnabled());

  // "Select scaner" says the same instead of offering an empty list.
  text.clear();
  AnswerNext<QMessageBox>([&](QMessageBox* box) {
    text = box->text();
    box->accept();
  });
  QSignalSpy listed(&form, &TScanForm::DevicesListed);
  // Listing devices ends with the same message box, caught by the second handler, instead of a
  // chooser.
  form.SetScanButtonClick();
  ASSERT_TRUE(listed.count() == 1 || listed.wait(30000));
  EXPECT_EQ(text, ScanText::NoScanner);
}
}  // namespace

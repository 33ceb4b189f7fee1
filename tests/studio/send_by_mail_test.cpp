// "Send by mail" from the main window: the save question first, then the mail dialog
// with the animation's file attached and the program's e-mail options, which its
// "Options" button edits on the options dialog's "E-Mail" page.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>

#include "bitmap.h"
#include "gif_document.h"
#include "options_form.h"
#include "password_vault.h"
#include "program_folder.h"
#include "reelcraft_form.h"
#include "send_mail_form.h"
#include "settings_store.h"
#include "studio_actions.h"
#include "studio_program.h"
#include "studio_session.h"
#include "studio_test_window.h"
#include "toolkit_test_util.h"

namespace {

class SendByMail : public TStudioTestWindow {
protected:
  QString MakeAnimation() {
    TBitmap picture(40, 30, 24);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) picture.SetColorAt(x, y, TRGB{uint8_t(x * 6), uint8_t(y * 8), 90});
    TGifDocument document;
    document.AppendFrame(picture);
    const QString path = dir_.path() + "/anim.gif";
    document.SaveToFile(path.toStdString());
    return path;
  }
  QString StoredSettings() {
    QString all;
    for (QDirIterator it(dir_.path() + "/config", QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      QFile file(it.next());
      if (file.open(QIODevice::ReadOnly)) all += QString::fromUtf8(file.readAll());
    }
    return all;
  }
};

}  // namespace

TEST_F(SendByMail, AsksToSaveThenOpensTheDialogWithTheFileAndTheMailOptions) {
  QAction* command = Form().Actions()["SendByMailAction"];
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->text(), "Sen&d by mail");
  EXPECT_EQ(command->statusTip(), "Send project file by e-mail");
  EXPECT_TRUE(Form().findChild<QMenu*>("FileMenu")->actions().contains(command));
  EXPECT_FALSE(command->isEnabled()) << "needs a document";

  const QString path = MakeAnimation();
  Form().RunCommand([&] {
    Form().CurrentFileName = path;
    Form().OpenAnimationFile(path);
  });
  ASSERT_TRUE(command->isEnabled());
  Form().Session().MarkModified();

  // Cancel at the save question: no dialog.
  bool mailShown = false;
  AnswerNextModal("QMessageBox", [](QWidget* box) {
    static_cast<QMessageBox*>(box)->button(QMessageBox::Cancel)->click();
  });
  command->trigger();
  EXPECT_FALSE(mailShown);

  // No: the dialog, with the file as its one attachment; its "Options" opens the
  // options on "E-Mail", and what is chosen there is what the dialog sends with.
  AnswerNextModal("QMessageBox", [](QWidget* box) {
    static_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
  });
  TMailSettings afterOptions;
  AnswerNextModal("TSendMailForm", [&](QWidget* widget) {
    auto* dialog = static_cast<TSendMailForm*>(widget);
    mailShown = true;
    EXPECT_EQ(dialog->windowTitle(), "Send by e-mail");
    EXPECT_EQ(dialog->AttachmentList(), QStringList{path});
    AnswerNextModal("TPropertiesForm", [](QWidget* options) {
      EXPECT_EQ(options->findChild<QTabWidget*>()->tabText(options->findChild<QTabWidget*>()->currentIndex()),
                "E-Mail");
      auto* port = options->findChild<QComboBox*>("PortCombo");
      ASSERT_NE(port, nullptr);
      EXPECT_NE(port->findText("587"), -1);
      port->setCurrentText("587");
      options->findChild<QLineEdit*>("SMTPEdit")->setText("smtp.example.test");
      options->findChild<QLineEdit*>("UserEdit")->setText("animator");
      auto* password = options->findChild<QLineEdit*>("PasswordEdit");
      EXPECT_EQ(password->echoMode(), QLineEdit::Password);
      password->setText("Pa55-in-keyring-only");
      // Under the password box: whether it can be kept, as the keyring answers.
      bool probed = false;
      bool keyring = false;
      TPasswordVault::Desktop().Probe([&](bool available) {
        probed = true;
        keyring = available;
      });
      auto* note = options->findChild<QLabel*>("KeyringNote");
      ASSERT_NE(note, nullptr);
      EXPECT_TRUE(WaitUntil([&] { return probed && note->isVisible() == !keyring; }, std::chrono::seconds(30)));
      options->findChild<QAbstractButton*>("Button1")->click();
    });
    dialog->findChild<QAction*>("OptionsAction")->trigger();
    afterOptions = dialog->MailSettings();
    dialog->close();
  });
  command->trigger();
  EXPECT_TRUE(mailShown);
  EXPECT_EQ(afterOptions.Server, "smtp.example.test");
  EXPECT_EQ(afterOptions.Port, "587");
  EXPECT_EQ(afterOptions.User, "animator");

  // The user name is a setting like the server; written at exit.
  Form().Session().SetModified(false);
  Form().close();
  TSettingsStore store;
  EXPECT_EQ(store.ReadString("SMTP", "User", ""), "animator");
  EXPECT_EQ(store.ReadString("SMTP", "Port", ""), "587");
  // The password goes to the desktop keyring (where one runs), never to a file of ours.
  EXPECT_FALSE(StoredSettings().isEmpty());
  EXPECT_FALSE(StoredSettings().contains("Pa55-in-keyring-only"));
}

// The send-by-mail dialog ("Send by e-mail"): recipients, subject, text and a list of
// attachments, sent with one TSendMail while the dialog stays open; the status line
// and the progress strip follow the send, and errors come as message boxes.
//
// The server, port, sender and user name are the program's e-mail options: the
// caller hands them in (SetMailSettings) and, for the "Options" button or a missing
// server, OpenOptions shows the options dialog and gives the values back.
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "mail_events.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QTabWidget;
class QTextEdit;
class QWidget;
class TPasswordVault;
class TSendMail;

struct TMailSettings {
  QString Server;
  QString Port = QStringLiteral("25");
  QString From;
  QString User;
};

namespace SendMailText {
inline constexpr const char* Caption = "Send by e-mail";
inline constexpr const char* ServerError = "SMTP Server error!";
inline constexpr const char* SelectAttachment = "Select attachment for deletion";
inline constexpr const char* CancelSending = "Cancel sending";
inline constexpr const char* ConnectedTo = "Connected to ";
inline constexpr const char* Resolving = "Resolving ";
inline constexpr const char* RecipientTo = "To: ";
inline constexpr const char* Recipient = "Recipient ";
inline constexpr const char* Rejected = " Rejected!";
inline constexpr const char* SendingMessage = "Sending Message";
inline constexpr const char* SendingAttachment = "Sending attachment ";
inline constexpr const char* MessageSent = "Message sent";
inline constexpr const char* Disconnected = "Disconnected, you may close this window";
inline constexpr const char* PasswordTitle = "Password";
inline constexpr const char* PasswordPrompt = "Password of %1 on %2:";
inline constexpr const char* NoEncryptionTitle = "No Encryption";
inline constexpr const char* NoEncryptionQuestion =
    "The mail server %1 offers no encrypted connection: the message would travel unencrypted, and anyone "
    "on the way could read it.\n\nSend it unencrypted to %1, now and from now on?";
inline constexpr const char* NotSent = "Not sent";
inline constexpr const char* CertificateTitle = "Certificate Error";
inline constexpr const char* CertificateQuestion =
    "The certificate of the mail server %1 could not be verified:\n%2\n\nSHA-256 fingerprint:\n%3\n\n"
    "Trust this certificate for %1 and send the message?";
}  // namespace SendMailText

// Title and message of the box an error shows; an empty title shows none.
struct TMailErrorBox {
  QString Title;
  QString Message;
};
TMailErrorBox MailErrorBox(SendMailError error, const QString& addinfo);

// The servers the user allowed to be sent to without encryption, each as "host:port",
// kept in the settings (subkey "SMTP", value "Unencrypted") so the question comes
// once per server.
bool UnencryptedAllowed(const QString& server, uint16_t port);
void AllowUnencrypted(const QString& server, uint16_t port);

class TSendMailForm : public QDialog {
  Q_OBJECT
public:
  explicit TSendMailForm(QWidget* parent = nullptr);
  ~TSendMailForm() override;

  void SetMailSettings(const TMailSettings& settings) { settings_ = settings; }
  TMailSettings MailSettings() const { return settings_; }
  // Shows the options dialog on its "E-Mail" page and updates the settings in place.
  std::function<void(TMailSettings& settings)> OpenOptions;
  // The keyring, or none (then the password is asked for at each send).
  void SetPasswordVault(TPasswordVault* vault) { vault_ = vault; }

  // What the main window does before showing the dialog: the file as the one
  // attachment (none for an empty path: an animation never saved).
  void SetAttachment(const QString& path);
  QStringList AttachmentList() const;

  TSendMail* SendMail1() const { return sendMail_; }
  bool Sending() const;
  // Seconds allowed for the lookup, the connect and each answer of the server.
  void SetTimeouts(int seconds);

  void SendButtonClick();
  void AttachActionExecute();
  void DeleteAttachBtnClick();
  void BitBtn1Click();
  void SMTPOptionButtonClick();

  // Closing during a send asks "Cancel sending" and, on OK, cancels it.
  void reject() override;

protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void BuildToolBar();
  void BuildMailPage();
  void BuildAttachmentPage();
  void StartWithPassword(const QString& password, bool typed);
  void SendMail1MailInfo(SendMailInfo info, const QString& addinfo);
  void SendMail1MailError(SendMailError error, const QString& addinfo);
  void SendMail1Done();
  void SetStatus(const QString& text);
  void ShowProgress();
  bool ConfirmCancel();
  void AskUnencrypted();

  TMailSettings settings_;
  TPasswordVault* vault_ = nullptr;
  TSendMail* sendMail_ = nullptr;
  qint64 progressTotal_ = 0;
  qint64 progressCount_ = 0;
  QHash<QString, QByteArray> trustedCertificates_;  // server -> SHA-256, for this run
  bool sendAgain_ = false;
  bool passwordTyped_ = false;
  bool askPassword_ = false;
  QString sentPassword_;

  QTabWidget* pageControl_ = nullptr;
  QWidget* commandPanel_ = nullptr;
  QLineEdit* sendToEdit_ = nullptr;
  QLineEdit* ccEdit_ = nullptr;
  QLineEdit* subEdit_ = nullptr;
  QLineEdit* userEdit_ = nullptr;
  QLineEdit* passwordEdit_ = nullptr;
  QTextEdit* textEdit_ = nullptr;
  QListWidget* attachmentListBox_ = nullptr;
  QFrame* statusBk_ = nullptr;
  QWidget* statusBar_ = nullptr;
  QLabel* status_ = nullptr;
  QAction* sendMailAction_ = nullptr;
};

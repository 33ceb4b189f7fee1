/*
 * A dialog that gathers recipients, subject, body text and attachment paths, hands them to a
 * TSendMail component and shows its progress and errors. SendButtonClick fills the component from
 * the settings and the edits, then gets a password (none, typed, from the vault or asked for), and
 * StartWithPassword starts the send; the component reports back through OnMailInfo, OnMailError
 * and OnDone. Errors that need a decision, an unknown certificate or no encryption, are asked
 * about on a zero timer, and a yes either sends at once or sets sendAgain_ so that SendMail1Done
 * sends again. A typed password reaches the vault only after the server has accepted the message.
 * Permission to send unencrypted is kept per server and port in the settings as one
 * space-separated list.
 */
#include "send_mail_form.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "message_boxes.h"
#include "password_vault.h"
#include "settings_store.h"
#include "smtp_mail.h"

namespace {

// SetTimeouts gives this value to all three of the component's timeouts in the constructor.
constexpr int DefaultTimeout = 60;  // seconds: a lookup, a connect or an answer

// Maps a group of component error codes to one title and message; MailErrorBox takes the first row
// that lists the code.
struct TErrorRow {
  std::initializer_list<SendMailError> Errors;
  const char* Title;
  const char* Message;
};

// A row whose message holds %1 gets the component's addinfo put in; a code that no row lists shows
// no box at all.
const TErrorRow ErrorRows[] = {
    {{smNetworkDown, smNetworkUnreachable, smAddressNotAvailable, smHostUnreachable}, "Network Down Error",
     "The network is down. Make sure that you have established a connection to the network."},
    {{smInvalidAddress, smAddressResolutionError}, "Name Resolution Error",
     "Tavrin Framesmith could not find your SMTP mail server. Check that you are connected to your service "
     "provider and that your setup information is correct."},
    {{smInternalError, smGeneralWinsockError, smUnknown}, "Unexpected Error", "An unexpected error occured"},
    {{smConnAborted, smConnReset, smPrematureDisconnect}, "Premature Disconnect Error",
     "The connection was unexpectedly closed by the remote server"},
    {{smConnectTimeOut}, "Connect Timeout Error", "The connection attempt to the server timed out."},
    {{smOutofSockets}, "Out of Sockets Error",
     "The winsock is out of sockets. Close a winsock application before trying again."},
    {{smConnectionRefused}, "Connection Rejected Error",
     "The mail server refused the connection. Make sure that you have entered the correct value in setup for "
     "your SMTP server."},
    {{smProtocolError}, "Unexpected Response Error",
     "An unexpected response was received from the mail server. Make sure that you have entered the correct "
     "value in setup for your SMTP port."},
    {{smCanceled}, "Transaction Canceled", "The sending of mail was canceled."},
    {{smMailDestinationError}, "No Recipients Error", "No recipients were specified for the message."},
    // These say what went wrong in the component's words, as only they tell which
    // value or which step it was.
    {{smInvalidMessage}, "Invalid Message Error", "The message was not sent. %1."},
    {{smAuthenticationError}, "Authentication Error",
     "The mail server did not accept your user name and password.\n%1"},
    {{smSecureConnectionError}, "Secure Connection Error",
     "The message was not sent, as no secure connection to the mail server could be made.\n%1."},
};

// "Name <address>" or a bare address, as a recipient entry (address "|" name).
QString RecipientEntry(const QString& typed) {
  // The first group is greedy and the second allows no angle bracket, so the address is what
  // stands between the last "<" and the closing ">" at the end.
  static const QRegularExpression named(QStringLiteral("^(.*)<([^<>]*)>$"));
  const QRegularExpressionMatch match = named.match(typed);
  // A text without a trailing "<...>" is taken as a bare address, unchanged.
  if (!match.hasMatch()) return typed;
  QString name = match.captured(1).trimmed();
  // One pair of surrounding double quotes is removed, so the name in "\"Ann B\" <a@b>" becomes Ann
  // B.
  if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
    name = name.mid(1, name.size() - 2);
  const QString address = match.captured(2).trimmed();
  // For example "Ann <a@b>" gives "a@b|Ann", while "<a@b>" gives just "a@b"; SplitRecipient later
  // reads this address|name form.
  return name.isEmpty() ? address : address + QLatin1Char('|') + name;
}

// A box may hold several recipients, separated by commas or semicolons.
QStringList RecipientEntries(const QString& box) {
  QStringList entries;
  // Splits at each comma or semicolon and drops parts that are blank, so "a@b;; c@d," yields two
  // entries.
  for (const QString& part : box.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
    const QString typed = part.trimmed();
    if (!typed.isEmpty()) entries << RecipientEntry(typed);
  }
  return entries;
}

// The value name under the SMTP settings key that holds the servers allowed to send unencrypted.
const QString UnencryptedValue = QStringLiteral("Unencrypted");

QString ServerKey(const QString& server, uint16_t port) {
  // Trimmed and lower-cased, so " Smtp.Host " with port 587 gives "smtp.host:587", and differences
  // of case or spacing match the same entry.
  return server.trimmed().toLower() + QLatin1Char(':') + QString::number(port);
}

QStringList UnencryptedServers(const TSettingsStore& store) {
  // The list is stored as one string of keys separated by spaces; a missing value gives an empty
  // list.
  return store.ReadString(QString::fromLatin1(SettingsKey::SMTP), UnencryptedValue, {})
      .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QLineEdit* Edit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

}  // namespace

// The first row that lists the error wins.
TMailErrorBox MailErrorBox(SendMailError error, const QString& addinfo) {
  for (const TErrorRow& row : ErrorRows) {
    for (SendMailError e : row.Errors) {
      if (e != error) continue;
      QString message = QString::fromLatin1(row.Message);
      // Only rows with a placeholder use addinfo; the trim drops the trailing line break that an
      // empty addinfo would leave after "\n%1".
      if (message.contains(QLatin1String("%1"))) message = message.arg(addinfo).trimmed();
      return {QString::fromLatin1(row.Title), message};
    }
  }
  // An empty title tells SendMail1MailError to show nothing.
  return {};  // smNone, smWInsockNotInitialized, and a certificate (asked about instead)
}

bool UnencryptedAllowed(const QString& server, uint16_t port) {
  // Reads the settings afresh on each call, so a server that AllowUnencrypted has just added
  // counts on the very next send.
  return UnencryptedServers(TSettingsStore()).contains(ServerKey(server, port));
}

void AllowUnencrypted(const QString& server, uint16_t port) {
  TSettingsStore store;
  QStringList servers = UnencryptedServers(store);
  const QString key = ServerKey(server, port);
  // A key holding a space would split into two entries in the stored list, so such a server is
  // never added; a key already present is not added twice.
  if (servers.contains(key) || key.contains(QLatin1Char(' '))) return;
  servers << key;
  store.WriteString(QString::fromLatin1(SettingsKey::SMTP), UnencryptedValue, servers.join(QLatin1Char(' ')));
}

TSendMailForm::TSendMailForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SendMailForm"));
  setWindowTitle(QString::fromLatin1(SendMailText::Caption));
  setSizeGripEnabled(true);
  resize(463, 321);

  // Owned by the dialog; its callbacks capture this, which is why the destructor clears them.
  sendMail_ = new TSendMail(this);
  sendMail_->setObjectName(QStringLiteral("SendMail1"));
  sendMail_->OnMailInfo = [this](TSendMail*, SendMailInfo info, const QString& addinfo) {
    SendMail1MailInfo(info, addinfo);
  };
  sendMail_->OnMailError = [this](TSendMail*, SendMailError error, const QString& addinfo) {
    SendMail1MailError(error, addinfo);
  };
  sendMail_->OnDone = [this](TSendMail*) { SendMail1Done(); };
  SetTimeouts(DefaultTimeout);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildToolBar();
  // As the layout's menu bar the toolbar sits above the tab pages and spans the full width.
  layout->setMenuBar(findChild<QToolBar*>(QStringLiteral("ToolBar1")));
  pageControl_ = new QTabWidget(this);
  pageControl_->setObjectName(QStringLiteral("PageControl"));
  layout->addWidget(pageControl_, 1);
  BuildMailPage();
  BuildAttachmentPage();

  // An 11-pixel frame whose child statusBar_ is the fill: ShowProgress sets its width, and it is
  // painted in the active highlight color.
  statusBk_ = new QFrame(this);
  statusBk_->setObjectName(QStringLiteral("StatusBk"));
  statusBk_->setFrameShape(QFrame::Box);
  statusBk_->setFixedHeight(11);
  statusBar_ = new QWidget(statusBk_);
  statusBar_->setObjectName(QStringLiteral("StatusBar"));
  statusBar_->setAutoFillBackground(true);
  QPalette palette = statusBar_->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Active, QPalette::Highlight));
  statusBar_->setPalette(palette);
  statusBar_->setGeometry(0, 0, 0, 11);
  layout->addWidget(statusBk_);

  status_ = new QLabel(QStringLiteral(" Status"), this);
  status_->setObjectName(QStringLiteral("Status"));
  status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  layout->addWidget(status_);
}

TSendMailForm::~TSendMailForm() {
  // The component is a child and is deleted later, by the QObject base destructor; with the
  // callbacks cleared, nothing it does then can reach this form's members.
  sendMail_->OnMailInfo = nullptr;
  sendMail_->OnMailError = nullptr;
  sendMail_->OnDone = nullptr;
}

void TSendMailForm::BuildToolBar() {
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("ToolBar1"));
  QStyle* s = style();
  // Short words stand in where the desktop theme has no icon; the hint is the tip.
  auto add = [this, bar](const char* name, const QIcon& icon, const char* word, const char* hint, auto handler) {
    auto* action = new QAction(icon, QString::fromLatin1(word), this);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(QString::fromLatin1(hint));
    connect(action, &QAction::triggered, this, handler);
    bar->addAction(action);
    return action;
  };
  // Kept so the send action can be disabled while a password is read from the vault or a send
  // runs.
  sendMailAction_ = add("SendMailAction", s->standardIcon(QStyle::SP_ArrowForward), "Send", "Send mail",
                        [this] { SendButtonClick(); });
  bar->addSeparator();
  add("CutAction", QIcon::fromTheme(QStringLiteral("edit-cut")), "Cut", "Cut to clipboard",
      [this] { textEdit_->cut(); });
  add("CopyAction", QIcon::fromTheme(QStringLiteral("edit-copy")), "Copy", "Copy to clipboard",
      [this] { textEdit_->copy(); });
  add("PasteAction", QIcon::fromTheme(QStringLiteral("edit-paste")), "Paste", "Paste from clipboard",
      [this] { textEdit_->paste(); });
  bar->addSeparator();
  add("AttachAction", s->standardIcon(QStyle::SP_FileIcon), "Attach", "Attach file to mail",
      [this] { AttachActionExecute(); });
  add("OptionsAction", s->standardIcon(QStyle::SP_FileDialogDetailedView), "Options", "Options",
      [this] { SMTPOptionButtonClick(); });
  bar->addSeparator();
  add("CloseAction", s->standardIcon(QStyle::SP_DialogCloseButton), "Close", "Close", [this] { close(); });
  // Icon-only by default; the loop below switches any action that has no icon to text.
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // Without theme icons the buttons still need something to show.
  for (QAction* action : bar->actions()) {
    if (action->isSeparator() || !action->icon().isNull()) continue;
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
      button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  }
}

void TSendMailForm::BuildMailPage() {
  auto* page = new QWidget(pageControl_);
  page->setObjectName(QStringLiteral("MailSheet"));
  auto* layout = new QVBoxLayout(page);
  commandPanel_ = new QWidget(page);
  commandPanel_->setObjectName(QStringLiteral("CommandPanel"));
  auto* grid = new QGridLayout(commandPanel_);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setColumnMinimumWidth(0, 55);
  sendToEdit_ = Edit("SendToEdit", commandPanel_);
  ccEdit_ = Edit("CCEdit", commandPanel_);
  subEdit_ = Edit("SubEdit", commandPanel_);
  userEdit_ = Edit("UserEdit", commandPanel_);
  passwordEdit_ = Edit("PasswordEdit", commandPanel_);
  passwordEdit_->setEchoMode(QLineEdit::Password);
  // Left empty, the password comes from the keyring or from a prompt (see SendButtonClick).
  passwordEdit_->setPlaceholderText(QStringLiteral("keyring, or asked"));
  grid->addWidget(new QLabel(QStringLiteral("To"), commandPanel_), 0, 0);
  grid->addWidget(sendToEdit_, 0, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("cc"), commandPanel_), 1, 0);
  grid->addWidget(ccEdit_, 1, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("Subject"), commandPanel_), 2, 0);
  grid->addWidget(subEdit_, 2, 1, 1, 3);
  grid->addWidget(new QLabel(QStringLiteral("User"), commandPanel_), 3, 0);
  grid->addWidget(userEdit_, 3, 1);
  grid->addWidget(new QLabel(QStringLiteral("Password"), commandPanel_), 3, 2);
  grid->addWidget(passwordEdit_, 3, 3);
  layout->addWidget(commandPanel_);
  textEdit_ = new QTextEdit(page);
  textEdit_->setObjectName(QStringLiteral("TextEdit"));
  textEdit_->setAcceptRichText(false);
  // With wrapping off, each line shown is one body line as SendButtonClick splits the text at
  // newlines.
  textEdit_->setLineWrapMode(QTextEdit::NoWrap);
  textEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  textEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(textEdit_, 1);
  pageControl_->addTab(page, QStringLiteral("E-mail"));
}

void TSendMailForm::BuildAttachmentPage() {
  auto* page = new QWidget(pageControl_);
  page->setObjectName(QStringLiteral("AttachmentSheet"));
  auto* layout = new QHBoxLayout(page);
  auto* buttons = new QVBoxLayout();
  auto button = [page, buttons](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), page);
    b->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(b);
    return b;
  };
  connect(button("AttachBtn", "Attach"), &QPushButton::clicked, this, [this] { AttachActionExecute(); });
  connect(button("DeleteAttachBtn", "  Delete"), &QPushButton::clicked, this, [this] { DeleteAttachBtnClick(); });
  connect(button("BitBtn1", "    Clear"), &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  buttons->addStretch();
  layout->addLayout(buttons);
  attachmentListBox_ = new QListWidget(page);
  attachmentListBox_->setObjectName(QStringLiteral("AttachmentListBox"));
  layout->addWidget(attachmentListBox_, 1);
  pageControl_->addTab(page, QStringLiteral("Attachment"));
}

void TSendMailForm::SetTimeouts(int seconds) {
  sendMail_->TimeoutArp = seconds;
  sendMail_->TimeoutConnect = seconds;
  sendMail_->TimeoutReply = seconds;
}

bool TSendMailForm::Sending() const { return sendMail_->Busy(); }

// Replaces the whole list with one path, or leaves it empty when the path is empty.
void TSendMailForm::SetAttachment(const QString& path) {
  attachmentListBox_->clear();
  if (!path.isEmpty()) attachmentListBox_->addItem(path);
}

QStringList TSendMailForm::AttachmentList() const {
  QStringList paths;
  for (int i = 0; i < attachmentListBox_->count(); ++i) paths << attachmentListBox_->item(i)->text();
  return paths;
}

void TSendMailForm::showEvent(QShowEvent* event) {
  pageControl_->setCurrentIndex(0);
  // Filled from the settings only when empty, so a name typed earlier survives a reopening of the
  // dialog.
  if (userEdit_->text().isEmpty()) userEdit_->setText(settings_.User);
  QDialog::showEvent(event);
  sendToEdit_->setFocus();  // the first thing to type is whom to send to
}

void TSendMailForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The bar's width is a share of the frame's width, so it has to be worked out again once the
  // frame has resized.
  ShowProgress();
}

void TSendMailForm::SMTPOptionButtonClick() {
  // Without an OpenOptions callback the settings cannot be changed from here; after it, the user
  // field takes the user name from the settings, replacing what was typed.
  if (!OpenOptions) return;
  OpenOptions(settings_);
  userEdit_->setText(settings_.User);
}

void TSendMailForm::AttachActionExecute() {
  QFileDialog dialog(this);
  dialog.setObjectName(QStringLiteral("OpenDialog1"));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  if (dialog.exec() != QDialog::Accepted) return;
  // Switches to the attachment page so the added files are seen; files are appended, with no check
  // for duplicates.
  pageControl_->setCurrentIndex(1);
  attachmentListBox_->addItems(dialog.selectedFiles());
}

void TSendMailForm::DeleteAttachBtnClick() {
  QListWidgetItem* item = attachmentListBox_->currentItem();
  // Needs an item that is both current and selected; a current row that was deselected counts as
  // no choice.
  if (!item || !item->isSelected()) {
    ShowErrorNotice(this, QString::fromLatin1(SendMailText::SelectAttachment));
    return;
  }
  // Deleting a QListWidgetItem also takes it out of its list.
  delete item;
}

void TSendMailForm::BitBtn1Click() { attachmentListBox_->clear(); }

void TSendMailForm::SendButtonClick() {
  // Ignored while a send runs, so a second click cannot start another transaction.
  if (sendMail_->Busy()) return;
  // With no server set, the options open once; if the server is still empty afterwards, the send
  // stops with an error.
  if (settings_.Server.trimmed().isEmpty() && OpenOptions) SMTPOptionButtonClick();
  if (settings_.Server.trimmed().isEmpty()) {
    ShowErrorNotice(this, QString::fromLatin1(SendMailText::ServerError));
    return;
  }
  TSendMail& mail = *sendMail_;
  mail.FROM_Address = settings_.From.trimmed();
  mail.SetSMTP_Server(settings_.Server.trimmed());
  bool isNumber = false;
  const uint port = settings_.Port.trimmed().toUInt(&isNumber, 10);
  // The port must parse as decimal 1 to 65535; anything else, "" or "70000" for example, falls
  // back to 25.
  mail.SMTP_Port = isNumber && port > 0 && port < 65536 ? static_cast<uint16_t>(port) : 25;

  QStringList to = RecipientEntries(sendToEdit_->text());
  // The first entry of the To box becomes the main recipient and the rest go to ListTo; an empty
  // box leaves an empty TRecipient.
  const TRecipient main = to.isEmpty() ? TRecipient{} : SplitRecipient(to.takeFirst());
  mail.TO_Address = main.Address;
  mail.TO_Name = main.Name;
  mail.ListTo = to;
  mail.Listcc = RecipientEntries(ccEdit_->text());
  mail.ListBcc.clear();
  mail.Subject = subEdit_->text();
  mail.MailText = textEdit_->toPlainText().split(QLatin1Char('\n'));
  // An empty editor splits into one empty string, which is turned into no body lines at all.
  if (mail.MailText == QStringList{QString()}) mail.MailText.clear();
  mail.Attachments = AttachmentList();
  // Looked up by the trimmed, lower-cased server name, the same key a yes to the certificate
  // question stores; empty when none was accepted.
  mail.TrustedCertificate = trustedCertificates_.value(settings_.Server.trimmed().toLower());
  mail.AllowUnencrypted = UnencryptedAllowed(mail.SMTP_Server(), mail.SMTP_Port);

  // Reset so the bar starts empty for this send.
  progressTotal_ = progressCount_ = 0;
  ShowProgress();
  mail.UserName = userEdit_->text().trimmed();
  // Without a user name the mail goes without authentication, and nothing is written to the vault
  // afterwards.
  if (mail.UserName.isEmpty()) return StartWithPassword({}, false);
  // A password in the field is used as typed, so it is stored in the vault once the server accepts
  // the message.
  if (!passwordEdit_->text().isEmpty()) return StartWithPassword(passwordEdit_->text(), true);
  const QString account = TPasswordVault::Account(mail.UserName, mail.SMTP_Server());
  // The prompt names the user and server; cancelling it sends nothing, while a password given
  // there counts as typed.
  auto ask = [this, account] {
    bool ok = false;
    const QString password = QInputDialog::getText(
        this, QString::fromLatin1(SendMailText::PasswordTitle),
        QString::fromLatin1(SendMailText::PasswordPrompt).arg(sendMail_->UserName, sendMail_->SMTP_Server()),
        QLineEdit::Password, {}, &ok);
    if (ok) StartWithPassword(password, true);
  };
  // Goes straight to the prompt when there is no vault, or after an authentication error, so a
  // stored password the server refused is not tried again.
  if (!vault_ || askPassword_) return ask();
  // Disabled while the asynchronous read runs, so no second click can start another one.
  sendMailAction_->setEnabled(false);
  vault_->Read(account, [this, ask](bool found, const QString& password) {
    sendMailAction_->setEnabled(true);
    if (!isVisible()) return;  // closed meanwhile: nothing is to be sent
    if (found)
      StartWithPassword(password, false);
    else
      ask();
  });
}

void TSendMailForm::StartWithPassword(const QString& password, bool typed) {
  sendMail_->Password = password;
  // Kept until SendMail1Done decides whether to store the password; one that came from the vault
  // is not written back.
  passwordTyped_ = typed;
  sentPassword_ = typed ? password : QString();
  sendMailAction_->setEnabled(false);
  SetStatus(QStringLiteral(" Status"));
  // Starts the send; progress and the outcome arrive later through the component's callbacks.
  sendMail_->SetAction(TMailAction::Send_Mail);
}

void TSendMailForm::SetStatus(const QString& text) { status_->setText(text); }

void TSendMailForm::ShowProgress() {
  if (!statusBk_) return;
  const int width = statusBk_->width();
  // An empty file is sent the moment it starts: a full bar, not a division by zero.
  const qint64 shown = progressTotal_ > 0 ? progressCount_ * width / progressTotal_ : (progressCount_ > 0 ? width : 0);
  // Clamped so that a count beyond the total never draws past the frame.
  statusBar_->setGeometry(0, 0, static_cast<int>(std::clamp<qint64>(shown, 0, width)), statusBk_->height());
}

void TSendMailForm::SendMail1MailInfo(SendMailInfo info, const QString& addinfo) {
  using namespace SendMailText;
  switch (info) {
    case smServerConnected:
    case smAddressResolved: SetStatus(QString::fromLatin1(ConnectedTo) + addinfo); break;
    case smResolvingAddress: SetStatus(QString::fromLatin1(Resolving) + addinfo); break;
    case smRecipient: SetStatus(QString::fromLatin1(RecipientTo) + addinfo); break;
    case smBadAddress:
      SetStatus(QString::fromLatin1(Recipient) + addinfo + QString::fromLatin1(SendMailText::Rejected));
      break;
    // The total for the message text; smSendingMessage then moves the count along.
    case smMessageSize: progressTotal_ = addinfo.toLongLong(); break;
    case smSendingMessage:
      SetStatus(QString::fromLatin1(SendingMessage));
      progressCount_ = addinfo.toLongLong();
      ShowProgress();
      break;
    case smAttachmentName: SetStatus(QString::fromLatin1(SendingAttachment) + addinfo); break;
    case smAttachmentSize:
      // Each attachment starts the bar again with its own size as the total.
      progressTotal_ = addinfo.toLongLong();
      progressCount_ = 0;
      ShowProgress();
      break;
    case smAttachmentBytes:
      progressCount_ = addinfo.toLongLong();
      // An empty attachment reports 0 of 0 once, when it is wholly sent.
      if (progressTotal_ == 0) progressCount_ = 1;
      ShowProgress();
      break;
    case smMessageAccepted: SetStatus(QString::fromLatin1(MessageSent)); break;
    case smServerDisconnected: SetStatus(QString::fromLatin1(Disconnected)); break;
    default: break;
  }
}

void TSendMailForm::SendMail1MailError(SendMailError error, const QString& addinfo) {
  // Forces the prompt on the next send; SendMail1Done clears it only once a message is accepted.
  if (error == smAuthenticationError) askPassword_ = true;  // the stored one is wrong
  if (error == smCertificateError) {
    const QString server = settings_.Server.trimmed().toLower();
    // Taken now, while the component still holds the certificate the server showed.
    const QByteArray digest = sendMail_->PeerCertificateDigest();
    // Asked once the send has ended, outside the socket's own notification.
    QTimer::singleShot(0, this, [this, server, digest, addinfo] {
      const QString question =
          QString::fromLatin1(SendMailText::CertificateQuestion)
              .arg(server, addinfo, QString::fromLatin1(digest.toHex(':').toUpper()));
      if (QMessageBox::question(this, QString::fromLatin1(SendMailText::CertificateTitle), question,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
      // Kept in memory for this dialog only, by server; SendButtonClick hands it to the component
      // as TrustedCertificate.
      trustedCertificates_.insert(server, digest);
      // If the failed send has not ended yet, the new attempt waits for SendMail1Done through
      // sendAgain_.
      if (sendMail_->Busy())
        sendAgain_ = true;
      else
        SendButtonClick();
    });
    return;
  }
  if (error == smNoEncryption) {
    // Asked once the send has ended, outside the socket's own notification.
    QTimer::singleShot(0, this, [this] { AskUnencrypted(); });
    return;
  }
  const TMailErrorBox box = MailErrorBox(error, addinfo);
  // A code with no row, or one answered with a question above, shows no box.
  if (box.Title.isEmpty()) return;
  // Deferred like the questions, so the box does not open inside the component's callback.
  QTimer::singleShot(0, this, [this, box] { ShowInformation(this, box.Message, box.Title); });
}

void TSendMailForm::SendMail1Done() {
  sendMailAction_->setEnabled(true);
  // Written only after the server accepted the message, so a password the server turned down is
  // never stored.
  if (sendMail_->Accepted()) {
    if (passwordTyped_ && vault_ && !sendMail_->UserName.isEmpty())
      vault_->Write(TPasswordVault::Account(sendMail_->UserName, sendMail_->SMTP_Server()), sentPassword_);
    askPassword_ = false;
  }
  // The password leaves memory after every send, whatever its outcome.
  sendMail_->Password.clear();
  sentPassword_.clear();
  if (sendAgain_) {
    sendAgain_ = false;
    // Deferred so that the new attempt begins after this done notification has returned.
    QTimer::singleShot(0, this, [this] { SendButtonClick(); });
  }
}

void TSendMailForm::AskUnencrypted() {
  // The server and port just tried, taken from the component rather than from the settings.
  const QString server = sendMail_->SMTP_Server();
  const uint16_t port = sendMail_->SMTP_Port;
  const QString question = QString::fromLatin1(SendMailText::NoEncryptionQuestion).arg(server);
  if (QMessageBox::question(this, QString::fromLatin1(SendMailText::NoEncryptionTitle), question,
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
    SetStatus(QString::fromLatin1(SendMailText::NotSent));
    return;
  }
  // Stored in the settings, so later sends to this server and port go unencrypted without asking.
  AllowUnencrypted(server, port);
  if (sendMail_->Busy())
    sendAgain_ = true;
  else
    SendButtonClick();
}

bool TSendMailForm::ConfirmCancel() {
  // Nothing is running, so closing may go ahead without a question.
  if (!sendMail_->Busy()) return true;
  if (!AskAttention(this, QString::fromLatin1(SendMailText::CancelSending))) return false;
  // Checked again, as the send may have ended while the question was open.
  if (sendMail_->Busy()) sendMail_->SetAction(TMailAction::Cancel_SendMail);
  return true;
}

void TSendMailForm::reject() {
  // QDialog routes Escape and the window's close button here too; a refused cancel keeps the
  // dialog open.
  if (ConfirmCancel()) QDialog::reject();
}

/*
 * Builds, runs and frees every modal message box the program shows. MakeBox makes a heap
 * QMessageBox in plain-text format, and each caller sets its default and escape buttons. Run then
 * executes the box and deletes it afterwards, guarded by a QPointer; AskGifWarning does the same
 * steps itself. The error functions share UserErrorText to turn an exception into words for the
 * user. GifWarningHandler wraps AskGifWarning in an engine callback that throws EGifError to stop
 * the running operation.
 */
#include "message_boxes.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <QFileInfo>
#include <new>

#include "gif_errors.h"
#include "picture_errors.h"

namespace {
// Plain text: file names may hold characters that look like markup.
QMessageBox* MakeBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                     QMessageBox::StandardButtons buttons) {
  // The box has the parent as its Qt parent. Run deletes it itself, unless the parent was
  // destroyed first and took the box with it.
  auto* box = new QMessageBox(icon, title, text, buttons, parent);
  box->setTextFormat(Qt::PlainText);
  return box;
}

// Runs the box and frees it; the parent may go away meanwhile and take the box along.
// Returns the clicked button's standard button (the escape button when closed).
int Run(QMessageBox* box) {
  // The guard turns null if the box is destroyed inside exec's nested event loop. In that case
  // NoButton is returned and the dead box is never touched again.
  QPointer<QMessageBox> guard(box);
  box->exec();
  if (!guard) return QMessageBox::NoButton;
  int result = box->standardButton(box->clickedButton());
  delete box;
  return result;
}

// The title comes as Latin-1 text. OK is the default so Enter accepts, and Cancel is the escape
// button so closing the box returns false.
bool AskOkCancel(QWidget* parent, const char* title, const QString& text) {
  auto* box = MakeBox(parent, QMessageBox::Information, QString::fromLatin1(title), text,
                      QMessageBox::Ok | QMessageBox::Cancel);
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Cancel);
  // NoButton from a destroyed box also compares unequal to Ok, so it counts as Cancel.
  return Run(box) == QMessageBox::Ok;
}

// OK is both the only button and the escape button, so closing the box acts as OK; the result is
// thrown away.
void ShowOk(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  auto* box = MakeBox(parent, icon, title, text, QMessageBox::Ok);
  box->setEscapeButton(QMessageBox::Ok);
  Run(box);
}
}  // namespace

TSaveAnswer AskSaveChanges(QWidget* parent) {
  auto* box = MakeBox(parent, QMessageBox::Question, QString::fromLatin1(MessageText::ConfirmTitle),
                      QString::fromLatin1(MessageText::SaveChanges),
                      QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  box->setDefaultButton(QMessageBox::Yes);
  box->setEscapeButton(QMessageBox::Cancel);
  // Cancel, the escape button and NoButton from a destroyed box all fall to default and give
  // Cancel.
  switch (Run(box)) {
    case QMessageBox::Yes: return TSaveAnswer::Yes;
    case QMessageBox::No: return TSaveAnswer::No;
    default: return TSaveAnswer::Cancel;
  }
}

bool AskAttention(QWidget* parent, const QString& text) {
  return AskOkCancel(parent, MessageText::AttentionTitle, text);
}

bool AskOverwrite(QWidget* parent, const QString& fileName) {
  // The name is used as given, with no shortening: "anim.gif" gives "File anim.gif already exist.
  // Overwrite?".
  return AskAttention(parent, QStringLiteral("File ") + fileName + QStringLiteral(" already exist. Overwrite?"));
}

bool AskWarning(QWidget* parent, const QString& text) {
  return AskOkCancel(parent, MessageText::WarningTitle, text);
}

void ShowWarning(QWidget* parent, const QString& text) {
  ShowOk(parent, QMessageBox::NoIcon, QString::fromLatin1(MessageText::WarningTitle), text);
}

void ShowError(QWidget* parent, const QString& text) {
  ShowOk(parent, QMessageBox::NoIcon, QString::fromLatin1(MessageText::ErrorTitle), text);
}

void ShowErrorNotice(QWidget* parent, const QString& text) {
  ShowOk(parent, QMessageBox::Information, QString::fromLatin1(MessageText::ErrorNoticeTitle), text);
}

void ShowInformation(QWidget* parent, const QString& text, const QString& title) {
  ShowOk(parent, QMessageBox::Information, title, text);
}

QString UserErrorText(const std::exception& error) {
  // Both a failed allocation and a container asked to grow past its limit give the same "Out of
  // memory" text.
  if (dynamic_cast<const std::bad_alloc*>(&error) || dynamic_cast<const std::length_error*>(&error))
    return QString::fromLatin1(MessageText::OutOfMemory);
  // The readers add the library's own report after their fixed text: it names source
  // files and functions a user can do nothing with.
  if (auto* picture = dynamic_cast<const EPictureError*>(&error)) return QString::fromUtf8(picture->Text());
  // Any other exception shows its what() text, read as UTF-8.
  return QString::fromUtf8(error.what());
}

std::runtime_error ErrorAboutFile(const QString& path, const std::exception& error) {
  // QFileInfo::fileName drops the folders, so "C:/work/anim.gif" with a read error gives
  // "anim.gif: " followed by the error's text. The result is converted back with toStdString
  // (UTF-8).
  return std::runtime_error((QFileInfo(path).fileName() + QStringLiteral(": ") + UserErrorText(error)).toStdString());
}

void ShowException(QWidget* parent, const std::exception& error) {
  // EAbort is used to stop an operation on purpose, so it is swallowed here before any box is
  // built.
  if (dynamic_cast<const EAbort*>(&error)) return;
  ShowOk(parent, QMessageBox::Critical, QString::fromLatin1(MessageText::ApplicationTitle), UserErrorText(error));
}

void ShowException(QWidget* parent, std::exception_ptr error) {
  // A null exception_ptr means there was no error, and nothing is shown.
  if (!error) return;
  try {
    // Rethrowing recovers the real type, so std exceptions take the usual path and anything else
    // gets the "Unknown error" box.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    ShowException(parent, e);
  } catch (...) {
    ShowOk(parent, QMessageBox::Critical, QString::fromLatin1(MessageText::ApplicationTitle),
           QStringLiteral("Unknown error"));
  }
}

const char* SeverityName(WarningSeverity severity) {
  switch (severity) {
    case SeverityInfo: return "Info";
    case SeverityWarning: return "Warning";
    case SeverityError: return "Error";
  }
  // Reached only for a value outside the three enumerators, which gets an empty name.
  return "";
}

TGifWarningAnswer AskGifWarning(QWidget* parent, WarningSeverity severity, const std::string& text) {
  const QString message = QStringLiteral("GIF Message:\nSeverity: ") +
                          QString::fromLatin1(SeverityName(severity)) + QStringLiteral("\nMessage:  ") +
                          QString::fromStdString(text);
  // Run is not used here because the All button is a custom one with no standard button, so it has
  // to be recognised by its pointer after exec.
  auto* box = MakeBox(parent, QMessageBox::Warning, QString::fromLatin1(MessageText::WarningTitle), message, QMessageBox::Abort | QMessageBox::Ignore);
  QPushButton* all = box->addButton(QStringLiteral("&All"), QMessageBox::AcceptRole);
  all->setObjectName(QStringLiteral("AllButton"));
  box->setDefaultButton(QMessageBox::Abort);
  // Closing the box is no permission to go on.
  box->setEscapeButton(QMessageBox::Abort);
  // Same guard as in Run: a box destroyed while open counts as Abort.
  QPointer<QMessageBox> guard(box);
  box->exec();
  if (!guard) return TGifWarningAnswer::Abort;
  // All is tested first, since standardButton gives NoButton for it. Ignore maps to Ignore, and
  // everything else maps to Abort, including Abort, closing the box and an unmatched click.
  TGifWarningAnswer answer = box->clickedButton() == all ? TGifWarningAnswer::All
                             : box->standardButton(box->clickedButton()) == QMessageBox::Ignore
                                 ? TGifWarningAnswer::Ignore
                                 : TGifWarningAnswer::Abort;
  delete box;
  return answer;
}

TWarningEvent GifWarningHandler(QWidget* parent) {
  // The lambda keeps a QPointer, not the raw widget. Once the window is destroyed, owner.data()
  // gives null and the box opens without a parent.
  QPointer<QWidget> owner(parent);
  return [owner](TPersistent*, WarningSeverity severity, const std::string& message) {
    // Info and Warning reports return without a box, so the engine goes on.
    if (severity != SeverityError) return;
    // All is treated here like Abort: both throw, and only Ignore lets the engine continue.
    if (AskGifWarning(owner.data(), severity, message) != TGifWarningAnswer::Ignore)
      throw EGifError(MessageText::GifAborted);
  };
}

void RunShowingErrors(QWidget* parent, const std::function<void()>& command) {
  try {
    // Only std::exception is caught here; anything else propagates to the caller.
    command();
  } catch (const std::exception& error) {
    ShowException(parent, error);
  }
}

// The program's message boxes: fixed titles, icons and buttons per kind. Each is an
// ordinary modal QMessageBox (QApplication::activeModalWidget() while it is open).
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

#include "gif_types.h"

class QWidget;

namespace MessageText {
inline constexpr const char* SaveChanges = "Save changes?";
inline constexpr const char* ConfirmTitle = "Confirm";
inline constexpr const char* AttentionTitle = "Attention";
inline constexpr const char* WarningTitle = "Warning";
inline constexpr const char* ErrorTitle = "Error";
inline constexpr const char* ErrorNoticeTitle = "Error!";
inline constexpr const char* GifAborted = "GIF file aborted";
inline constexpr const char* ApplicationTitle = "Tavrin Reelcraft";
inline constexpr const char* OutOfMemory = "Out of memory";
}  // namespace MessageText

enum class TSaveAnswer { Yes, No, Cancel };

// "Save changes?" with Yes, No and Cancel (closing the box counts as Cancel).
TSaveAnswer AskSaveChanges(QWidget* parent);

// Title "Attention", information icon, OK and Cancel: true on OK. For overwrite and
// create questions ("Global color map is not exists. Create?").
bool AskAttention(QWidget* parent, const QString& text);
// "File " + fileName + " already exist. Overwrite?" as an "Attention" question.
bool AskOverwrite(QWidget* parent, const QString& fileName);

// Title "Warning", information icon, OK and Cancel: true on OK (delete questions).
bool AskWarning(QWidget* parent, const QString& text);
// Title "Warning", OK only.
void ShowWarning(QWidget* parent, const QString& text);

// Title "Error", OK only ("File not exists!!").
void ShowError(QWidget* parent, const QString& text);
// Title "Error!", information icon, OK ("One of parameter = 0.").
void ShowErrorNotice(QWidget* parent, const QString& text);
// Any other title, information icon, OK ("Optimization complete." titled "OK!").
void ShowInformation(QWidget* parent, const QString& text, const QString& title);

// What an error says to a user: the fixed text of the engine's and the picture
// readers' errors (a library's own words about its insides stay out), "Out of memory"
// for an allocation that failed.
QString UserErrorText(const std::exception& error);
// The error with its text prefixed by the name of the file it is about
// ("anim.gif: Premature end of data"); the text is UserErrorText's.
std::runtime_error ErrorAboutFile(const QString& path, const std::exception& error);

// The default error display: the error's text (UserErrorText) under the application's title with
// an error icon. A silent abort (EAbort) shows nothing.
void ShowException(QWidget* parent, const std::exception& error);
void ShowException(QWidget* parent, std::exception_ptr error);
// Runs a command; an error it lets through is shown with ShowException, the way the
// program shows every error nobody caught.
void RunShowingErrors(QWidget* parent, const std::function<void()>& command);

enum class TGifWarningAnswer { Abort, Ignore, All };

// The engine warning box: "GIF Message:", "Severity: " + name, "Message:  " + text
// on three lines, warning icon, buttons Abort, Ignore and All.
TGifWarningAnswer AskGifWarning(QWidget* parent, WarningSeverity severity, const std::string& text);
// "Info", "Warning", "Error".
const char* SeverityName(WarningSeverity severity);

// A document warning handler for the main window: reports errors only (others are
// ignored); any answer but Ignore raises EGifError "GIF file aborted", which ends
// the engine operation in progress.
TWarningEvent GifWarningHandler(QWidget* parent);

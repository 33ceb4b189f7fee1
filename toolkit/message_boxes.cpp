#include "message_boxes.h"

TSaveAnswer AskSaveChanges(QWidget*) { return TSaveAnswer::Cancel; }
bool AskAttention(QWidget*, const QString&) { return false; }
bool AskOverwrite(QWidget*, const QString&) { return false; }
bool AskWarning(QWidget*, const QString&) { return false; }
void ShowWarning(QWidget*, const QString&) {}
void ShowError(QWidget*, const QString&) {}
void ShowErrorNotice(QWidget*, const QString&) {}
void ShowInformation(QWidget*, const QString&, const QString&) {}
void ShowException(QWidget*, const std::exception&) {}
void ShowException(QWidget*, std::exception_ptr) {}
TGifWarningAnswer AskGifWarning(QWidget*, WarningSeverity, const std::string&) { return TGifWarningAnswer::Abort; }
const char* SeverityName(WarningSeverity) { return ""; }
TWarningEvent GifWarningHandler(QWidget*) { return {}; }

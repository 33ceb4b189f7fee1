#include "shell.h"

TShell& Shell() { static struct : TShell { bool OpenUrl(const QUrl&) override { return false; } } s; return s; }
void SetShell(TShell*) {}
bool ShellOpen(const QString&) { return false; }
bool OpenHelpPage() { return false; }
bool OpenHomePage() { return false; }
bool OpenSupportMail() { return false; }

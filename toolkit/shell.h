// Handing files and addresses to the desktop: the help page, the home page, a mail
// link, a browser preview. Behind a small interface so tests can see what was asked.
#pragma once

#include <QString>
#include <QUrl>

class TShell {
public:
  virtual ~TShell() = default;
  // Opens the address with the desktop's handler; false when nothing took it (for a
  // file: also when the desktop names no program for its type).
  virtual bool OpenUrl(const QUrl& url) = 0;
};

// The shell in use: QDesktopServices unless replaced.
TShell& Shell();
// Replaces the shell (nullptr brings back the desktop's); the caller keeps ownership.
void SetShell(TShell* shell);

inline constexpr const char* HomePageAddress = "https://www.example.com/reelcraft/";
inline constexpr const char* SupportMailAddress = "support@example.com";
inline constexpr const char* HelpPageFile = "Help/index.htm";

// A local file or folder (made absolute) or an address with a scheme.
bool ShellOpen(const QString& fileOrAddress);
// "Help\index.htm" beside the executable.
bool OpenHelpPage();
bool OpenHomePage();
// "MailTo:" followed by the support address.
bool OpenSupportMail();

// Every text, name and fixed value of the Install program in one place.
#pragma once

namespace InstallText {
// Window and application.
inline constexpr const char* ApplicationTitle = "Tavrin Wirebox";
// Used as the window title; HeaderTitle is the bold serif line in the white header band.
inline constexpr const char* FormCaption = "Install Tavrin Reelcraft";
inline constexpr const char* HeaderTitle = "Tavrin Reelcraft";
// The window's fixed size in pixels, passed to setFixedSize; HeaderHeight is the fixed height of
// the header band inside it.
inline constexpr int ClientWidth = 464;
inline constexpr int ClientHeight = 322;
inline constexpr int HeaderHeight = 57;

// Step captions.
inline constexpr const char* StepWelcome = "Welcome to Tavrin Reelcraft Installation";
// Step captions go into the header's second line, under the title.
inline constexpr const char* StepSelectDirectory = "Select directory";
inline constexpr const char* StepInstall = "Install...";

// The welcome memo, line by line.
inline constexpr const char* WelcomeLines[] = {
    "The Tavrin Install Wizard will complete the installation of Tavrin Reelcraft on ",
    "your computer. ",
    "",
    "To continue, click Next.",
};

// Folder page and buttons.
inline constexpr const char* SelectDirectory = "Select Directory";
// The browse button is only 32 pixels wide, so its caption is three dots and the word goes into
// its tooltip.
inline constexpr const char* BrowseCaption = "...";
inline constexpr const char* BrowseHint = "Browse";
inline constexpr const char* BackCaption = "<< Back";
inline constexpr const char* NextCaption = "Next >>";
// Replaces NextCaption on the folder page, where the button starts the install; BackButtonClick
// restores NextCaption.
inline constexpr const char* CopyCaption = "Copy >>";
// The label of the button that closes the window, which asks ReallyExit before the install has
// started.
inline constexpr const char* ExitCaption = "Cancel";

// Questions and notices.
inline constexpr const char* AttentionTitle = "Attention";
// Asked through AskAttention; declining keeps the window open.
inline constexpr const char* ReallyExit = "Do you really want to exit?";
// Asked after a successful install; declining still closes the installer, just without starting
// the program.
inline constexpr const char* RunQuestion = "Installation complete. Run Tavrin Reelcraft?";
inline constexpr const char* ReallyRemove = "You really want to remove Tavrin Reelcraft?";
inline constexpr const char* UninstallDone = "Uninstalling is completed.";
inline constexpr const char* UninstallDoneTitle = "Tavrin Reelcraft!";

// Target folder refusals (the folder is checked before anything is written).
inline constexpr const char* FolderEmpty = "Please type the folder to install Tavrin Reelcraft into.";
// The placeholders in these texts are filled with QString::arg in number order, so a text with %2
// needs two values.
inline constexpr const char* FolderRelative =
    "Please type the full path of the folder, starting with \"/\" (for example %1).";
inline constexpr const char* FolderNotFolder = "\"%1\" is a file, not a folder.";
inline constexpr const char* FolderUnwritable = "Cannot write into the folder \"%1\": %2";

// Failures while installing or removing.
inline constexpr const char* ArchiveOpenFailed = "Cannot open the archive \"%1\": %2";
inline constexpr const char* ArchiveReadFailed = "Cannot read \"%1\" from the archive: %2";
inline constexpr const char* EntryRefused =
    "The archive entry \"%1\" would be written outside the installation folder; "
    "nothing was installed.";
inline constexpr const char* EntryNameRefused =
    "The archive entry \"%1\" has a control character in its name; nothing was installed.";
inline constexpr const char* EntryLinkRefused =
    "The archive entry \"%1\" is a symbolic link; nothing was installed.";
inline constexpr const char* EntryThroughLink =
    "A folder on the way to \"%1\" is a symbolic link; the entry was not written.";
inline constexpr const char* CreateFolderFailed = "Cannot create the folder \"%1\": %2";
inline constexpr const char* FileCreateFailed = "Cannot create file \"%1\". %2";
inline constexpr const char* FileOpenFailed = "Cannot open file \"%1\". %2";
inline constexpr const char* FileWriteFailed = "Cannot write file \"%1\". %2";
inline constexpr const char* PartialInstall =
    "The installation stopped. The files written so far are listed in \"%1\"; "
    "run \"%2 u\" to remove them.";
inline constexpr const char* InstallListMissing = "Cannot open file \"%1\". %2";
// RunUninstall fills %1 with the installation folder and adds each skipped line on a line of its
// own.
inline constexpr const char* SkippedLines =
    "These lines of \"install.dat\" were not removed, because they do not name a file "
    "inside \"%1\":";

// Files and names.
inline constexpr const char* ArchiveName = "image.dat";
// This name is also used in SkippedLines, so both must be changed together.
inline constexpr const char* InstallList = "install.dat";
inline constexpr const char* ProgramFile = "reelcraft";       // the studio beside install.dat
inline constexpr const char* UninstallerFile = "Install";     // the Uninstall shortcut's target
// FormShow compares it exactly with the first argument; any other argument starts an install.
inline constexpr const char* UninstallArgument = "u";
inline constexpr const char* ProgramShortcut = "Reelcraft";
inline constexpr const char* UninstallShortcut = "Uninstall";
// MakeShortcut adds it after the link name, with "(n)" in between when the name is already taken.
inline constexpr const char* ShortcutExtension = ".desktop";
inline constexpr const char* MenuVendorFolder = "Tavrin";
inline constexpr const char* MenuProgramFolder = "Reelcraft";
inline constexpr const char* DefaultFolderTail = "Tavrin/Tavrin Reelcraft";

// Settings: the uninstall entry and the studio's "Program Path".
inline constexpr const char* UninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tavrin Reelcraft";
inline constexpr const char* DisplayName = "DisplayName";
inline constexpr const char* DisplayNameValue = "Tavrin Reelcraft";
inline constexpr const char* UninstallString = "UninstallString";
inline constexpr const char* ProgramPath = "Program Path";
}  // namespace InstallText

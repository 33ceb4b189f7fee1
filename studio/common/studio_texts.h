// The studio's own words in one place: titles, questions, notices and status texts.
// They stay exactly as they are, spelling included.
#pragma once

namespace StudioText {
inline constexpr const char* AppTitle = "Tavrin Reelcraft";
inline constexpr const char* TitlePrefix = "Tavrin Reelcraft: ";
inline constexpr const char* BlankTitle = "Tavrin Framesmith Pro: New Gif";
inline constexpr const char* AboutTitle = "About Tavrin Reelcraft";
inline constexpr const char* AboutLine = "Tavrin Reelcraft 1.2";

inline constexpr const char* SaveChanges = "Save changes?";
inline constexpr const char* FileNotExists = "File not exists!!";
inline constexpr const char* ErrorTitle = "Error";
inline constexpr const char* ErrorBangTitle = "Error!";
inline constexpr const char* AttentionTitle = "Attention";
inline constexpr const char* ParameterZero = "One of parameter = 0.";
inline constexpr const char* FramesBelowOne = "Number of frames<1.";
inline constexpr const char* GifMessage = "GIF Message:";
inline constexpr const char* GifAborted = "GIF file aborted";
// "File " + name + OverwriteTail
inline constexpr const char* OverwriteHead = "File ";
inline constexpr const char* OverwriteTail = " already exist. Overwrite?";

inline constexpr const char* Rendering = "Redering";
inline constexpr const char* Ready = "Ready";
inline constexpr const char* FrameOf = " Frame ";
inline constexpr const char* Of = " of ";
inline constexpr const char* FrameEntry = "Frame ";
inline constexpr const char* FrameOptions = "Frame Options";
inline constexpr const char* OptionOfFrame = "Option of frame - ";
inline constexpr const char* Time = "Time ";
inline constexpr const char* Sec = " sec";
inline constexpr const char* NumberOfColors = "Number of colors ";

inline constexpr const char* LastFrameDelete = "Animation contents just one frame. I can''t delete the last frame!";
inline constexpr const char* DeleteFrameQuestion = "Are you sure that you want delete this frame?";
inline constexpr const char* OptimizationComplete = "Optimization complete.";
inline constexpr const char* OptimizationTitle = "OK!";
inline constexpr const char* CreateGlobalMap = "Global color map is not exists. Create?";
inline constexpr const char* FileIsGone = "File not exists!!";

inline constexpr const char* NewGif = "New Gif";
inline constexpr const char* LayoutFile = "rcsettings.dat";
inline constexpr const char* SideLogoFile = "giflogo.dat";
inline constexpr const char* HelpPage = "Help/index.htm";
// Where the Help menu sends the user; ours to choose.
inline constexpr const char* HomePageUrl = "https://tavrin.example.org/reelcraft/";
inline constexpr const char* SupportMail = "MailTo:support@tavrin.example.org";
inline constexpr const char* Maker = "Tavrin";

// Names on the undo history of changes that are not one menu command ("Undo Move frame").
inline constexpr const char* OpenPictureCommand = "Open";
inline constexpr const char* ImportCommand = "Import from file";
inline constexpr const char* InsertCommand = "Insert";
inline constexpr const char* FrameOptionsCommand = "Frame options";
inline constexpr const char* MoveFrameCommand = "Move frame";
inline constexpr const char* PaletteColorCommand = "Palette color";
inline constexpr const char* EditorSaveCommand = "Edit frame";
inline constexpr const char* UndoHistoryTitle = "Undo history";
// The first line of the undo history: the document as it was opened.
inline constexpr const char* OpenedState = "<opened>";
}  // namespace StudioText

// Every text the file browser shows, in one place; tests compare against these.
#pragma once

namespace BrowserText {
// Folder listing.
inline constexpr const char* DiskError = "Disk error";
// The two leading spaces and the trailing " !" belong to the text, so a test comparing against it
// must match them exactly.
inline constexpr const char* Inaccessible = "  is inaccessible !";
inline constexpr const char* FolderType = "Folder";
inline constexpr const char* FileType = "File";
inline constexpr const char* BrokenLinkType = "Broken link";

// Report view columns.
inline constexpr const char* NameColumn = "Name";
// The column title names its unit, kilobytes, as part of the heading text.
inline constexpr const char* SizeColumn = "Size (kb)";
inline constexpr const char* TypeColumn = "Type";
inline constexpr const char* ModifiedColumn = "Modified";
inline constexpr const char* AttrColumn = "Attr";

// Archives.
inline constexpr const char* ArchiveCannotOpen = "Cannot open the archive";
// Says that entries named by an absolute path or containing ".." are left out of the listing.
inline constexpr const char* ArchiveUnsafeNames =
    "Some entries of the archive have unsafe names (absolute paths or \"..\") and are not listed.";
// Three separate texts, so a failed archive entry can be reported as damaged, too large or not
// found.
inline constexpr const char* ArchiveEntryDamaged = "The archive entry is damaged";
inline constexpr const char* ArchiveEntryTooLarge = "The archive entry is too large";
inline constexpr const char* ArchiveEntryMissing = "The archive entry is not found";

// Files.
inline constexpr const char* FileCannotRead = "Cannot read the file";
inline constexpr const char* FileTooLarge = "The file is too large";

// Explorer.
inline constexpr const char* NotImage = "Selected file is not image!!";
inline constexpr const char* ImagePreviewHeading = "Image Preview";
inline constexpr const char* CommentsHeading = "Comments";
// Captions for the four things a selected file can be used for: open, import, insert at the
// current position, or add at the end.
inline constexpr const char* OpenCaption = "Open selected file";
inline constexpr const char* ImportCaption = "Import from selected file";
inline constexpr const char* InsertCaption = "Insert to current position";
inline constexpr const char* AddCaption = "Add to the end project";
inline constexpr const char* QueryCaption = "What i'm must to do?";
}  // namespace BrowserText

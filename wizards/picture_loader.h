// Any picture file as one bitmap, the reader chosen by the file's extension: GIF
// through the engine (an animation arrives as its first frame on the logical
// screen), the other formats through their readers.
#pragma once

#include <QString>
#include <memory>

#include "bitmap.h"
#include "gif_document.h"

bool IsGifFile(const QString& path);
// Raises EGifError or EPictureError with the reader's message when the file cannot
// be read or no reader knows its extension.
TBitmap LoadPictureFile(const QString& path);
// A GIF file as a document (for playing).
std::unique_ptr<TGifDocument> LoadGifDocument(const QString& path);

// The open dialog's filter entries, "Description (patterns)" as Qt's file dialog
// takes them.
QStringList PictureDialogFilters(const char* const (*rows)[2], int count);

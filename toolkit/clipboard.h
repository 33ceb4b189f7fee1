// GIF documents and frame pictures on the system clipboard.
//
// The "GIF Image" format is the MIME type "image/gif" holding a whole GIF file as
// the engine writes it; the bitmap format is the clipboard's image.
#pragma once

#include "bitmap.h"
#include "gif_document.h"

class QClipboard;
class QImage;
class QMimeData;

inline constexpr const char* GifClipboardMimeType = "image/gif";

enum class TClipboardFormat { GifImage, Bitmap };

// Whether the clipboard holds data in that format now. A paste prefers the GIF format:
// the image beside it is only the first frame.
bool ClipboardHasFormat(TClipboardFormat format);

// Fills the document from the clipboard's data in that format: the GIF format is
// read as a GIF stream (the reader's errors pass on), a bitmap becomes a one-frame
// document (EPictureError when it is beyond the picture limits). Raises EGifError
// "Unsupported clipboard format" when the clipboard has no data in that format.
void LoadFromClipboard(TGifDocument& document, TClipboardFormat format);
// The same from data in hand (a drop, a saved clipboard).
void LoadFromMimeData(TGifDocument& document, const QMimeData& data, TClipboardFormat format);

// Puts a non-empty document on the clipboard: its screen bitmap as an image and the
// whole GIF as "image/gif". An empty document puts nothing. Raises EGifError
// "Failed to store GIF on clipboard" when the clipboard does not take it.
void SaveToClipboard(TGifDocument& document);

// Another program's image as a picture: partial alpha blended over the canvas, fully
// transparent pixels in the mask (picture_alpha.h), as a picture file's are.
TBitmap BitmapFromClipboardImage(const QImage& image);

// Puts a picture (a frame's bitmap) on the clipboard as an image.
void CopyBitmapToClipboard(const TBitmap& bitmap);

// Edits of a document's frame list as the frame commands make them: inserting at a
// position, moving, reversing, deleting, and cropping every frame to what changed
// since the frame before it. The animation's looping block always stays on whichever
// frame is first, so reordering never changes how often the animation plays.
#pragma once

#include <string>

#include "bitmap.h"

class TGifDocument;

class TGifFrame;

// The picture a new empty frame starts with: 10 x 10, white.
TBitmap BlankFrameBitmap();

// A copy of the frame's picture with its transparent pixels as the picture's mask,
// so a frame made from it is transparent where this one is.
TBitmap FramePicture(TGifFrame& frame);

// A frame made from the picture is appended and moved to `index`: it takes that
// index and the frames from there on move up by one. Returns the index.
int InsertFrame(TGifDocument& document, int index, const TBitmap& picture);

void MoveFrame(TGifDocument& document, int from, int to);
void ReverseFrames(TGifDocument& document);
void DeleteFrame(TGifDocument& document, int index);

// Crops every frame but the first to the rectangle of its pixels that change the
// screen as it is composed before the frame (with every frame's offset, transparency
// and disposal), so the animation shows the same. A frame that changes nothing, a
// frame whose rectangle is cleared after it, and a frame that would code no shorter
// stay as they are. The cropped frame keeps its place on the screen, its colour map
// and its transparent pixels. Returns the number of frames cropped.
int CropFramesToChanges(TGifDocument& document);

// The HTML image element for a GIF: <img src="NAME" width="W" height="H" alt="STEM">
// with the names' special characters written as character references.
std::string HtmlImageTag(const std::string& fileName, const std::string& stem, int width, int height);

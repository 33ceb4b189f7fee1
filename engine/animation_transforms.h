// Transforms of the whole animation: resize, crop, canvas size, rotate and flip.
// Every one keeps each frame's timing, disposal and transparency and the looping.
// Crop, canvas size, rotation and flips only move pixel indexes, so colours stay
// exactly as they were; resizing makes new pixels from the screens the viewer sees
// and fits them to each frame's colours again.
#pragma once

#include "gif_document.h"

enum class TResizeFilter {
  Smooth,   // Mitchell-Netravali over premultiplied colours: no dark fringe at transparent edges
  Nearest,  // every pixel a copy of one source pixel: for pixel art
};

// Scales the animation to width x height (each 1 to 65535). Frames become the scaled
// screens, with the frame's own colours where they hold the picture (a nearest-pixel
// resize always can), else a local map of the picture's colours when they fit, else
// the nearest of the frame's colours; then each is cropped to what it changes.
void ResizeAnimation(TGifDocument& document, int width, int height, TResizeFilter filter);

// Keeps the part of the screen from left, top, width x height (cut to the screen).
void CropAnimation(TGifDocument& document, int left, int top, int width, int height);

enum class TAnchor { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };
// A screen of width x height, the old picture placed at the anchor: new area shows
// nothing (the first frame covers it with transparent pixels), parts outside are cut
// off.
void ResizeCanvas(TGifDocument& document, int width, int height, TAnchor anchor);

// Clockwise by 90, 180 or 270 degrees.
void RotateAnimation(TGifDocument& document, int degrees);

enum class TFlip { Horizontal, Vertical };
void FlipAnimation(TGifDocument& document, TFlip flip);

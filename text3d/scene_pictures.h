// Pictures for the scene: the texture of an object and the background, read with the
// program's picture readers and laid out as OpenGL takes RGB pixels.
#pragma once

#include <QString>
#include <stdexcept>

#include "scene.h"

// The pixels could not be made (a size beyond what OpenGL or memory allows).
class ETextureError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Each dimension rounded up to a power of two (one already a power stays).
int TextureDimension(int n);

// The picture stretched to powers of two, top row first. A file the readers cannot
// read raises their EPictureError; a size beyond maxSize raises ETextureError.
TRgbPicture LoadTexturePixels(const QString& path, int maxSize);

// The picture stretched to width x height, bottom row first. Readers' errors as above.
TRgbPicture LoadBackgroundPicture(const QString& path, int width, int height);

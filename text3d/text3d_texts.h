// The 3D text designer's own words: captions, hints and messages in one place.
#pragma once

namespace Text3DText {
inline constexpr const char* FormCaption = "3D Text";
inline constexpr const char* ObjectOptionCaption = "Object option";
inline constexpr const char* LightOptionCaption = "Light option";
inline constexpr const char* FogOptionCaption = "Fog option";

inline constexpr const char* ErrorTitle = "Error";
inline constexpr const char* NoLights = "Lights not select. For create lights press \"create\".";
inline constexpr const char* NoLightSelected = "Lights not select.";
inline constexpr const char* ErrorReadTexture = "Error read texture";
// OpenGL drives a fixed number of lights; one more would silently do nothing.
inline constexpr const char* TooManyLights = "No more lights: this OpenGL offers %1 lights.";
// The glyph font is not installed: what is drawn instead.
inline constexpr const char* FontReplaced = "Font \"%1\" not found, drawn with \"%2\".";

inline constexpr const char* PictureFilter =
    "All (*.gif;*.avi;*.jpg;*.gif;*.pcx;*.tga;*.bmp)|*.gif;*.jpg;*.jpeg;*.bmp;*.pcx;*.tga;*.bw;"
    "*.cel;*.pic;*.pcd;*.psd;*.pdd;*.tif;*.tiff|Gif files (*.gif)|*.gif|Bmp files (*.bmp)|*.bmp|"
    "Jpeg files (*.jpg;*.jpeg)|*.jpg;*.jpeg|PCX (*.pcx)|*.pcx|TRGA (*.tga)|*.tga|SGI images "
    "(*.bw)|*.bw|Autodesk images (*.cel;*.pic)|*.cel;*.pic|Kodak Photo-CD images|*.pcd|"
    "Photoshop images|*.psd;*.pdd|TIFF|*.tif;*.tiff|All files|*.*";
inline constexpr const char* TextureFilter = "All|*.bmp;*.jpg;*.gif|BMP|*.bmp|JPEG|*.jpg|GIF|*.gif";
}  // namespace Text3DText

// The designer's scene: the objects (the text is the first and only one), the
// lights, the fog and the backdrop, as the scene pass reads them.
//
// Eye space is the panel in pixels: X to the right, Y downward, Z from -1000 to 1000
// visible. Object positions are mouse pixels, applied divided by 30.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using TGLColor = std::array<float, 4>;

// RGB byte triples, rows padded to 4 bytes (OpenGL's default unpack alignment).
struct TRgbPicture {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
  static int RowBytes(int width) { return (width * 3 + 3) & ~3; }
};

enum TTextureMode : uint8_t { TextureDecal, TextureModulate, TextureBlend, TextureReplace };
enum TTextureWrap : uint8_t { WrapBoth, WrapNone, WrapVertical, WrapHorizontal };

struct TSceneObject {
  float X = 0, Y = 0, Z = 0;
  TGLColor Ambient{1, 1, 0, 1};
  TGLColor Diffuse{1, 1, 1, 1};
  TGLColor Specular{1, 1, 1, 1};
  TGLColor Emission{0, 0, 1, 1};
  int32_t MaterialSlices = 0;
  std::array<double, 3> Color{1, 0, 0};
  double RotationX = 0, RotationY = 0, RotationZ = 0;
  double ScaleX = 1, ScaleY = 1, ScaleZ = 2;
  uint8_t TextureMode = TextureDecal;
  uint8_t TextureWrap = WrapBoth;
  uint8_t MinFilter = 0;  // 0..5: nearest, linear, then the four mipmap filters
  uint8_t MagFilter = 0;  // 0 nearest, 1 linear
  // Top row first; none when the object is untextured. Sizes are powers of two.
  std::unique_ptr<TRgbPicture> Texture;
};

struct TSceneLight {
  TGLColor Ambient{0, 0, 0, 1};
  TGLColor Diffuse{0, 0, 0, 1};
  TGLColor Specular{0, 0, 0, 1};
  // W = 0: a directional light shining from (X, Y, Z).
  TGLColor Position{10, 10, 0, 0};
};

enum TFogType { FogExp = 1, FogExp2 = 2, FogLinear = 3 };

struct TFogSettings {
  TFogType Type = FogExp;
  int Density = 0;  // 0..20, handed to OpenGL divided by 100
};

struct TScene {
  std::vector<TSceneObject> Objects;
  int Selected = 0;
  std::vector<TSceneLight> Lights;
  TGLColor FogColor{0, 0, 0, 0};
  bool FogOn = false;
  TFogSettings Fog;
  uint8_t BackgroundRGB[3] = {255, 255, 255};
  // Bottom row first: drawn upward from the panel's bottom-left corner.
  std::unique_ptr<TRgbPicture> Background;
  // The text box's text in the glyph lists' single-byte code page.
  std::string TextBytes;
  int PanelWidth = 0, PanelHeight = 0;
  // Device pixels per panel pixel (the framebuffer may be finer than the panel).
  double PixelRatio = 1;
};

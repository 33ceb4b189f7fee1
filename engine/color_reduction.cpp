/*
 * Reduces a picture to an 8-bit indexed bitmap. Each ReductionMethod number selects a row of
 * kMethods, which holds a palette maker and a lookup built on that palette. MakeDitherer then
 * picks an engine for the dither mode, and that one engine maps every 24-bit row from
 * TRgbRowReader to indexes in turn, so error and row direction carry from row to row.
 * ReductionMethodNames lists the methods with the keys and captions choosers show.
 */
#include "color_reduction.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "color_lookup.h"
#include "color_quantizer.h"
#include "color_rows.h"
#include "ditherers.h"
#include "gif_errors.h"
#include "palettes.h"
#include "variance_quantizer.h"

namespace {
// Both makers share one signature so kMethods can hold them; its rows must stay in ReductionMethod
// number order.
struct TReductionMethodInfo {
  TPalette (*palette)(const TBitmap& picture, const TPalette& given, int bits);
  std::unique_ptr<TColorLookup> (*lookup)(const TPalette& palette);
};

// Adapts a palette maker that takes no arguments, ignoring the picture, the given palette and
// bits.
template <TPalette (*Make)()>
TPalette Fixed(const TBitmap&, const TPalette&, int) {
  return Make();
}
TPalette Given(const TBitmap&, const TPalette& given, int) { return given; }
TPalette Optimized(const TBitmap& picture, const TPalette&, int bits) {
  // bits is clamped to 1 to 8 before the shift: 4 gives 16 colours, 0 gives 2 and 12 gives 256.
  return MakeOptimizedPalette(picture, 1 << std::clamp(bits, 1, 8), 8, false);
}
TPalette BestQuality(const TBitmap& picture, const TPalette&, int bits) {
  return MakeBestQualityPalette(picture, 1 << std::clamp(bits, 1, 8));
}
TPalette OptimizedWithSystem(const TBitmap& picture, const TPalette&, int) {
  return MakeOptimizedPalette(picture, 256, 8, true);
}

std::unique_ptr<TColorLookup> Fast(const TPalette& palette) { return std::make_unique<TFastColorLookup>(palette); }
std::unique_ptr<TColorLookup> Exact(const TPalette& palette) { return std::make_unique<TExactColorLookup>(palette); }
// Builds the lookup without using the palette.
template <class L>
std::unique_ptr<TColorLookup> Own(const TPalette&) {
  return std::make_unique<L>();
}

// Indexed by ReductionMethod; ReductionNone never gets here.
constexpr TReductionMethodInfo kMethods[] = {
    {nullptr, nullptr},
    {&Fixed<MakeSystemPalette>, &Fast},
    {&Fixed<MakeHalftonePalette>, &Fast},
    {&Fixed<MakeWindowsGrayPalette>, &Fast},
    {&Fixed<MakeMonochromePalette>, &Own<TMonochromeLookup>},
    {&Fixed<MakeGrayPalette256>, &Own<TGrayScaleLookup>},
    {&Fixed<MakeWebSafePalette>, &Own<TNetscapeColorLookup>},
    {&Optimized, &Fast},
    {&OptimizedWithSystem, &Fast},
    {&Given, &Fast},
    {&BestQuality, &Exact},
};
}  // namespace

const std::vector<TReductionMethodName>& ReductionMethodNames() {
  static const std::vector<TReductionMethodName> names = {
      {ReductionNone, "none", "None", false},
      {ReductionWindowsSystem, "windowssystem", "Windows system (20 colors)", false},
      {ReductionWindowsHalftone, "windowshalftone", "Windows halftone (256 colors)", false},
      {ReductionWindowsGray, "windowsgray", "Windows gray scale (4 colors)", false},
      {ReductionMonochrome, "monochrome", "Monochrome (2 colors)", false},
      {ReductionGrayScale, "grayscale", "Grayscale (256 colors)", false},
      {ReductionNetscape, "netscape", "Netscape (216 colors)", false},
      {ReductionOptimized, "optimized", "Optimized", false},
      {ReductionOptimizedWindows, "optimizedwindows", "Optimized windows", false},
      {ReductionPalette, "palette", "Palette", true},
      {ReductionBestQuality, "bestquality", "Best quality", false},
  };
  return names;
}

TBitmap ReduceBitmapColors(const TBitmap& picture, ReductionMethod reduction, DitherMode dither,
                           const TPalette& palette, int bits) {
  // Returns before any table lookup, so dither mode, palette and bits have no effect here.
  if (reduction == ReductionNone) {
    TBitmap copy = picture;
    copy.SetPixelFormat(24);
    return copy;
  }
  TBitmap result;
  const int method = int(reduction);
  if (method < 1 || method >= int(std::size(kMethods))) return result;
  TPalette colors = kMethods[method].palette(picture, palette, bits);
  std::unique_ptr<TColorLookup> lookup = kMethods[method].lookup(colors);
  // A lookup without colours, as from ReductionPalette with an empty palette, ends here with an
  // empty bitmap.
  if (lookup->Colors() == 0) return result;
  // A best-quality palette of many colours fits the picture closely: its Floyd-Steinberg
  // is damped. Fewer colours lie too far apart for that; they get the plain one.
  std::unique_ptr<TDitherEngine> ditherer =
      reduction == ReductionBestQuality && dither == DitherFloydSteinberg && colors.size() >= 64
          ? std::make_unique<TDampedFloydSteinbergDitherer>(picture.Width(), *lookup)
          : MakeDitherer(dither, picture.Width(), *lookup);
  if (!ditherer) return result;
  // Checked only after method and dither mode, so an unknown one returns an empty bitmap even for
  // an empty picture.
  if (picture.Empty()) RaiseEngineError(GifText::InvalidImageDimensions);

  result = TBitmap(picture.Width(), picture.Height(), 8);
  // The 8-bit result's palette keeps at most 256 entries.
  if (colors.size() > 256) colors.resize(256);
  result.SetPalette(std::move(colors));
  TRgbRowReader reader(picture);
  for (int y = 0; y < picture.Height(); ++y) ditherer->DitherRow(reader.Row(y), result.ScanLine(y));
  return result;
}

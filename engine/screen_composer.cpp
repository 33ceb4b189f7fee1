/*
 * Composes a GIF document's frames onto a screen of packed pixels. PaintFrame records the frame's
 * rectangle, clipped to the screen, and its disposal, saving the whole screen first when that
 * disposal is 'previous'. BeginFrame then applies that disposal before the next frame is painted.
 * FillFrameFromScreen turns a composed picture back into a whole-screen frame, trying in turn the
 * frame's own colour map, a local map of the picture's colours, the nearest own colours (only on
 * request) and finally a full colour reduction. MakeFramesStandAlone and the two screen-comparison
 * functions replay the document through a composer.
 */
#include "screen_composer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "frame_control.h"
#include "color_lookup.h"
#include "gif_document.h"
#include "gif_extension.h"

namespace {

// A frame without a graphic control extension counts as unspecified, which BeginFrame leaves alone
// just as it does keep.
int DisposalOfFrame(const TGifFrame& frame) {
  const TGifGraphicControlExtension* control = frame.ControlExtension();
  return control ? control->DisposalMode() : DisposalUnspecified;
}

// The top byte 0xFF marks the pixel as painted. The low 24 bits hold the colour, red lowest, as
// FillFrameFromScreen reads them back.
TScreenPixel Painted(TRGB c) { return 0xFF000000u | RGBToColor(c); }

// A set of at most 256 screen colours with their indexes: open addressing over 1024
// slots, so a frame's colours are found without a general hash map.
class TColorIndexes {
public:
  // ClearScreenPixel marks an empty slot. Callers add only painted colours.
  TColorIndexes() { std::fill(std::begin(keys_), std::end(keys_), ClearScreenPixel); }
  // The index of the colour, or -1.
  int Find(TScreenPixel color) const {
    // Linear probing: the search stops at the colour or at the first empty slot. With at most 256
    // keys in 1024 slots, an empty slot is always reached.
    for (unsigned slot = Slot(color);; slot = (slot + 1) & (Slots - 1)) {
      if (keys_[slot] == color) return values_[slot];
      if (keys_[slot] == ClearScreenPixel) return -1;
    }
  }
  // Adds a colour not yet in the set (no more than 256 in all).
  void Add(TScreenPixel color, int index) {
    unsigned slot = Slot(color);
    while (keys_[slot] != ClearScreenPixel) slot = (slot + 1) & (Slots - 1);
    keys_[slot] = color;
    values_[slot] = int16_t(index);
  }

private:
  static constexpr unsigned Slots = 1024;
  // Multiplicative hashing: the top 10 bits of the 32-bit product pick one of the 1024 slots.
  static unsigned Slot(TScreenPixel color) { return (color * 2654435761u) >> 22; }
  TScreenPixel keys_[Slots];
  int16_t values_[Slots] = {};
};

// Writes the indexes (and the local map, when one is given) into the frame at 0,0.
void StoreFrame(TGifFrame& frame, const std::vector<uint8_t>& indexes, int width, int height,
                const std::vector<TRGB>* localMap, int transparentIndex) {
  // Fresh pixels: a frame still sharing its old ones would copy them first.
  frame.FreePixels();
  // The memcpy below relies on the fresh buffer holding width * height bytes, which is the size of
  // indexes.
  frame.SetFrameBounds(0, 0, width, height);
  frame.EnsurePixels();
  std::memcpy(frame.PixelData(), indexes.data(), indexes.size());
  if (localMap) {
    // The old local entries are dropped first, so none outlive the new table.
    frame.OwnColorMap().ClearColors();
    frame.OwnColorMap().ImportColorTable(localMap->data(), int(localMap->size()));
  }
  if (transparentIndex >= 0) {
    TGifGraphicControlExtension& control = EnsureControlExtension(frame);
    control.SetTransparencyOn(true);
    control.SetTransparentIndex(transparentIndex);
  } else if (TGifGraphicControlExtension* control = frame.ControlExtension()) {
    control->SetTransparencyOn(false);
  }
  // The cached bitmap and mask show the old pixels.
  frame.DiscardFrameBitmap();
  frame.DiscardFrameMask();
}

// The picture's pixels as indexes into `map` (every painted colour must be in it),
// cleared ones as `transparent`.
bool IndexThrough(const std::vector<TScreenPixel>& picture, const TColorIndexes& map, int transparent,
                  std::vector<uint8_t>& indexes) {
  // The colour of the last pixel and its index are remembered, so a run of one colour costs a
  // single lookup.
  TScreenPixel last = ClearScreenPixel;
  int lastIndex = transparent;
  for (size_t i = 0; i < picture.size(); ++i) {
    const TScreenPixel p = picture[i];
    if (p != last) {
      last = p;
      lastIndex = IsPainted(p) ? map.Find(p) : transparent;
      // A painted colour missing from the map fails the whole call, leaving indexes partly
      // written.
      if (lastIndex < 0) return false;
    }
    indexes[i] = uint8_t(lastIndex);
  }
  return true;
}

}  // namespace

// Negative sizes give an empty screen. Every pixel starts cleared.
TScreenComposer::TScreenComposer(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      screen_(size_t(width_) * size_t(height_), ClearScreenPixel) {}

void TScreenComposer::BeginFrame() {
  // Applies the disposal of the last painted frame over its clipped rectangle. Background disposal
  // clears the rectangle to ClearScreenPixel, not to a colour.
  if (pendingDisposal_ == DisposalBackground) {
    for (int y = top_; y < bottom_; ++y)
      std::fill_n(screen_.begin() + ptrdiff_t(size_t(y) * size_t(width_) + size_t(left_)), right_ - left_,
                  ClearScreenPixel);
  } else if (pendingDisposal_ == DisposalPrevious) {
    screen_.swap(saved_);
  }
  // Reset so that a second BeginFrame with no frame painted in between does nothing. Without it, a
  // second swap would bring the painted screen back.
  pendingDisposal_ = DisposalUnspecified;
}

void TScreenComposer::PaintFrame(TGifFrame& frame) {
  // Left and top are clamped as well, so a frame past the edge gives an empty rectangle. For
  // example, left 120 on a 100-wide screen gives left_ = right_ = 100.
  pendingDisposal_ = DisposalOfFrame(frame);
  left_ = std::min(int(frame.FrameLeft()), width_);
  top_ = std::min(int(frame.FrameTop()), height_);
  right_ = std::min(frame.FrameLeft() + frame.FrameWidth(), width_);
  bottom_ = std::min(frame.FrameTop() + frame.FrameHeight(), height_);
  // Saved before painting, so 'previous' disposal brings back the screen without this frame.
  if (pendingDisposal_ == DisposalPrevious) saved_ = screen_;
  // A blank frame still records its rectangle and disposal, so they take effect before the next
  // frame.
  if (frame.IsBlank()) return;

  const TGifColorMap& map = frame.EffectiveColorMap();
  TScreenPixel colors[256];
  // A table of all 256 entries, so any index is safe. Entries past the map's end paint an all-zero
  // colour.
  for (int i = 0; i < 256; ++i) colors[i] = i < map.ColorCount() ? Painted(map.EntryAt(i)) : Painted(TRGB{});
  const int transparent = frame.TransparentIndex();
  const int width = frame.FrameWidth();
  const uint8_t* pixels = frame.PixelData();
  for (int y = top_; y < bottom_; ++y) {
    // The pixel buffer holds only the frame's rectangle, FrameWidth bytes per row, so rows and
    // columns are offset by the frame's position.
    const uint8_t* row = pixels + size_t(y - frame.FrameTop()) * size_t(width);
    TScreenPixel* out = screen_.data() + size_t(y) * size_t(width_);
    for (int x = left_; x < right_; ++x) {
      const uint8_t index = row[x - frame.FrameLeft()];
      // With transparent -1, no byte matches, so every pixel paints.
      if (index != transparent) out[x] = colors[index];
    }
  }
}

// True when painting this frame alone gives the whole screen: it starts at 0,0, covers the screen,
// and shows no transparent pixel inside it.
bool FrameStandsAlone(const TGifFrame& frame, int screenWidth, int screenHeight) {
  if (frame.IsBlank() || frame.FrameLeft() != 0 || frame.FrameTop() != 0 || frame.FrameWidth() < screenWidth ||
      frame.FrameHeight() < screenHeight)
    return false;
  const int transparent = frame.TransparentIndex();
  if (transparent < 0) return true;
  const size_t width = size_t(frame.FrameWidth());
  for (int y = 0; y < screenHeight; ++y)
    if (std::memchr(frame.PixelData() + size_t(y) * width, transparent, size_t(screenWidth))) return false;
  return true;
}

void FillFrameFromScreen(TGifFrame& frame, const std::vector<TScreenPixel>& picture, int width, int height,
                         bool nearestWhenMany) {
  const bool anyClear = std::find_if(picture.begin(), picture.end(), [](TScreenPixel p) { return !IsPainted(p); }) !=
                        picture.end();
  std::vector<uint8_t> indexes(picture.size());

  // The frame's own colours, when they hold the picture: nothing is re-quantized.
  TGifColorMap& own = frame.EffectiveColorMap();
  // A non-empty own map means the frame's colours are local. Otherwise the append below treats own
  // as the global map.
  const bool ownIsLocal = frame.OwnColorMap().ColorCount() > 0;
  int transparent = frame.TransparentIndex();
  // A transparent index past the map's end is ignored.
  if (transparent >= own.ColorCount()) transparent = -1;
  TColorIndexes ownIndexes;
  for (int i = 0; i < own.ColorCount(); ++i) {
    const TScreenPixel c = Painted(own.EntryAt(i));
    // The first of a duplicated colour wins, and the transparent entry is left out, so no painted
    // pixel is coded as transparent.
    if (i != transparent && ownIndexes.Find(c) < 0) ownIndexes.Add(c, i);
  }
  // When there are cleared pixels but no transparent entry, the slot one past the end becomes it,
  // if there is room. For example, 200 colours give transparent index 200.
  if (anyClear && transparent < 0 && own.ColorCount() < 256) transparent = own.ColorCount();
  // Tried only when every cleared pixel can get a transparent index. IndexThrough then fails on
  // any painted colour the map lacks.
  if (own.ColorCount() > 0 && (!anyClear || transparent >= 0) && IndexThrough(picture, ownIndexes, transparent, indexes)) {
    if (anyClear && transparent == own.ColorCount()) {
      // The transparent entry is new: a local map grows, or the global one does
      // (no other frame uses an entry past its end).
      if (ownIsLocal)
        frame.OwnColorMap().AppendColor(clBlack);
      else
        own.AppendColor(clBlack);
    }
    StoreFrame(frame, indexes, width, height, nullptr, anyClear ? transparent : -1);
    return;
  }

  // A local map of the picture's own colours, when they fit.
  std::vector<TRGB> local;
  TColorIndexes localIndexes;
  // One entry is held back for the transparent index when there are cleared pixels.
  const size_t room = anyClear ? 255 : 256;
  bool fits = true;
  TScreenPixel last = ClearScreenPixel;
  for (TScreenPixel p : picture) {
    // Skips runs of the same colour. The set catches repeats that are not next to each other.
    if (p == last || !IsPainted(p)) continue;
    last = p;
    if (localIndexes.Find(p) >= 0) continue;
    if (local.size() == room) {
      fits = false;
      break;
    }
    localIndexes.Add(p, int(local.size()));
    local.push_back(ColorToRGB(p & 0xFFFFFFu));
  }
  if (fits) {
    // The transparent entry comes after the picture's colours. An empty picture still gets a
    // one-entry map.
    const int t = anyClear ? int(local.size()) : -1;
    if (anyClear) local.push_back(TRGB{});
    if (local.empty()) local.push_back(TRGB{});
    IndexThrough(picture, localIndexes, t, indexes);
    StoreFrame(frame, indexes, width, height, &local, t);
    return;
  }

  // Approximates the picture: each painted colour becomes its nearest own colour.
  // MakeFramesStandAlone never asks for this.
  if (nearestWhenMany && own.ColorCount() > 0 && (!anyClear || transparent >= 0)) {
    // The nearest of the frame's own colours, never the transparent entry.
    TPalette palette;
    std::vector<uint8_t> entryOf;
    for (int i = 0; i < own.ColorCount(); ++i)
      if (i != transparent) {
        palette.push_back(own.EntryAt(i));
        entryOf.push_back(uint8_t(i));
      }
    // Empty when the map held nothing but the transparent entry.
    if (!palette.empty()) {
      if (anyClear && transparent == own.ColorCount()) {
        if (ownIsLocal)
          frame.OwnColorMap().AppendColor(clBlack);
        else
          own.AppendColor(clBlack);
      }
      TExactColorLookup lookup(palette);
      TRGB actual;
      last = ClearScreenPixel;
      int lastIndex = transparent;
      for (size_t i = 0; i < picture.size(); ++i) {
        const TScreenPixel p = picture[i];
        if (p != last) {
          last = p;
          // NearestEntry takes red, green and blue and returns an index into palette, which
          // entryOf maps back to the frame's own index.
          lastIndex = IsPainted(p) ? entryOf[size_t(lookup.NearestEntry(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, actual))]
                                   : transparent;
        }
        indexes[i] = uint8_t(lastIndex);
      }
      StoreFrame(frame, indexes, width, height, nullptr, anyClear ? transparent : -1);
      return;
    }
  }

  // Too many colours for any map: the document's reduction makes the frame's colours.
  TBitmap truecolor(width, height, 24);
  // The mask is 1 where a pixel is cleared, and only exists when some pixel is.
  std::vector<uint8_t> mask(anyClear ? picture.size() : 0);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = truecolor.ScanLine(y);
    for (int x = 0; x < width; ++x, row += 3) {
      const TScreenPixel p = picture[size_t(y) * size_t(width) + size_t(x)];
      row[0] = uint8_t(p);
      row[1] = uint8_t(p >> 8);
      row[2] = uint8_t(p >> 16);
      if (anyClear) mask[size_t(y) * size_t(width) + size_t(x)] = !IsPainted(p);
    }
  }
  if (anyClear) truecolor.SetMask(std::move(mask));
  // The old transparent index would not fit the new colours.
  if (TGifGraphicControlExtension* control = frame.ControlExtension()) control->SetTransparencyOn(false);
  // To 0,0 with no size first: the old size there might reach past a smaller screen.
  frame.SetFrameBounds(0, 0, 0, 0);
  frame.ReplaceFromGraphic(&truecolor);
}

// Returns false, changing nothing, when every frame already stands alone or the screen has no
// area.
bool MakeFramesStandAlone(TGifDocument& document) {
  TGifFrameList& frames = document.FrameItems();
  const int width = document.Width(), height = document.Height();
  bool alone = true;
  for (const auto& frame : frames) alone = alone && FrameStandsAlone(*frame, width, height);
  if (alone || width <= 0 || height <= 0) return false;
  // The composer is done with a frame once it is shown, so each frame is made anew
  // in its place.
  TScreenComposer composer(width, height);
  bool anyClear = false;
  for (const auto& frame : frames) {
    composer.Show(*frame);
    const std::vector<TScreenPixel>& screen = composer.Screen();
    // Any clear pixel on any screen makes every frame dispose to background. Otherwise a frame's
    // transparent pixels would show the frame before instead of staying clear.
    anyClear = anyClear || std::find(screen.begin(), screen.end(), ClearScreenPixel) != screen.end();
    FillFrameFromScreen(*frame, screen, width, height, false);
  }
  for (const auto& frame : frames) {
    // Frames without an extension get one only in the background case. Under keep, their missing
    // disposal already counts as unspecified.
    if (anyClear)
      EnsureControlExtension(*frame).SetDisposalMode(DisposalBackground);
    else if (TGifGraphicControlExtension* control = frame->ControlExtension())
      // Each frame covers the one before: no disposal is needed between them.
      control->SetDisposalMode(DisposalKeep);
  }
  return true;
}

// Entry i is true when frame i leaves the same screen as frame i - 1. Entry 0 is always false.
std::vector<bool> ScreensRepeatingPrevious(TGifDocument& document) {
  TScreenComposer composer(document.Width(), document.Height());
  std::vector<bool> repeats;
  std::vector<TScreenPixel> previous;
  for (const auto& frame : document.FrameItems()) {
    composer.Show(*frame);
    repeats.push_back(!repeats.empty() && composer.Screen() == previous);
    previous = composer.Screen();
  }
  return repeats;
}

TStillScreens ScreensLikeFirstAndLast(TGifDocument& document) {
  TStillScreens still;
  const int count = document.FrameItems().ItemCount();
  // No frames: both lists stay empty.
  if (count == 0) return still;
  std::vector<TScreenPixel> first, last;
  bool seenFirst = false;
  {
    TScreenComposer composer(document.Width(), document.Height());
    for (const auto& frame : document.FrameItems()) {
      composer.Show(*frame);
      if (!seenFirst) first = composer.Screen();
      seenFirst = true;
    }
    // The screen after the final frame is the last one.
    last = composer.Screen();
  }
  // A second replay from the start, because the first pass had to reach the end to learn the last
  // screen.
  TScreenComposer composer(document.Width(), document.Height());
  for (const auto& frame : document.FrameItems()) {
    composer.Show(*frame);
    still.SameAsFirst.push_back(composer.Screen() == first);
    still.SameAsLast.push_back(composer.Screen() == last);
  }
  return still;
}

// transform: whole-animation edits for scripts, applied in the order given on the
// command line: size, crop, canvas, rotation, flips, speed and duration, dropping and
// merging frames, trimming, reversing.
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "animation_transforms.h"
#include "commands.h"
#include "frame_range_edits.h"
#include "gif_document.h"

namespace {

using TStep = std::function<void(TGifDocument&)>;

// Whole numbers separated by `separator`, exactly `count` of them, else nothing.
std::vector<int> Numbers(const std::string& text, char separator, size_t count) {
  // Because the loop runs while at <= size, a trailing separator yields one more, empty part,
  // which fails.
  std::vector<int> numbers;
  size_t at = 0;
  // "320x240" with 'x' and a count of 2 gives {320, 240}. "320x" fails on its empty last part, and
  // "1,2,3" fails a count of 4.
  while (at <= text.size()) {
    const size_t end = std::min(text.find(separator, at), text.size());
    const std::string part = text.substr(at, end - at);
    // A limit of nine characters keeps std::stoi within int, and a minus sign is allowed only as
    // the first character.
    if (part.empty() || part.size() > 9 || part.find_first_not_of("-0123456789") != std::string::npos ||
        part.find('-', 1) != std::string::npos)
      return {};
    numbers.push_back(std::stoi(part));
    at = end + 1;
  }
  return numbers.size() == count ? numbers : std::vector<int>{};
}

// std::stod throws when the text holds no number or one out of range; both cases return false, as
// do trailing text, infinity and NaN.
bool Number(const std::string& text, double& value) {
  try {
    size_t used = 0;
    value = std::stod(text, &used);
    return used == text.size() && std::isfinite(value);
  } catch (const std::exception&) {
    return false;
  }
}

struct TAnchorName {
  const char* Name;
  TAnchor Anchor;
};
// Names are compared exactly, so anchors must be given in lowercase as written here.
const TAnchorName anchorNames[] = {
    {"topleft", TAnchor::TopLeft}, {"top", TAnchor::Top},       {"topright", TAnchor::TopRight},
    {"left", TAnchor::Left},       {"center", TAnchor::Center}, {"right", TAnchor::Right},
    {"bottomleft", TAnchor::BottomLeft}, {"bottom", TAnchor::Bottom}, {"bottomright", TAnchor::BottomRight},
};

// The step an option names, with its value when it takes one; false for a bad one.
bool ParseStep(const std::string& option, const std::string* value, TResizeFilter& filter, std::vector<TStep>& steps,
               bool& tookValue) {
  // Reset first so that an option without a value never makes the caller skip an argument.
  tookValue = false;
  // Marks the value as consumed only when one exists; options that take no value leave the next
  // argument to the loop.
  auto needs = [&]() { return value && (tookValue = true); };
  if (option == "--reverse") {
    steps.push_back([](TGifDocument& d) { ReverseFrameRange(d, {}); });
  } else if (option == "--yoyo") {
    steps.push_back([](TGifDocument& d) { YoyoFrames(d, {}); });
  } else if (option == "--drop-duplicates") {
    steps.push_back([](TGifDocument& d) { RemoveDuplicateFrames(d, {}); });
  } else if (option == "--trim-still") {
    steps.push_back([](TGifDocument& d) { TrimStillFrames(d); });
  } else if (option == "--filter") {
    // Changes only the filter that later --resize and --width steps capture when they are parsed;
    // steps parsed earlier keep theirs.
    if (!needs()) return false;
    if (*value == "smooth")
      filter = TResizeFilter::Smooth;
    else if (*value == "nearest")
      filter = TResizeFilter::Nearest;
    else
      return false;
  } else if (option == "--resize") {
    const std::vector<int> size = needs() ? Numbers(*value, 'x', 2) : std::vector<int>{};
    if (size.empty()) return false;
    steps.push_back([size, filter](TGifDocument& d) { ResizeAnimation(d, size[0], size[1], filter); });
  } else if (option == "--width") {
    const std::vector<int> width = needs() ? Numbers(*value, ',', 1) : std::vector<int>{};
    if (width.empty()) return false;
    steps.push_back([width = width[0], filter](TGifDocument& d) {
      // The height follows the width, rounded, at least one pixel.
      const long height = d.Width() > 0 ? std::lround(double(width) * d.Height() / d.Width()) : 0;
      ResizeAnimation(d, width, int(std::max(1L, std::min(height, 65535L))), filter);
    });
  } else if (option == "--crop") {
    const std::vector<int> r = needs() ? Numbers(*value, ',', 4) : std::vector<int>{};
    if (r.empty()) return false;
    steps.push_back([r](TGifDocument& d) { CropAnimation(d, r[0], r[1], r[2], r[3]); });
  } else if (option == "--canvas") {
    // WxH or WxH,ANCHOR (centre by default).
    if (!needs()) return false;
    const size_t comma = value->find(',');
    const std::vector<int> size = Numbers(value->substr(0, comma), 'x', 2);
    TAnchor anchor = TAnchor::Center;
    // Without a comma the anchor stays centre. With one, the text after it must be a listed name,
    // so "200x100,middle" fails.
    bool known = comma == std::string::npos;
    for (const TAnchorName& a : anchorNames)
      if (comma != std::string::npos && value->substr(comma + 1) == a.Name) anchor = a.Anchor, known = true;
    if (size.empty() || !known) return false;
    steps.push_back([size, anchor](TGifDocument& d) { ResizeCanvas(d, size[0], size[1], anchor); });
  } else if (option == "--rotate") {
    const std::vector<int> degrees = needs() ? Numbers(*value, ',', 1) : std::vector<int>{};
    if (degrees.empty()) return false;
    steps.push_back([degrees = degrees[0]](TGifDocument& d) { RotateAnimation(d, degrees); });
  } else if (option == "--flip") {
    if (!needs() || (*value != "h" && *value != "v")) return false;
    const TFlip flip = *value == "h" ? TFlip::Horizontal : TFlip::Vertical;
    steps.push_back([flip](TGifDocument& d) { FlipAnimation(d, flip); });
  } else if (option == "--speed") {
    double percent = 0;
    if (!needs() || !Number(*value, percent)) return false;
    steps.push_back([percent](TGifDocument& d) { ChangeSpeed(d, {}, percent); });
  } else if (option == "--duration") {
    double seconds = 0;
    if (!needs() || !Number(*value, seconds)) return false;
    steps.push_back([seconds](TGifDocument& d) {
      // The range is checked only when the step runs, but still before OUT is saved, so a bad
      // duration writes nothing. 1.5 seconds becomes 1500 milliseconds.
      if (!(seconds > 0) || seconds > 1e6) RaiseEngineError(GifText::InvalidDuration);
      SetTotalDuration(d, {}, int(std::lround(seconds * 1000)));
    });
  } else if (option == "--delay") {
    const std::vector<int> hundredths = needs() ? Numbers(*value, ',', 1) : std::vector<int>{};
    if (hundredths.empty()) return false;
    steps.push_back([h = hundredths[0]](TGifDocument& d) { SetFrameDelays(d, {}, h); });
  } else if (option == "--drop-every") {
    const std::vector<int> n = needs() ? Numbers(*value, ',', 1) : std::vector<int>{};
    if (n.empty()) return false;
    steps.push_back([n = n[0]](TGifDocument& d) { DropEveryNthFrame(d, {}, n); });
  } else {
    return false;
  }
  return true;
}

int RunTransform(const std::vector<std::string>& args) {
  // args holds the command, IN, OUT and then the steps; without IN and OUT this is a usage error.
  if (args.size() < 3) return -1;
  // Everything is read before the file is: a bad option writes nothing.
  std::vector<TStep> steps;
  TResizeFilter filter = TResizeFilter::Smooth;
  for (size_t i = 3; i < args.size(); ++i) {
    bool tookValue = false;
    // The next argument is offered as a possible value; if the step took it, the loop skips it
    // below.
    if (!ParseStep(args[i], i + 1 < args.size() ? &args[i + 1] : nullptr, filter, steps, tookValue)) {
      std::fprintf(stderr, "bad option or value: %s\n", args[i].c_str());
      return -1;
    }
    if (tookValue) ++i;
  }
  TGifDocument document;
  std::vector<std::string> warnings;
  LoadGifReportingWarnings(document, args[1], warnings);
  // A file without frames is refused before any step runs.
  if (document.FrameItems().ItemCount() == 0) throw std::runtime_error("no frames to transform");
  // Steps run in command-line order, each on the result of the one before, so "--rotate 90 --crop
  // ..." crops the rotated frames.
  for (const TStep& step : steps) step(document);
  document.SaveToFile(args[2]);
  return 0;
}

const bool registered = RegisterCommand(
    {"transform",
     "IN OUT [STEP]...  apply each step to the whole animation, in the order given, and write OUT: "
     "--resize WxH, --width W (height to scale), --filter smooth|nearest (for the resizes after it), "
     "--crop X,Y,W,H, --canvas WxH[,ANCHOR] (topleft ... center ... bottomright), --rotate 90|180|270, "
     "--flip h|v, --speed PERCENT, --duration SECONDS, --delay HUNDREDTHS, --drop-every N, "
     "--drop-duplicates, --trim-still, --reverse, --yoyo",
     RunTransform});
}  // namespace

// optimize: reading a GIF, running the optimizer with the chosen steps, writing it.
#include <cstdio>
#include <string>

#include "commands.h"
#include "fit_to_size.h"
#include "frame_list_edits.h"
#include "gif_clip.h"
#include "gif_errors.h"
#include "gif_document.h"
#include "gif_optimizer.h"
#include "lossy_lzw.h"

namespace {
// Accepts one to three decimal digits only, so signs, spaces and empty text fail before std::stoi
// and it cannot overflow. "40" gives 40, and any value over MaxLossyLevel is refused after level
// has already been written; "0" passes but RunOptimize applies lossy coding only above zero.
bool ParseLossyLevel(const std::string& text, int& level) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  level = std::stoi(text);
  return level <= MaxLossyLevel;
}

struct TOptionFlag {
  const char* Flag;
  unsigned Options;
};

// Each flag ORs its bits into the options mask, so repeating a flag or combining one with --all
// changes nothing.
const TOptionFlag optionFlags[] = {
    {"--crop", OptimizeCrop},         {"--merge", OptimizeMerge},
    {"--cleanup", OptimizeCleanup},   {"--colormap", OptimizeColorMap},
    {"--reduce", OptimizeReduceColors}, {"--all", OptimizeAll},
};

// The smaller of the optimized file and the input when it is under the target; else
// the best candidate of the search, or a clear failure when even the smallest is over.
int FitFileToSize(const std::vector<std::string>& files, const std::vector<uint8_t>& input,
                  const std::vector<uint8_t>& optimized, uint64_t target) {
  // Takes the optimized bytes unless they are larger than the input. For example, with an input of
  // 400000 bytes, an optimized result of 420000 and a target of 450000, the input is written
  // unchanged.
  const std::vector<uint8_t>& smaller = optimized.size() <= input.size() ? optimized : input;
  if (smaller.size() <= target) {
    std::printf("fits without loss: %zu bytes (target %llu)\n", smaller.size(), (unsigned long long)target);
    WriteFileReplacing(files[1], smaller);
    return 0;
  }
  // The search starts again from the input file's frames, not from the optimized bytes.
  // RunOptimize's load already reported its warnings, so this reload drops them.
  TGifDocument document;
  std::vector<std::string> warnings;
  document.OnWarningMessage = [](TPersistent*, WarningSeverity, const std::string&) {};
  document.LoadFromFile(files[0]);
  const TClip clip = ComposeClip(document);
  std::printf("%-6s %10s %7s  %s\n", "try", "bytes", "SSIM", "candidate");
  // Prints one table row per candidate as the search goes, flushed so the progress shows even when
  // stdout is a pipe.
  const TFitResult result = FitToSize(clip, target, [](const TFitStep& step) {
    std::printf("%-6s %10llu %7.4f  %s\n", step.Full ? "full" : "sample", (unsigned long long)step.Bytes, step.Ssim,
                DescribeCandidate(step.Candidate).c_str());
    std::fflush(stdout);
  });
  // Exit 2 leaves OUT untouched and sets "nothing fits" apart from the -1 of a bad command line.
  if (!result.Fits) {
    std::fprintf(stderr, "error: %s (target %llu bytes, smallest %llu bytes); %s was not written\n",
                 GifText::TargetTooSmall, (unsigned long long)target, (unsigned long long)result.SmallestBytes,
                 files[1].c_str());
    return 2;
  }
  WriteFileReplacing(files[1], result.Bytes);
  std::printf("wrote %zu bytes (target %llu), SSIM %.4f: %s\n", result.Bytes.size(), (unsigned long long)target,
              result.Ssim, DescribeCandidate(result.Best).c_str());
  return 0;
}

int RunOptimize(const std::vector<std::string>& args) {
  std::vector<std::string> files;
  unsigned options = 0;
  bool framesSize = false;
  int lossy = 0;
  uint64_t targetSize = 0;
  // Any argument not starting with "--" is a file, wherever it stands; exactly two are required
  // after the loop.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i].rfind("--", 0) != 0) {
      files.push_back(args[i]);
      continue;
    }
    if (args[i] == "--frames-size") {
      framesSize = true;
      continue;
    }
    if (args[i] == "--lossy") {
      // The value is the next argument, which the pre-increment skips; a missing or invalid value
      // ends parsing with -1.
      if (++i == args.size() || !ParseLossyLevel(args[i], lossy)) return -1;
      continue;
    }
    if (args[i] == "--target-size") {
      // A result of 0 from ParseByteSize counts as failure, so a zero target is refused like an
      // unreadable one.
      if (++i == args.size() || (targetSize = ParseByteSize(args[i])) == 0) return -1;
      continue;
    }
    // Any "--" option not handled above must be in optionFlags, else the command fails.
    const TOptionFlag* found = nullptr;
    for (const TOptionFlag& f : optionFlags)
      if (args[i] == f.Flag) found = &f;
    if (!found) return -1;
    options |= found->Options;
  }
  if (files.size() != 2) return -1;
  TGifDocument document;
  std::vector<std::string> warnings;
  LoadGifReportingWarnings(document, files[0], warnings);
  // The raw input bytes are kept so that sizes can be compared at the end.
  const std::vector<uint8_t> input = ReadWholeFile(files[0]);
  // As the studio's "Optimize frames size" does, before the optimizer's steps.
  if (framesSize) CropFramesToChanges(document);
  if (options) OptimizeFrames(document, options, ReductionNone, 8, DitherNearest);
  // Last, on the frames as they will be written: what it keeps still stays still.
  if (lossy > 0) ApplyLossyCoding(document, lossy);
  // The output is built in memory so its size can be compared before anything is written to OUT.
  TMemoryStream output;
  document.SaveToStream(output);
  // With a target, FitFileToSize decides what is written, and its exit code (0 or 2) becomes the
  // command's.
  if (targetSize > 0) return FitFileToSize(files, input, output.Bytes(), targetSize);
  // Optimizing never makes a file larger: when it would, the input is the better file.
  if (output.Bytes().size() > input.size()) {
    std::printf("kept as it was: optimized it would take %zu bytes, %zu more\n", output.Bytes().size(),
                output.Bytes().size() - input.size());
    WriteFileReplacing(files[1], input);
  } else {
    WriteFileReplacing(files[1], output.Bytes());
  }
  return 0;
}

const bool registered = RegisterCommand(
    {"optimize", "IN OUT [--crop] [--merge] [--cleanup] [--colormap] [--reduce] [--all] [--frames-size] [--lossy N] [--target-size SIZE]  "
                 "optimize IN and write OUT, never larger than IN (--all: every step; --frames-size: "
                 "crop each frame to what it changes first; --lossy N: lossy LZW, 0-200, each colour within N/4 "
                 "of its own; --target-size 2M: the best file not over SIZE, searching colours, lossy level, "
                 "scale and frame rate; exit 2 when nothing fits)",
     RunOptimize});
}  // namespace

// Reading clips of any kind: frame counts, delays on the clip's clock, pixels against
// FFmpeg's own decode, the start / length / frame rate / width choices, and damaged
// or unsuitable files.
#include <gtest/gtest.h>

#include <numeric>

#include "gif_errors.h"
#include "gif_frame.h"
#include "video_clip.h"
#include "video_test_support.h"

namespace fs = std::filesystem;

namespace {
// Runs ffmpeg with the given arguments and writes to path, which is wrapped in single quotes for
// the shell. -y overwrites an earlier file, and -v error keeps the captured output to errors. On a
// non-zero exit those errors go into the thrown message along with the command. The arguments are
// pasted in unquoted, so filter graphs that hold shell characters need their own quotes.
void Make(const std::string& arguments, const fs::path& path) {
  const std::string command = "ffmpeg -v error -y " + arguments + " '" + path.string() + "'";
  std::string output;
  if (RunCommand(command, &output) != 0) throw std::runtime_error(command + ": " + output);
}

// Gives the what() text of a std::exception thrown by run, or an empty string when run returns
// normally. A test that searches the result for an expected phrase therefore fails when nothing
// was thrown.
std::string ErrorText(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Sums every frame's delay in hundredths; a frame without a control extension adds -1 through
// FrameDelay.
int TotalDelay(const TGifDocument& document) {
  int total = 0;
  for (int i = 0; i < document.FrameItems().ItemCount(); ++i) total += FrameDelay(document, i);
  return total;
}

// One clip to encode from ffmpeg's test pattern: its encoder, pixel format, frames per second,
// frame count and size.
struct TClipCase {
  const char* Name;
  const char* File;
  const char* Codec;
  const char* PixelFormat;
  int Rate, Frames, Width, Height;
};

// Lets GoogleTest print a case by its name in failure messages instead of as raw bytes.
void PrintTo(const TClipCase& c, std::ostream* os) { *os << c.Name; }

// The 161 x 97 cases give odd sizes that chroma-subsampled formats cannot halve evenly; the odd
// H.264 case uses yuv444p, which has no chroma subsampling.
const TClipCase clipCases[] = {
    {"H264Mp4", "in.mp4", "libx264", "yuv420p", 25, 8, 160, 96},
    {"H264Mp4OddSize", "in.mp4", "libx264", "yuv444p", 30, 7, 161, 97},
    {"Vp9WebmOddSize", "in.webm", "libvpx-vp9", "yuv420p", 24, 6, 161, 97},
    {"Ffv1Mkv", "in.mkv", "ffv1", "yuv420p", 20, 5, 161, 97},
    {"Mjpeg Mov", "in.mov", "mjpeg", "yuvj422p", 15, 5, 64, 48},
    {"Apng", "in.apng", "apng", "rgb24", 10, 4, 64, 48},
    {"AnimatedWebP", "in.webp", "libwebp_anim", "rgb24", 10, 4, 64, 48},
};

class ClipRead : public testing::TestWithParam<TClipCase> {};

TEST_P(ClipRead, FramesDelaysAndPixelsFollowTheClip) {
  const TClipCase& c = GetParam();
  TTempFolder folder;
  const fs::path clip = folder / c.File;
  // Animated WebP is encoded lossless so that its frames can match the ffv1 copy of the same
  // pattern made below.
  const std::string lossless = std::string(c.Codec) == "libwebp_anim" ? " -lossless 1" : "";
  Make("-f lavfi -i testsrc=size=" + std::to_string(c.Width) + "x" + std::to_string(c.Height) +
           ":rate=" + std::to_string(c.Rate) + " -frames:v " + std::to_string(c.Frames) + " -c:v " + c.Codec +
           lossless + " -pix_fmt " + c.PixelFormat,
       clip);
  // The file must be taken as a clip by its name before it is probed.
  ASSERT_TRUE(IsVideoClipName(clip.string()));
  const TVideoClipInfo info = ProbeVideoClip(clip.string());
  EXPECT_EQ(info.Width, c.Width);
  EXPECT_EQ(info.Height, c.Height);
  // With default options the estimate counts exactly the frames that were encoded.
  EXPECT_EQ(EstimateVideoImport(info, {}).Frames, c.Frames);

  std::unique_ptr<TGifDocument> animation = ReadVideoClip(clip.string());
  ASSERT_EQ(animation->FrameItems().ItemCount(), c.Frames);
  EXPECT_EQ(animation->Width(), c.Width);
  EXPECT_EQ(animation->Height(), c.Height);
  // The delays add up to the clip's length, each within a hundredth of its frame time.
  EXPECT_EQ(TotalDelay(*animation), (c.Frames * 100 + c.Rate / 2) / c.Rate);
  // The total above is the clip's length rounded to hundredths: 7 frames at 30 fps give (700 + 15)
  // / 30 = 23 for 0.233 s. Each frame may stray by up to one hundredth from its exact time, so at
  // 30 fps, where a frame lasts 3.33, delays of both 3 and 4 pass.
  for (int i = 0; i < c.Frames; ++i) EXPECT_NEAR(FrameDelay(*animation, i), 100.0 / c.Rate, 1.0) << i;
  // Animated WebP: FFmpeg decodes none, so the pictures are checked against its source.
  const std::vector<TBitmap> source =
      std::string(c.Codec) == "libwebp_anim"
          ? DecodeVideo([&] {
              const fs::path raw = folder / "source.mkv";
              Make("-f lavfi -i testsrc=size=" + std::to_string(c.Width) + "x" + std::to_string(c.Height) +
                       ":rate=" + std::to_string(c.Rate) + " -frames:v " + std::to_string(c.Frames) + " -c:v ffv1",
                   raw);
              return raw;
            }(), c.Width, c.Height)
          : DecodeVideo(clip, c.Width, c.Height);
  // DecodeVideo drops a trailing partial frame, so decoding at the wrong size shows up as a wrong
  // count here.
  ASSERT_EQ(int(source.size()), c.Frames);
  for (int i = 0; i < c.Frames; ++i)
    EXPECT_EQ(CompareBitmaps(FramePicture(*animation, i), source[size_t(i)], TMatch::Psnr, 24), "") << "frame " << i;
}

// Test names may hold only letters, digits and underscores, so spaces such as the one in "Mjpeg
// Mov" are removed.
INSTANTIATE_TEST_SUITE_P(Kinds, ClipRead, testing::ValuesIn(clipCases), [](const auto& info) {
  std::string name = info.param.Name;
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  return name;
});

// A clip of 3 s at 30 fps whose every frame is plainly another: the red and green
// ramps move by 16 and 8 levels a frame.
fs::path MakeCountingClip(const TTempFolder& folder) {
  // The double quotes keep the single-quoted geq expressions whole for the shell. -g 30 caps the
  // keyframe interval at 30 frames, which is one second at this rate.
  const fs::path clip = folder / "count.mp4";
  Make("-f lavfi -i \"color=size=160x96:rate=30,format=rgb24,geq=r='mod(N*16+X,256)':g='mod(X*2+N*8,256)':b='Y*2'\" "
       "-frames:v 90 -c:v libx264 -pix_fmt yuv420p -g 30",
       clip);
  return clip;
}

// Which of the frames first - 2 .. first + 2 the picture is closest to.
int ClosestFrame(const TBitmap& picture, const std::vector<TBitmap>& frames, int around) {
  // bestPsnr starts below any real PSNR, so the first candidate is always taken. The strict
  // comparison keeps the earlier frame on ties, and -1 comes back only when the window holds no
  // frame.
  int best = -1;
  double bestPsnr = -1;
  // The window is clamped to the list: around 0 searches frames 0 to 2, and around 89 of 90
  // searches frames 87 to 89.
  for (int i = std::max(0, around - 2); i <= std::min(int(frames.size()) - 1, around + 2); ++i)
    if (const double psnr = Psnr(picture, frames[size_t(i)]); psnr > bestPsnr) best = i, bestPsnr = psnr;
  return best;
}

TEST(ClipRead, ALowerRateDropsFramesEvenlyAndKeepsTheClock) {
  TTempFolder folder;
  const fs::path clip = MakeCountingClip(folder);
  const std::vector<TBitmap> source = DecodeVideo(clip, 160, 96);
  TVideoImportOptions options;
  options.FrameRate = 12;
  std::unique_ptr<TGifDocument> animation = ReadVideoClip(clip.string(), options);
  // 3 s at 12 frames per second gives 36 frames.
  ASSERT_EQ(animation->FrameItems().ItemCount(), 36);
  // 300 hundredths: the lower rate keeps the clip's full 3 s.
  EXPECT_EQ(TotalDelay(*animation), 300);
  std::vector<int> delays;
  // These delays match rounding each start time rather than each delay. The starts 0, 8.33, 16.67,
  // 25, 33.33 and 41.67 round to 0, 8, 17, 25, 33 and 42, whose differences are 8, 9, 8, 8 and 9.
  for (int i = 0; i < 5; ++i) delays.push_back(FrameDelay(*animation, i));
  EXPECT_EQ(delays, (std::vector<int>{8, 9, 8, 8, 9}));  // 8.33 on a clock of hundredths
  // Output frame k shows the source frame at or just before k / 12 s: 2.5 frames apart.
  for (int k : {0, 1, 2, 17, 35}) {
    // Integer division drops the half frame: k = 1 gives 2 (from 2.5), k = 17 gives 42 (from 42.5)
    // and k = 35 gives 87.
    const int shown = k * 30 / 12;
    // The closest frame among shown ± 2 must be shown itself, so a picture taken from a neighbour
    // fails here even if the PSNR bound below passes.
    EXPECT_EQ(ClosestFrame(FramePicture(*animation, k), source, shown), shown) << k;
    EXPECT_EQ(CompareBitmaps(FramePicture(*animation, k), source[size_t(shown)], TMatch::Psnr, 24), "") << k;
  }
}

TEST(ClipRead, StartLengthAndWidthChooseThePartAndScaleInProportion) {
  TTempFolder folder;
  const fs::path clip = MakeCountingClip(folder);
  const fs::path reference = folder / "part.mkv";
  // With -ss and -t after the input, the decoded frames are cut from 1 s to 2 s and scaled with
  // Lanczos to 80 x 48; the result is the reference the import is compared against.
  Make("-i '" + clip.string() + "' -ss 1 -t 1 -vf scale=80:48:flags=lanczos -c:v ffv1", reference);
  const std::vector<TBitmap> part = DecodeVideo(reference, 80, 48);
  ASSERT_EQ(part.size(), 30u);
  TVideoImportOptions options;
  options.Start = 1;
  options.Duration = 1;
  options.Width = 80;
  const TVideoImportEstimate estimate = EstimateVideoImport(ProbeVideoClip(clip.string()), options);
  EXPECT_EQ(estimate.Frames, 30);
  EXPECT_EQ(estimate.Width, 80);
  // Width 80 halves 160, so the height of 96 scales in proportion to 48.
  EXPECT_EQ(estimate.Height, 48);
  // 30 × (80 × 48 + 1024) = 30 × 4864 = 145920 bytes.
  EXPECT_EQ(estimate.Bytes, 30u * (80 * 48 + 1024));
  std::unique_ptr<TGifDocument> animation = ReadVideoClip(clip.string(), options);
  ASSERT_EQ(animation->FrameItems().ItemCount(), 30);
  EXPECT_EQ(animation->Width(), 80);
  EXPECT_EQ(animation->Height(), 48);
  EXPECT_EQ(TotalDelay(*animation), 100);
  for (int k : {0, 15, 29}) {
    // Frame k of the import must be frame k of the reference part, which begins at 1 s.
    EXPECT_EQ(ClosestFrame(FramePicture(*animation, k), part, k), k);
    EXPECT_EQ(CompareBitmaps(FramePicture(*animation, k), part[size_t(k)], TMatch::Psnr, 24), "") << k;
  }
}

TEST(ClipRead, VariableFrameTimesBecomeTheirOwnDelays) {
  TTempFolder folder;
  const fs::path clip = folder / "vfr.mkv";
  // Five frames 40 ms apart, then five 120 ms apart, then one more 280 ms later.
  Make("-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 11 "
       "-vf \"setpts='if(lt(N,5),N,if(lt(N,10),5+(N-5)*3,24))'\" -fps_mode vfr -c:v ffv1",
       clip);
  // With ticks of 1/25 s, the setpts expression gives the times 0 to 4, then 5, 8, 11, 14 and 17,
  // then 24. The gaps are 1 tick (40 ms), 3 ticks (120 ms) and 7 ticks (280 ms), which become 4,
  // 12 and 28 hundredths.
  std::unique_ptr<TGifDocument> animation = ReadVideoClip(clip.string());
  ASSERT_EQ(animation->FrameItems().ItemCount(), 11);
  std::vector<int> delays;
  // Only the first ten delays are checked; the eleventh frame has no later frame time in the clip
  // to measure against.
  for (int i = 0; i < 10; ++i) delays.push_back(FrameDelay(*animation, i));
  EXPECT_EQ(delays, (std::vector<int>{4, 4, 4, 4, 4, 12, 12, 12, 12, 28}));
}

TEST(ClipRead, ShowsEachFrameAsItComesAndCanBeCancelled) {
  TTempFolder folder;
  const fs::path clip = MakeCountingClip(folder);
  int shown = 0;
  std::vector<std::pair<int64_t, int64_t>> steps;
  TVideoProgress progress;
  // ShowFrame receives each frame already scaled to the asked width of 40.
  progress.ShowFrame = [&](const TBitmap& frame) {
    EXPECT_EQ(frame.Width(), 40);
    ++shown;
  };
  progress.Progress = [&](int64_t done, int64_t total) { steps.emplace_back(done, total); };
  // Cancelling after the third shown frame must throw with exactly three progress steps. This
  // shows that the cancel check follows each frame's showing and counting.
  progress.Cancelled = [&] { return shown >= 3; };
  TVideoImportOptions options;
  options.Width = 40;
  EXPECT_THROW(ReadVideoClip(clip.string(), options, progress), EVideoCancelled);
  EXPECT_EQ(shown, 3);
  // Each step reports frames done out of the clip's 90.
  EXPECT_EQ(steps, (std::vector<std::pair<int64_t, int64_t>>{{1, 90}, {2, 90}, {3, 90}}));
}

TEST(ClipRead, PreviewFramesComeFromTheAskedTime) {
  TTempFolder folder;
  const fs::path clip = MakeCountingClip(folder);
  const std::vector<TBitmap> source = DecodeVideo(clip, 160, 96);
  const TBitmap preview = VideoClipFrameAt(clip.string(), 2.0, 0);
  // The frame at 2 s, not one beside it; 2.5 s lies past the key frame at 2 s.
  EXPECT_EQ(ClosestFrame(preview, source, 60), 60);
  // 2.5 s at 30 fps is frame 75, fifteen frames after the keyframe at frame 60, so returning the
  // keyframe's picture would fail this check.
  EXPECT_EQ(ClosestFrame(VideoClipFrameAt(clip.string(), 2.5, 0), source, 75), 75);
  // Asking for a width of 100 gives a preview 100 pixels wide.
  EXPECT_EQ(VideoClipFrameAt(clip.string(), 0, 100).Width(), 100);
}

// Each unusable file gives its own clear text, naming the file; nothing is decoded
// when the budget is too small.
struct TBadClip {
  const char* Name;
  // Writes the unusable file at the path it is given.
  std::function<void(const fs::path&)> Make;
  // A phrase the error message must contain.
  const char* Text;
};

// Keeps the leading fraction keep of the file, rounded down: 0.5 of 1001 bytes keeps 500.
void Truncate(const fs::path& path, double keep) {
  std::vector<uint8_t> bytes = LoadBytes(path);
  bytes.resize(size_t(double(bytes.size()) * keep));
  SaveBytes(path, bytes);
}

// The bad files are plain text, an empty file, half an H.264 clip, sound alone, and a Matroska
// file whose codec ID is renamed. Each is written to the .mp4 name the test gives, whatever its
// real container.
const TBadClip badClips[] = {
    {"NotAVideo", [](const fs::path& p) { SaveBytes(p, {'h', 'e', 'l', 'l', 'o'}); }, "is not a video"},
    {"EmptyFile", [](const fs::path& p) { SaveBytes(p, {}); }, "is not a video"},
    {"Truncated",
     [](const fs::path& p) {
       // A real H.264 clip, cut to its first half.
       Make("-f lavfi -i testsrc=size=64x48:rate=10 -frames:v 10 -c:v libx264 -pix_fmt yuv420p", p);
       Truncate(p, 0.5);
     },
     "is not a video"},
    {"SoundOnly", [](const fs::path& p) { Make("-f lavfi -i sine=duration=0.2 -c:a aac", p); }, "has no video stream"},
    {"UnknownCodec",
     [](const fs::path& p) {
       // Encoded as Matroska first, because Matroska names the codec with the text ID "V_MPEG4",
       // which can be found and replaced.
       const fs::path mkv = fs::path(p).replace_extension(".mkv");
       Make("-f lavfi -i testsrc=size=64x48:rate=10 -frames:v 3 -c:v mpeg4", mkv);
       std::vector<uint8_t> bytes = LoadBytes(mkv);
       const std::string id = "V_MPEG4";
       auto at = std::search(bytes.begin(), bytes.end(), id.begin(), id.end());
       ASSERT_NE(at, bytes.end());
       // "V_ZPEG4" has the same seven bytes, so the element sizes stay right and only the codec
       // becomes unknown; copy_n leaves out the string's terminator.
       std::copy_n("V_ZPEG4", 7, at);
       // Saved under the test's .mp4 name even though the bytes are Matroska.
       SaveBytes(p, bytes);
     },
     "cannot be decoded here"},
};

void PrintTo(const TBadClip& c, std::ostream* os) { *os << c.Name; }

class ClipReadBadInput : public testing::TestWithParam<TBadClip> {};

TEST_P(ClipReadBadInput, SaysWhatIsWrongAndNamesTheFile) {
  TTempFolder folder;
  // Every case uses this name, and the message must quote it in double quotes.
  const fs::path clip = folder / "holiday.mp4";
  GetParam().Make(clip);
  const std::string text = ErrorText([&] { ReadVideoClip(clip.string()); });
  EXPECT_NE(text.find(GetParam().Text), std::string::npos) << text;
  EXPECT_NE(text.find("\"holiday.mp4\""), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Damaged, ClipReadBadInput, testing::ValuesIn(badClips),
                         [](const auto& info) { return std::string(info.param.Name); });

// A small WebP can declare a canvas of 16383 x 16383: refused before the decoder
// makes one.
TEST(ClipRead, AHugeWebPCanvasIsRefusedBeforeDecoding) {
  TTempFolder folder;
  const fs::path clip = folder / "huge.webp";
  Make("-f lavfi -i testsrc=size=32x32:rate=10 -frames:v 2 -c:v libwebp_anim -lossless 1", clip);
  std::vector<uint8_t> bytes = LoadBytes(clip);
  // Offset 12 is the first chunk's type after the 12-byte RIFF header. VP8X is the extended header
  // that carries the canvas size, so this check places the fields patched below.
  ASSERT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "VP8X");
  // Within VP8X, the canvas width and height less one are 24-bit little-endian values at offsets
  // 24 and 27; FE 3F 00 is 16382.
  for (size_t at : {24u, 27u}) bytes[at] = 0xFE, bytes[at + 1] = 0x3F, bytes[at + 2] = 0;  // 16383 less one
  SaveBytes(clip, bytes);
  const std::string text = ErrorText([&] { ReadVideoClip(clip.string()); });
  EXPECT_NE(text.find(GifText::PixelBudgetExceeded), std::string::npos) << text;
  EXPECT_NE(text.find("\"huge.webp\""), std::string::npos) << text;
}

TEST(ClipRead, TheBudgetIsCheckedBeforeAnythingIsDecoded) {
  TTempFolder folder;
  const fs::path clip = MakeCountingClip(folder);
  TEngineSettings settings;
  // 89 × 15360 = 1,367,040 pixels, against the clip's 90 × 15360 = 1,382,400.
  settings.MaxDocumentPixels = 89 * 160 * 96;  // one frame short of the clip
  int shown = 0;
  TVideoProgress progress;
  progress.ShowFrame = [&](const TBitmap&) { ++shown; };
  const std::string text = ErrorText([&] { ReadVideoClip(clip.string(), {}, progress, settings); });
  EXPECT_NE(text.find(GifText::PixelBudgetExceeded), std::string::npos) << text;
  EXPECT_NE(text.find("\"count.mp4\""), std::string::npos) << text;
  // No frame was shown, so the refusal came before any decoding.
  EXPECT_EQ(shown, 0);
  // Half the frame rate fits.
  TVideoImportOptions options;
  options.FrameRate = 15;
  // At 15 fps the import keeps 45 frames, 691,200 pixels, which is under the limit.
  EXPECT_EQ(ReadVideoClip(clip.string(), options, {}, settings)->FrameItems().ItemCount(), 45);
}
}  // namespace

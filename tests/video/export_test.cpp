// Exports: lossless WebP and APNG read back frame for frame equal to the GIF as
// ImageMagick composes it (through our reader and through another one), timing, loop
// and disposal carried; MP4 and WebM within a PSNR bound; what a format cannot hold
// said before writing; an export stopped half-way leaves the old file alone.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "animation_export.h"
#include "clip_frames.h"
#include "gif_extension.h"
#include "gif_frame.h"
#include "video_test_support.h"

namespace fs = std::filesystem;

namespace {
// RGBA frames, rows top first.
struct TRgbaFrame {
  // Width and Height are in pixels; Pixels holds four bytes a pixel in R, G, B, A order.
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
};

// Runs a shell command and throws with the command and its output when it exits non-zero.
void RunOrThrow(const std::string& command) {
  std::string output;
  if (RunCommand(command, &output) != 0) throw std::runtime_error(command + ": " + output);
}

// Reads a PAM file's WIDTH, HEIGHT and DEPTH from the text before ENDHDR. Other header keys and
// their values pass through the loop without matching anything.
TRgbaFrame ReadPam(const fs::path& path) {
  const std::vector<uint8_t> bytes = LoadBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  const size_t end = text.find("ENDHDR\n");
  if (end == std::string::npos) throw std::runtime_error("not a PAM: " + path.string());
  std::istringstream header(text.substr(0, end));
  TRgbaFrame frame;
  int depth = 0;
  for (std::string key; header >> key;) {
    if (key == "WIDTH") header >> frame.Width;
    if (key == "HEIGHT") header >> frame.Height;
    if (key == "DEPTH") header >> depth;
  }
  // Pixel data starts right after the seven bytes of "ENDHDR\n".
  const uint8_t* data = bytes.data() + end + 7;
  for (size_t i = 0; i < size_t(frame.Width) * frame.Height; ++i) {
    for (int c = 0; c < 3; ++c) frame.Pixels.push_back(data[i * depth + size_t(c)]);
    // Three-channel files get an opaque alpha of 255; four-channel files keep their own alpha.
    frame.Pixels.push_back(depth == 4 ? data[i * 4 + 3] : 255);
  }
  return frame;
}

// The GIF as ImageMagick composes it, frame by frame.
std::vector<TRgbaFrame> Coalesced(const fs::path& gif, const TTempFolder& folder) {
  // -coalesce writes every frame as the full canvas after disposal, numbered im-000.pam,
  // im-001.pam and so on; the loop below stops at the first number with no file.
  RunOrThrow("/usr/bin/convert '" + gif.string() + "' -coalesce '" + (folder / "im-%03d.pam").string() + "'");
  std::vector<TRgbaFrame> frames;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "im-%03d.pam", i);
    if (!fs::exists(folder / name)) break;
    frames.push_back(ReadPam(folder / name));
  }
  return frames;
}

// FFmpeg's command-line decode of a clip in RGBA.
std::vector<TRgbaFrame> FfmpegFrames(const fs::path& clip, int width, int height) {
  const fs::path raw = fs::path(clip).replace_extension(".rgba");
  // passthrough keeps each decoded frame once, neither dropping nor repeating any to hold a
  // constant rate.
  RunOrThrow("ffmpeg -v error -y -i '" + clip.string() + "' -fps_mode passthrough -f rawvideo -pix_fmt rgba '" + raw.string() + "'");
  const std::vector<uint8_t> bytes = LoadBytes(raw);
  const size_t size = size_t(width) * height * 4;
  std::vector<TRgbaFrame> frames;
  // The raw file is cut into frames of width × height × 4 bytes, so a 96 x 64 frame is 24576
  // bytes; a trailing partial block is dropped.
  for (size_t at = 0; at + size <= bytes.size(); at += size)
    frames.push_back({width, height, std::vector<uint8_t>(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + size))});
  return frames;
}

// "" when equal: the same transparency, and the same colour wherever a pixel shows.
std::string Difference(const TRgbaFrame& a, const TRgbaFrame& b) {
  // Sizes are compared first, so the pixel loop can walk both vectors together.
  if (a.Width != b.Width || a.Height != b.Height)
    return "size " + std::to_string(a.Width) + "x" + std::to_string(a.Height) + " against " +
           std::to_string(b.Width) + "x" + std::to_string(b.Height);
  for (size_t i = 0; i < a.Pixels.size(); i += 4) {
    // Only whether alpha is zero is compared, and colour only where the pixel shows, so any colour
    // under full transparency passes.
    const bool shown = a.Pixels[i + 3] != 0;
    // The first mismatch is given as x,y: byte 168 of a frame 40 pixels wide is pixel 42, reported
    // as "2,1".
    if (shown != (b.Pixels[i + 3] != 0) || (shown && !std::equal(&a.Pixels[i], &a.Pixels[i + 3], &b.Pixels[i])))
      return "pixel " + std::to_string(i / 4 % size_t(a.Width)) + "," + std::to_string(i / 4 / size_t(a.Width));
  }
  return "";
}

// Computes PSNR over the three colour channels, after laying each frame over white.
double PsnrOverWhite(const TRgbaFrame& a, const TRgbaFrame& b) {
  double sum = 0;
  for (size_t i = 0; i < a.Pixels.size(); i += 4)
    for (int c = 0; c < 3; ++c) {
      // Blends c × a / 255 + 255 × (255 − a) / 255: alpha 0 gives 255 whatever the colour, and
      // alpha 255 gives the colour itself.
      auto over = [&](const TRgbaFrame& f) {
        return (f.Pixels[i + c] * f.Pixels[i + 3] + 255.0 * (255 - f.Pixels[i + 3])) / 255;
      };
      const double d = over(a) - over(b);
      sum += d * d;
    }
  const double mse = sum / double(a.Pixels.size() / 4 * 3);
  // Identical frames have zero error and get 99, so there is no division by zero.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255 / mse);
}

// Adds a graphic control extension when the frame has none, then sets its delay in hundredths and
// its GIF disposal code. The codes are 0 unspecified, 1 leave in place, 2 restore background and 3
// restore previous.
void SetControl(TGifFrame& frame, int delay, int disposal) {
  if (!frame.ControlExtension())
    frame.FrameExtensions().AppendItem(std::make_unique<TGifGraphicControlExtension>(&frame));
  frame.ControlExtension()->SetDelayHundredths(delay);
  frame.ControlExtension()->SetDisposalMode(disposal);
}

// 40 x 30, five frames: offsets, a frame with holes cleared to the background after
// it, one restored to what was before it, local colour maps, a loop count of 2.
fs::path MakeLayeredGif(const TTempFolder& folder) {
  TGifDocument document;
  struct TPart {
    TBitmap Picture;
    int Left, Top, Delay, Disposal;
  };
  TBitmap holes = PalettePicture(16, 12, 8, 20);
  PunchHoles(holes);
  TBitmap restored = ColorPicture(20, 20);
  PunchHoles(restored);
  // The start times follow from the delays: 0, 7, 19, 24 and 27 hundredths. The disposals are 1,
  // 2, 3, 1 and 0 in GIF's numbering.
  const TPart parts[] = {{PalettePicture(40, 30, 8, 50), 0, 0, 7, 1},
                         {holes, 10, 5, 12, 2},
                         {restored, 18, 8, 5, 3},
                         {PalettePicture(8, 8, 4, 10), 30, 20, 3, 1},
                         {PalettePicture(10, 10, 8, 30), 0, 0, 20, 0}};
  for (const TPart& part : parts) {
    const int index = document.AppendFrame(part.Picture);
    TGifFrame& frame = *document.FrameItems().FrameAt(index);
    frame.SetFrameBounds(part.Left, part.Top, part.Picture.Width(), part.Picture.Height());
    SetControl(frame, part.Delay, part.Disposal);
    // Only the first frame gets the loop extension, moved to the front of its extension list,
    // ahead of the control extension added just before.
    if (index == 0) {
      auto loop = std::make_unique<TGifLoopExtension>(&frame);
      loop->LoopCount = 2;
      const int at = frame.FrameExtensions().AppendItem(std::move(loop));
      frame.FrameExtensions().MoveItem(at, 0);
    }
  }
  const fs::path gif = folder / "layered.gif";
  document.SaveToFile(gif.string());
  return gif;
}

std::unique_ptr<TGifDocument> Load(const fs::path& gif) {
  auto document = std::make_unique<TGifDocument>();
  document->LoadFromFile(gif.string());
  return document;
}

struct TLosslessCase {
  const char* Name;
  const char* File;
};

void PrintTo(const TLosslessCase& c, std::ostream* os) { *os << c.Name; }

class LosslessExport : public testing::TestWithParam<TLosslessCase> {};

TEST_P(LosslessExport, ReadsBackFrameForFrameWithItsTimesAndLoops) {
  TTempFolder folder;
  const fs::path gif = MakeLayeredGif(folder);
  const std::vector<TRgbaFrame> meant = Coalesced(gif, folder);
  ASSERT_EQ(meant.size(), 5u);
  std::unique_ptr<TGifDocument> document = Load(gif);
  ASSERT_EQ(document->Width(), 40);
  const fs::path out = folder / GetParam().File;
  const TExportFormat format = *ExportFormatForName(out.string());
  // An empty list means the format holds everything in this GIF.
  EXPECT_TRUE(ExportLosses(*document, format, {}).empty());
  const TExportCheck check = ExportAnimation(*document, out.string(), format);
  EXPECT_EQ(check.Frames, 5);
  // An infinite worst PSNR means the written frames matched the GIF exactly.
  EXPECT_TRUE(std::isinf(check.WorstPsnr));

  // Our reader: every frame at its time.
  TClipFrameReader reader(out.string());
  // Each start is the sum of the delays before it: 7, 7 + 12, then + 5 and + 3 hundredths.
  const double starts[] = {0, 0.07, 0.19, 0.24, 0.27};
  for (size_t i = 0; i < meant.size(); ++i) {
    ASSERT_TRUE(reader.Next()) << i;
    EXPECT_NEAR(reader.Time(), starts[i], 0.001) << i;
    EXPECT_EQ(Difference({reader.Width(), reader.Height(), reader.Rgba()}, meant[i]), "") << "frame " << i;
  }
  // There is no sixth frame.
  EXPECT_FALSE(reader.Next());

  // Another reader, and the loop count as the file holds it (a GIF loop count of 2
  // repeats twice after the first showing).
  std::vector<TRgbaFrame> other;
  if (format == TExportFormat::WebP) {
    // A GIF loop count of 2 repeats plus the first showing makes 3 plays.
    EXPECT_EQ(reader.Loop(), 3);
    // libwebp's own decoder is the reader above (ImageMagick 6 composes WebP frames
    // after a cleared one wrongly); its structure through webpmux.
    std::string info;
    ASSERT_EQ(RunCommand("webpmux -info '" + out.string() + "'", &info), 0) << info;
    EXPECT_NE(info.find("Number of frames: 5"), std::string::npos) << info;
    EXPECT_NE(info.find("Loop Count : 3"), std::string::npos) << info;
    // The WebP branch ends here; other is filled and compared only for APNG.
    return;
  } else {
    const std::vector<uint8_t> bytes = LoadBytes(out);
    const std::string text(bytes.begin(), bytes.end());
    const size_t actl = text.find("acTL");
    ASSERT_NE(actl, std::string::npos);
    // acTL data holds two 4-byte big-endian counts after the type, frames first and then plays;
    // their low bytes sit at offsets 7 and 11.
    EXPECT_EQ(bytes[actl + 7], 5);   // frames
    EXPECT_EQ(bytes[actl + 11], 3);  // plays
    // Disposal per frame as the GIF had it: none, background, previous, none, none.
    std::vector<int> disposals;
    for (size_t at = text.find("fcTL"); at != std::string::npos; at = text.find("fcTL", at + 4))
      disposals.push_back(bytes[at + 4 + 24]);
    EXPECT_EQ(disposals, (std::vector<int>{0, 1, 2, 0, 0}));
    // FFmpeg's APNG decode is the second reader.
    other = FfmpegFrames(out, 40, 30);
  }
  ASSERT_EQ(other.size(), meant.size());
  for (size_t i = 0; i < meant.size(); ++i) EXPECT_EQ(Difference(other[i], meant[i]), "") << "frame " << i;
}

INSTANTIATE_TEST_SUITE_P(Formats, LosslessExport,
                         testing::Values(TLosslessCase{"WebP", "out.webp"}, TLosslessCase{"Apng", "out.png"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A clip made into a GIF, then into a video: within a PSNR bound of the GIF's frames.
class VideoExport : public testing::TestWithParam<const char*> {};

TEST_P(VideoExport, StaysCloseToTheFramesAndKeepsTheirTimes) {
  TTempFolder folder;
  const fs::path clip = folder / "source.mkv";
  // A lossless source of 12 frames at 10 fps; read into a GIF, it gives 12 frames of 10 hundredths
  // each.
  RunOrThrow("ffmpeg -v error -y -f lavfi -i testsrc2=size=96x64:rate=10 -frames:v 12 -c:v ffv1 '" + clip.string() + "'");
  std::unique_ptr<TGifDocument> made = ReadVideoClip(clip.string());
  const fs::path gif = folder / "made.gif";
  made->SaveToFile(gif.string());
  const std::vector<TRgbaFrame> meant = Coalesced(gif, folder);
  std::unique_ptr<TGifDocument> document = Load(gif);
  const fs::path out = folder / GetParam();
  const TExportFormat format = *ExportFormatForName(out.string());
  const TExportCheck check = ExportAnimation(*document, out.string(), format);
  EXPECT_EQ(check.Frames, 12);
  // The export's own check must reach the floor it reports.
  EXPECT_GE(check.WorstPsnr, check.Floor);
  const std::vector<TRgbaFrame> decoded = FfmpegFrames(out, 96, 64);
  ASSERT_EQ(decoded.size(), meant.size());
  // Frames are compared over white, so a pixel transparent in the coalesced GIF matches white in
  // the opaque video.
  for (size_t i = 0; i < meant.size(); ++i) EXPECT_GE(PsnrOverWhite(decoded[i], meant[i]), 24) << "frame " << i;
  std::string output;
  RunCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of default=nw=1:nk=1 '" + out.string() + "'",
             &output);
  std::istringstream times(output);
  std::vector<double> starts;
  for (double t; times >> t;) starts.push_back(t);
  ASSERT_EQ(starts.size(), 12u);
  // Twelve frames 0.1 s apart: the last starts at 11 × 0.1 = 1.1 s.
  EXPECT_NEAR(starts[11], 1.1, 0.002);
}

INSTANTIATE_TEST_SUITE_P(Formats, VideoExport, testing::Values("out.mp4", "out.webm"),
                         [](const auto& info) { return std::string(fs::path(info.param).extension().string().substr(1)); });

// Frames without a delay: browsers show them for a tenth, and so do the formats that
// need a time for every frame; APNG keeps the GIF's own.
TEST(Export, FramesWithoutADelayPlayForATenthWhereAFrameNeedsATime) {
  TTempFolder folder;
  TGifDocument document;
  // Three frames, each with delay 0 and disposal 1.
  for (int i = 0; i < 3; ++i) SetControl(*document.FrameItems().FrameAt(document.AppendFrame(PalettePicture(16, 8, 8, 40 + i))), 0, 1);
  const fs::path gif = folder / "fast.gif";
  document.SaveToFile(gif.string());
  std::unique_ptr<TGifDocument> loaded = Load(gif);
  const std::vector<std::string> losses = ExportLosses(*loaded, TExportFormat::WebP, {});
  ASSERT_EQ(losses.size(), 1u);
  // The single WebP loss says that the zero delays will play for 10 hundredths; APNG keeps zero
  // and reports nothing.
  EXPECT_NE(losses[0].find("play for 10"), std::string::npos);
  EXPECT_TRUE(ExportLosses(*loaded, TExportFormat::APNG, {}).empty());
  for (const char* name : {"fast.webp", "fast.mp4"}) {
    SCOPED_TRACE(name);
    const fs::path out = folder / name;
    EXPECT_EQ(ExportAnimation(*loaded, out.string(), *ExportFormatForName(name)).Frames, 3);
    TClipFrameReader reader(out.string());
    std::vector<double> starts;
    while (reader.Next()) starts.push_back(reader.Time());
    ASSERT_EQ(starts.size(), 3u);
    // Starts of 0, 0.1 and 0.2 s give a tenth to each frame.
    EXPECT_NEAR(starts[2], 0.2, 0.002);
  }
}

TEST(ExportLosses, AreSaidForWhatTheFormatCannotHold) {
  TTempFolder folder;
  std::unique_ptr<TGifDocument> document = Load(MakeLayeredGif(folder));
  const std::vector<std::string> mp4 = ExportLosses(*document, TExportFormat::MP4, {});
  auto says = [](const std::vector<std::string>& losses, const std::string& what) {
    return std::any_of(losses.begin(), losses.end(), [&](const std::string& s) { return s.find(what) != s.npos; });
  };
  EXPECT_TRUE(says(mp4, "MP4 has no transparency")) << testing::PrintToString(mp4);
  // The layered GIF has transparent holes and a loop count of 2, and MP4 names both as losses.
  EXPECT_TRUE(says(mp4, "no loop count"));
  EXPECT_FALSE(says(mp4, "even width"));  // 40 x 30
  TExportOptions once;
  once.Loop = 1;
  // With Loop = 1, no WebM loss mentions looping.
  EXPECT_FALSE(says(ExportLosses(*document, TExportFormat::WebM, once), "loop"));
  EXPECT_TRUE(ExportLosses(*document, TExportFormat::WebP, {}).empty());
}

TEST(Export, StoppedHalfWayLeavesTheOldFileAndNoOther) {
  TTempFolder folder;
  std::unique_ptr<TGifDocument> document = Load(MakeLayeredGif(folder));
  for (const char* name : {"old.webp", "old.png", "old.mp4"}) {
    SCOPED_TRACE(name);
    const fs::path out = folder / name;
    SaveBytes(out, {'o', 'l', 'd'});
    int frames = 0;
    TVideoProgress progress;
    progress.Progress = [&](int64_t, int64_t) { ++frames; };
    // Cancelled turns true after the second progress call, so each export stops before reaching
    // the fifth frame.
    progress.Cancelled = [&] { return frames >= 2; };
    EXPECT_THROW(ExportAnimation(*document, out.string(), *ExportFormatForName(name), {}, progress), EVideoCancelled);
    // The earlier three-byte file is unchanged.
    EXPECT_EQ(LoadBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
  }
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder.Path())) left.push_back(entry.path().filename().string());
  // directory_iterator has no set order, so the names are sorted before the comparison, which also
  // shows that no temporary file was left behind.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"layered.gif", "old.mp4", "old.png", "old.webp"}));
}
}  // namespace

// Writing: one uncompressed 8-bit palette stream at the animation's size. Each video
// frame is the logical screen as the animation shows it once that frame is drawn
// (frames at their positions, transparent pixels showing what lies beneath,
// disposal applied between frames), so frames of any size and position fit.
#include <algorithm>

#include <cstdio>
#include <memory>
#include <utility>

#include "avi_file.h"
#include "avi_stream_header.h"
#include "color_reduction.h"
#include "dib.h"
#include "ffmpeg_handles.h"
#include "gif_errors.h"
#include "palettes.h"
#include "replacing_file.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {
[[noreturn]] void Fail(const char* text) { throw EAviError(text); }

// Hundredths of a second are the time unit: a frame of delay d lasts d / 100 s.
constexpr int Rate = 100;
// Screens above this many pixels are refused before the frame buffers are made.
constexpr uint64_t MaxScreenPixels = uint64_t(1) << 28;

class TVideoWriter {
public:
  TVideoWriter(const std::string& path, TGifDocument& animation, const TAviProgress& progress)
      : path_(path), file_(path), temp_(file_.TempPath()), animation_(animation), progress_(progress) {}
  ~TVideoWriter();
  void Write();

private:
  void CreateFile();
  void MeasureBitmap();
  void ChooseScaleAndPalette();
  void CreateStream();
  void SetFormat();
  void WriteFrames();
  void Finish();
  void WriteTiming();
  template <typename Visit>
  void ComposeFrames(Visit visit);
  TPalette PaletteOfFrames();
  void DrawFrame(TGifFrame& frame);
  void DisposeFrame(TGifFrame& frame, const TBitmap& before);

  const std::string path_;
  TReplacingFile file_;  // the new video under a name of its own until Finish
  const std::string temp_;
  TGifDocument& animation_;
  const TAviProgress& progress_;
  TOutputHandle output_;
  AVStream* stream_ = nullptr;
  int width_ = 0, height_ = 0;
  TDIBSizes sizes_;
  int scale_ = 0;
  bool dither_ = false;
  TPalette palette_;
  TRGB background_;
  TBitmap screen_;
};

TVideoWriter::~TVideoWriter() {
  // The muxer lets go of the new file first; file_ then removes it unless finished.
  output_.reset();
}

void TVideoWriter::Write() {
  OpenVideoLibrary(AviText::CreateFileFailed);
  CreateFile();
  MeasureBitmap();
  ChooseScaleAndPalette();
  CreateStream();
  SetFormat();
  WriteFrames();
  Finish();
}

// The video is made beside the target and replaces it only when complete.
void TVideoWriter::CreateFile() {
  if (file_.OpenError()) Fail(AviText::CreateFileFailed);
  AVFormatContext* context = nullptr;
  if (VideoLibrary().avformat_alloc_output_context2(&context, nullptr, "avi", temp_.c_str()) < 0 || !context)
    Fail(AviText::CreateFileFailed);
  output_.reset(context);
  if (VideoLibrary().avio_open(&output_->pb, temp_.c_str(), AVIO_FLAG_WRITE) < 0) Fail(AviText::CreateFileFailed);
}

void TVideoWriter::MeasureBitmap() {
  width_ = animation_.Width();
  height_ = animation_.Height();
  if (animation_.FrameItems().ItemCount() == 0 || width_ <= 0 || height_ <= 0 ||
      uint64_t(width_) * uint64_t(height_) > MaxScreenPixels)
    Fail(AviText::BitmapInfoFailed);
  screen_ = TBitmap(width_, height_, 24);
  sizes_ = DIBSizes(screen_, 8);
  if (sizes_.HeaderSize == 0) Fail(AviText::BitmapInfoFailed);
}

// One delay for the whole stream: the first frame's that is not 0 (1 when there is
// none). The stream's one palette is the global map when no frame has its own;
// otherwise it is made from the colours the frames show.
void TVideoWriter::ChooseScaleAndPalette() {
  bool localMaps = false;
  for (const auto& frame : animation_.FrameItems()) {
    if (frame->OwnColorMap().ColorCount() > 0) localMaps = true;
    if (scale_ == 0 && frame->ControlExtension()) scale_ = frame->ControlExtension()->DelayHundredths();
  }
  if (scale_ == 0) scale_ = 1;
  TGifGlobalColorMap& global = animation_.ScreenColorMap();
  const int background = animation_.ScreenHeader().BackgroundIndex();
  if (background < global.ColorCount()) background_ = global.EntryAt(background);
  if (localMaps || global.ColorCount() == 0)
    palette_ = PaletteOfFrames();
  else
    palette_.assign(global.Entries(), global.Entries() + global.ColorCount());
}

// Every colour the screens show when there are at most 256 of them, so each frame
// keeps its colours exactly; else 256 chosen from a sample of every screen, with
// error diffusion on writing.
TPalette TVideoWriter::PaletteOfFrames() {
  std::vector<uint64_t> seen(size_t(1) << 18);  // one bit per 24-bit colour
  TPalette colors;
  const uint64_t total = uint64_t(width_) * uint64_t(height_) * uint64_t(animation_.FrameItems().ItemCount());
  constexpr uint64_t SamplePixels = uint64_t(1) << 20;
  const uint64_t step = std::max<uint64_t>(1, (total + SamplePixels - 1) / SamplePixels);
  std::vector<TRGB> sample;
  uint64_t counted = 0;
  ComposeFrames([&](int, const TBitmap* screen) {
    if (!screen) return;
    for (int y = 0; y < height_; ++y) {
      const uint8_t* row = screen->ScanLine(y);
      for (int x = 0; x < width_; ++x, ++counted) {
        const TRGB c{row[3 * x], row[3 * x + 1], row[3 * x + 2]};
        if (counted % step == 0) sample.push_back(c);
        if (colors.size() > 256) continue;
        const uint32_t key = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
        if (seen[key >> 6] & (uint64_t(1) << (key & 63))) continue;
        seen[key >> 6] |= uint64_t(1) << (key & 63);
        colors.push_back(c);
      }
    }
  });
  if (colors.empty()) colors.push_back(background_);
  if (colors.size() <= 256) return colors;
  dither_ = true;
  const int columns = 1024, rows = int((sample.size() + columns - 1) / columns);
  TBitmap mosaic(columns, rows, 24);
  for (size_t i = 0; i < size_t(columns) * size_t(rows); ++i)
    mosaic.SetColorAt(int(i % columns), int(i / columns), sample[std::min(i, sample.size() - 1)]);
  TBitmap chosen = ReduceBitmapColors(mosaic, ReductionBestQuality, DitherNearest, {}, 8);
  if (chosen.Empty() || chosen.Palette().empty()) return MakeWebSafePalette();
  return chosen.Palette();
}

void TVideoWriter::CreateStream() {
  stream_ = VideoLibrary().avformat_new_stream(output_.get(), nullptr);
  if (!stream_) Fail(AviText::CreateStreamFailed);
  AVCodecParameters& format = *stream_->codecpar;
  format.codec_type = AVMEDIA_TYPE_VIDEO;
  format.codec_id = AV_CODEC_ID_RAWVIDEO;
  format.codec_tag = 0;  // uncompressed device-independent bitmap
  format.format = AV_PIX_FMT_PAL8;
  format.bits_per_coded_sample = 8;
  format.width = width_;
  format.height = height_;
  stream_->time_base = AVRational{scale_, Rate};
  stream_->avg_frame_rate = AVRational{Rate, scale_};
}

void TVideoWriter::SetFormat() {
  // Rows go bottom up, as device-independent bitmaps store them.
  AVDictionary* options = nullptr;
  VideoLibrary().av_dict_set(&options, "flipped_raw_rgb", "1", 0);
  const int written = VideoLibrary().avformat_write_header(output_.get(), &options);
  VideoLibrary().av_dict_free(&options);
  if (written < 0) Fail(AviText::SetFormatFailed);
}

// Calls visit(i, screen) with the screen as the animation shows it once frame i is
// drawn, or with null for a blank frame, which leaves the screen as it was.
template <typename Visit>
void TVideoWriter::ComposeFrames(Visit visit) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) screen_.SetColorAt(x, y, background_);
  TGifFrameList& frames = animation_.FrameItems();
  for (int i = 0; i < frames.ItemCount(); ++i) {
    TGifFrame& frame = *frames.FrameAt(i);
    if (frame.IsBlank()) {
      visit(i, nullptr);
      continue;
    }
    const bool restores = frame.ControlExtension() && frame.ControlExtension()->DisposalMode() == DisposalPrevious;
    TBitmap before;
    if (restores) before = screen_;
    DrawFrame(frame);
    visit(i, &screen_);
    DisposeFrame(frame, before);
  }
}

void TVideoWriter::WriteFrames() {
  TPacketHandle packet(VideoLibrary().av_packet_alloc());
  if (!packet) Fail(AviText::AddFrameFailed);
  std::vector<uint8_t> header(sizes_.HeaderSize);
  bool paletteSent = false;
  ComposeFrames([&](int i, const TBitmap* screen) {
    if (progress_.SetPosition) progress_.SetPosition(i);
    if (!screen) {
      // An empty chunk keeps the position: players show the frame before again.
      packet->stream_index = stream_->index;
      packet->pts = packet->dts = i;
      packet->duration = 1;
      if (VideoLibrary().av_write_frame(output_.get(), packet.get()) < 0) Fail(AviText::AddFrameFailed);
      return;
    }
    TBitmap picture = ReduceBitmapColors(*screen, ReductionPalette, dither_ ? DitherFloydSteinberg : DitherNearest,
                                         palette_, 8);
    if (picture.Empty() || VideoLibrary().av_new_packet(packet.get(), int(sizes_.ImageSize)) < 0) Fail(AviText::AddFrameFailed);
    ReadDIB(picture, &palette_, header.data(), 8, packet->data);
    if (!paletteSent) {
      // The one palette of the stream goes with its first frame.
      auto* entries = reinterpret_cast<uint32_t*>(
          VideoLibrary().av_packet_new_side_data(packet.get(), AV_PKT_DATA_PALETTE, AVPALETTE_SIZE));
      if (!entries) Fail(AviText::AddFrameFailed);
      for (size_t c = 0; c < 256; ++c) {
        const TRGB rgb = c < palette_.size() ? palette_[c] : TRGB{};
        entries[c] = 0xFF000000u | (uint32_t(rgb.r) << 16) | (uint32_t(rgb.g) << 8) | rgb.b;
      }
      paletteSent = true;
    }
    packet->stream_index = stream_->index;
    packet->pts = packet->dts = i;
    packet->duration = 1;
    packet->flags |= AV_PKT_FLAG_KEY;
    if (VideoLibrary().av_write_frame(output_.get(), packet.get()) < 0) Fail(AviText::AddFrameFailed);
    VideoLibrary().av_packet_unref(packet.get());
  });
}

void TVideoWriter::Finish() {
  if (VideoLibrary().av_write_trailer(output_.get()) < 0 || VideoLibrary().avio_closep(&output_->pb) < 0) Fail(AviText::AddFrameFailed);
  output_.reset();
  WriteTiming();
  if (file_.Commit() != 0) Fail(AviText::CreateFileFailed);
}

// The muxer stores the time base in lowest terms (a delay of 10 as 1 / 10); the
// stream header gets the rate of 100 and the delay as scale, the same timing.
void TVideoWriter::WriteTiming() {
  std::optional<TAviStreamHeader> header = ReadVideoStreamHeader(temp_);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(temp_.c_str(), "r+b"), std::fclose);
  if (!header || !file) Fail(AviText::SetFormatFailed);
  uint8_t fields[8];
  for (int i = 0; i < 4; ++i) {
    fields[i] = uint8_t(uint32_t(scale_) >> (8 * i));
    fields[4 + i] = uint8_t(uint32_t(Rate) >> (8 * i));
  }
  if (std::fseek(file.get(), long(header->FieldsAt + ScaleOffset), SEEK_SET) != 0 ||
      std::fwrite(fields, 1, sizeof fields, file.get()) != sizeof fields || std::fclose(file.release()) != 0)
    Fail(AviText::SetFormatFailed);
}

// The frame's pixels at its place on the screen, clipped to it; transparent pixels
// leave the screen as it was.
void TVideoWriter::DrawFrame(TGifFrame& frame) {
  TGifColorMap& map = frame.EffectiveColorMap();
  const int transparent = frame.TransparentIndex();
  const int left = frame.FrameLeft(), top = frame.FrameTop();
  const int right = std::min(left + frame.FrameWidth(), width_);
  const int bottom = std::min(top + frame.FrameHeight(), height_);
  const uint8_t* pixels = std::as_const(frame).PixelData();
  for (int y = top; y < bottom; ++y) {
    const uint8_t* row = pixels + size_t(y - top) * frame.FrameWidth();
    uint8_t* out = screen_.ScanLine(y);
    for (int x = left; x < right; ++x) {
      const int index = row[x - left];
      if (index == transparent) continue;
      const TRGB c = index < map.ColorCount() ? map.EntryAt(index) : TRGB{};
      out[3 * x] = c.r;
      out[3 * x + 1] = c.g;
      out[3 * x + 2] = c.b;
    }
  }
}

void TVideoWriter::DisposeFrame(TGifFrame& frame, const TBitmap& before) {
  if (!frame.ControlExtension()) return;
  switch (frame.ControlExtension()->DisposalMode()) {
    case DisposalBackground:
      for (int y = frame.FrameTop(); y < std::min(frame.FrameTop() + frame.FrameHeight(), height_); ++y)
        for (int x = frame.FrameLeft(); x < std::min(frame.FrameLeft() + frame.FrameWidth(), width_); ++x)
          screen_.SetColorAt(x, y, background_);
      break;
    case DisposalPrevious:
      screen_ = before;
      break;
    default:
      break;
  }
}
}  // namespace

void WriteAVIFile(const std::string& path, TGifDocument& animation, const TAviProgress& progress) {
  TVideoWriter(path, animation, progress).Write();
}

void SaveAnimationAsAVI(const TGifDocument& document, const std::string& path, const TAviProgress& progress) {
  // Colour maps are not merged first: with more than 256 colours in all, a merged map
  // would shift colours the video's own palette keeps.
  TGifDocument copy(document.Settings());
  copy.Assign(&document);
  WriteAVIFile(path, copy, progress);
}

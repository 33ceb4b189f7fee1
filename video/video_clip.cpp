// Reading clips: a frame source (the video libraries, or libwebp for animated WebP)
// gives decoded frames with their times; the importer keeps those on the output
// clock and turns each kept frame into an animation frame as it comes.
#include "video_clip.h"

#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "avi_errors.h"
#include "clip_frames.h"

#include "ffmpeg_handles.h"
#include "gif_errors.h"
#include "gif_extension.h"
#include "gif_frame.h"

namespace {
// What one frame costs at the least, in pixels of the document's budget.
constexpr uint64_t FrameOverhead = 1024;
// Animated WebP files are read whole; larger ones are refused rather than loaded.
constexpr uintmax_t MaxWebPFileBytes = uintmax_t(1) << 30;
// And canvases above this many pixels (four bytes each in the decoder).
constexpr uint64_t MaxWebPCanvasPixels = uint64_t(1) << 26;

// Messages start with the file's name only, in quotes: a path such as media/a.mp4 gives "a.mp4",
// followed by the text passed to Fail.
std::string Named(const std::string& path) { return "\"" + std::filesystem::path(path).filename().string() + "\""; }

// Every reading failure in this file ends here, so callers see one EVideoError type whose text
// begins with the quoted name.
[[noreturn]] void Fail(const std::string& path, const std::string& what) { throw EVideoError(Named(path) + what); }

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The extension without its dot, in lower case: "Clip.MP4" gives "mp4". A name without an
// extension gives an empty string, which matches no known extension.
std::string ExtensionOf(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  return Lower(extension.empty() ? extension : extension.substr(1));
}

// The size comes from the file system and is checked against the limit before any buffer is
// allocated.
std::vector<uint8_t> ReadWhole(const std::string& path, uintmax_t limit) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) Fail(path, " cannot be read: " + error.message());
  if (size > limit) Fail(path, " is too large to read");
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(size);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) Fail(path, " cannot be read");
  return bytes;
}

// A PNG with an animation control chunk before its first image data.
bool HoldsPngAnimation(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  uint8_t signature[8];
  if (!in.read(reinterpret_cast<char*>(signature), 8) || std::memcmp(signature, "\x89PNG\r\n\x1a\n", 8) != 0)
    return false;
  // Each chunk header holds a big-endian length and a type; the data and the four-byte CRC after
  // it are skipped. The walk gives up as not animated after 64 chunks or on a short read.
  for (int chunks = 0; chunks < 64; ++chunks) {
    uint8_t head[8];
    if (!in.read(reinterpret_cast<char*>(head), 8)) return false;
    const uint32_t length = (uint32_t(head[0]) << 24) | (uint32_t(head[1]) << 16) | (uint32_t(head[2]) << 8) | head[3];
    // The animation control chunk must precede the first IDAT, so meeting IDAT first means a still
    // image.
    if (std::memcmp(head + 4, "acTL", 4) == 0) return true;
    if (std::memcmp(head + 4, "IDAT", 4) == 0) return false;
    in.seekg(std::streamoff(length) + 4, std::ios::cur);
  }
  return false;
}

// An APNG's frame count and total time from its control chunks: the video
// libraries know neither before decoding.
bool ApngTiming(const std::string& path, int64_t& frames, double& seconds) {
  std::ifstream in(path, std::ios::binary);
  uint8_t signature[8];
  if (!in.read(reinterpret_cast<char*>(signature), 8)) return false;
  frames = 0;
  seconds = 0;
  // Takes the frame count from acTL and sums every fcTL delay. Other chunks are skipped along with
  // their CRC, and the walk stops at IEND or at the end of the file.
  for (uint8_t head[8]; in.read(reinterpret_cast<char*>(head), 8);) {
    const uint32_t length = (uint32_t(head[0]) << 24) | (uint32_t(head[1]) << 16) | (uint32_t(head[2]) << 8) | head[3];
    if (std::memcmp(head + 4, "acTL", 4) == 0 || std::memcmp(head + 4, "fcTL", 4) == 0) {
      uint8_t body[26] = {};
      // Both control chunks fit in 26 bytes. A longer one, or a short read, makes the result
      // unusable.
      if (length > sizeof body || !in.read(reinterpret_cast<char*>(body), length)) return false;
      // The first four bytes of acTL are the big-endian frame count.
      if (head[4] == 'a') frames = (int64_t(body[0]) << 24) | (body[1] << 16) | (body[2] << 8) | body[3];
      if (head[4] == 'f' && length == 26) {
        // The delay is a 16-bit numerator and a 16-bit denominator at bytes 20 to 23. A zero
        // denominator counts as 100, so a delay of 5/0 adds 0.05 s.
        const int numerator = (body[20] << 8) | body[21], denominator = (body[22] << 8) | body[23];
        seconds += double(numerator) / (denominator ? denominator : 100);
      }
      // Skips the CRC after the body just read.
      in.seekg(4, std::ios::cur);
    } else if (std::memcmp(head + 4, "IEND", 4) == 0) {
      break;
    } else {
      in.seekg(std::streamoff(length) + 4, std::ios::cur);
    }
  }
  // Only a file whose acTL declares at least one frame counts as timed.
  return frames > 0;
}

// A decoded picture the importer holds: planes as the video libraries describe them.
struct TPictureView {
  // Borrowed pointers into a source's held frame, in the layout that sws_scale takes. They stay
  // valid only until that source's next Hold.
  const uint8_t* const* Data = nullptr;
  const int* LineSize = nullptr;
  AVPixelFormat Format = AV_PIX_FMT_NONE;
  int Width = 0, Height = 0;
};

// Pending and held frames are kept apart, so the importer can read a frame's time before deciding
// whether it replaces the one on show.
class TClipSource {
public:
  virtual ~TClipSource() = default;
  const TVideoClipInfo& Info() const { return info_; }
  // Goes to a point at or before this time (the next frames may come before it).
  virtual void SeekNear(double seconds) = 0;
  // Decodes the next frame into the pending slot; false at the end.
  virtual bool Next(double& time, double& duration) = 0;
  // The pending frame becomes the held one.
  virtual void Hold() = 0;
  virtual TPictureView Held() const = 0;

protected:
  TVideoClipInfo info_;
};

class TLibrarySource : public TClipSource {
public:
  explicit TLibrarySource(const std::string& path);
  void SeekNear(double seconds) override;
  bool Next(double& time, double& duration) override;
  // Releases the old held buffers, then moves the pending frame's buffers in, leaving pending_
  // empty for the next Receive.
  void Hold() override {
    VideoLibrary().av_frame_unref(held_.get());
    VideoLibrary().av_frame_move_ref(held_.get(), pending_.get());
  }
  TPictureView Held() const override {
    return {held_->data, held_->linesize, AVPixelFormat(held_->format), held_->width, held_->height};
  }

private:
  bool Receive(double& time, double& duration);

  const std::string path_;
  TInputHandle input_;
  AVStream* stream_ = nullptr;
  TCodecHandle decoder_;
  TPacketHandle packet_;
  TFrameHandle pending_, held_;
  // timeBase_ turns stream ticks into seconds. origin_ is the stream's start in seconds,
  // subtracted from every frame time.
  double timeBase_ = 0, origin_ = 0;
  // Set once the demuxer has ended and a null packet has been sent; from then on Next only
  // collects the frames left in the decoder.
  bool draining_ = false;
};

TLibrarySource::TLibrarySource(const std::string& path) : path_(path) {
  const std::string notRead = " is not a video that can be read here, or it is damaged";
  OpenVideoLibrary(AviText::OpenFileFailed);
  const TVideoLibrary& av = VideoLibrary();
  AVFormatContext* context = nullptr;
  const std::string extension = ExtensionOf(path);
  // For .png and .apng names the apng demuxer is named explicitly instead of being left to
  // probing.
  const AVInputFormat* format = extension == "png" || extension == "apng" ? av.av_find_input_format("apng") : nullptr;
  if (av.avformat_open_input(&context, path.c_str(), format, nullptr) < 0) Fail(path, notRead);
  // Owned from here on, so every later Fail closes the input.
  input_.reset(context);
  if (av.avformat_find_stream_info(context, nullptr) < 0) Fail(path, notRead);
  // Takes the first video stream that is not an attached cover picture, and tells the demuxer to
  // drop every other stream.
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* stream = context->streams[i];
    const bool still = stream->disposition & AV_DISPOSITION_ATTACHED_PIC;
    if (!stream_ && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !still)
      stream_ = stream;
    else
      stream->discard = AVDISCARD_ALL;
  }
  if (!stream_) Fail(path, " has no video stream");
  const AVCodecParameters& parameters = *stream_->codecpar;
  info_.Codec = av.avcodec_get_name(parameters.codec_id);
  const AVCodec* codec = av.avcodec_find_decoder(parameters.codec_id);
  if (!codec) Fail(path, ": its video codec (" + info_.Codec + ") cannot be decoded here");
  if (parameters.width <= 0 || parameters.height <= 0) Fail(path, notRead);
  info_.Width = parameters.width;
  info_.Height = parameters.height;
  timeBase_ = av_q2d(stream_->time_base);
  // A start_time of 900 ticks at a time base of 1/90000 gives an origin of 0.01 s.
  origin_ = stream_->start_time != AV_NOPTS_VALUE ? double(stream_->start_time) * timeBase_ : 0;
  // avg_frame_rate is preferred over r_frame_rate. A rate with a zero part leaves FrameRate at 0.
  const AVRational rate = stream_->avg_frame_rate.num > 0 ? stream_->avg_frame_rate : stream_->r_frame_rate;
  info_.FrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
  if (stream_->duration > 0)
    info_.Duration = double(stream_->duration) * timeBase_;
  else if (context->duration > 0)
    info_.Duration = double(context->duration) / AV_TIME_BASE;
  // With no declared count the count is estimated: 10 s at 29.97 fps gives ceil(299.7) = 300.
  info_.FrameCount = stream_->nb_frames > 0 ? stream_->nb_frames : int64_t(std::ceil(info_.Duration * info_.FrameRate));
  // For APNG the control chunks replace both the count and the duration, and the rate becomes
  // their ratio: 12 frames over 1.5 s is 8 fps.
  if (format && ApngTiming(path, info_.FrameCount, info_.Duration) && info_.Duration > 0)
    info_.FrameRate = double(info_.FrameCount) / info_.Duration;
  if (info_.FrameRate <= 0 && info_.Duration > 0 && info_.FrameCount > 0) info_.FrameRate = info_.FrameCount / info_.Duration;

  decoder_.reset(av.avcodec_alloc_context3(codec));
  if (!decoder_ || av.avcodec_parameters_to_context(decoder_.get(), stream_->codecpar) < 0)
    Fail(path, ": its video codec (" + info_.Codec + ") cannot be decoded here");
  decoder_->thread_count = 0;  // as many as the machine has
  if (av.avcodec_open2(decoder_.get(), codec, nullptr) < 0)
    Fail(path, ": its video codec (" + info_.Codec + ") cannot be decoded here");
  packet_.reset(av.av_packet_alloc());
  pending_.reset(av.av_frame_alloc());
  held_.reset(av.av_frame_alloc());
  // Allocation failures here are reported as bad_alloc, not as a fault in the file.
  if (!packet_ || !pending_ || !held_) throw std::bad_alloc();
}

void TLibrarySource::SeekNear(double seconds) {
  // A start at or before 0 needs no seek.
  if (seconds <= 0) return;
  // Adds the origin back and converts to ticks: 2.5 s at a time base of 1/1000 with origin 0 gives
  // 2500. BACKWARD lands at or before that point.
  const int64_t target = int64_t(std::floor((seconds + origin_) / timeBase_));
  // A file that cannot seek is read from its beginning: slower, the same frames.
  if (VideoLibrary().av_seek_frame(input_.get(), stream_->index, target, AVSEEK_FLAG_BACKWARD) >= 0) {
    // After a successful seek a fresh decoder replaces the old one, so no picture from before the
    // jump comes out. The old decoder is freed before the new one is made.
    decoder_.reset();
    const AVCodec* codec = VideoLibrary().avcodec_find_decoder(stream_->codecpar->codec_id);
    decoder_.reset(VideoLibrary().avcodec_alloc_context3(codec));
    if (!decoder_ || VideoLibrary().avcodec_parameters_to_context(decoder_.get(), stream_->codecpar) < 0 ||
        VideoLibrary().avcodec_open2(decoder_.get(), codec, nullptr) < 0)
      Fail(path_, ": its video codec (" + info_.Codec + ") cannot be decoded here");
  }
}

bool TLibrarySource::Receive(double& time, double& duration) {
  const TVideoLibrary& av = VideoLibrary();
  const int received = av.avcodec_receive_frame(decoder_.get(), pending_.get());
  // EAGAIN means the decoder needs another packet, and EOF means it is fully drained; Next tells
  // the two apart through draining_.
  if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return false;
  if (received < 0) Fail(path_, " is damaged: its frames cannot be decoded");
  const int64_t stamp = pending_->pts != AV_NOPTS_VALUE ? pending_->pts : pending_->best_effort_timestamp;
  // With neither pts nor a best-effort stamp the time is -1, which Read replaces by the previous
  // time plus one frame period.
  time = stamp != AV_NOPTS_VALUE ? double(stamp) * timeBase_ - origin_ : -1;
  duration = pending_->pkt_duration > 0 ? double(pending_->pkt_duration) * timeBase_ : 0;
  return true;
}

bool TLibrarySource::Next(double& time, double& duration) {
  const TVideoLibrary& av = VideoLibrary();
  for (;;) {
    if (Receive(time, duration)) return true;
    // Once the decoder is drained, an empty receive is the real end.
    if (draining_) return false;
    const int read = av.av_read_frame(input_.get(), packet_.get());
    if (read == AVERROR_EOF) {
      draining_ = true;
      av.avcodec_send_packet(decoder_.get(), nullptr);
      continue;
    }
    // A cut file ends early: what was read so far is kept, as players show it.
    if (read < 0) {
      draining_ = true;
      av.avcodec_send_packet(decoder_.get(), nullptr);
      continue;
    }
    // Only packets of the chosen stream reach the decoder. The packet is unreferenced in every
    // case so the next read can reuse it.
    if (packet_->stream_index == stream_->index) {
      const int sent = av.avcodec_send_packet(decoder_.get(), packet_.get());
      // EAGAIN and invalid-data results drop only this packet; any other error ends the read with
      // a message.
      if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
        Fail(path_, " is damaged: its frames cannot be decoded");
    }
    av.av_packet_unref(packet_.get());
  }
}

// Animated WebP: the video libraries here decode still WebP only.
class TWebPSource : public TClipSource {
public:
  // libwebp decodes from bytes in memory, so the file is read whole, subject to the size cap.
  explicit TWebPSource(const std::string& path) : path_(path), bytes_(ReadWhole(path, MaxWebPFileBytes)) {
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) Fail(path, " is not a video that can be read here, or it is damaged");
    options.color_mode = MODE_RGBA;
    const WebPData data{bytes_.data(), bytes_.size()};
    // The decoder keeps a whole canvas: its size is checked before one is made.
    WebPDemuxer* headers = WebPDemux(&data);
    const uint64_t canvas = headers ? uint64_t(WebPDemuxGetI(headers, WEBP_FF_CANVAS_WIDTH)) *
                                          WebPDemuxGetI(headers, WEBP_FF_CANVAS_HEIGHT)
                                    : 0;
    WebPDemuxDelete(headers);
    // A canvas that cannot be read comes out as 0 and is refused as damaged. One above
    // MaxWebPCanvasPixels is refused with the pixel-budget text.
    if (canvas == 0) Fail(path, " is not a video that can be read here, or it is damaged");
    if (canvas > MaxWebPCanvasPixels) Fail(path, ": " + std::string(GifText::PixelBudgetExceeded));
    decoder_.reset(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info;
    if (!decoder_ || !WebPAnimDecoderGetInfo(decoder_.get(), &info) || info.canvas_width == 0 ||
        info.canvas_height == 0)
      Fail(path, " is not a video that can be read here, or it is damaged");
    info_.Width = int(info.canvas_width);
    info_.Height = int(info.canvas_height);
    info_.FrameCount = info.frame_count;
    info_.Codec = "webp";
    // The total time is the sum of the frames' times: one pass over the headers.
    WebPDemuxer* demuxer = WebPDemux(&data);
    WebPIterator iterator;
    int64_t total = 0;
    // Frame numbers start at 1. Durations are in milliseconds, so frames of 40 ms and 60 ms give a
    // total of 0.1 s.
    if (demuxer && WebPDemuxGetFrame(demuxer, 1, &iterator)) {
      do total += iterator.duration; while (WebPDemuxNextFrame(&iterator));
      WebPDemuxReleaseIterator(&iterator);
    }
    WebPDemuxDelete(demuxer);
    info_.Duration = double(total) / 1000;
    // With no total time the rate falls back to 10 frames a second.
    info_.FrameRate = info_.Duration > 0 ? double(info_.FrameCount) / info_.Duration : 10;
    // Three bytes a pixel: the RGB after blending, without alpha.
    held_.resize(size_t(info_.Width) * info_.Height * 3);
  }
  // Doing nothing here makes the importer decode from the first frame; it replaces the held frame
  // until it reaches the start.
  void SeekNear(double) override {}
  bool Next(double& time, double& duration) override {
    uint8_t* pixels = nullptr;
    int end = 0;
    if (!WebPAnimDecoderHasMoreFrames(decoder_.get())) return false;
    if (!WebPAnimDecoderGetNext(decoder_.get(), &pixels, &end))
      Fail(path_, " is damaged: its frames cannot be decoded");
    // end is where this frame's display stops, in ms, and the frame starts where the previous one
    // stopped. Ends of 100 and then 250 give times 0 and 0.1, with durations 0.1 and 0.15.
    pending_ = pixels;
    time = double(previousEnd_) / 1000;
    duration = double(end - previousEnd_) / 1000;
    previousEnd_ = end;
    return true;
  }
  // Transparent pixels are shown over white, as on a page.
  void Hold() override {
    const size_t count = size_t(info_.Width) * info_.Height;
    for (size_t i = 0; i < count; ++i) {
      const unsigned alpha = pending_[i * 4 + 3];
      for (int c = 0; c < 3; ++c)
        held_[i * 3 + c] = uint8_t((pending_[i * 4 + c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
  }
  TPictureView Held() const override {
    // Held is const but refreshes these mutable arrays. The view points into them and into held_,
    // so it lasts only as long as this source.
    planes_[0] = held_.data();
    lineSize_[0] = info_.Width * 3;
    return {planes_, lineSize_, AV_PIX_FMT_RGB24, info_.Width, info_.Height};
  }

private:
  struct TDecoderCloser {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
  };
  const std::string path_;
  std::vector<uint8_t> bytes_;
  std::unique_ptr<WebPAnimDecoder, TDecoderCloser> decoder_;
  const uint8_t* pending_ = nullptr;
  std::vector<uint8_t> held_;
  mutable const uint8_t* planes_[4] = {};
  mutable int lineSize_[4] = {};
  int previousEnd_ = 0;
};

std::unique_ptr<TClipSource> OpenSource(const std::string& path) {
  // Names ending in .webp go to libwebp; every other name, animated PNG included, goes to the
  // video libraries.
  if (ExtensionOf(path) == "webp") return std::make_unique<TWebPSource>(path);
  return std::make_unique<TLibrarySource>(path);
}

// Scales held pictures to the output size in true colour (or RGBA).
class TPictureScaler {
public:
  // Keeps path by reference, so the string must outlive the scaler. TClipImporter passes its own
  // path_, which is declared before scaler_.
  TPictureScaler(const std::string& path, int width, int height) : path_(path), width_(width), height_(height) {}
  void Scale(const TPictureView& view, TBitmap& out) {
    // The bitmap is made again only when its size or depth differs, so a reused picture_ keeps its
    // buffer from frame to frame.
    if (out.Width() != width_ || out.Height() != height_ || out.BitsPerPixel() != 24) out = TBitmap(width_, height_, 24);
    Scale(view, out.ScanLine(0), int(out.RowStride()), AV_PIX_FMT_RGB24);
  }
  void Scale(const TPictureView& view, uint8_t* out, int lineSize, AVPixelFormat format) {
    // Lanczos is used when shrinking, bicubic when the size stays the same or grows.
    const int filter = width_ < view.Width ? SWS_LANCZOS : SWS_BICUBIC;
    // The old context goes back into sws_getCachedContext, which reuses it when the parameters
    // match and frees it when it makes a new one. Resetting with the result keeps exactly one
    // owned context.
    scaler_.reset(VideoLibrary().sws_getCachedContext(scaler_.release(), view.Width, view.Height, view.Format, width_,
                                                      height_, format, filter | SWS_ACCURATE_RND, nullptr,
                                                      nullptr, nullptr));
    uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
    int lineSizes[4] = {lineSize, 0, 0, 0};
    // sws_scale returns the number of output rows it wrote; anything short of the full height
    // counts as a decode failure.
    if (!scaler_ || VideoLibrary().sws_scale(scaler_.get(), view.Data, view.LineSize, 0, view.Height, planes,
                                             lineSizes) != height_)
      Fail(path_, " is damaged: its frames cannot be decoded");
  }

private:
  const std::string& path_;
  int width_, height_;
  TScalerHandle scaler_;
};

class TClipImporter {
public:
  // Members are set up in declaration order, and that order matters: options_ needs source_'s
  // info, estimate_ needs options_, and scaler_ needs estimate_'s size and path_.
  TClipImporter(const std::string& path, const TVideoImportOptions& options, const TVideoProgress& progress,
                const TEngineSettings& settings)
      : path_(path), progress_(progress), settings_(settings), source_(OpenSource(path)),
        options_(ClampVideoImport(source_->Info(), options)),
        estimate_(EstimateVideoImport(source_->Info(), options_)),
        scaler_(path_, estimate_.Width, estimate_.Height) {}
  std::unique_ptr<TGifDocument> Read();

private:
  void EmitUntil(double limit);
  void Emit(double at);
  void SetDelay(TGifFrame& frame, double end);
  void CheckCancel() const {
    // A progress without a Cancelled callback is never cancelled.
    if (progress_.Cancelled && progress_.Cancelled()) throw EVideoCancelled();
  }

  const std::string path_;
  const TVideoProgress& progress_;
  const TEngineSettings& settings_;
  std::unique_ptr<TClipSource> source_;
  const TVideoImportOptions options_;
  const TVideoImportEstimate estimate_;
  TPictureScaler scaler_;
  std::unique_ptr<TGifDocument> animation_;
  TBitmap picture_;
  double start_ = 0, end_ = 0;
  // The output time at which the held frame starts; it is start_ for a frame held from before the
  // start.
  double heldTime_ = 0;
  int64_t gridIndex_ = 0;  // lower frame rates: the next point of the output clock
  double lastAt_ = 0;      // when the last frame made starts
  // Output time of the last frame made, in hundredths since start_. It is -1 before the first
  // frame, so the first is never skipped.
  int64_t lastHundredths_ = -1;
};

std::unique_ptr<TGifDocument> TClipImporter::Read() {
  const TVideoClipInfo& info = source_->Info();
  // Refused before any decoding. Sizes above 0xFFFF do not fit a GIF's 16-bit dimensions. The
  // frame count times the larger of a frame's pixels and FrameOverhead must stay within the
  // budget; for example, 100 frames of 320×240 count 7,680,000.
  if (estimate_.Width > 0xFFFF || estimate_.Height > 0xFFFF ||
      uint64_t(std::max<int64_t>(estimate_.Frames, 1)) *
              std::max<uint64_t>(uint64_t(estimate_.Width) * uint64_t(estimate_.Height), FrameOverhead) >
          settings_.MaxDocumentPixels)
    Fail(path_, ": " + std::string(GifText::PixelBudgetExceeded));
  animation_ = std::make_unique<TGifDocument>(settings_);
  // Each frame gets the palette that fits it best: against one palette for the whole
  // clip (FFmpeg's palettegen) that looks better at some cost in time.
  animation_->ConversionReduction = ReductionBestQuality;
  animation_->ConversionDither = DitherFloydSteinberg;
  start_ = options_.Start;
  // A duration of 0 after clamping means the range runs to the clip's end.
  end_ = options_.Duration > 0 ? start_ + options_.Duration : std::numeric_limits<double>::infinity();
  source_->SeekNear(start_);
  bool holding = false;
  double time = 0, duration = 0, clipEnd = 0;
  double lastTime = -1;
  while (source_->Next(time, duration)) {
    CheckCancel();
    // Frames without a time follow the one before at the stream's rate.
    if (time < 0) time = lastTime < 0 ? 0 : lastTime + (info.FrameRate > 0 ? 1 / info.FrameRate : 0.1);
    lastTime = time;
    // clipEnd keeps the latest frame end seen. It uses the frame's own duration, or else one frame
    // period, or 0.1 s when the rate is unknown.
    clipEnd = std::max(clipEnd, time + (duration > 0 ? duration : info.FrameRate > 0 ? 1 / info.FrameRate : 0.1));
    // The first frame, and any frame at or before the start, replaces the held one and takes the
    // start time. So the picture on show at start_ opens the output even when no frame lies
    // exactly there.
    if (!holding || time <= start_) {
      source_->Hold();
      heldTime_ = start_;
      holding = true;
      continue;
    }
    // The held frame is shown up to this frame's time or to the range end, whichever is earlier.
    // Then this frame takes its place, unless it is already at or past the end.
    EmitUntil(std::min(time, end_));
    if (time >= end_) break;
    source_->Hold();
    heldTime_ = time;
  }
  if (!holding) Fail(path_, " is damaged: it holds no frame that can be decoded");
  // The last frame lasts to the clip's end, at least one hundredth past its start, and never
  // beyond the range. Held at 4.99 with clipEnd at 4.995 gives 5.00 when end_ is infinite.
  const double finalEnd = std::min(end_, std::max(clipEnd, heldTime_ + 0.01));
  EmitUntil(finalEnd);
  if (animation_->FrameItems().ItemCount() == 0) Fail(path_, ": no frame lies in the chosen range");
  TGifFrame& last = *animation_->FrameItems().FrameAt(animation_->FrameItems().ItemCount() - 1);
  // No later frame sets this frame's delay, so it is set here to run to finalEnd.
  SetDelay(last, finalEnd);
  return std::move(animation_);
}

// Shows the held frame at the output clock's points before limit: once, at its own
// time, when every frame is kept; at each point of the lower rate otherwise.
void TClipImporter::EmitUntil(double limit) {
  // A FrameRate of 0 after clamping keeps every source frame; the held one is emitted once, at its
  // own time, if that time is before the limit.
  if (options_.FrameRate <= 0) {
    if (heldTime_ < limit) Emit(heldTime_);
    return;
  }
  for (;;) {
    // Each point is computed from its index, not by repeated adding, so rounding error does not
    // build up: a start of 1.0 at 10 fps gives 1.0, 1.1, 1.2 and so on.
    const double at = start_ + double(gridIndex_) / options_.FrameRate;
    if (at >= limit) break;
    // Points before the held frame's start belong to the frame before it; the 1e-9 allows for
    // rounding in the division.
    if (at >= heldTime_ - 1e-9) Emit(at);
    ++gridIndex_;
  }
}

// Delays are the differences of the times rounded to hundredths, so their sum stays
// on the clip's clock however many frames there are.
void TClipImporter::SetDelay(TGifFrame& frame, double end) {
  // From 0.333 to 0.667 after start_, this is llround(66.7) − llround(33.3) = 67 − 33 = 34
  // hundredths.
  const int64_t hundredths = std::llround((end - start_) * 100) - std::llround((lastAt_ - start_) * 100);
  // The value is clamped to what a GIF delay field holds, 0 to 65535 hundredths.
  frame.ControlExtension()->SetDelayHundredths(int(std::clamp<int64_t>(hundredths, 0, 0xFFFF)));
}

void TClipImporter::Emit(double at) {
  CheckCancel();
  const int64_t hundredths = std::llround((at - start_) * 100);
  // Two frames within the same hundredth: the later one would never show.
  if (hundredths == lastHundredths_) return;
  const int count = animation_->FrameItems().ItemCount();
  // The previous frame's delay is known only now, as the gap up to this frame.
  if (count > 0) SetDelay(*animation_->FrameItems().FrameAt(count - 1), at);
  scaler_.Scale(source_->Held(), picture_);
  int index = 0;
  try {
    index = animation_->AppendFrame(picture_);
  } catch (const EGifError& error) {
    Fail(path_, ": " + std::string(error.what()));
  }
  TGifFrame* frame = animation_->FrameItems().FrameAt(index);
  frame->DiscardFrameBitmap();
  if (index == 0) {
    // Only the first frame carries the loop extension, and its count of 0 tells GIF players to
    // loop for ever.
    auto loop = std::make_unique<TGifLoopExtension>(frame);
    loop->LoopCount = 0;
    frame->FrameExtensions().AppendItem(std::move(loop));
  }
  // Every frame gets a graphic control extension, and SetDelay later sets its delay through
  // ControlExtension().
  frame->FrameExtensions().AppendItem(std::make_unique<TGifGraphicControlExtension>(frame));
  lastAt_ = at;
  lastHundredths_ = hundredths;
  // The total passed is never below the number of frames made so far, since the estimate can fall
  // short.
  if (progress_.Progress) progress_.Progress(index + 1, std::max<int64_t>(estimate_.Frames, index + 1));
  if (progress_.ShowFrame) progress_.ShowFrame(picture_);
}
}  // namespace

const std::vector<std::string>& VideoClipExtensions() {
  static const std::vector<std::string> extensions{"mp4", "m4v", "mov", "mkv", "webm", "webp", "apng", "mpg",
                                                   "mpeg", "ts", "m2ts", "flv", "wmv", "ogv", "3gp", "gifv"};
  return extensions;
}

bool IsVideoClipName(const std::string& path) {
  const std::string extension = ExtensionOf(path);
  // A .png counts as a clip only when it holds an animation control chunk; other names are matched
  // against the list.
  if (extension == "png") return HoldsPngAnimation(path);
  const auto& known = VideoClipExtensions();
  return std::find(known.begin(), known.end(), extension) != known.end();
}

TVideoClipInfo ProbeVideoClip(const std::string& path) { return OpenSource(path)->Info(); }

TVideoImportOptions ClampVideoImport(const TVideoClipInfo& info, TVideoImportOptions options) {
  // !(x > 0) also catches NaN, so a negative or NaN start becomes 0.
  if (!(options.Start > 0)) options.Start = 0;
  if (info.Duration > 0) options.Start = std::min(options.Start, info.Duration);
  if (!(options.Duration > 0)) options.Duration = 0;
  // A duration running past the clip's end is cut back, and 0 means to the end: a 10 s clip with
  // start 8 and duration 5 gives a duration of 2. When the clip's duration is unknown, the options
  // stay as given.
  if (info.Duration > 0 && (options.Duration == 0 || options.Start + options.Duration > info.Duration))
    options.Duration = info.Duration - options.Start;
  // A rate that is missing, or at or above the clip's own, becomes 0, which means keep every
  // frame. The 1e-6 lets 29.97 asked of a 29.97 clip count as the clip's own rate.
  if (!(options.FrameRate > 0) || (info.FrameRate > 0 && options.FrameRate >= info.FrameRate - 1e-6))
    options.FrameRate = 0;
  // A width that is not below the clip's width means no scaling.
  if (options.Width <= 0 || options.Width >= info.Width) options.Width = 0;
  return options;
}

TVideoImportEstimate EstimateVideoImport(const TVideoClipInfo& info, const TVideoImportOptions& asked) {
  // Clamps again, so callers may pass the options as the user entered them.
  const TVideoImportOptions options = ClampVideoImport(info, asked);
  TVideoImportEstimate estimate;
  estimate.Width = options.Width > 0 ? options.Width : info.Width;
  // The height keeps the aspect ratio and is at least 1: a 1920×1080 clip asked at 480 wide gives
  // 270.
  estimate.Height = options.Width > 0 && info.Width > 0
                        ? std::max(1, int(std::lround(double(info.Height) * options.Width / info.Width)))
                        : info.Height;
  const double rate = options.FrameRate > 0 ? options.FrameRate : info.FrameRate;
  const double duration = options.Duration > 0 ? options.Duration : info.Duration - options.Start;
  // The small subtraction keeps 2 s at 15 fps at 30 frames when the product comes out a hair above
  // 30.
  estimate.Frames = rate > 0 && duration > 0 ? int64_t(std::ceil(duration * rate - 1e-6)) : info.FrameCount;
  // For the whole clip at its own rate, the clip's declared frame count replaces the estimate.
  if (options.FrameRate <= 0 && options.Start <= 0 && options.Duration >= info.Duration && info.FrameCount > 0)
    estimate.Frames = info.FrameCount;
  estimate.Bytes = uint64_t(std::max<int64_t>(estimate.Frames, 0)) *
                   (uint64_t(estimate.Width) * uint64_t(estimate.Height) + FrameOverhead);
  return estimate;
}

std::unique_ptr<TGifDocument> ReadVideoClip(const std::string& path, const TVideoImportOptions& options,
                                            const TVideoProgress& progress, const TEngineSettings& settings) {
  return TClipImporter(path, options, progress, settings).Read();
}

TBitmap VideoClipFrameAt(const std::string& path, double seconds, int maxWidth) {
  std::unique_ptr<TClipSource> source = OpenSource(path);
  const TVideoClipInfo& info = source->Info();
  source->SeekNear(seconds);
  double time = 0, duration = 0;
  bool any = false;
  // Every decoded frame is held in turn. The result is the first frame at or after seconds, within
  // 1 ms, or the last frame when none gets that far.
  while (source->Next(time, duration)) {
    source->Hold();
    any = true;
    if (time >= seconds - 1e-3) break;
  }
  if (!any) Fail(path, " is damaged: it holds no frame that can be decoded");
  // The width is capped at maxWidth, and the height follows the aspect ratio.
  const int width = maxWidth > 0 && maxWidth < info.Width ? maxWidth : info.Width;
  const int height = std::max(1, int(std::lround(double(info.Height) * width / info.Width)));
  TBitmap picture;
  TPictureScaler(path, width, height).Scale(source->Held(), picture);
  return picture;
}

// The constructor sets exactly one of webp and source, chosen by the extension; Next tests webp
// first.
struct TClipFrameReader::TState {
  std::string path;
  // Animated WebP: straight from libwebp, alpha and all.
  std::vector<uint8_t> bytes;
  std::unique_ptr<WebPAnimDecoder, void (*)(WebPAnimDecoder*)> webp{nullptr, WebPAnimDecoderDelete};
  int previousEnd = 0;
  std::unique_ptr<TLibrarySource> source;
  std::unique_ptr<TPictureScaler> scaler;
};

TClipFrameReader::TClipFrameReader(const std::string& path) : state_(std::make_unique<TState>()) {
  state_->path = path;
  if (ExtensionOf(path) == "webp") {
    state_->bytes = ReadWhole(path, MaxWebPFileBytes);
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    const WebPData data{state_->bytes.data(), state_->bytes.size()};
    state_->webp.reset(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info;
    if (!state_->webp || !WebPAnimDecoderGetInfo(state_->webp.get(), &info))
      Fail(path, " is not a video that can be read here, or it is damaged");
    width_ = int(info.canvas_width);
    height_ = int(info.canvas_height);
    loop_ = int(info.loop_count);
  } else {
    state_->source = std::make_unique<TLibrarySource>(path);
    width_ = state_->source->Info().Width;
    height_ = state_->source->Info().Height;
    // The scaler works at the stream's own size, so here it only converts the pixel format to
    // RGBA.
    state_->scaler = std::make_unique<TPictureScaler>(state_->path, width_, height_);
  }
  // One buffer of the frame size is reused for every frame.
  rgba_.resize(size_t(width_) * height_ * 4);
}

TClipFrameReader::~TClipFrameReader() = default;

bool TClipFrameReader::Next() {
  if (state_->webp) {
    uint8_t* pixels = nullptr;
    int end = 0;
    if (!WebPAnimDecoderHasMoreFrames(state_->webp.get())) return false;
    if (!WebPAnimDecoderGetNext(state_->webp.get(), &pixels, &end))
      Fail(state_->path, " is damaged: its frames cannot be decoded");
    // libwebp gives the whole composited canvas in RGBA at the canvas size, which is the size of
    // rgba_, so it is copied as it is.
    std::memcpy(rgba_.data(), pixels, rgba_.size());
    time_ = double(state_->previousEnd) / 1000;
    state_->previousEnd = end;
    return true;
  }
  double duration = 0;
  if (!state_->source->Next(time_, duration)) return false;
  state_->source->Hold();
  const TPictureView view = state_->source->Held();
  // The scaler and the buffer are sized from the stream's parameters, so a frame of any other size
  // ends the reading with an error.
  if (view.Width != width_ || view.Height != height_) Fail(state_->path, " changes its frame size");
  state_->scaler->Scale(view, rgba_.data(), width_ * 4, AV_PIX_FMT_RGBA);
  return true;
}

// Reading: the steps of opening a video stream, each with its own failure text, then
// one animation frame per video frame. Only one decoded frame and one true-colour
// picture are held at a time; the animation keeps 8-bit frames only.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "avi_file.h"
#include "avi_stream_header.h"
#include "ffmpeg_handles.h"
#include "gif_errors.h"
#include "gif_extension.h"

namespace {
// What one frame costs at the least, in pixels of the document's budget.
constexpr uint64_t FrameOverhead = 1024;

[[noreturn]] void Fail(const char* text) { throw EAviError(text); }

// The range goes back to 0 .. 100 however reading ends.
struct TRangeReset {
  const TAviProgress& progress;
  ~TRangeReset() {
    if (progress.SetRange) progress.SetRange(0, 100);
  }
};

class TVideoReader {
public:
  TVideoReader(const std::string& path, const TAviProgress& progress, const TEngineSettings& settings)
      : path_(path), progress_(progress), settings_(settings) {}
  std::unique_ptr<TGifDocument> Read();

private:
  void OpenFile();
  void OpenStream();
  void ReadStreamInfo();
  void ReadFormat();
  void BeginStreaming();
  void OpenDecompressor();
  void ConvertFrames();
  bool Decode(const AVPacket* packet);
  void TakeFrame(const AVFrame& frame);
  void AppendPicture(const TBitmap& picture);
  void RepeatLastFrame(uint32_t until);
  void AddFrameExtensions(TGifFrame& frame, int index);

  const std::string& path_;
  const TAviProgress& progress_;
  const TEngineSettings& settings_;
  TInputHandle input_;
  AVStream* stream_ = nullptr;
  TAviStreamHeader header_;
  int delay_ = 0;
  int width_ = 0, height_ = 0;
  TCodecHandle decoder_;
  TPacketHandle packet_;
  TFrameHandle frame_, rgb_;
  TScalerHandle scaler_;
  std::unique_ptr<TGifDocument> animation_;
  TBitmap picture_;  // the last frame read, true colour or palette
  uint32_t converted_ = 0;
  // The chunks of the video stream the file holds: those its index lists, empty ones
  // (dropped frames) included, else those read so far. No more frames are made than
  // there are.
  uint32_t held_ = 0;
  uint32_t packets_ = 0;
  int64_t firstTimestamp_ = 0;
};

std::unique_ptr<TGifDocument> TVideoReader::Read() {
  OpenVideoLibrary(AviText::OpenFileFailed);
  OpenFile();
  OpenStream();
  ReadStreamInfo();
  ReadFormat();
  BeginStreaming();
  OpenDecompressor();
  animation_ = std::make_unique<TGifDocument>(settings_);
  animation_->ConversionReduction = ReductionOptimizedWindows;
  animation_->ConversionDither = DitherFloydSteinberg;
  TRangeReset reset{progress_};
  ConvertFrames();
  return std::move(animation_);
}

void TVideoReader::OpenFile() {
  AVFormatContext* context = nullptr;
  // Only the AVI reader: a file of another kind is not opened as a video.
  if (VideoLibrary().avformat_open_input(&context, path_.c_str(), VideoLibrary().av_find_input_format("avi"), nullptr) < 0)
    Fail(AviText::OpenFileFailed);
  input_.reset(context);
}

void TVideoReader::OpenStream() {
  for (unsigned i = 0; i < input_->nb_streams; ++i) {
    AVStream* stream = input_->streams[i];
    if (!stream_ && stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
      stream_ = stream;
    else
      stream->discard = AVDISCARD_ALL;
  }
  if (!stream_) Fail(AviText::OpenStreamFailed);
}

void TVideoReader::ReadStreamInfo() {
  std::optional<TAviStreamHeader> header = ReadVideoStreamHeader(path_);
  if (!header || header->Length == 0) Fail(AviText::StreamInfoFailed);
  header_ = *header;
  delay_ = AviFrameDelay(header_.Scale, header_.Rate);
  held_ = header_.IndexedChunks.value_or(0);
}

void TVideoReader::ReadFormat() {
  const AVCodecParameters& format = *stream_->codecpar;
  if (format.codec_id == AV_CODEC_ID_NONE) Fail(AviText::FormatSizeFailed);
  if (format.width <= 0 || format.height <= 0) Fail(AviText::FormatFailed);
  width_ = format.width;
  height_ = format.height;
  // Checked before anything is allocated: a small file can declare a huge video. A
  // frame costs its pixels, and never less than a frame's bookkeeping.
  const uint64_t pixels = std::max<uint64_t>(uint64_t(width_) * uint64_t(height_), FrameOverhead);
  if (width_ > 0xFFFF || height_ > 0xFFFF ||
      pixels * header_.Length > settings_.MaxDocumentPixels)
    RaiseEngineError(GifText::PixelBudgetExceeded);
}

void TVideoReader::BeginStreaming() {
  packet_.reset(VideoLibrary().av_packet_alloc());
  frame_.reset(VideoLibrary().av_frame_alloc());
  rgb_.reset(VideoLibrary().av_frame_alloc());
  if (!packet_ || !frame_ || !rgb_) Fail(AviText::StartStreamFailed);
  rgb_->format = AV_PIX_FMT_RGB24;
  rgb_->width = width_;
  rgb_->height = height_;
  if (VideoLibrary().av_frame_get_buffer(rgb_.get(), 0) < 0) Fail(AviText::StartStreamFailed);
}

void TVideoReader::OpenDecompressor() {
  const AVCodec* codec = VideoLibrary().avcodec_find_decoder(stream_->codecpar->codec_id);
  if (!codec) Fail(AviText::StartDecompressionFailed);
  decoder_.reset(VideoLibrary().avcodec_alloc_context3(codec));
  if (!decoder_ || VideoLibrary().avcodec_parameters_to_context(decoder_.get(), stream_->codecpar) < 0)
    Fail(AviText::StartDecompressionFailed);
  decoder_->thread_count = 0;  // as many as the machine has
  if (VideoLibrary().avcodec_open2(decoder_.get(), codec, nullptr) < 0) Fail(AviText::StartDecompressionFailed);
}

void TVideoReader::ConvertFrames() {
  const int first = int(std::min<uint32_t>(header_.Start, 0x3FFFFFFF));
  const int last = int(std::min<uint64_t>(uint64_t(first) + header_.Length - 1, 0x7FFFFFFF));
  if (progress_.SetRange) progress_.SetRange(first, last);
  bool more = true;
  while (more && converted_ < header_.Length) {
    const int read = VideoLibrary().av_read_frame(input_.get(), packet_.get());
    if (read == AVERROR_EOF) break;
    if (read < 0) Fail(AviText::DecompressFrameFailed);
    if (packet_->stream_index == stream_->index && packet_->size > 0) {
      if (++packets_ > held_) held_ = packets_;
      more = Decode(packet_.get());
    }
    VideoLibrary().av_packet_unref(packet_.get());
  }
  // Frames the decoder still holds.
  if (converted_ < header_.Length) Decode(nullptr);
  // A cut file ends before the frames its header promised; a whole one may end in
  // dropped frames, which show the last frame on. A header may promise more frames
  // than the file holds chunks for: only those there are made.
  if (converted_ < header_.Length && (!header_.Complete || converted_ == 0))
    Fail(AviText::DecompressFrameFailed);
  RepeatLastFrame(std::min(header_.Length, held_));
}

// Sends one packet (none: the end) and takes the frames that come out; false once
// every frame the header promised is there.
bool TVideoReader::Decode(const AVPacket* packet) {
  if (VideoLibrary().avcodec_send_packet(decoder_.get(), packet) < 0) Fail(AviText::DecompressFrameFailed);
  while (converted_ < header_.Length) {
    const int received = VideoLibrary().avcodec_receive_frame(decoder_.get(), frame_.get());
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return true;
    if (received < 0) Fail(AviText::DecompressFrameFailed);
    TakeFrame(*frame_);
    VideoLibrary().av_frame_unref(frame_.get());
  }
  return false;
}

void TVideoReader::TakeFrame(const AVFrame& frame) {
  // Positions the file leaves empty (dropped frames) show the frame before again.
  if (frame.best_effort_timestamp != AV_NOPTS_VALUE) {
    if (converted_ == 0) firstTimestamp_ = frame.best_effort_timestamp;
    const int64_t position = frame.best_effort_timestamp - firstTimestamp_;
    if (converted_ > 0 && position > 0)
      RepeatLastFrame(uint32_t(std::min<int64_t>({position, header_.Length, std::max(held_, converted_ + 1) - 1})));
    if (converted_ >= header_.Length) return;
  }
  if (frame.format == AV_PIX_FMT_PAL8 && frame.width == width_ && frame.height == height_ && frame.data[1]) {
    // Palette frames keep their colours and indexes.
    picture_ = TBitmap(width_, height_, 8);
    TPalette palette(256);
    const auto* entries = reinterpret_cast<const uint32_t*>(frame.data[1]);
    for (int i = 0; i < 256; ++i)
      palette[i] = TRGB{uint8_t(entries[i] >> 16), uint8_t(entries[i] >> 8), uint8_t(entries[i])};
    picture_.SetPalette(std::move(palette));
    for (int y = 0; y < height_; ++y)
      std::memcpy(picture_.ScanLine(y), frame.data[0] + ptrdiff_t(y) * frame.linesize[0], size_t(width_));
  } else {
    // Any other format, and frames of another size, become true colour at the
    // video's size.
    scaler_.reset(VideoLibrary().sws_getCachedContext(scaler_.release(), frame.width, frame.height,
                                       AVPixelFormat(frame.format), width_, height_, AV_PIX_FMT_RGB24,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler_ || VideoLibrary().av_frame_make_writable(rgb_.get()) < 0 ||
        VideoLibrary().sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, rgb_->data, rgb_->linesize) !=
            height_)
      Fail(AviText::DecompressFrameFailed);
    if (picture_.BitsPerPixel() != 24 || picture_.Width() != width_ || picture_.Height() != height_)
      picture_ = TBitmap(width_, height_, 24);
    for (int y = 0; y < height_; ++y)
      std::memcpy(picture_.ScanLine(y), rgb_->data[0] + ptrdiff_t(y) * rgb_->linesize[0], size_t(width_) * 3);
  }
  AppendPicture(picture_);
}

void TVideoReader::AppendPicture(const TBitmap& picture) {
  if (progress_.SetPosition) progress_.SetPosition(int(header_.Start + converted_));
  const int index = animation_->AppendFrame(picture);
  TGifFrame* frame = animation_->FrameItems().FrameAt(index);
  // The frame's pixels are what the animation keeps; its picture is made again when
  // needed.
  frame->DiscardFrameBitmap();
  AddFrameExtensions(*frame, index);
  ++converted_;
  if (progress_.ShowFrame) progress_.ShowFrame(picture);
}

// Dropped frames show the frame before on: copies that share its pixels, so a
// thousand of them cost no more memory than one.
void TVideoReader::RepeatLastFrame(uint32_t until) {
  while (converted_ > 0 && converted_ < until) {
    if (progress_.SetPosition) progress_.SetPosition(int(header_.Start + converted_));
    const TGifFrame& last = *animation_->FrameItems().FrameAt(animation_->FrameItems().ItemCount() - 1);
    std::unique_ptr<TGifFrame> copy = animation_->NewFrame();
    copy->Assign(last);
    copy->FrameExtensions().ClearItems();
    TGifFrame& frame = *copy;
    AddFrameExtensions(frame, animation_->AppendFrame(std::move(copy)));
    ++converted_;
    if (progress_.ShowFrame) progress_.ShowFrame(picture_);
  }
}

void TVideoReader::AddFrameExtensions(TGifFrame& frame, int index) {
  if (index == 0) {
    auto loop = std::make_unique<TGifLoopExtension>(&frame);
    loop->LoopCount = 0;
    frame.FrameExtensions().AppendItem(std::move(loop));
  }
  auto control = std::make_unique<TGifGraphicControlExtension>(&frame);
  control->SetDelayHundredths(delay_);
  frame.FrameExtensions().AppendItem(std::move(control));
}
}  // namespace

std::unique_ptr<TGifDocument> ReadAVIFile(const std::string& aviPath, const TAviProgress& progress,
                                          const TEngineSettings& settings) {
  return TVideoReader(aviPath, progress, settings).Read();
}

std::unique_ptr<TGifDocument> ConvertAVIFile(const std::string& aviPath, const std::string& gifPath,
                                             const TAviProgress& progress, const TEngineSettings& settings) {
  std::unique_ptr<TGifDocument> animation = ReadAVIFile(aviPath, progress, settings);
  animation->SaveToFile(gifPath);
  return animation;
}

std::string GifPathForAVI(const std::string& aviPath) {
  return std::filesystem::path(aviPath).replace_extension(".gif").string();
}

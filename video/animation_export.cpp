// Writing the animation in the formats people post, and reading each result back
// before it replaces anything.
#include "animation_export.h"

#include <webp/encode.h>
#include <webp/mux.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>

#include "avi_errors.h"
#include "clip_frames.h"
#include "ffmpeg_handles.h"
#include "gif_extension.h"
#include "gif_frame.h"
#include "picture_modules.h"
#include "replacing_file.h"

namespace {
// Canvases above this many pixels are refused rather than allocated (4 bytes each).
constexpr uint64_t MaxCanvasPixels = uint64_t(1) << 28;
// How far a decoded frame's start may lie from the one meant, in seconds: the
// containers keep milliseconds or finer.
constexpr double TimeTolerance = 0.006;

// Names a file in messages by its last component only, in quotes: "/tmp/out/a.webp" gives
// "\"a.webp\"", so every message built by Fail starts with that.
std::string Named(const std::string& path) { return "\"" + std::filesystem::path(path).filename().string() + "\""; }

// Every failure in this code leaves through here as an EVideoError whose text is the quoted file
// name followed by what, so what starts with its own separator (": ..." or " was ...").
[[noreturn]] void Fail(const std::string& path, const std::string& what) { throw EVideoError(Named(path) + what); }

std::string Lower(std::string s) {
  // Characters go through unsigned char first because std::tolower on a negative char value is
  // undefined; only ASCII letters change, so ".WebP" becomes ".webp" for the extension test.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// MP4 and WebM go through the FFmpeg path and write their own file; the other two formats are
// built in memory and written by the caller.
bool IsVideo(TExportFormat format) { return format == TExportFormat::MP4 || format == TExportFormat::WebM; }

// Browsers show frames of under two hundredths for ten. A video, and libwebp's
// animation encoder, have to give every frame a time of its own, so they take the
// time the GIF is seen with; APNG holds the GIF's own.
int ShownDelay(int delay, TExportFormat format) { return format != TExportFormat::APNG && delay < 2 ? 10 : delay; }

// How often the file plays (0 for ever): a GIF's loop count repeats after the first
// showing, and a GIF without one plays once.
int PlayCount(TGifDocument& animation, const TExportOptions& options) {
  // An explicit option wins and is taken as a play count as it stands, capped at 0xFFFF; a
  // negative Loop means "as the GIF says".
  if (options.Loop >= 0) return std::min(options.Loop, 0xFFFF);
  // With no frames there is nothing to read a loop extension from, so the file plays once.
  if (animation.FrameItems().ItemCount() == 0) return 1;
  // Only the first frame's extensions are searched; a loop extension on a later frame is not seen.
  TGifExtensionList& extensions = animation.FrameItems().FrameAt(0)->FrameExtensions();
  // The first loop extension found decides: LoopCount 2 (two repeats) gives 3 plays, LoopCount 0
  // stays 0 (for ever); larger counts are capped at 0xFFFF.
  for (int i = 0; i < extensions.ItemCount(); ++i)
    if (auto* loop = dynamic_cast<TGifLoopExtension*>(extensions.ItemAt(i)))
      return loop->LoopCount == 0 ? 0 : std::min(loop->LoopCount + 1, 0xFFFF);
  // No loop extension on the first frame: the GIF plays once.
  return 1;
}

// True both for "for ever" (0) and for any count above one.
bool Loops(TGifDocument& animation, const TExportOptions& options) { return PlayCount(animation, options) != 1; }

// The lowest PSNR a lossy result may have at this quality; below it something went
// wrong (regions that stopped following the picture, a broken encoder).
double PsnrFloor(int quality) { return 20 + 0.06 * std::clamp(quality, 0, 100); }

// Composites RGBA over white, since the video formats and the PSNR check hold no alpha: each
// channel becomes (c*a + 255*(255-a) + 127) / 255, rounded; a = 0 gives white, a = 255 gives c
// unchanged, and c = 0 at a = 128 gives 127.
void OverWhite(const uint8_t* rgba, uint8_t* rgb, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    const unsigned alpha = rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = uint8_t((rgba[i * 4 + c] * alpha + 255 * (255 - alpha) + 127) / 255);
  }
}

// ---- WebP -------------------------------------------------------------------------

std::vector<uint8_t> EncodeWebP(TGifDocument& animation, const std::string& path, const TExportOptions& options,
                                const TVideoProgress& progress, int total) {
  // The composer fails here with EVideoError for an empty or oversized canvas, before any encoder
  // is made.
  TAnimationComposer composer(animation);
  WebPAnimEncoderOptions encoderOptions;
  if (!WebPAnimEncoderOptionsInit(&encoderOptions)) Fail(path, ": the WebP encoder cannot start");
  // Same play count as APNG; WebP's loop_count uses 0 for ever, matching PlayCount.
  encoderOptions.anim_params.loop_count = PlayCount(animation, options);
  // Background fully transparent, so a player that clears to the background shows nothing rather
  // than a colour.
  encoderOptions.anim_params.bgcolor = 0x00000000;
  // Mixed mode would let the encoder pick lossy or lossless per frame; it is off, so every frame
  // follows options.Lossless.
  encoderOptions.allow_mixed = 0;
  if (!options.Lossless) {
    // Key frames now and then: without them a lossy animation lets unchanged regions
    // keep their old errors, and a slow change builds up visible drift.
    encoderOptions.kmin = 3;
    // A key frame is forced at most every 6 frames and no closer than 3 apart, bounding how long
    // drift can accumulate.
    encoderOptions.kmax = 6;
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) Fail(path, ": the WebP encoder cannot start");
  config.lossless = options.Lossless ? 1 : 0;
  // Quality is clamped to 0..100, libwebp's range; in lossless mode it sets effort rather than
  // fidelity.
  config.quality = float(std::clamp(options.Quality, 0, 100));
  if (!WebPValidateConfig(&config)) Fail(path, ": the WebP encoder cannot start");
  // The encoder is freed on every exit, including the throws below; the WebPPicture is not
  // wrapped, so it is freed by hand before each throw.
  std::unique_ptr<WebPAnimEncoder, void (*)(WebPAnimEncoder*)> encoder(
      WebPAnimEncoderNew(composer.Width(), composer.Height(), &encoderOptions), WebPAnimEncoderDelete);
  if (!encoder) Fail(path, ": the WebP encoder cannot start");
  WebPPicture picture;
  WebPPictureInit(&picture);
  // ARGB input is what WebPPictureImportRGBA fills; the size must be set before each import.
  picture.use_argb = 1;
  picture.width = composer.Width();
  picture.height = composer.Height();
  // Timestamps are in milliseconds: a 7-hundredth delay advances time by 70.
  int64_t time = 0;
  while (composer.Next()) {
    // Cancellation is checked once per frame, before the frame is encoded.
    if (progress.Cancelled && progress.Cancelled()) {
      WebPPictureFree(&picture);
      throw EVideoCancelled();
    }
    // The composed canvas is imported anew for every frame; the same picture is reused, and import
    // replaces its previous pixels.
    const bool ok = WebPPictureImportRGBA(&picture, composer.Canvas().data(), composer.Width() * 4) &&
                    WebPAnimEncoderAdd(encoder.get(), &picture, int(time), &config);
    if (!ok) {
      // The error text is copied while the encoder still exists, then the picture is freed before
      // Fail throws.
      const std::string why = WebPAnimEncoderGetError(encoder.get());
      WebPPictureFree(&picture);
      Fail(path, ": WebP encoding failed: " + why);
    }
    // Delays under 2 hundredths become 10, so 0 gives 100 ms; this keeps the timeline in step with
    // what CheckExport expects.
    time += int64_t(ShownDelay(composer.DelayHundredths(), TExportFormat::WebP)) * 10;
    // Encoding fills the first half of total; the check reports the second half.
    if (progress.Progress) progress.Progress(composer.Index() + 1, total);
  }
  // The picture is no longer needed once all frames are added; the encoder keeps its own copies.
  WebPPictureFree(&picture);
  WebPData data;
  WebPDataInit(&data);
  // A null frame at the final time closes the timeline and gives the last frame its duration; only
  // then can the file be assembled.
  if (!WebPAnimEncoderAdd(encoder.get(), nullptr, int(time), nullptr) ||
      !WebPAnimEncoderAssemble(encoder.get(), &data))
    Fail(path, ": WebP encoding failed: " + std::string(WebPAnimEncoderGetError(encoder.get())));
  // The assembled data is owned by libwebp, so it is copied out before WebPDataClear releases it.
  std::vector<uint8_t> bytes(data.bytes, data.bytes + data.size);
  WebPDataClear(&data);
  return bytes;
}

// ---- APNG -------------------------------------------------------------------------

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  // PNG stores integers big-endian: 0x0000000D becomes 00 00 00 0D.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}
// Big-endian like Put32; used for the fcTL delay fields.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

// Appends a whole PNG chunk: length of the data only, then type, data, and a CRC-32 computed over
// type and data but not the length, hence start is taken after the length.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // zlib's crc32 started from 0 is the same CRC PNG specifies.
  Put32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

// A chunk as parsed back out of a PNG file: its four-letter type and its data, without length or
// CRC.
struct TPngChunk {
  std::string type;
  std::vector<uint8_t> data;
};

// One RGBA picture through the PNG module (libpng, loaded on first use), split
// into its chunks.
std::vector<TPngChunk> PngChunks(const uint8_t* rgba, int width, int height, int stride) {
  // The PNG module is given a 24-bit picture plus a mask in which a pixel with alpha 0 is marked;
  // alpha here is only ever 0 or 255, so nothing is lost.
  TBitmap picture(width, height, 24);
  std::vector<uint8_t> mask(size_t(width) * height, 0);
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = rgba + size_t(y) * stride;
    uint8_t* out = picture.ScanLine(y);
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
      std::memcpy(out, in, 3);
      mask[size_t(y) * width + x] = in[3] == 0;
    }
  }
  picture.SetMask(std::move(mask));
  // The returned bytes are a complete PNG file; only its IHDR and IDAT chunks are used by
  // EncodeApng.
  const std::vector<uint8_t> bytes = WriteThroughModule("png", "rgba-png", picture, {});
  std::vector<TPngChunk> chunks;
  // Parsing skips the 8-byte signature; each chunk is 4 bytes length, 4 bytes type, length bytes
  // of data and 4 bytes CRC, 12 + length in all.
  for (size_t at = 8; at + 12 <= bytes.size();) {
    const uint32_t length = (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
                            (uint32_t(bytes[at + 2]) << 8) | bytes[at + 3];
    // A length that runs past the end stops the parse and keeps the chunks read so far; the
    // subtraction cannot wrap because the loop condition keeps at + 12 within the size.
    if (length > bytes.size() - at - 12) break;
    chunks.push_back({std::string(reinterpret_cast<const char*>(&bytes[at + 4]), 4),
                      std::vector<uint8_t>(bytes.begin() + ptrdiff_t(at + 8), bytes.begin() + ptrdiff_t(at + 8 + length))});
    // For a 13-byte IHDR the next chunk starts 25 bytes further on.
    at += 12 + length;
  }
  return chunks;
}

// GIF disposal to APNG's: background clears the frame's place to transparent, as
// browsers clear a GIF's; previous restores.
uint8_t ApngDisposal(int gifDisposal) { return gifDisposal == 2 ? 1 : gifDisposal == 3 ? 2 : 0; }

// Builds the APNG byte by byte: signature, IHDR of the full canvas, acTL, then for each frame an
// fcTL followed by its image data, and IEND; unlike the other encoders it works on each frame's
// own rectangle, not on composed canvases.
std::vector<uint8_t> EncodeApng(TGifDocument& animation, const std::string& path, const TExportOptions& options,
                                const TVideoProgress& progress, int total) {
  // The same size limit as the composer; MaxCanvasPixels keeps width * height * 4 within range.
  const int width = animation.Width(), height = animation.Height();
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > MaxCanvasPixels)
    Fail(path, ": the animation is too large to export");
  const int count = animation.FrameItems().ItemCount();
  // The fixed 8-byte PNG signature.
  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // One counter numbers fcTL and fdAT chunks together, as APNG requires: the first frame uses 0,
  // the second frame's fcTL 1 and its fdAT 2, and so on.
  uint32_t sequence = 0;
  std::vector<uint8_t> pixels;
  for (int i = 0; i < count; ++i) {
    // Checked before each frame; progress is reported after it.
    if (progress.Cancelled && progress.Cancelled()) throw EVideoCancelled();
    TGifFrame& frame = *animation.FrameItems().FrameAt(i);
    const TGifGraphicControlExtension* control = frame.ControlExtension();
    // The frame's own pixels at its place; the first frame covers the canvas, as the
    // format asks of it.
    int left = std::clamp(frame.FrameLeft(), 0, width), top = std::clamp(frame.FrameTop(), 0, height);
    // Clamped to the canvas, so a frame reaching past the edge is cut off: left 90, width 20 on a
    // 100-wide canvas gives 90..100.
    int right = std::clamp(frame.FrameLeft() + frame.FrameWidth(), 0, width);
    int bottom = std::clamp(frame.FrameTop() + frame.FrameHeight(), 0, height);
    // APNG requires the first frame to cover the whole canvas, since IDAT is also the still
    // picture; parts the GIF frame does not cover stay transparent.
    if (i == 0) left = 0, top = 0, right = width, bottom = height;
    const bool empty = frame.IsBlank() || right <= left || bottom <= top;
    // A frame with no visible pixels is written as one transparent pixel at the corner with
    // disposal none, so it still takes its time on screen and changes nothing.
    if (empty) left = 0, top = 0, right = 1, bottom = 1;
    const int w = right - left, h = bottom - top;
    // Every pixel starts transparent; only opaque GIF pixels are written.
    pixels.assign(size_t(w) * h * 4, 0);
    if (!frame.IsBlank()) {
      TGifColorMap& map = frame.EffectiveColorMap();
      const int transparent = frame.TransparentIndex();
      const uint8_t* data = frame.PixelData();
      // Loops over the overlap of the written rectangle with the frame's own, so the enlarged
      // first frame reads only existing pixel data.
      for (int y = std::max(top, frame.FrameTop()); y < std::min(bottom, frame.FrameTop() + frame.FrameHeight()); ++y)
        for (int x = std::max(left, frame.FrameLeft()); x < std::min(right, frame.FrameLeft() + frame.FrameWidth());
             ++x) {
          // Pixel data is addressed from the frame's own origin, hence the offsets from FrameTop
          // and FrameLeft.
          const int index = data[size_t(y - frame.FrameTop()) * frame.FrameWidth() + size_t(x - frame.FrameLeft())];
          if (index == transparent) continue;
          // An index past the colour map's end gives black, the same rule as the composer, so the
          // exact check agrees.
          const TRGB color = index < map.ColorCount() ? map.EntryAt(index) : TRGB{0, 0, 0};
          uint8_t* p = &pixels[(size_t(y - top) * w + size_t(x - left)) * 4];
          p[0] = color.r, p[1] = color.g, p[2] = color.b, p[3] = 255;
        }
    }
    // Each frame is compressed separately; its IDAT data becomes the frame's data.
    const std::vector<TPngChunk> chunks = PngChunks(pixels.data(), w, h, w * 4);
    // IHDR and acTL come once, before the first fcTL; the first frame's IHDR carries the canvas
    // size because that frame was made full size.
    if (i == 0) {
      for (const TPngChunk& chunk : chunks)
        if (chunk.type == "IHDR") PutChunk(out, "IHDR", chunk.data);
      std::vector<uint8_t> control;
      Put32(control, uint32_t(count));
      Put32(control, uint32_t(PlayCount(animation, options)));
      PutChunk(out, "acTL", control);
    }
    std::vector<uint8_t> fc;
    Put32(fc, sequence++);
    Put32(fc, uint32_t(w));
    Put32(fc, uint32_t(h));
    Put32(fc, uint32_t(left));
    Put32(fc, uint32_t(top));
    // Delay as numerator over a denominator of 100, i.e. the GIF's hundredths kept as they are, 0
    // included.
    Put16(fc, uint16_t(control ? control->DelayHundredths() : 0));
    Put16(fc, 100);
    // Disposal is applied after the frame is shown; a missing control extension means none.
    fc.push_back(empty || !control ? 0 : ApngDisposal(control->DisposalMode()));
    fc.push_back(1);  // over: transparent pixels let the picture below show, as in GIF
    PutChunk(out, "fcTL", fc);
    for (const TPngChunk& chunk : chunks) {
      if (chunk.type != "IDAT") continue;
      // The first frame's data stays IDAT so viewers without animation support show it; later
      // frames carry it in fdAT, prefixed with the sequence number.
      if (i == 0) {
        PutChunk(out, "IDAT", chunk.data);
      } else {
        std::vector<uint8_t> data;
        Put32(data, sequence++);
        data.insert(data.end(), chunk.data.begin(), chunk.data.end());
        PutChunk(out, "fdAT", data);
      }
    }
    // Progress counts up to half of total; the check supplies the rest.
    if (progress.Progress) progress.Progress(i + 1, total);
  }
  // IEND has no data; PutChunk still writes its length 0 and CRC.
  PutChunk(out, "IEND", {});
  return out;
}

// ---- MP4 and WebM -----------------------------------------------------------------

void EncodeVideo(TGifDocument& animation, const std::string& path, const std::string& target, TExportFormat format,
                 const TExportOptions& options, const TVideoProgress& progress, int total) {
  // Loads the FFmpeg libraries on first use; AviText::OpenFileFailed is passed along for its
  // failure.
  OpenVideoLibrary(AviText::OpenFileFailed);
  const TVideoLibrary& av = VideoLibrary();
  const bool mp4 = format == TExportFormat::MP4;
  // Encoders are looked up by name, so a build without libx264 or libvpx-vp9 fails with the "no
  // ... encoder" message.
  const char* encoderName = mp4 ? "libx264" : "libvpx-vp9";
  const std::string cannot = mp4 ? ": MP4 (H.264) cannot be written here" : ": WebM (VP9) cannot be written here";
  TAnimationComposer composer(animation);
  // H.264 in 4:2:0 wants even sizes: one white column or row more when needed.
  const int width = mp4 ? (composer.Width() + 1) & ~1 : composer.Width();
  const int height = mp4 ? (composer.Height() + 1) & ~1 : composer.Height();

  AVFormatContext* context = nullptr;
  // The container is chosen by name, not from the target's extension, because the temporary file
  // has none.
  if (av.avformat_alloc_output_context2(&context, nullptr, mp4 ? "mp4" : "webm", target.c_str()) < 0 || !context)
    Fail(path, cannot);
  TOutputHandle output(context);
  const AVCodec* codec = av.avcodec_find_encoder_by_name(encoderName);
  if (!codec) Fail(path, cannot + std::string(": no ") + encoderName + " encoder");
  AVStream* stream = av.avformat_new_stream(context, nullptr);
  TCodecHandle encoder(av.avcodec_alloc_context3(codec));
  if (!stream || !encoder) Fail(path, cannot);
  encoder->width = width;
  encoder->height = height;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  // Timestamps are in hundredths, so a frame's pts is the sum of the delays before it and needs no
  // conversion.
  encoder->time_base = AVRational{1, 100};
  // A frame rate of 0/1 tells the encoder it is unknown; frame times come only from pts.
  encoder->framerate = AVRational{0, 1};
  encoder->color_range = AVCOL_RANGE_MPEG;
  encoder->colorspace = AVCOL_SPC_SMPTE170M;  // the scaler's coefficients (ITU-R BT.601)
  encoder->thread_count = 0;
  // Containers that keep codec headers separately (MP4) need the flag set before avcodec_open2.
  if (context->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int quality = std::clamp(options.Quality, 0, 100);
  // Quality 100 is near lossless, 0 the smallest watchable file.
  const int crf = mp4 ? int(std::lround(40 - quality * 0.3)) : int(std::lround(50 - quality * 0.4));
  av.av_opt_set(encoder->priv_data, "crf", std::to_string(crf).c_str(), 0);
  // With bit_rate 0 libvpx-vp9 uses the crf value as constant quality instead of a target bit
  // rate.
  if (!mp4) encoder->bit_rate = 0;  // constant quality
  if (av.avcodec_open2(encoder.get(), codec, nullptr) < 0) Fail(path, cannot);
  // The stream's parameters are copied only after the encoder is opened, so extradata set by
  // avcodec_open2 reaches the header.
  if (av.avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0) Fail(path, cannot);
  // The muxer may change the stream time base while writing the header; packets are rescaled to it
  // in drain.
  stream->time_base = encoder->time_base;
  // The output is opened only after the stream is fully set up; avformat_write_header needs the
  // codec parameters.
  if (av.avio_open(&context->pb, target.c_str(), AVIO_FLAG_WRITE) < 0 ||
      av.avformat_write_header(context, nullptr) < 0)
    Fail(path, ": the file cannot be written");

  // Allocation failures of frame, packet and buffer are reported as std::bad_alloc, not as
  // EVideoError.
  TFrameHandle frame(av.av_frame_alloc());
  TPacketHandle packet(av.av_packet_alloc());
  if (!frame || !packet) throw std::bad_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  if (av.av_frame_get_buffer(frame.get(), 0) < 0) throw std::bad_alloc();
  // Same size in and out: the scaler only converts packed RGB to planar YUV 4:2:0.
  TScalerHandle scaler(av.sws_getCachedContext(nullptr, width, height, AV_PIX_FMT_RGB24, width, height,
                                               AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!scaler) Fail(path, cannot);
  // Starts white and stays white in the padding column and row, since OverWhite writes only the
  // composer's width and height.
  std::vector<uint8_t> rgb(size_t(width) * height * 3, 255);
  // Encoders may hold frames back and emit packets later and out of order, so each packet's
  // duration is found by its pts here.
  std::map<int64_t, int64_t> durations;  // frame time -> its delay, for the packets
  // Takes every packet the encoder has ready: EAGAIN means it needs more frames, EOF that it is
  // flushed; both end the drain without error.
  auto drain = [&] {
    for (;;) {
      const int received = av.avcodec_receive_packet(encoder.get(), packet.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
      if (received < 0) Fail(path, cannot);
      if (auto found = durations.find(packet->pts); found != durations.end()) packet->duration = found->second;
      // Converts from hundredths to the stream time base the muxer settled on.
      av.av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av.av_interleaved_write_frame(context, packet.get()) < 0) Fail(path, ": the file cannot be written");
    }
  };
  int64_t time = 0;
  while (composer.Next()) {
    if (progress.Cancelled && progress.Cancelled()) throw EVideoCancelled();
    // Each canvas row is composited onto a row of the padded RGB buffer, whose stride may be one
    // pixel wider.
    for (int y = 0; y < composer.Height(); ++y)
      OverWhite(composer.Canvas().data() + size_t(y) * composer.Width() * 4, rgb.data() + size_t(y) * width * 3,
                size_t(composer.Width()));
    // The encoder may still hold a reference to the frame's buffers; this gives a private copy
    // before they are overwritten.
    if (av.av_frame_make_writable(frame.get()) < 0) throw std::bad_alloc();
    const uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int lineSizes[4] = {width * 3, 0, 0, 0};
    // All height rows are scaled, padding row included.
    av.sws_scale(scaler.get(), planes, lineSizes, 0, height, frame->data, frame->linesize);
    // Delays under 2 become 10, so pts always rises and no two frames share a time.
    const int delay = ShownDelay(composer.DelayHundredths(), format);
    frame->pts = time;
    durations[time] = delay;
    time += delay;
    if (av.avcodec_send_frame(encoder.get(), frame.get()) < 0) Fail(path, cannot);
    drain();
    if (progress.Progress) progress.Progress(composer.Index() + 1, total);
  }
  // A null frame puts the encoder into flushing; the drain that follows collects the frames it
  // held back.
  av.avcodec_send_frame(encoder.get(), nullptr);
  drain();
  // The trailer completes the file (for MP4 the index); without it the file cannot be read back.
  if (av.av_write_trailer(context) < 0) Fail(path, ": the file cannot be written");
}

// ---- The check --------------------------------------------------------------------

// PSNR of the 4 x 4 block averages. A GIF made from a photograph or a video is
// dithered, and lossy coding smooths the dither away: counted pixel by pixel that
// looks like a large error though the picture is the same to the eye. Averages keep
// what a viewer sees (and what drifts: regions that stop following the picture).
double BlockPsnr(const uint8_t* meant, const uint8_t* shown, int width, int height) {
  // Blocks at the right and bottom edges are smaller: a 10-wide picture gives widths 4, 4 and 2,
  // and averages divide by the real size.
  constexpr int Block = 4;
  double sum = 0;
  size_t count = 0;
  for (int by = 0; by < height; by += Block)
    for (int bx = 0; bx < width; bx += Block) {
      const int h = std::min(Block, height - by), w = std::min(Block, width - bx);
      // Each channel of each block is one sample, so count is three times the number of blocks.
      for (int c = 0; c < 3; ++c) {
        int a = 0, b = 0;
        for (int y = by; y < by + h; ++y)
          for (int x = bx; x < bx + w; ++x) {
            a += meant[(size_t(y) * width + x) * 3 + c];
            b += shown[(size_t(y) * width + x) * 3 + c];
          }
        // Difference of block averages: sums 1600 and 1536 over 16 pixels give d = 4, d squared
        // 16.
        const double d = double(a - b) / (w * h);
        sum += d * d;
        ++count;
      }
    }
  const double mse = sum / double(std::max<size_t>(count, 1));
  // Identical pictures give infinity; an MSE of 16 gives 10 log10(65025 / 16), about 36.1 dB.
  return mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
}

// Reads the written file back frame by frame and compares each against the composed animation at
// the same time: exactly for APNG and lossless WebP, by block PSNR otherwise; the first frame that
// does not match throws.
TExportCheck CheckExport(TGifDocument& animation, const std::string& path, const std::string& written,
                         TExportFormat format, const TExportOptions& options, const TVideoProgress& progress,
                         int total) {
  // Exact formats must match pixel for pixel, so their floor is infinity and WorstPsnr stays
  // infinity, since they skip the PSNR step.
  const bool exact = format == TExportFormat::APNG || (format == TExportFormat::WebP && options.Lossless);
  TExportCheck check;
  check.Floor = exact ? std::numeric_limits<double>::infinity() : PsnrFloor(options.Quality);
  check.WorstPsnr = std::numeric_limits<double>::infinity();
  // The extension of written tells the reader the format; ExportAnimation links a name with one
  // for WebP and APNG.
  TClipFrameReader reader(written);
  TAnimationComposer meant(animation);
  const int width = meant.Width(), height = meant.Height();
  // Allows one column or row more than the animation, the MP4 padding; anything else is a wrong
  // size.
  if (reader.Width() < width || reader.Height() < height || reader.Width() > width + 1 ||
      reader.Height() > height + 1)
    Fail(path, " was written with the wrong size; it was not saved");
  // The first file frame is read ahead, and more says whether a following one exists, so the loop
  // can look one frame ahead.
  if (!reader.Next()) Fail(path, " was written without frames; it was not saved");
  std::vector<uint8_t> shown = reader.Rgba();
  double shownTime = reader.Time();
  bool more = reader.Next();
  std::vector<uint8_t> meantRgb(size_t(width) * height * 3), shownRgb(meantRgb.size());
  // Check progress follows on from the encoding half, frame count + 1 up to total.
  const int base = animation.FrameItems().ItemCount();
  double time = 0;
  while (meant.Next()) {
    if (progress.Cancelled && progress.Cancelled()) throw EVideoCancelled();
    // Meant times are built with the same ShownDelay as the encoders, so both timelines agree in
    // seconds.
    const int delay = ShownDelay(meant.DelayHundredths(), format);
    const double start = time;
    time += delay / 100.0;
    if (progress.Progress) progress.Progress(base + meant.Index() + 1, total);
    // Only APNG keeps delays of 0; such frames are never on screen and have no file frame to
    // match.
    if (delay == 0) continue;  // never on screen
    bool advanced = false;
    // Moves to the last file frame starting no later than this frame's start (plus tolerance); if
    // none starts here, the frame still on screen is compared.
    while (more && reader.Time() <= start + TimeTolerance) {
      shown = reader.Rgba();
      shownTime = reader.Time();
      more = reader.Next();
      advanced = true;
    }
    // A file frame that was moved to must start at this frame's time; the first frame is always
    // checked, since it was read ahead.
    if ((advanced || meant.Index() == 0) && std::abs(shownTime - start) > TimeTolerance)
      Fail(path, " came out with other frame times than the animation's; it was not saved");
    ++check.Frames;
    const std::vector<uint8_t>& canvas = meant.Canvas();
    // Rows of the file frame are reader.Width() pixels wide, which may be one more than the
    // animation's.
    const size_t readerStride = size_t(reader.Width()) * 4;
    if (exact) {
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const uint8_t* m = &canvas[(size_t(y) * width + x) * 4];
          const uint8_t* s = &shown[size_t(y) * readerStride + size_t(x) * 4];
          // Alpha must match; colour counts only where the pixel is opaque, since a transparent
          // pixel's colour is not seen.
          if (m[3] != s[3] || (m[3] != 0 && std::memcmp(m, s, 3) != 0))
            Fail(path, " differs from the animation at frame " + std::to_string(meant.Index() + 1) +
                           "; it was not saved");
        }
      continue;
    }
    // Both pictures are composited over white, as the video encoders do, so transparency by itself
    // does no harm; the padding column and row are left out.
    OverWhite(canvas.data(), meantRgb.data(), size_t(width) * height);
    for (int y = 0; y < height; ++y)
      OverWhite(shown.data() + size_t(y) * readerStride, shownRgb.data() + size_t(y) * width * 3, size_t(width));
    const double psnr = BlockPsnr(meantRgb.data(), shownRgb.data(), width, height);
    check.WorstPsnr = std::min(check.WorstPsnr, psnr);
    // Quality 50 gives a floor of 23 dB, quality 0 gives 20 and quality 100 gives 26.
    if (psnr < check.Floor) {
      // The message fits in 96 characters for any double and any int quality.
      char figures[96];
      std::snprintf(figures, sizeof figures, "%.1f dB where quality %d allows no less than %.1f dB", psnr,
                    options.Quality, check.Floor);
      Fail(path, " came out too far from the animation at frame " + std::to_string(meant.Index() + 1) + " (" +
                     figures + "); it was not saved");
    }
  }
  // A file frame still waiting that starts before the animation's end means the file holds frames
  // the animation does not.
  if (more && reader.Time() < time - TimeTolerance)
    Fail(path, " came out with more frames than the animation; it was not saved");
  return check;
}
}  // namespace

// Keeps the document by reference, so it must outlive the composer; the canvas is RGBA and starts
// fully transparent.
TAnimationComposer::TAnimationComposer(TGifDocument& animation)
    : animation_(animation), width_(animation.Width()), height_(animation.Height()) {
  // Refused sizes cannot overflow size_t in the canvas allocation.
  if (width_ <= 0 || height_ <= 0 || uint64_t(width_) * uint64_t(height_) > MaxCanvasPixels)
    throw EVideoError("The animation is too large to export");
  canvas_.assign(size_t(width_) * height_ * 4, 0);
}

// Delay of the frame drawn last; meaningful only after Next has returned true.
int TAnimationComposer::DelayHundredths() const {
  const TGifGraphicControlExtension* control = animation_.FrameItems().FrameAt(index_)->ControlExtension();
  return control ? control->DelayHundredths() : 0;
}

// Each call first disposes of the frame drawn before (2 clears its rectangle to transparent, 3
// restores the canvas from before it), then draws the next frame's opaque pixels; after the last
// frame it returns false and applies no disposal.
bool TAnimationComposer::Next() {
  // Returns false once the last frame has been drawn, before disposing of it, so Canvas still
  // shows the last frame.
  if (index_ + 1 >= animation_.FrameItems().ItemCount()) return false;
  if (index_ >= 0) {
    if (pendingDisposal_ == 2) {
      for (int y = top_; y < bottom_; ++y)
        std::fill_n(canvas_.begin() + ptrdiff_t((size_t(y) * width_ + left_) * 4), size_t(right_ - left_) * 4, 0);
    } else if (pendingDisposal_ == 3 && !saved_.empty()) {
      // Disposal 3 restores the copy taken just before that frame was drawn.
      canvas_ = saved_;
    }
  }
  ++index_;
  TGifFrame& frame = *animation_.FrameItems().FrameAt(index_);
  // The disposal waits until the next call; a frame without a control extension leaves its pixels
  // in place.
  pendingDisposal_ = frame.ControlExtension() ? frame.ControlExtension()->DisposalMode() : 0;
  // Copied before drawing, so restoring takes back exactly this frame's pixels.
  if (pendingDisposal_ == 3) saved_ = canvas_;
  left_ = std::clamp(frame.FrameLeft(), 0, width_);
  top_ = std::clamp(frame.FrameTop(), 0, height_);
  // Clamped so right is never left of left, and an off-canvas frame gives an empty rectangle that
  // clearing and drawing both skip.
  right_ = std::clamp(frame.FrameLeft() + frame.FrameWidth(), left_, width_);
  bottom_ = std::clamp(frame.FrameTop() + frame.FrameHeight(), top_, height_);
  // A blank frame draws nothing, but its disposal and rectangle are still recorded.
  if (frame.IsBlank()) return true;
  TGifColorMap& map = frame.EffectiveColorMap();
  const int transparent = frame.TransparentIndex();
  const uint8_t* data = frame.PixelData();
  for (int y = top_; y < bottom_; ++y) {
    // Rows and columns are found from the frame's own origin, so a frame partly off the left or
    // top is cut correctly.
    const uint8_t* row = data + size_t(y - frame.FrameTop()) * frame.FrameWidth();
    uint8_t* out = &canvas_[(size_t(y) * width_ + left_) * 4];
    for (int x = left_; x < right_; ++x, out += 4) {
      const int index = row[x - frame.FrameLeft()];
      if (index == transparent) continue;
      // Indices past the colour map give black; EncodeApng uses the same rule.
      const TRGB color = index < map.ColorCount() ? map.EntryAt(index) : TRGB{0, 0, 0};
      out[0] = color.r, out[1] = color.g, out[2] = color.b, out[3] = 255;
    }
  }
  return true;
}

// Chosen by extension, case-insensitively; ".png" is written as an animated PNG too.
std::optional<TExportFormat> ExportFormatForName(const std::string& path) {
  std::string extension = Lower(std::filesystem::path(path).extension().string());
  if (extension == ".webp") return TExportFormat::WebP;
  if (extension == ".png" || extension == ".apng") return TExportFormat::APNG;
  if (extension == ".mp4" || extension == ".m4v") return TExportFormat::MP4;
  if (extension == ".webm") return TExportFormat::WebM;
  return std::nullopt;
}

const char* ExportFormatName(TExportFormat format) {
  switch (format) {
    case TExportFormat::WebP: return "WebP";
    case TExportFormat::APNG: return "APNG";
    case TExportFormat::MP4: return "MP4";
    case TExportFormat::WebM: return "WebM";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

// Lists, as messages, what the chosen format will change relative to the GIF; APNG keeps
// everything, so its list is always empty.
std::vector<std::string> ExportLosses(TGifDocument& animation, TExportFormat format, const TExportOptions& options) {
  std::vector<std::string> losses;
  if (format == TExportFormat::APNG) return losses;
  const std::string name = ExportFormatName(format);
  bool transparent = false, quick = false;
  TAnimationComposer composer(animation);
  // Every frame is composed, since transparency can appear only after a disposal; the pixel scan
  // stops once one non-opaque pixel is found.
  while (composer.Next()) {
    quick = quick || composer.DelayHundredths() < 2;
    if (transparent) continue;
    const std::vector<uint8_t>& canvas = composer.Canvas();
    for (size_t i = 3; i < canvas.size() && !transparent; i += 4) transparent = canvas[i] != 255;
  }
  // WebP keeps transparency, so this applies only to the video formats.
  if (transparent && IsVideo(format)) losses.push_back(name + " has no transparency: transparent pixels become white");
  if (Loops(animation, options) && IsVideo(format))
    losses.push_back(name + " holds no loop count: the video plays once unless the player repeats it");
  if (quick) losses.push_back("Frames shorter than 2 hundredths play for 10, as browsers show them");
  // Matches EncodeVideo's rounding of odd sizes up to even.
  if (format == TExportFormat::MP4 && (animation.Width() % 2 || animation.Height() % 2))
    losses.push_back("MP4 needs an even width and height: a white edge of one pixel is added");
  return losses;
}

// Encodes into a temporary file, reads it back through CheckExport and only then replaces path, so
// a failure or cancel leaves the old file as it was.
TExportCheck ExportAnimation(TGifDocument& animation, const std::string& path, TExportFormat format,
                             const TExportOptions& options, const TVideoProgress& progress) {
  if (animation.FrameItems().ItemCount() == 0) Fail(path, ": the animation has no frames");
  // Each frame is counted twice, once when encoded and once when checked.
  const int total = animation.FrameItems().ItemCount() * 2;
  TReplacingFile file(path);
  if (file.OpenError() != 0) Fail(path, " cannot be written: " + std::string(std::strerror(file.OpenError())));
  const std::string temp = file.TempPath();
  if (IsVideo(format)) {
    // FFmpeg writes the temporary file itself through its path; the other formats are returned as
    // bytes and written through the TReplacingFile.
    EncodeVideo(animation, path, temp, format, options, progress, total);
  } else {
    const std::vector<uint8_t> bytes = format == TExportFormat::WebP
                                           ? EncodeWebP(animation, path, options, progress, total)
                                           : EncodeApng(animation, path, options, progress, total);
    if (const int error = file.Write(bytes.data(), bytes.size()))
      Fail(path, " cannot be written: " + std::string(std::strerror(error)));
  }
  // The temporary name has no telling extension: the reader is told the format.
  TExportCheck check;
  {
    // Video containers are told by their contents, so for MP4 and WebM the temporary file is read
    // as it is.
    const std::string probe = temp + (format == TExportFormat::WebP ? ".webp" : format == TExportFormat::APNG ? ".apng" : "");
    std::error_code linkError;
    // A hard link gives the same data a telling name without copying it.
    if (probe != temp) std::filesystem::create_hard_link(temp, probe, linkError);
    if (linkError) Fail(path, " cannot be checked: " + linkError.message());
    // Removes the extra name when the block ends, including when CheckExport throws; with no link
    // made the two paths are equal and nothing is removed.
    struct TRemove {
      std::string path, temp;
      ~TRemove() {
        std::error_code ignored;
        if (path != temp) std::filesystem::remove(path, ignored);
      }
    } remove{probe, temp};
    // The check runs while the link exists; its throw skips Commit.
    check = CheckExport(animation, path, probe, format, options, progress, total);
  }
  // Reached only when the file read back matched; Commit then puts it in place of path.
  if (const int error = file.Commit()) Fail(path, " cannot be written: " + std::string(std::strerror(error)));
  return check;
}

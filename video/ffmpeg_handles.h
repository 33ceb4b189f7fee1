// Owners for the decoder library's objects, so every way out of a step releases
// what was opened before it, in reverse order.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>

struct TInputCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct TOutputCloser {
  void operator()(AVFormatContext* context) const {
    if (context->pb) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};
struct TCodecCloser {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct TFrameCloser {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct TPacketCloser {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct TScalerCloser {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using TInputHandle = std::unique_ptr<AVFormatContext, TInputCloser>;
using TOutputHandle = std::unique_ptr<AVFormatContext, TOutputCloser>;
using TCodecHandle = std::unique_ptr<AVCodecContext, TCodecCloser>;
using TFrameHandle = std::unique_ptr<AVFrame, TFrameCloser>;
using TPacketHandle = std::unique_ptr<AVPacket, TPacketCloser>;
using TScalerHandle = std::unique_ptr<SwsContext, TScalerCloser>;

// The library's own log stays quiet: failures reach the user as our texts.
void QuietenVideoLibrary();

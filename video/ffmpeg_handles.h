// The video libraries (FFmpeg), loaded on the first video read or written: they
// bring some eighty shared libraries, which a studio that never meets a video should
// not load at every start. Calls go through VideoLibrary(), a table of the functions
// with the libraries' own declarations. And owners for the libraries' objects, so
// every way out of a step releases what was opened before it, in reverse order.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <memory>

struct TVideoLibrary {
  decltype(&::av_dict_free) av_dict_free;
  decltype(&::av_dict_set) av_dict_set;
  decltype(&::av_frame_alloc) av_frame_alloc;
  decltype(&::av_frame_free) av_frame_free;
  decltype(&::av_frame_get_buffer) av_frame_get_buffer;
  decltype(&::av_frame_make_writable) av_frame_make_writable;
  decltype(&::av_frame_unref) av_frame_unref;
  decltype(&::av_log_set_level) av_log_set_level;
  decltype(&::av_new_packet) av_new_packet;
  decltype(&::av_packet_alloc) av_packet_alloc;
  decltype(&::av_packet_free) av_packet_free;
  decltype(&::av_packet_new_side_data) av_packet_new_side_data;
  decltype(&::av_packet_unref) av_packet_unref;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
  decltype(&::avcodec_find_decoder) avcodec_find_decoder;
  decltype(&::avcodec_free_context) avcodec_free_context;
  decltype(&::avcodec_open2) avcodec_open2;
  decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context;
  decltype(&::avcodec_receive_frame) avcodec_receive_frame;
  decltype(&::avcodec_send_packet) avcodec_send_packet;
  decltype(&::av_find_input_format) av_find_input_format;
  decltype(&::av_read_frame) av_read_frame;
  decltype(&::av_write_frame) av_write_frame;
  decltype(&::av_write_trailer) av_write_trailer;
  decltype(&::avformat_alloc_output_context2) avformat_alloc_output_context2;
  decltype(&::avformat_close_input) avformat_close_input;
  decltype(&::avformat_free_context) avformat_free_context;
  decltype(&::avformat_new_stream) avformat_new_stream;
  decltype(&::avformat_open_input) avformat_open_input;
  decltype(&::avformat_write_header) avformat_write_header;
  decltype(&::avio_closep) avio_closep;
  decltype(&::avio_open) avio_open;
  decltype(&::sws_scale) sws_scale;
  decltype(&::sws_getCachedContext) sws_getCachedContext;
  decltype(&::sws_freeContext) sws_freeContext;
  // Any video in, and the video formats out.
  decltype(&::av_frame_move_ref) av_frame_move_ref;
  decltype(&::av_opt_set) av_opt_set;
  decltype(&::av_packet_rescale_ts) av_packet_rescale_ts;
  decltype(&::avcodec_find_encoder_by_name) avcodec_find_encoder_by_name;
  decltype(&::avcodec_get_name) avcodec_get_name;
  decltype(&::avcodec_parameters_from_context) avcodec_parameters_from_context;
  decltype(&::avcodec_receive_packet) avcodec_receive_packet;
  decltype(&::avcodec_send_frame) avcodec_send_frame;
  decltype(&::av_interleaved_write_frame) av_interleaved_write_frame;
  decltype(&::av_seek_frame) av_seek_frame;
  decltype(&::avformat_find_stream_info) avformat_find_stream_info;
};

// Loads the libraries (once) and quietens their log: failures reach the user as our
// texts. Raises EAviError(failureText) when they cannot be loaded.
void OpenVideoLibrary(const char* failureText);
// The table; OpenVideoLibrary has succeeded before.
const TVideoLibrary& VideoLibrary();

struct TInputCloser {
  void operator()(AVFormatContext* context) const { VideoLibrary().avformat_close_input(&context); }
};
struct TOutputCloser {
  void operator()(AVFormatContext* context) const {
    if (context->pb) VideoLibrary().avio_closep(&context->pb);
    VideoLibrary().avformat_free_context(context);
  }
};
struct TCodecCloser {
  void operator()(AVCodecContext* context) const { VideoLibrary().avcodec_free_context(&context); }
};
struct TFrameCloser {
  void operator()(AVFrame* frame) const { VideoLibrary().av_frame_free(&frame); }
};
struct TPacketCloser {
  void operator()(AVPacket* packet) const { VideoLibrary().av_packet_free(&packet); }
};
struct TScalerCloser {
  void operator()(SwsContext* context) const { VideoLibrary().sws_freeContext(context); }
};

using TInputHandle = std::unique_ptr<AVFormatContext, TInputCloser>;
using TOutputHandle = std::unique_ptr<AVFormatContext, TOutputCloser>;
using TCodecHandle = std::unique_ptr<AVCodecContext, TCodecCloser>;
using TFrameHandle = std::unique_ptr<AVFrame, TFrameCloser>;
using TPacketHandle = std::unique_ptr<AVPacket, TPacketCloser>;
using TScalerHandle = std::unique_ptr<SwsContext, TScalerCloser>;

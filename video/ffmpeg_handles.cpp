/*
 * Opens the four video libraries with dlopen on first use and resolves every function of
 * TVideoLibrary by name into one table. The table counts as usable only when every function was
 * found. Load runs through a function-local static in Loaded, so the libraries are opened at most
 * once per process, and that one result, success or failure, is reused by every later call.
 * OpenVideoLibrary is the checked entry: it raises the caller's own text on failure and silences
 * the libraries' logging once. VideoLibrary hands the table out and raises a generic text if it is
 * incomplete.
 */
#include "ffmpeg_handles.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "avi_errors.h"

namespace {
// The sonames of the versions the program was built against.
std::string Soname(const char* name, int major) { return "lib" + std::string(name) + ".so." + std::to_string(major); }

// The resolved table together with whether every slot in it was found; the table is handed out
// only when ok is true.
struct TLoaded {
  TVideoLibrary library{};
  bool ok = false;
};

// Works for any function-pointer slot type, so each slot keeps the libraries' own declaration from
// TVideoLibrary.
template <typename Function>
void Bind(Function& slot, void* handle, const char* name) {
  // A library that failed to open leaves its slots null instead of reaching dlsym, where a null
  // handle searches the global scope on glibc rather than failing.
  slot = handle ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
}

TLoaded Load() {
  TLoaded loaded;
  // Kept loaded for the life of the process.
  void* avutil = dlopen(Soname("avutil", LIBAVUTIL_VERSION_MAJOR).c_str(), RTLD_NOW | RTLD_LOCAL);
  // Each library is tried on its own, so a missing one shows up only as null slots in the check
  // below. RTLD_NOW makes unresolved dependencies fail here rather than at a later call.
  // RTLD_LOCAL keeps the symbols out of the global scope, so they are reached only through this
  // table.
  void* avcodec = dlopen(Soname("avcodec", LIBAVCODEC_VERSION_MAJOR).c_str(), RTLD_NOW | RTLD_LOCAL);
  void* avformat = dlopen(Soname("avformat", LIBAVFORMAT_VERSION_MAJOR).c_str(), RTLD_NOW | RTLD_LOCAL);
  void* swscale = dlopen(Soname("swscale", LIBSWSCALE_VERSION_MAJOR).c_str(), RTLD_NOW | RTLD_LOCAL);
  TVideoLibrary& library = loaded.library;
  Bind(library.av_dict_free, avutil, "av_dict_free");
  Bind(library.av_dict_set, avutil, "av_dict_set");
  Bind(library.av_frame_alloc, avutil, "av_frame_alloc");
  Bind(library.av_frame_free, avutil, "av_frame_free");
  Bind(library.av_frame_get_buffer, avutil, "av_frame_get_buffer");
  Bind(library.av_frame_make_writable, avutil, "av_frame_make_writable");
  Bind(library.av_frame_unref, avutil, "av_frame_unref");
  Bind(library.av_log_set_level, avutil, "av_log_set_level");
  Bind(library.av_new_packet, avcodec, "av_new_packet");
  Bind(library.av_packet_alloc, avcodec, "av_packet_alloc");
  Bind(library.av_packet_free, avcodec, "av_packet_free");
  Bind(library.av_packet_new_side_data, avcodec, "av_packet_new_side_data");
  Bind(library.av_packet_unref, avcodec, "av_packet_unref");
  Bind(library.avcodec_alloc_context3, avcodec, "avcodec_alloc_context3");
  Bind(library.avcodec_find_decoder, avcodec, "avcodec_find_decoder");
  Bind(library.avcodec_free_context, avcodec, "avcodec_free_context");
  Bind(library.avcodec_open2, avcodec, "avcodec_open2");
  Bind(library.avcodec_parameters_to_context, avcodec, "avcodec_parameters_to_context");
  Bind(library.avcodec_receive_frame, avcodec, "avcodec_receive_frame");
  Bind(library.avcodec_send_packet, avcodec, "avcodec_send_packet");
  Bind(library.av_find_input_format, avformat, "av_find_input_format");
  Bind(library.av_read_frame, avformat, "av_read_frame");
  Bind(library.av_write_frame, avformat, "av_write_frame");
  Bind(library.av_write_trailer, avformat, "av_write_trailer");
  Bind(library.avformat_alloc_output_context2, avformat, "avformat_alloc_output_context2");
  Bind(library.avformat_close_input, avformat, "avformat_close_input");
  Bind(library.avformat_free_context, avformat, "avformat_free_context");
  Bind(library.avformat_new_stream, avformat, "avformat_new_stream");
  Bind(library.avformat_open_input, avformat, "avformat_open_input");
  Bind(library.avformat_write_header, avformat, "avformat_write_header");
  Bind(library.avio_closep, avformat, "avio_closep");
  Bind(library.avio_open, avformat, "avio_open");
  Bind(library.sws_scale, swscale, "sws_scale");
  Bind(library.sws_getCachedContext, swscale, "sws_getCachedContext");
  Bind(library.sws_freeContext, swscale, "sws_freeContext");
  Bind(library.av_frame_move_ref, avutil, "av_frame_move_ref");
  Bind(library.av_opt_set, avutil, "av_opt_set");
  Bind(library.av_packet_rescale_ts, avcodec, "av_packet_rescale_ts");
  Bind(library.avcodec_find_encoder_by_name, avcodec, "avcodec_find_encoder_by_name");
  Bind(library.avcodec_get_name, avcodec, "avcodec_get_name");
  Bind(library.avcodec_parameters_from_context, avcodec, "avcodec_parameters_from_context");
  Bind(library.avcodec_receive_packet, avcodec, "avcodec_receive_packet");
  Bind(library.avcodec_send_frame, avcodec, "avcodec_send_frame");
  Bind(library.av_interleaved_write_frame, avformat, "av_interleaved_write_frame");
  Bind(library.av_seek_frame, avformat, "av_seek_frame");
  Bind(library.avformat_find_stream_info, avformat, "avformat_find_stream_info");
  // ok starts true, and any null slot in either list below clears it, so one missing function
  // makes the whole table unusable.
  loaded.ok = true;
  // This list holds the fields up to sws_freeContext and the next holds the rest, so every slot
  // bound above is checked exactly once.
  for (const void* slot : {reinterpret_cast<const void*>(library.av_dict_free), reinterpret_cast<const void*>(library.av_dict_set), reinterpret_cast<const void*>(library.av_frame_alloc), reinterpret_cast<const void*>(library.av_frame_free), reinterpret_cast<const void*>(library.av_frame_get_buffer), reinterpret_cast<const void*>(library.av_frame_make_writable), reinterpret_cast<const void*>(library.av_frame_unref), reinterpret_cast<const void*>(library.av_log_set_level), reinterpret_cast<const void*>(library.av_new_packet), reinterpret_cast<const void*>(library.av_packet_alloc), reinterpret_cast<const void*>(library.av_packet_free), reinterpret_cast<const void*>(library.av_packet_new_side_data), reinterpret_cast<const void*>(library.av_packet_unref), reinterpret_cast<const void*>(library.avcodec_alloc_context3), reinterpret_cast<const void*>(library.avcodec_find_decoder), reinterpret_cast<const void*>(library.avcodec_free_context), reinterpret_cast<const void*>(library.avcodec_open2), reinterpret_cast<const void*>(library.avcodec_parameters_to_context), reinterpret_cast<const void*>(library.avcodec_receive_frame), reinterpret_cast<const void*>(library.avcodec_send_packet), reinterpret_cast<const void*>(library.av_find_input_format), reinterpret_cast<const void*>(library.av_read_frame), reinterpret_cast<const void*>(library.av_write_frame), reinterpret_cast<const void*>(library.av_write_trailer), reinterpret_cast<const void*>(library.avformat_alloc_output_context2), reinterpret_cast<const void*>(library.avformat_close_input), reinterpret_cast<const void*>(library.avformat_free_context), reinterpret_cast<const void*>(library.avformat_new_stream), reinterpret_cast<const void*>(library.avformat_open_input), reinterpret_cast<const void*>(library.avformat_write_header), reinterpret_cast<const void*>(library.avio_closep), reinterpret_cast<const void*>(library.avio_open), reinterpret_cast<const void*>(library.sws_scale), reinterpret_cast<const void*>(library.sws_getCachedContext), reinterpret_cast<const void*>(library.sws_freeContext)})
    if (!slot) loaded.ok = false;
  for (const void* slot : {reinterpret_cast<const void*>(library.av_frame_move_ref), reinterpret_cast<const void*>(library.av_opt_set), reinterpret_cast<const void*>(library.av_packet_rescale_ts), reinterpret_cast<const void*>(library.avcodec_find_encoder_by_name), reinterpret_cast<const void*>(library.avcodec_get_name), reinterpret_cast<const void*>(library.avcodec_parameters_from_context), reinterpret_cast<const void*>(library.avcodec_receive_packet), reinterpret_cast<const void*>(library.avcodec_send_frame), reinterpret_cast<const void*>(library.av_interleaved_write_frame), reinterpret_cast<const void*>(library.av_seek_frame), reinterpret_cast<const void*>(library.avformat_find_stream_info)})
    if (!slot) loaded.ok = false;
  return loaded;
}

const TLoaded& Loaded() {
  // A function-local static is initialised once even when first calls race, so Load runs at most
  // once. A failed load is cached too, and later calls report the same failure without trying
  // dlopen again.
  static const TLoaded loaded = Load();
  return loaded;
}
}  // namespace

void OpenVideoLibrary(const char* failureText) {
  // The check comes first so that the log level is only ever set through a complete table.
  if (!Loaded().ok) throw EAviError(failureText);
  static std::once_flag quiet;
  // AV_LOG_QUIET suppresses all of the libraries' own output; call_once makes this happen on the
  // first successful open only.
  std::call_once(quiet, [] { Loaded().library.av_log_set_level(AV_LOG_QUIET); });
}

const TVideoLibrary& VideoLibrary() {
  // A caller that never went through OpenVideoLibrary still gets an EAviError, but with the
  // generic open-failure text instead of its own.
  if (!Loaded().ok) throw EAviError(AviText::OpenFileFailed);
  return Loaded().library;
}

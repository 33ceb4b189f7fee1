/*
 * Receives a screen-cast stream through PipeWire and serves it as a TFrameSource. The constructor
 * connects a stream on an already-open remote fd, asks for 32-bit RGB or BGR formats and waits for
 * the first picture or a failure. On PipeWire's loop thread, OnParamChanged records the negotiated
 * format, OnProcess converts the newest buffer into Latest, and OnStateChanged flags failure.
 * TState's mutex and condition variable are shared between that thread and Grab, which copies
 * Latest out.
 */
#include "pipewire_source.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "recorder_errors.h"

struct TPipeWireSource::TState {
  pw_thread_loop* Loop = nullptr;
  pw_context* Context = nullptr;
  pw_core* Core = nullptr;
  pw_stream* Stream = nullptr;
  spa_hook Listener{};
  spa_video_info_raw Format{};
  std::mutex Mutex;
  std::condition_variable Arrived;
  std::vector<uint32_t> Latest;
  int Width = 0, Height = 0;
  bool HasPicture = false, Failed = false;

  // The loop thread is stopped first, so no callback runs while the stream, core and context are
  // destroyed in reverse order of creation.
  ~TState() {
    if (Loop) pw_thread_loop_stop(Loop);
    if (Stream) pw_stream_destroy(Stream);
    if (Core) pw_core_disconnect(Core);
    if (Context) pw_context_destroy(Context);
    if (Loop) pw_thread_loop_destroy(Loop);
  }
};

namespace {
void OnParamChanged(void* data, uint32_t id, const spa_pod* param) {
  auto* state = static_cast<TPipeWireSource::TState*>(data);
  if (!param || id != SPA_PARAM_Format) return;
  spa_video_info_raw format{};
  if (spa_format_video_raw_parse(param, &format) < 0) return;
  std::lock_guard lock(state->Mutex);
  state->Format = format;
  // Only the first format fixes the size. A later resize keeps the recording's size, and OnProcess
  // crops to it or pads with zeros.
  if (state->Width == 0) {
    state->Width = int(format.size.width);
    state->Height = int(format.size.height);
  }
}

void OnStateChanged(void* data, pw_stream_state, pw_stream_state now, const char*) {
  auto* state = static_cast<TPipeWireSource::TState*>(data);
  // An error or an unconnected stream marks the source failed and wakes the constructor's wait;
  // Grab throws from then on.
  if (now != PW_STREAM_STATE_ERROR && now != PW_STREAM_STATE_UNCONNECTED) return;
  std::lock_guard lock(state->Mutex);
  state->Failed = true;
  state->Arrived.notify_all();
}

// The newest buffer wins; its pixels become 0x00RRGGBB at the stream's first size.
void OnProcess(void* data) {
  auto* state = static_cast<TPipeWireSource::TState*>(data);
  pw_buffer* newest = nullptr;
  // All queued buffers are taken, and every one but the newest goes straight back, so only the
  // latest picture is converted.
  while (pw_buffer* buffer = pw_stream_dequeue_buffer(state->Stream)) {
    if (newest) pw_stream_queue_buffer(state->Stream, newest);
    newest = buffer;
  }
  if (!newest) return;
  spa_buffer* buffer = newest->buffer;
  const spa_data& plane = buffer->datas[0];
  std::lock_guard lock(state->Mutex);
  const int width = int(state->Format.size.width), height = int(state->Format.size.height);
  const int stride = plane.chunk->stride > 0 ? plane.chunk->stride : width * 4;
  // A buffer is converted only when it is mapped and holds stride times height bytes. Otherwise
  // Latest keeps the earlier picture, and the buffer is still returned to the stream.
  if (plane.data && width > 0 && state->Width > 0 && plane.chunk->size >= uint32_t(stride) * uint32_t(height)) {
    // RGBx and RGBA keep red in byte 0, while BGRx and BGRA keep it in byte 2; the fourth byte is
    // ignored.
    const bool redFirst = state->Format.format == SPA_VIDEO_FORMAT_RGBx || state->Format.format == SPA_VIDEO_FORMAT_RGBA;
    state->Latest.assign(size_t(state->Width) * state->Height, 0);
    const auto* bytes = static_cast<const uint8_t*>(plane.data) + plane.chunk->offset;
    for (int y = 0; y < std::min(height, state->Height); ++y) {
      const uint8_t* in = bytes + size_t(y) * stride;
      uint32_t* out = state->Latest.data() + size_t(y) * state->Width;
      for (int x = 0; x < std::min(width, state->Width); ++x, in += 4)
        out[x] = redFirst ? uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2]
                          : uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
    }
    state->HasPicture = true;
    state->Arrived.notify_all();
  }
  pw_stream_queue_buffer(state->Stream, newest);
}

const pw_stream_events StreamEvents = [] {
  pw_stream_events events{};
  events.version = PW_VERSION_STREAM_EVENTS;
  events.state_changed = OnStateChanged;
  events.param_changed = OnParamChanged;
  events.process = OnProcess;
  return events;
}();
}  // namespace

TPipeWireSource::TPipeWireSource(int remoteFd, uint32_t node, int timeoutMs) : state_(std::make_unique<TState>()) {
  pw_init(nullptr, nullptr);
  TState& s = *state_;
  s.Loop = pw_thread_loop_new("reelcraft-recording", nullptr);
  if (!s.Loop) {
    ::close(remoteFd);
    throw ERecordError(RecordText::StreamFailed);
  }
  s.Context = pw_context_new(pw_thread_loop_get_loop(s.Loop), nullptr, 0);
  pw_thread_loop_start(s.Loop);
  // The loop thread is already running, so the connection and the stream are made under its lock.
  // The lock is released before the wait below, so callbacks are not blocked while the constructor
  // waits.
  pw_thread_loop_lock(s.Loop);
  s.Core = s.Context ? pw_context_connect_fd(s.Context, remoteFd, nullptr, 0) : nullptr;
  // A throw from here on destroys state_, which is already built, so TState's destructor tears
  // down whatever was made.
  if (!s.Core) {
    pw_thread_loop_unlock(s.Loop);
    throw ERecordError(RecordText::StreamFailed);
  }
  s.Stream = pw_stream_new(s.Core, "reelcraft-recording",
                           pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                             PW_KEY_MEDIA_ROLE, "Screen", nullptr));
  pw_stream_add_listener(s.Stream, &s.Listener, &StreamEvents, &s);
  uint8_t storage[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof storage);
  const spa_rectangle smallest = SPA_RECTANGLE(1, 1), usual = SPA_RECTANGLE(1920, 1080),
                      largest = SPA_RECTANGLE(16384, 16384);
  const spa_fraction noRate = SPA_FRACTION(0, 1), usualRate = SPA_FRACTION(30, 1), topRate = SPA_FRACTION(1000, 1);
  const spa_pod* params[1];
  // The stream asks for four 32-bit formats with BGRx first, any size from 1x1 to 16384x16384
  // (1920x1080 preferred) and any rate up to 1000 fps (30 preferred).
  params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
      &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
      SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
      SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                             SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
      SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&usual, &smallest, &largest), SPA_FORMAT_VIDEO_framerate,
      SPA_POD_CHOICE_RANGE_Fraction(&usualRate, &noRate, &topRate)));
  // MAP_BUFFERS has the stream map buffer memory, which OnProcess reads through plane.data.
  const int connected = pw_stream_connect(s.Stream, PW_DIRECTION_INPUT, node,
                                          pw_stream_flags(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                                          params, 1);
  pw_thread_loop_unlock(s.Loop);
  if (connected < 0) throw ERecordError(RecordText::StreamFailed);
  std::unique_lock lock(s.Mutex);
  // Waits at most timeoutMs for the first picture; a timeout, or a failure before the first
  // picture, raises StreamFailed.
  if (!s.Arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.HasPicture || s.Failed; }) ||
      !s.HasPicture)
    throw ERecordError(RecordText::StreamFailed);
}

TPipeWireSource::~TPipeWireSource() = default;

int TPipeWireSource::Width() const { return state_->Width; }
int TPipeWireSource::Height() const { return state_->Height; }

const uint32_t* TPipeWireSource::Grab() {
  std::lock_guard lock(state_->Mutex);
  if (state_->Failed) throw ERecordError(RecordText::StreamFailed);
  // Latest is copied into picture_, so OnProcess cannot change the returned pixels before the next
  // Grab.
  picture_ = state_->Latest;
  return picture_.data();
}

// recorder_bench [--seconds S] [--idle-seconds S] [--skip-ffmpeg]
//
// Starts its own Xvfb (1280 x 720 x 24). A child process draws a moving pattern at
// 30 pictures a second, each carrying its number in a block of pixels, and notes
// nothing else: the recording's own timestamps and the numbers it saw tell which
// pictures it missed. Measured for this program's recorder (in this process, the
// drawer's work not counted) and for ffmpeg -f x11grab on the same display:
// pictures taken, pattern pictures missed, CPU, peak memory; for ours also the bytes
// the kept frames take and the memory growth against them. Then a mostly idle
// screen (a small clock changing once a second) for --idle-seconds: memory growth,
// and that growth scaled to ten minutes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "recorded_frames.h"
#include "screen_recorder.h"
#include "x11_screen.h"

namespace {
using TClock = std::chrono::steady_clock;
constexpr int Width = 1280, Height = 720, Rate = 30;

pid_t StartXvfb(std::string& name) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t server = fork();
  if (server == 0) {
    close(ready[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ready[1]);
  std::string number;
  char c;
  pollfd wait{ready[0], POLLIN, 0};
  while (poll(&wait, 1, 30000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  name = ":" + number;
  return number.empty() ? -1 : server;
}

// Pattern picture n: a gradient background that scrolls, a square that moves, and n
// as the colour of a 32 x 32 block at the top left (exact: 24 bits).
void DrawPattern(const std::string& display, double seconds, bool idle) {
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t root = screen->root;
  xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, 24, pixmap, root, Width, Height);
  xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);
  std::vector<uint32_t> row(Width);
  const auto start = TClock::now();
  for (int n = 0;; ++n) {
    const auto due = start + std::chrono::microseconds(int64_t(n) * 1000000 / (idle ? 1 : Rate));
    if (std::chrono::duration<double>(due - start).count() > seconds) break;
    std::this_thread::sleep_until(due);
    if (idle) {
      // A small clock: a 40 x 12 block whose colour is the second.
      const uint32_t color = uint32_t(n) * 0x010203u & 0xFFFFFF;
      xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &color);
      const xcb_rectangle_t clock{int16_t(Width - 60), 8, 40, 12};
      xcb_poly_fill_rectangle(c, root, gc, 1, &clock);
    } else {
      // The background rows, 64 rows a request, into the pixmap, then one copy.
      for (int y0 = 0; y0 < Height; y0 += 8) {
        std::vector<uint32_t> band(size_t(Width) * 8);
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < Width; ++x) band[size_t(y) * Width + x] = uint32_t(((x + n * 8) & 255) << 8 | ((y0 + y) & 255));
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, Width, 8, 0, int16_t(y0), 0, 24,
                      uint32_t(band.size() * 4), reinterpret_cast<const uint8_t*>(band.data()));
      }
      uint32_t white = 0xFFFFFF;
      xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &white);
      const xcb_rectangle_t square{int16_t((n * 13) % (Width - 100)), int16_t(200 + (n * 7) % 400), 100, 100};
      xcb_poly_fill_rectangle(c, pixmap, gc, 1, &square);
      const uint32_t counter = uint32_t(n) & 0xFFFFFF;
      xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &counter);
      const xcb_rectangle_t block{0, 0, 32, 32};
      xcb_poly_fill_rectangle(c, pixmap, gc, 1, &block);
      xcb_copy_area(c, pixmap, root, gc, 0, 0, 0, 0, Width, Height);
    }
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  xcb_disconnect(c);
}

pid_t StartDrawer(const std::string& display, double seconds, bool idle) {
  const pid_t child = fork();
  if (child == 0) {
    DrawPattern(display, seconds, idle);
    _exit(0);
  }
  return child;
}

double CpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Resident memory now, in bytes.
long ResidentBytes() {
  std::ifstream status("/proc/self/statm");
  long pages = 0, resident = 0;
  status >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

void RecordOurs(const std::string& display, double seconds) {
  auto source = std::make_unique<TX11Screen>(display);
  const bool shm = source->UsesSharedMemory();
  TScreenRecorder recorder(std::move(source), Rate, int64_t(seconds * 1e6));
  const long residentBefore = ResidentBytes();
  long residentPeak = residentBefore;
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = TClock::now();
  recorder.Start();
  while (recorder.Running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    residentPeak = std::max(residentPeak, ResidentBytes());
  }
  recorder.Stop();
  getrusage(RUSAGE_SELF, &after);
  const double wall = std::chrono::duration<double>(TClock::now() - start).count();
  TRecordedFrames& frames = recorder.Frames();
  // Pattern numbers seen, in order: a jump of more than one is a pattern picture
  // that was never on any recorded frame.
  std::vector<uint32_t> numbers;
  frames.Replay([&](size_t, const std::vector<uint32_t>& picture, const TRect&) { numbers.push_back(picture[0]); });
  long missedPatterns = 0;
  for (size_t i = 1; i < numbers.size(); ++i)
    if (numbers[i] > numbers[i - 1] + 1) missedPatterns += long(numbers[i] - numbers[i - 1] - 1);
  const double cpu = CpuSeconds(after) - CpuSeconds(before);
  const long growth = residentPeak - residentBefore;
  std::printf("ours (xcb-shm %s): %.1f s, pictures %lld of %d ticks, ticks missed %lld, frames kept %zu, pattern "
              "pictures %u..%u with %ld never recorded, CPU %.2f s (%.0f%% of a core), kept frames %.1f MB, memory "
              "growth %.1f MB (%.2fx the frames kept)\n",
              shm ? "on" : "off", wall, static_cast<long long>(recorder.Pictures()), int(seconds * Rate),
              static_cast<long long>(recorder.MissedTicks()), frames.FrameCount(), numbers.empty() ? 0 : numbers.front(),
              numbers.empty() ? 0 : numbers.back(), missedPatterns, cpu, 100 * cpu / wall, frames.StoredBytes() / 1e6,
              growth / 1e6, double(growth) / double(std::max<size_t>(1, frames.StoredBytes())));
}

// Our capture alone, at the same rate, for comparing with x11grab to null: the
// pictures are taken and thrown away.
void CaptureOnly(const std::string& display, double seconds) {
  TX11Screen screen(display);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = TClock::now();
  int pictures = 0;
  uint32_t seen = 0;
  for (; std::chrono::duration<double>(TClock::now() - start).count() < seconds; ++pictures) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(pictures) * 1000000 / Rate));
    seen ^= screen.Grab()[0];
  }
  getrusage(RUSAGE_SELF, &after);
  const double wall = std::chrono::duration<double>(TClock::now() - start).count();
  std::printf("ours, capture only (xcb-shm %s): %.1f s, %d pictures, CPU %.2f s (%.0f%% of a core)%s\n",
              screen.UsesSharedMemory() ? "on" : "off", wall, pictures, CpuSeconds(after) - CpuSeconds(before),
              100 * (CpuSeconds(after) - CpuSeconds(before)) / wall, seen == 0x1000000 ? "!" : "");
}

// ffmpeg's x11grab: capture only (frames thrown away) or kept losslessly (FFV1).
void RecordFfmpeg(const std::string& display, double seconds, bool keep) {
  char output[] = "/tmp/recorder-bench-XXXXXX.mkv";
  const int fd = mkstemps(output, 4);
  if (fd >= 0) close(fd);
  const auto start = TClock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    const std::string log = std::string(output) + ".log";
    const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(null, 1);
    dup2(logFd, 2);
    const std::string duration = std::to_string(seconds);
    if (keep)
      execlp("ffmpeg", "ffmpeg", "-y", "-nostdin", "-f", "x11grab", "-framerate", "30", "-video_size", "1280x720", "-i",
             display.c_str(), "-t", duration.c_str(), "-c:v", "ffv1", "-level", "3", output, static_cast<char*>(nullptr));
    else
      execlp("ffmpeg", "ffmpeg", "-y", "-nostdin", "-f", "x11grab", "-framerate", "30", "-video_size", "1280x720", "-i",
             display.c_str(), "-t", duration.c_str(), "-f", "null", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double wall = std::chrono::duration<double>(TClock::now() - start).count();
  // The last progress line says how many frames went out and how many were dropped.
  std::ifstream log(std::string(output) + ".log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>()), last;
  for (size_t at = text.find("frame="); at != std::string::npos; at = text.find("frame=", at + 1))
    last = text.substr(at, text.find_first_of("\r\n", at) - at);
  std::error_code ignored;
  long size = 0;
  if (std::ifstream file{output, std::ios::binary | std::ios::ate}) size = long(file.tellg());
  std::printf("ffmpeg x11grab %s: %.1f s, exit %d, %s, CPU %.2f s (%.0f%% of a core), peak memory %.1f MB, file %.1f MB\n",
              keep ? "to FFV1" : "to null", wall, WEXITSTATUS(status), last.c_str(), CpuSeconds(usage),
              100 * CpuSeconds(usage) / wall, usage.ru_maxrss / 1024.0, size / 1e6);
  std::remove(output);
  std::remove((std::string(output) + ".log").c_str());
}

void RecordIdle(const std::string& display, double seconds) {
  const long residentBefore = ResidentBytes();
  long residentPeak = residentBefore, residentEarly = 0;
  TScreenRecorder recorder(std::make_unique<TX11Screen>(display), Rate, int64_t(seconds * 1e6));
  const auto start = TClock::now();
  recorder.Start();
  while (recorder.Running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    residentPeak = std::max(residentPeak, ResidentBytes());
    // After the first fifth the buffers of a whole picture are all there: what comes
    // after is what the recording's length costs.
    if (!residentEarly && TClock::now() - start > std::chrono::duration<double>(seconds / 5)) residentEarly = residentPeak;
  }
  recorder.Stop();
  const double perSecond = double(residentPeak - residentEarly) / (seconds * 0.8);
  std::printf("idle %.0f s at 30 fps: pictures %lld, frames kept %zu, kept frames %.2f MB, memory growth %.1f MB "
              "(%.1f MB after the first fifth; total resident %.1f MB); at that rate 10 minutes take %.1f MB resident\n",
              seconds, static_cast<long long>(recorder.Pictures()), recorder.Frames().FrameCount(),
              recorder.Frames().StoredBytes() / 1e6, (residentPeak - residentBefore) / 1e6,
              (residentPeak - residentEarly) / 1e6, residentPeak / 1e6, (residentPeak + perSecond * (600 - seconds)) / 1e6);
}
}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  double seconds = 60, idleSeconds = 60;
  bool ffmpeg = true;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--idle-seconds") && i + 1 < argc) idleSeconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--skip-ffmpeg")) ffmpeg = false;
  }
  std::string display;
  const pid_t server = StartXvfb(display);
  if (server < 0) {
    std::puts("Xvfb did not start");
    return 1;
  }
  std::printf("display %s, %d x %d, %d pictures a second, %.0f s each\n", display.c_str(), Width, Height, Rate, seconds);
  auto run = [&](auto&& measure) {
    // The pattern starts a moment early so the recording begins on a moving screen.
    const pid_t drawer = StartDrawer(display, seconds + 2, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    measure();
    kill(drawer, SIGTERM);
    waitpid(drawer, nullptr, 0);
  };
  run([&] { RecordOurs(display, seconds); });
  run([&] { CaptureOnly(display, seconds); });
  if (ffmpeg) {
    run([&] { RecordFfmpeg(display, seconds, false); });
    run([&] { RecordFfmpeg(display, seconds, true); });
  }
  if (idleSeconds > 0) {
    const pid_t drawer = StartDrawer(display, idleSeconds + 2, true);
    RecordIdle(display, idleSeconds);
    kill(drawer, SIGTERM);
    waitpid(drawer, nullptr, 0);
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return 0;
}

/*
 * Runs one command over many files, each as its own child process of this same program. RunAsBatch
 * decides whether a call is a batch, derives the command's TBatchShape from its usage line and
 * parses the request. RunBatch then spells each file's single-file arguments, checks that outputs
 * do not collide, starts at most the chosen number of runs at once, and collects their stdout and
 * stderr through pipes with poll. Finished runs are reported strictly in input order, and a
 * summary of counts, sizes and failures follows on stderr.
 */
#include "batch.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "commands.h"
#include "json_writer.h"

// The process environment, handed unchanged to every child by posix_spawn.
extern char** environ;

namespace fs = std::filesystem;

namespace {
enum class TOutputKind { Report, File, Folder };

// How one file's run is spelled in the single-file form. Args: "IN" the input, "OUT"
// the output made from --out-dir, "$NAME" the positional arguments after the inputs
// in their order (the same for every file).
struct TBatchShape {
  std::string Command;
  std::vector<std::string> Args;
  TOutputKind Output = TOutputKind::Report;
  std::string Extension;  // of an output file; empty keeps the input's name
};

// The shape read from the command's own usage line, so a command gets its batch form
// as it is added: the first argument is the input; "OUTDIR" a folder, "OUT" a file and
// "OUT.gif" one with that extension (of alternatives, PNG: it keeps every picture
// whole); any other argument is given the same to every file.
std::optional<TBatchShape> ShapeFromUsage(const TCliCommand& command) {
  std::string usage = command.Usage;
  // Everything from the first double space on is the description.
  usage = usage.substr(0, usage.find("  "));  // the arguments, before the description
  TBatchShape shape{command.Name, {}, TOutputKind::Report, {}};
  size_t start = 0;
  while (start < usage.size()) {
    size_t end = usage.find(' ', start);
    if (end == std::string::npos) end = usage.size();
    const std::string token = usage.substr(start, end - start);
    start = end + 1;
    // The options start at the first bracketed token; for example, "IN FPS OUTDIR [--x]" gives IN,
    // $FPS and OUT with a folder output.
    if (token.empty() || token[0] == '[') break;  // the options
    if (shape.Args.empty()) {
      // The first argument becomes IN, whatever it is called.
      shape.Args.push_back("IN");
    } else if (token == "OUTDIR" || token == "OUT_DIR") {
      shape.Args.push_back("OUT");
      shape.Output = TOutputKind::Folder;
    } else if (token.rfind("OUT", 0) == 0) {
      shape.Args.push_back("OUT");
      shape.Output = TOutputKind::File;
      // "OUT.gif|OUT.png" gives ".png", and "OUT.gif" gives ".gif": without a "|", find returns
      // npos and substr runs to the end.
      if (token.find(".png") != std::string::npos) shape.Extension = ".png";
      else if (token.size() > 3 && token[3] == '.') shape.Extension = token.substr(3, token.find('|') - 3);
    } else {
      shape.Args.push_back("$" + token);
    }
  }
  // A usage with no arguments gives no batch form.
  if (shape.Args.empty()) return std::nullopt;
  return shape;
}

std::optional<TBatchShape> FindShape(const std::string& name) {
  for (const TCliCommand& command : Commands())
    if (name == command.Name) return ShapeFromUsage(command);
  return std::nullopt;
}

int Trailing(const TBatchShape& shape) {
  // Every argument is at least "IN", "OUT" or "$" plus a token, so a[0] exists.
  return int(std::count_if(shape.Args.begin(), shape.Args.end(), [](const std::string& a) { return a[0] == '$'; }));
}

int DefaultJobs() {
  cpu_set_t set;
  // Prefers the CPUs this process may run on, then falls back to hardware_concurrency and then to
  // 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  return std::max(1u, std::thread::hardware_concurrency());
}

struct TBatchRequest {
  std::vector<std::string> Inputs;
  std::vector<std::string> Trailing;  // positional arguments after the inputs
  std::vector<std::string> Options;   // handed to every file's run as they are
  std::string OutDir;
  int Jobs = 0;
  bool Asked = false;  // --jobs or --out-dir given
};

int JobsValue(const std::string& text) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Rejects empty text, trailing characters ("8x") and values outside 1 to 1024.
  if (text.empty() || *end != '\0' || value < 1 || value > 1024)
    throw std::invalid_argument("--jobs wants a number from 1 to 1024, not \"" + text + "\"");
  return int(value);
}

// Inputs are the arguments before the first option; the batch options may stand
// anywhere and are taken out, every other option goes to each file's run.
TBatchRequest ParseRequest(const std::vector<std::string>& args, const TBatchShape& shape) {
  TBatchRequest request;
  std::vector<std::string> positional;
  bool inOptions = false;
  // args[0] is the command's name.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* flag) -> std::string {
      const std::string prefix = std::string(flag) + "=";
      // Takes the value from "--jobs=4", or the next argument in "--jobs 4"; a flag with nothing
      // after it throws.
      if (a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
      if (i + 1 >= args.size()) throw std::invalid_argument(std::string(flag) + " wants a value");
      return args[++i];
    };
    if (a == "--jobs" || a.rfind("--jobs=", 0) == 0 || a == "-j") {
      request.Jobs = JobsValue(value(a == "-j" ? "-j" : "--jobs"));
      request.Asked = true;
    } else if (a == "--out-dir" || a.rfind("--out-dir=", 0) == 0) {
      request.OutDir = value("--out-dir");
      request.Asked = true;
    } else if (inOptions || (a.size() > 1 && a[0] == '-')) {
      inOptions = true;
      request.Options.push_back(a);
    } else {
      positional.push_back(a);
    }
  }
  const size_t trailing = size_t(Trailing(shape));
  // The last Trailing(shape) positionals fill the $ arguments: with IN, $FPS, OUT and "a b c 12",
  // the inputs are a, b and c, and FPS is 12. With too few, all become inputs and RunAsBatch
  // rejects the count.
  if (positional.size() > trailing) {
    request.Inputs.assign(positional.begin(), positional.end() - trailing);
    request.Trailing.assign(positional.end() - trailing, positional.end());
  } else {
    request.Inputs = positional;
  }
  return request;
}

// Output names in --out-dir: the input's name, or its stem with the command's extension.
std::string OutputFor(const TBatchShape& shape, const std::string& outDir, const std::string& input) {
  fs::path name = fs::path(input).filename();
  // For "clips/a.mov" into "out": a folder output gives "out/a", the extension ".png" gives
  // "out/a.png", and no extension gives "out/a.mov".
  if (shape.Output == TOutputKind::Folder) name.replace_extension();
  else if (!shape.Extension.empty()) name.replace_extension(shape.Extension);
  return (fs::path(outDir) / name).string();
}

uint64_t BytesOf(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Anything that cannot be statted counts as 0 bytes.
  if (error) return 0;
  if (fs::is_regular_file(status)) {
    const auto size = fs::file_size(path, error);
    return error ? 0 : uint64_t(size);
  }
  uint64_t total = 0;
  // A folder counts the regular files below it; other kinds count 0, and an iteration error ends
  // the sum early.
  if (fs::is_directory(status))
    for (fs::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error))
      if (it->is_regular_file(error)) total += it->file_size(error);
  return total;
}

struct TFileRun {
  std::string Input, Output;
  std::vector<std::string> Args;
  // Pid stays -1 when the process could not be started; a pipe is -1 once closed.
  pid_t Pid = -1;
  int OutPipe = -1, ErrPipe = -1;
  std::string Out, Err;
  int Status = -1;  // wait status once done
  bool Done = false;
  bool Succeeded() const { return Done && WIFEXITED(Status) && WEXITSTATUS(Status) == 0; }
};

// Why a run failed, in the words its process gave ("error: ..."), else how it ended.
std::string FailureReason(const TFileRun& run) {
  std::string reason;
  size_t start = 0;
  while (start < run.Err.size()) {
    size_t end = run.Err.find('\n', start);
    if (end == std::string::npos) end = run.Err.size();
    const std::string line = run.Err.substr(start, end - start);
    // The last "error: " line wins and overrides any "usage: " line, of which only the first is
    // kept.
    if (line.rfind("error: ", 0) == 0) reason = line.substr(7);
    else if (reason.empty() && line.rfind("usage: ", 0) == 0) reason = line;
    start = end + 1;
  }
  if (!reason.empty()) return reason;
  // A run that never started carries its reason in Err.
  if (run.Pid < 0) return run.Err;
  if (WIFSIGNALED(run.Status)) return std::string("ended by signal ") + strsignal(WTERMSIG(run.Status));
  return "failed with exit status " + std::to_string(WEXITSTATUS(run.Status));
}

void Start(TFileRun& run) {
  int out[2], err[2];
  // Close-on-exec keeps these ends out of the child; the dup2 copies become its stdout and stderr
  // without the flag.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<char*> argv;
  std::string program = "reelcraft-cli";
  argv.push_back(program.data());
  for (std::string& a : run.Args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // /proc/self/exe starts this same executable on Linux; argv points into run.Args, which outlives
  // the call.
  const int failed = posix_spawn(&run.Pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write ends, so a read sees the end of data once the child and its copies
  // are gone.
  close(out[1]);
  close(err[1]);
  if (failed) {
    close(out[0]);
    close(err[0]);
    run.Pid = -1;
    // Marked done at once, so the scheduler reports it without waiting for pipes.
    run.Done = true;
    run.Err = std::string("cannot start: ") + std::strerror(failed);
    return;
  }
  run.OutPipe = out[0];
  run.ErrPipe = err[0];
}

// Reads what is ready on a pipe; closes it at its end.
void Drain(int& fd, std::string& into) {
  char buffer[65536];
  // One read per wake-up, so a busy child cannot starve the others.
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, size_t(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    close(fd);
    fd = -1;
  }
}

class TProgressLine {
public:
  // Drawn only when stderr is a terminal, so logs stay free of control codes.
  explicit TProgressLine(size_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}
  void Show(size_t done, size_t failed, const std::string& last) {
    if (!shown_) return;
    // "\r\033[K" returns to the start of the line and erases it, leaving for example "[3/10] 1
    // failed clip.mov".
    std::fprintf(stderr, "\r\033[K[%zu/%zu]%s %s", done, total_,
                 failed ? (" " + std::to_string(failed) + " failed").c_str() : "", last.c_str());
    std::fflush(stderr);
  }
  void Clear() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }

private:
  size_t total_;
  bool shown_;
};

// Lines of text, each led by the file it came from.
void PrintLed(std::FILE* to, const std::string& file, const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // Each line becomes "file: line"; empty text prints nothing, and a final newline adds no empty
    // line.
    std::fprintf(to, "%s: %.*s\n", file.c_str(), int(end - start), text.data() + start);
    start = end + 1;
  }
}

// What a finished file adds to the batch's output, in the order of the inputs: a
// report command's JSON as one line naming the file, anything else led by the file.
void Report(const TBatchShape& shape, const TFileRun& run) {
  if (shape.Output == TOutputKind::Report) {
    std::string body = run.Out;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
    TJsonWriter json;
    json.BeginObject();
    json.Field("file", run.Input);
    // Only a successful, non-empty, single-line body is spliced in raw, under the command's name,
    // with the object closed by hand; multi-line or failed output goes in as a string field.
    if (run.Succeeded() && body.find('\n') == std::string::npos && !body.empty()) {
      // The report is JSON already: it goes in whole, not as a string.
      std::string line = json.Text() + ", \"" + shape.Command + "\": " + body + "}\n";
      std::fputs(line.c_str(), stdout);
    } else {
      if (run.Succeeded()) json.Field("output", body);
      else json.Field("error", FailureReason(run));
      json.EndObject();
      std::fputs(json.TakeLine().c_str(), stdout);
    }
  } else {
    PrintLed(stdout, run.Input, run.Out);
  }
  std::fflush(stdout);
  // Warnings and the like; a failure's own "error:" line goes to the summary.
  std::string rest;
  size_t start = 0;
  while (start < run.Err.size()) {
    size_t end = run.Err.find('\n', start);
    if (end == std::string::npos) end = run.Err.size();
    const std::string line = run.Err.substr(start, end - start);
    if (line.rfind("error: ", 0) != 0 && line.rfind("usage: ", 0) != 0) rest += line + "\n";
    start = end + 1;
  }
  PrintLed(stderr, run.Input, rest);
}

int RunBatch(const TBatchShape& shape, const TBatchRequest& request) {
  std::vector<TFileRun> runs(request.Inputs.size());
  std::map<std::string, std::string> outputs;  // normalised output -> its input
  for (size_t i = 0; i < runs.size(); ++i) {
    TFileRun& run = runs[i];
    run.Input = request.Inputs[i];
    if (shape.Output != TOutputKind::Report) {
      run.Output = OutputFor(shape, request.OutDir, run.Input);
      // Outputs are compared as normalised absolute paths, so "a/x.mov" and "b/x.mov" both
      // becoming out/x.png is caught before anything runs.
      const std::string key = fs::absolute(run.Output).lexically_normal().string();
      auto [clash, fresh] = outputs.emplace(key, run.Input);
      if (!fresh) {
        std::fprintf(stderr, "reelcraft-cli %s: %s and %s would both be written to %s\n", shape.Command.c_str(),
                     clash->second.c_str(), run.Input.c_str(), run.Output.c_str());
        return 2;
      }
    }
    // Each run's arguments are the command, its usage arguments in order (the $ ones taken from
    // request.Trailing, whose count RunAsBatch checked), then the passed-on options.
    run.Args.push_back(shape.Command);
    size_t trailing = 0;
    for (const std::string& a : shape.Args) {
      if (a == "IN") run.Args.push_back(run.Input);
      else if (a == "OUT") run.Args.push_back(run.Output);
      else run.Args.push_back(request.Trailing[trailing++]);
    }
    run.Args.insert(run.Args.end(), request.Options.begin(), request.Options.end());
  }
  if (shape.Output != TOutputKind::Report) {
    std::error_code error;
    // Made before any run starts, so the children can write into it.
    fs::create_directories(request.OutDir, error);
    if (error) {
      std::fprintf(stderr, "reelcraft-cli %s: cannot make %s: %s\n", shape.Command.c_str(), request.OutDir.c_str(),
                   error.message().c_str());
      return 2;
    }
  }

  // A child writing into a closed pipe must fail, not end us.
  signal(SIGPIPE, SIG_IGN);
  const size_t jobs = size_t(request.Jobs > 0 ? request.Jobs : DefaultJobs());
  TProgressLine progress(runs.size());
  size_t next = 0, done = 0, failed = 0, reported = 0;
  std::deque<size_t> running;
  while (reported < runs.size()) {
    while (running.size() < jobs && next < runs.size()) {
      Start(runs[next]);
      // A run that failed to start is done already and never enters running.
      if (!runs[next].Done) running.push_back(next);
      ++next;
    }
    std::vector<pollfd> fds;
    std::vector<std::pair<size_t, bool>> owners;  // run, whether stderr
    for (size_t r : running) {
      if (runs[r].OutPipe >= 0) {
        fds.push_back({runs[r].OutPipe, POLLIN, 0});
        owners.push_back({r, false});
      }
      if (runs[r].ErrPipe >= 0) {
        fds.push_back({runs[r].ErrPipe, POLLIN, 0});
        owners.push_back({r, true});
      }
    }
    // Waits without a timeout until some pipe has data or ends; POLLHUP and POLLERR also count as
    // ready, so ends get drained. With no pipe open, the wait is skipped.
    if (!fds.empty() && poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    for (size_t f = 0; f < fds.size(); ++f) {
      if (!(fds[f].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      TFileRun& run = runs[owners[f].first];
      if (owners[f].second) Drain(run.ErrPipe, run.Err);
      else Drain(run.OutPipe, run.Out);
    }
    // A run is over when both its pipes have ended; then its process is collected.
    for (auto it = running.begin(); it != running.end();) {
      TFileRun& run = runs[*it];
      if (run.OutPipe >= 0 || run.ErrPipe >= 0) {
        ++it;
        continue;
      }
      // waitpid blocks, but it is called only once both pipes have ended; EINTR retries it.
      while (waitpid(run.Pid, &run.Status, 0) < 0 && errno == EINTR) {
      }
      run.Done = true;
      it = running.erase(it);
    }
    // Everything finished so far, in the inputs' order.
    while (reported < next && runs[reported].Done) {
      // Order is kept: if run 1 ends before run 0, it waits here until run 0 is done, and then
      // both are printed.
      const TFileRun& run = runs[reported++];
      ++done;
      if (!run.Succeeded()) ++failed;
      // The progress line is erased before output and redrawn after it, so the two never mix.
      progress.Clear();
      Report(shape, run);
      progress.Show(done, failed, run.Input);
    }
  }
  progress.Clear();

  uint64_t before = 0, after = 0;
  for (const TFileRun& run : runs) {
    before += BytesOf(run.Input);
    if (run.Succeeded() && !run.Output.empty()) after += BytesOf(run.Output);
  }
  const size_t succeeded = runs.size() - failed;
  if (shape.Output == TOutputKind::Report) {
    std::fprintf(stderr, "%s: %zu files, %zu read, %zu failed; %llu bytes\n", shape.Command.c_str(), runs.size(),
                 succeeded, failed, static_cast<unsigned long long>(before));
  } else {
    // Only succeeded runs count on both sides: 1000 bytes in and 250 out print "(25.0%)".
    const uint64_t succeededBefore = [&] {
      uint64_t total = 0;
      for (const TFileRun& run : runs)
        if (run.Succeeded()) total += BytesOf(run.Input);
      return total;
    }();
    std::fprintf(stderr, "%s: %zu files, %zu written, %zu failed; %llu bytes before, %llu after", shape.Command.c_str(),
                 runs.size(), succeeded, failed, static_cast<unsigned long long>(succeededBefore),
                 static_cast<unsigned long long>(after));
    if (succeededBefore > 0) std::fprintf(stderr, " (%.1f%%)", 100.0 * double(after) / double(succeededBefore));
    std::fputc('\n', stderr);
  }
  for (const TFileRun& run : runs)
    if (!run.Succeeded()) std::fprintf(stderr, "failed: %s: %s\n", run.Input.c_str(), FailureReason(run).c_str());
  // Returns 1 when any file failed; setup errors returned 2 earlier.
  return failed ? 1 : 0;
}
}  // namespace

const std::vector<TBatchOption>& BatchOptions() {
  static const std::vector<TBatchOption> options = {
      {"--out-dir", "DIR", "write each output into DIR under the input's name"},
      {"--jobs", "N", "run N files at a time (default: the number of processors)"},
  };
  return options;
}

void PrintBatchHelp(std::FILE* out) {
  std::fputs("\nmany files at once (each as its own process; a summary on stderr, exit status 1\n"
             "when any file failed; inputs come before the command's options):\n",
             out);
  // Commands without a batch form have an empty usage and are left out.
  for (const TCliCommand& command : Commands())
    if (const std::string usage = BatchUsage(command.Name); !usage.empty())
      std::fprintf(out, "  %s %s\n", command.Name, usage.c_str());
  std::fputs("\nbatch options:\n", out);
  for (const TBatchOption& option : BatchOptions())
    std::fprintf(out, "  %s %s  %s\n", option.Flag, option.Value ? option.Value : "", option.Help);
}

std::string BatchUsage(const std::string& command) {
  const std::optional<TBatchShape> shape = FindShape(command);
  if (!shape) return {};
  // IN, $FPS, OUT with a folder output gives "IN... FPS --out-dir DIR [--jobs N] [OPTIONS]".
  std::string usage = "IN...";
  for (const std::string& a : shape->Args)
    if (a[0] == '$') usage += " " + a.substr(1);
  if (shape->Output != TOutputKind::Report) usage += " --out-dir DIR";
  return usage + " [--jobs N] [OPTIONS]";
}

bool RunAsBatch(const std::vector<std::string>& args, int& status) {
  const std::optional<TBatchShape> shape = args.empty() ? std::nullopt : FindShape(args[0]);
  // False for unknown commands, so the caller handles them as usual.
  if (!shape) return false;
  TBatchRequest request;
  try {
    request = ParseRequest(args, *shape);
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "reelcraft-cli %s: %s\n", shape->Command.c_str(), e.what());
    // Status 2 marks a bad invocation, and true says the call was handled.
    status = 2;
    return true;
  }
  const bool severalReports = shape->Output == TOutputKind::Report && request.Inputs.size() > 1;
  // A single input with neither batch option, or an output command with several inputs but neither
  // option, is left to the single-file path by returning false.
  if (!request.Asked && !severalReports) return false;
  if (request.Inputs.empty() || (request.Trailing.size() != size_t(Trailing(*shape)))) {
    std::fprintf(stderr, "usage: reelcraft-cli %s %s\n", shape->Command.c_str(), BatchUsage(shape->Command).c_str());
    status = 2;
    return true;
  }
  if (shape->Output != TOutputKind::Report && request.OutDir.empty()) {
    std::fprintf(stderr, "reelcraft-cli %s: several files need --out-dir DIR for what they make\n", shape->Command.c_str());
    status = 2;
    return true;
  }
  status = RunBatch(*shape, request);
  return true;
}

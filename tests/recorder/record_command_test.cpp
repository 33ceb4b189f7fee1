// reelcraft-cli record against a virtual X server: what it writes, and what it says
// and keeps when it cannot record or cannot write.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "gif_document.h"
#include "virtual_display.h"

namespace {
namespace fs = std::filesystem;

// The result of one run: the exit code, or -1 when the shell did not exit normally (for example,
// killed by a signal), plus everything the tool wrote to stdout and stderr.
struct TRun {
  int Status;
  std::string Out, Error;
};

// Reads a whole file as raw bytes, with no newline translation.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs the command line through sh (for its limits), the display given.
TRun RunCli(const std::string& display, const std::string& arguments, const std::string& shellBefore = "") {
  // The folder is named by process id, so concurrent test binaries do not share output files. It
  // is removed after each run, so no run can read another's output.
  const fs::path dir = fs::temp_directory_path() / ("record-cli-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // DISPLAY applies to sh and so to the tool. shellBefore runs in the same shell before exec
  // replaces it, so a ulimit or trap set there holds for the tool too. For example, shellBefore
  // "ulimit -f 4;" runs sh -c 'ulimit -f 4; exec "<tool>" record <arguments>'.
  const std::string command = "DISPLAY=" + display + " sh -c '" + shellBefore + " exec \"" + REELCRAFT_CLI +
                              "\" record " + arguments + "' >" + (dir / "out").string() + " 2>" +
                              (dir / "err").string();
  const int status = std::system(command.c_str());
  // std::system returns a wait status. A death by signal, such as SIGXFSZ had it not been ignored,
  // gives -1, which no test expects.
  TRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(dir / "out"), ReadText(dir / "err")};
  fs::remove_all(dir);
  return run;
}

// Gives each test an empty folder named by process id. The folder is cleared first in case a
// crashed run left it behind, and removed afterwards.
class RecordCommand : public testing::Test {
protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("record-command-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};
}  // namespace

TEST_F(RecordCommand, RecordsTheRegionForTheDuration) {
  TVirtualDisplay display(320, 240);
  ASSERT_FALSE(display.Name().empty());
  // The window spans left 20 to right 120 and top 10 to bottom 70. That is the 100 x 60 area that
  // --region 20,10,100,60 gives by corner and size.
  TPatternWindow window(display.Name(), {20, 10, 120, 70});
  TPicture picture{100, 60, std::vector<uint32_t>(6000, 0x2080C0)};
  window.Show(picture);
  const fs::path out = folder_ / "region.gif";
  const TRun run = RunCli(display.Name(), out.string() + " --region 20,10,100,60 --fps 12 --duration 1.5");
  ASSERT_EQ(run.Status, 0) << run.Error;
  TGifDocument document;
  document.LoadFromFile(out.string());
  EXPECT_EQ(document.Width(), 100);
  EXPECT_EQ(document.Height(), 60);
  // A still screen is one frame lasting the whole recording.
  ASSERT_EQ(document.FrameItems().ItemCount(), 1);
  EXPECT_EQ(document.FrameItems().FrameAt(0)->ControlExtension()->DelayHundredths(), 150);
  // Entry 0 holds the window's colour 0x2080C0, split into its red, green and blue bytes.
  EXPECT_EQ(document.FrameItems().FrameAt(0)->EffectiveColorMap().EntryAt(0), (TRGB{0x20, 0x80, 0xC0}));
}

TEST_F(RecordCommand, BadRequestsSayWhatIsWrongAndWriteNothing) {
  TVirtualDisplay display(320, 240);
  ASSERT_FALSE(display.Name().empty());
  struct TCase {
    const char* name;
    std::string display, arguments, message;
  };
  const std::string out = (folder_ / "bad.gif").string();
  // The region case fails because 300 + 50 > 320 and 200 + 50 > 240. 75 fps is over the limit of
  // 60. A region of three numbers instead of four gets the usage text.
  const TCase cases[] = {
      {"no display", ":4321", out + " --duration 1", "error: Cannot open the display"},
      {"region outside", display.Name(), out + " --region 300,200,50,50 --duration 1",
       "error: The region to record lies outside the screen (300,200 50 x 50 on a 320 x 240 screen)"},
      {"frame rate", display.Name(), out + " --fps 75 --duration 1", "error: The frame rate must be from 1 to 60"},
      {"malformed region", display.Name(), out + " --region 1,2,3", "usage: reelcraft-cli record"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun run = RunCli(c.display, c.arguments);
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Error.find(c.message), std::string::npos) << run.Error;
    // Every case writes to the same path, so a file left by one case would also fail each later
    // case.
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(RecordCommand, AFailedWriteKeepsTheOldFileAndTheRecording) {
  TVirtualDisplay display(320, 240);
  ASSERT_FALSE(display.Name().empty());
  TPatternWindow window(display.Name(), {0, 0, 200, 200});
  TPicture noise{200, 200, {}};
  // 200 x 200 = 40000 pixels that change pixel by pixel, so the GIF cannot come out small and
  // writing it runs into the size limit set below.
  for (uint32_t i = 0; i < 40000; ++i) noise.Pixels.push_back((i * 2654435761u) >> 8);
  window.Show(noise);

  // A full disk: files may not grow past 4 KB, the old file stays as it was, and the
  // spare copy cannot be written either, which is said.
  const fs::path old = folder_ / "old.gif";
  std::ofstream(old) << "the old file";
  // Ignoring SIGXFSZ, a disposition that exec keeps, turns a write past the ulimit -f cap into an
  // error the tool can report, instead of a signal that kills it.
  TRun run = RunCli(display.Name(), old.string() + " --region 0,0,200,200 --duration 0.3", "trap \"\" XFSZ; ulimit -f 4;");
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Error.find("error: cannot write " + old.string() + ": "), std::string::npos) << run.Error;
  EXPECT_NE(run.Error.find("could not be kept anywhere else either"), std::string::npos) << run.Error;
  EXPECT_EQ(ReadText(old), "the old file");
  // Only old.gif may remain: no partial or temporary file in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1) << "a partial file was left";

  // A folder that cannot take the file: the recording goes to the temporary folder.
  run = RunCli(display.Name(), (folder_ / "missing" / "new.gif").string() + " --region 0,0,200,200 --duration 0.3");
  EXPECT_EQ(run.Status, 1);
  std::smatch kept;
  ASSERT_TRUE(std::regex_search(run.Error, kept, std::regex("the recording was kept as (\\S+\\.gif)"))) << run.Error;
  TGifDocument document;
  document.LoadFromFile(kept[1].str());
  EXPECT_EQ(document.Width(), 200);
  // The kept copy lies outside folder_, so TearDown would not remove it.
  fs::remove(kept[1].str());
}

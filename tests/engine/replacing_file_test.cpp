// Replacing a user's file: what lies around the target survives, the target keeps
// its permissions and links, and a write that fails part-way leaves the old file and
// no temporary file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include "file_size_limit.h"
#include "gif_document.h"
#include "gif_stream.h"
#include "replacing_file.h"

namespace fs = std::filesystem;

namespace {
// A scratch folder under the system temp directory, named with a random number and removed with
// everything in it when the object goes out of scope. Each case makes its own, so the Names()
// checks see only what that case and the write left behind.
class TTempFolder {
public:
  TTempFolder() {
    std::random_device random;
    path_ = fs::temp_directory_path() / ("reelcraft-replace-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~TTempFolder() {
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing inside a destructor; a folder that
    // cannot be removed is simply left.
    fs::remove_all(path_, ignored);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  const fs::path& Path() const { return path_; }

private:
  fs::path path_;
};

// Reads the whole file as raw bytes; a missing file gives an empty string, because the stream
// fails and the iterator range is empty.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Makes the parent folders first, so a case can write "real/notes.gif" in one call; binary mode
// keeps the text byte for byte.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Every name in folder, hidden ones included.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  // directory_iterator never yields "." or "..", so the set holds only real entries, including any
  // leftover temporary file.
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Keeps the permission, setuid, setgid and sticky bits and drops the file type; a failed stat
// gives 0, which fails every mode check. stat follows links, so a link reports its final target's
// mode.
unsigned Mode(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A frame whose GIF is several kilobytes: noise does not compress.
void AddNoisyFrame(TGifDocument& document) {
  std::mt19937 random(7);
  // 120 x 90 pixels at 24 bits filled from a fixed seed gives the same incompressible picture each
  // run, well above the 2048-byte limit used below.
  TBitmap bitmap(120, 90, 24);
  for (uint8_t& byte : bitmap.Pixels()) byte = uint8_t(random());
  document.AppendFrame(bitmap);
}
}  // namespace

// Each case prepares the folder, writes "new" to the name in `written`, then runs its own check
// after the shared check that reading that name gives "new".
TEST(ReplacingFile, KeepsWhatTheUserHadAroundTheTarget) {
  struct Case {
    const char* name;
    std::function<void(const TTempFolder&)> before;
    const char* written;  // the name written to
    std::function<void(const TTempFolder&)> check;
  };
  const Case cases[] = {
      {"a file of the user's named like a temporary file",
       [](const TTempFolder& dir) {
         Write(dir / "notes.gif", "old");
         Write(dir / "notes.gif.part", "the user's own");
         Write(dir / ".notes.gif.tmp", "and another");
       },
       "notes.gif",
       [](const TTempFolder& dir) {
         EXPECT_EQ(Read(dir / "notes.gif.part"), "the user's own");
         EXPECT_EQ(Read(dir / ".notes.gif.tmp"), "and another");
         EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"notes.gif", "notes.gif.part", ".notes.gif.tmp"}));
       }},
      {"a private file stays private",
       [](const TTempFolder& dir) {
         Write(dir / "notes.gif", "old");
         fs::permissions(dir / "notes.gif", fs::perms::owner_read | fs::perms::owner_write);
       },
       "notes.gif", [](const TTempFolder& dir) { EXPECT_EQ(Mode(dir / "notes.gif"), 0600u); }},
      {"an executable stays executable",
       [](const TTempFolder& dir) {
         Write(dir / "run.gif", "old");
         fs::permissions(dir / "run.gif", fs::perms(0751));
       },
       "run.gif", [](const TTempFolder& dir) { EXPECT_EQ(Mode(dir / "run.gif"), 0751u); }},
      {"a new file gets the umask's mode",
       [](const TTempFolder&) {},
       "new.gif", [](const TTempFolder& dir) { EXPECT_EQ(Mode(dir / "new.gif"), 0644u); }},
      {"a relative link is written through and stays",
       [](const TTempFolder& dir) {
         Write(dir / "real/notes.gif", "old");
         fs::permissions(dir / "real/notes.gif", fs::perms(0600));
         // The link text is relative, so it resolves from the link's own folder to real/notes.gif.
         fs::create_symlink("real/notes.gif", dir / "link.gif");
       },
       "link.gif",
       [](const TTempFolder& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "link.gif"));
         EXPECT_EQ(Read(dir / "real/notes.gif"), "new");
         EXPECT_EQ(Mode(dir / "real/notes.gif"), 0600u);
         EXPECT_EQ(Names(dir / "real"), std::set<std::string>{"notes.gif"});
         EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"link.gif", "real"}));
       }},
      {"a chain of links, absolute and relative",
       [](const TTempFolder& dir) {
         Write(dir / "a/b/target.gif", "old");
         fs::create_symlink("b/target.gif", dir / "a/inner.gif");
         // An absolute link pointing at a relative link, so reaching target.gif takes two steps of
         // resolution.
         fs::create_symlink(dir / "a/inner.gif", dir / "outer.gif");
       },
       "outer.gif",
       [](const TTempFolder& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "outer.gif"));
         EXPECT_TRUE(fs::is_symlink(dir / "a/inner.gif"));
         EXPECT_EQ(Read(dir / "a/b/target.gif"), "new");
         EXPECT_EQ(Names(dir / "a/b"), std::set<std::string>{"target.gif"});
       }},
      {"a dangling link makes its target",
       [](const TTempFolder& dir) {
         fs::create_directories(dir / "real");
         // The link's target does not exist yet; the write must create real/made.gif and leave the
         // link in place.
         fs::create_symlink("real/made.gif", dir / "link.gif");
       },
       "link.gif",
       [](const TTempFolder& dir) {
         EXPECT_TRUE(fs::is_symlink(dir / "link.gif"));
         EXPECT_EQ(Read(dir / "real/made.gif"), "new");
       }},
  };
  // Fixes the umask at 022 so a new file's expected mode is 0666 & ~022 = 0644; the old mask is
  // put back after the loop.
  const mode_t oldMask = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempFolder dir;
    c.before(dir);
    WriteFileReplacing((dir / c.written).string(), Bytes("new"));
    EXPECT_EQ(Read(dir / c.written), "new");
    c.check(dir);
  }
  ::umask(oldMask);
}

TEST(ReplacingFile, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  TTempFolder dir;
  Write(dir / "notes.gif", "old contents");
  // Not a folder, a missing folder, a folder in the target's place: each refused.
  for (const char* name : {"notes.gif/inside.gif", "missing/notes.gif", "."}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(WriteFileReplacing((dir / name).string(), Bytes("new")), EStreamError);
  }
  fs::create_directories(dir / "sub");
  // An empty folder stands where the file would go; afterwards it must still be empty, so no
  // temporary file was made inside it.
  EXPECT_THROW(WriteFileReplacing((dir / "sub").string(), Bytes("new")), EStreamError);
  EXPECT_EQ(Read(dir / "notes.gif"), "old contents");
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"notes.gif", "sub"}));
  EXPECT_TRUE(Names(dir / "sub").empty());

  // An unfinished file goes with its object.
  {
    // While the object lives there are three names: notes.gif, sub and one temporary file.
    // Destroyed without being finished, it must take that file away and leave the old contents.
    TReplacingFile file((dir / "notes.gif").string());
    ASSERT_EQ(file.OpenError(), 0);
    EXPECT_EQ(file.Write("new", 3), 0);
    EXPECT_EQ(Names(dir.Path()).size(), 3u);
  }
  EXPECT_EQ(Read(dir / "notes.gif"), "old contents");
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"notes.gif", "sub"}));
}

// The disk fills up part-way: every way the engine writes a file stops with an
// error, the old file byte for byte as it was, no temporary file beside it.
TEST(ReplacingFile, WriteFailingPartWayLeavesTheOldFile) {
  // 200000 bytes, far beyond the 2048-byte file size limit below.
  const std::string big(200000, 'x');
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> write;
  };
  const Case cases[] = {
      {"WriteFileReplacing", [&](const std::string& path) { WriteFileReplacing(path, Bytes(big)); }},
      {"document SaveToFile",
       [](const std::string& path) {
         TGifDocument document;
         AddNoisyFrame(document);
         document.SaveToFile(path);
       }},
      {"frame WriteToFile",
       [](const std::string& path) {
         TGifDocument document;
         AddNoisyFrame(document);
         document.FrameItems().FrameAt(0)->WriteToFile(path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TTempFolder dir;
    const std::string old = "GIF89a the old file";
    Write(dir / "notes.gif", old);
    fs::permissions(dir / "notes.gif", fs::perms(0600));
    const std::string path = (dir / "notes.gif").string();
    // Each write runs under a 2048-byte file size limit; any result other than 0 is reported as a
    // write that did not fail.
    EXPECT_EQ(RunWithFileSizeLimit(2048, [&] { return Throws([&] { c.write(path); }); }), 0)
        << "the write did not fail";
    EXPECT_EQ(Read(dir / "notes.gif"), old);
    EXPECT_EQ(Mode(dir / "notes.gif"), 0600u);
    EXPECT_EQ(Names(dir.Path()), std::set<std::string>{"notes.gif"});
    // Without the limit the same write succeeds.
    c.write(path);
    // A size above 2048 bytes shows the unlimited write really replaced the small old file.
    EXPECT_GT(fs::file_size(dir / "notes.gif"), 2048u);
  }
}

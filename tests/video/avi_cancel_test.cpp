// Conversions stopped part-way from their progress (a Cancel): the stop passes on,
// and the files there were stay as they were, with nothing left beside them.
#include <gtest/gtest.h>

#include <functional>

#include "avi_file.h"
#include "gif_errors.h"
#include "video_test_support.h"

namespace fs = std::filesystem;

namespace {
struct CancelCase {
  const char* name;
  // Runs the conversion into `target` beside the input it makes in `folder`.
  std::function<void(const fs::path& folder, const fs::path& target, const TAviProgress& progress)> run;
  const char* target;
};

const CancelCase cancelCases[] = {
    {"ReadingTheVideo",
     [](const fs::path& folder, const fs::path& target, const TAviProgress& progress) {
       MakeVideo(folder / "clip.avi", "mjpeg", "yuvj420p", 10, 8);
       ConvertAVIFile((folder / "clip.avi").string(), target.string(), progress);
     },
     "clip.gif"},
    {"WritingTheVideo",
     [](const fs::path&, const fs::path& target, const TAviProgress& progress) {
       TGifDocument animation;
       for (int i = 0; i < 8; ++i) animation.AppendFrame(PalettePicture(37, 29, 8, 40 + i));
       SaveAnimationAsAVI(animation, target.string(), progress);
     },
     "out.avi"},
};

class AviCancel : public testing::TestWithParam<CancelCase> {};

TEST_P(AviCancel, StopsAtTheFrameAndKeepsTheFileThereWas) {
  TTempFolder folder;
  const fs::path target = folder / GetParam().target;
  SaveBytes(target, {'o', 'l', 'd'});
  int positions = 0;
  TAviProgress progress;
  progress.SetPosition = [&](int) {
    if (++positions == 3) throw EAbort();
  };
  EXPECT_THROW(GetParam().run(folder.Path(), target, progress), EAbort);
  EXPECT_EQ(positions, 3) << "the conversion went on after the stop";
  EXPECT_EQ(LoadBytes(target), std::vector<uint8_t>({'o', 'l', 'd'}));
  // The input (when there is one) and the old file: nothing half-written beside them.
  for (const auto& entry : fs::directory_iterator(folder.Path()))
    EXPECT_TRUE(entry.path() == target || entry.path().extension() == ".avi") << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Video, AviCancel, testing::ValuesIn(cancelCases),
                         [](const auto& info) { return std::string(info.param.name); });
}  // namespace

// Long engine work stops when its document's stop flag is raised (a Cancel on the
// user-interface thread): with EAbort, soon, and without touching the document the
// work was made from.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include "document_reduction.h"
#include "frame_list_edits.h"
#include "gif_errors.h"
#include "gif_optimizer.h"
#include "gif_size_estimate.h"
#include "gif_test_util.h"

namespace {
// Frames of 24 x 16 pixels in 16 colours, each a little different from the last, so
// that every step has work on every frame.
std::unique_ptr<TGifDocument> Animation(int frames) {
  auto document = std::make_unique<TGifDocument>();
  SetGlobalColors(*document, 16);
  document->SetWidth(24);
  document->SetHeight(16);
  for (int f = 0; f < frames; ++f) {
    std::vector<uint8_t> pixels(24 * 16);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i / 5 + f * (i % 3)) % 16);
    AddFrame(*document, 0, 0, 24, 16, pixels);
  }
  return document;
}

struct StopCase {
  const char* name;
  // The work, on `document` (which carries the flag); `source` is what it was made from.
  std::function<void(TGifDocument& document)> work;
};

const StopCase stopCases[] = {
    {"Load",
     [](TGifDocument& document) {
       auto source = Animation(30);
       TMemoryStream stream;
       source->SaveToStream(stream);
       stream.SetPosition(0);
       document.LoadFromStream(stream);
     }},
    {"Save",
     [](TGifDocument& document) {
       TMemoryStream stream;
       document.SaveToStream(stream);
     }},
    {"EncodedSize", [](TGifDocument& document) { EncodedSize(document); }},
    {"ReduceColors",
     [](TGifDocument& document) {
       TReduceChoices choices;
       choices.Method = ReductionOptimized;
       choices.Dither = DitherFloydSteinberg;
       ReduceDocumentColors(document, choices, 0);
     }},
    {"OptimizeEverything",
     [](TGifDocument& document) {
       OptimizeFrames(document, OptimizeCrop | OptimizeMerge | OptimizeCleanup | OptimizeColorMap, ReductionNone, 8,
                      DitherNearest);
     }},
    {"MagicOptimize", [](TGifDocument& document) { MagicOptimize(document); }},
    {"CropFramesToChanges", [](TGifDocument& document) { CropFramesToChanges(document); }},
    {"MagicEstimate",
     [](TGifDocument& document) { EstimateMagicOptimize(document, TEngineSettings{}, document.OnProgress); }},
};

class StopFlagTest : public testing::TestWithParam<int> {};

// Raised before the work begins, the flag ends it with EAbort before it changes
// anything it was not meant to.
TEST_P(StopFlagTest, RaisedBeforeTheWorkItEndsAtOnce) {
  const StopCase& c = stopCases[GetParam()];
  auto document = Animation(30);
  const Bytes before = SaveBytes(*document);
  auto flag = std::make_shared<std::atomic<bool>>(true);
  document->SetStopFlag(flag);
  EXPECT_THROW(c.work(*document), EAbort);
  document->SetStopFlag(nullptr);
  if (std::string(c.name) == "MagicEstimate") {
    EXPECT_EQ(SaveBytes(*document), before);
  }
}

// Raised at the first frame's report, it ends the work there: no later frame reports
// (only the closing report of a step that ended).
TEST_P(StopFlagTest, RaisedPartWayItEndsAtTheNextFrame) {
  const StopCase& c = stopCases[GetParam()];
  auto document = Animation(30);
  const Bytes before = SaveBytes(*document);
  auto flag = std::make_shared<std::atomic<bool>>(false);
  document->SetStopFlag(flag);
  int reportsAfter = 0;
  document->OnProgress = [&](TPersistent*, TProgressStage stage, int, bool, const TRect&, const std::string&) {
    if (*flag && stage == ProgressRunning) ++reportsAfter;
    if (stage == ProgressRunning) *flag = true;
  };
  try {
    c.work(*document);
    // Work that reports nothing cannot be stopped this way; it must have finished.
    EXPECT_FALSE(*flag) << "the flag was raised but the work went on to its end";
  } catch (const EAbort&) {
    EXPECT_TRUE(*flag);
  }
  EXPECT_EQ(reportsAfter, 0) << "reports went on after the flag was raised";
  document->SetStopFlag(nullptr);
  document->OnProgress = nullptr;
  if (std::string(c.name) == "MagicEstimate") {
    EXPECT_EQ(SaveBytes(*document), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Engine, StopFlagTest, testing::Range(0, int(std::size(stopCases))),
                         [](const testing::TestParamInfo<int>& info) { return stopCases[info.param].name; });

TEST(StopFlag, CopiesDoNotTakeItOver) {
  auto document = Animation(2);
  document->SetStopFlag(std::make_shared<std::atomic<bool>>(true));
  TGifDocument copy;
  copy.Assign(document.get());
  EXPECT_EQ(copy.StopFlag(), nullptr);
  EXPECT_NO_THROW(SaveBytes(copy));
}
}  // namespace

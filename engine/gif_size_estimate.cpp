/*
 * Estimates what MagicOptimize would save by saving the document to memory, reading that save into
 * a separate test document, optimizing the copy and saving it again, so the original document is
 * never changed.
 */
#include "gif_size_estimate.h"

#include <cmath>
#include <exception>

#include "gif_errors.h"

int64_t EncodedSize(TGifDocument& document) {
  TMemoryStream stream;
  document.SaveToStream(stream);
  return stream.Size();
}

void MagicOptimize(TGifDocument& document) {
  OptimizeFrames(document, MagicOptimizeOptions, ReductionNone, 8, DitherNearest);
}

// Rounded share of Before that was saved: Before 1000 and After 750 give 25; a non-positive Before
// or a negative After gives 0.
int TMagicEstimate::SavingPercent() const {
  if (Before <= 0 || After < 0) return 0;
  return int(std::lround(double(Before - After) * 100.0 / double(Before)));
}

TMagicEstimate EstimateMagicOptimize(TGifDocument& document, const TEngineSettings& testSettings,
                                     const TProgressEvent& progress) {
  TMagicEstimate estimate;
  TMemoryStream stream;
  document.SaveToStream(stream);
  estimate.Before = stream.Size();

  TGifDocument test(testSettings);
  test.OnProgress = progress;
  // Shares the stop flag, so a stop on the original aborts the test too.
  test.SetStopFlag(document.StopFlag());
  try {
    stream.SetPosition(0);
    test.LoadFromStream(stream);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& error) {
    estimate.Error = error.what();
    return estimate;
  }
  try {
    // The same stream is reused for the optimized save.
    stream.Clear();
    MagicOptimize(test);
    test.SaveToStream(stream);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& error) {
    estimate.Error = error.what();
    return estimate;
  }
  estimate.After = stream.Size();
  return estimate;
}

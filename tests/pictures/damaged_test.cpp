// Damaged, truncated, oversized and unknown pictures give EPictureError and no picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "bmp_writer.h"
#include "cel_reader.h"
#include "jpeg_codec.h"
#include "picture_reader.h"
#include "picture_test_support.h"
#include "png_codec.h"
#include "psd_reader.h"

namespace fs = std::filesystem;

namespace {
// Committed sample files are loaded from the read subfolder of the picture data root.
const fs::path Committed = fs::path(REELCRAFT_PICTURE_DATA) / "read";

// One complete file of a format, together with the extension that selects its reader.
struct Sample {
  const char* extension;
  std::vector<uint8_t> bytes;
};

// One sound file per format: ours, committed, or made by GraphicsMagick / ImageMagick.
std::vector<Sample> Samples(const TTempFolder& folder) {
  // One 23 x 17 picture with 60 colours at 8 bits feeds the BMP and PNG encoders, and is also the
  // source file for the outside tools.
  const TBitmap palette = PalettePicture(23, 17, 8, 60);
  std::vector<Sample> samples = {{"bmp", EncodeBmp(palette)},
                                 {"png", EncodePng(palette)},
                                 {"jpg", EncodeJpeg(SmoothPicture(40, 30))},
                                 {"cel", LoadBytes(Committed / "vga.cel")},
                                 {"psd", LoadBytes(Committed / "indexed_transparent.psd")},
                                 {"wmf", LoadBytes(Committed / "boxes.wmf")},
                                 {"emf", LoadBytes(Committed / "boxes.emf")}};
  const fs::path source = folder / "source.bmp";
  WriteBmpFile(palette, source.string());
  // Each command has its {src} and {out} filled in once. A format whose tool fails or is absent is
  // left out without an error, so the sample list can be shorter on some machines.
  const std::pair<const char*, const char*> made[] = {{"pcx", "/usr/bin/gm convert {src} PCX:{out}"},
                                                      {"tga", "/usr/bin/gm convert {src} TGA:{out}"},
                                                      {"tif", "/usr/bin/gm convert {src} TIFF:{out}"},
                                                      {"rgb", "/usr/bin/gm convert {src} SGI:{out}"},
                                                      {"ico", "/usr/bin/convert {src} ICO:{out}"}};
  for (const auto& [extension, command] : made) {
    const fs::path out = folder / (std::string("sample.") + extension);
    std::string line = command;
    // Each template holds each placeholder exactly once, and 5 is the length of both "{src}" and
    // "{out}".
    line.replace(line.find("{src}"), 5, source.string());
    line.replace(line.find("{out}"), 5, out.string());
    if (RunCommand(line) == 0) samples.push_back({extension, LoadBytes(out)});
  }
  return samples;
}

}  // namespace

TEST(DamagedPictures, SoundSamplesReadAndCutOnesFail) {
  TTempFolder folder;
  for (const Sample& sample : Samples(folder)) {
    SCOPED_TRACE(sample.extension);
    // Each intact sample must read cleanly first, so a failure on one of the cut copies below
    // comes from the cut and not from the sample.
    ASSERT_EQ(ErrorOf([&] { return ReadPicture(sample.bytes, sample.extension); }), "");
    // Cut inside the header, and at half the file (inside the pixels for all of these).
    for (size_t length : {size_t(0), size_t(10), sample.bytes.size() / 2}) {
      // The copy keeps the first length bytes, and every length, including 0, must give Damaged.
      std::vector<uint8_t> cut(sample.bytes.begin(), sample.bytes.begin() + length);
      EXPECT_EQ(ErrorOf([&] { return ReadPicture(cut, sample.extension); }), PictureText::Damaged)
          << "cut at " << length << " of " << sample.bytes.size();
    }
  }
}

TEST(DamagedPictures, SizeIsCheckedAgainstTheLimits) {
  TTempFolder folder;
  TPictureLimits tight;
  tight.MaxPixels = 20;  // every sample is larger
  for (const Sample& sample : Samples(folder)) {
    SCOPED_TRACE(sample.extension);
    // Every format, the committed metafiles included, must report TooLarge against the 20-pixel
    // limit instead of returning a picture.
    EXPECT_EQ(ErrorOf([&] { return ReadPicture(sample.bytes, sample.extension, tight); }), PictureText::TooLarge);
  }
}

// Hand-made bad headers for our own readers; each says what it breaks.
TEST(DamagedPictures, OwnReadersCheckTheirHeaders) {
  const auto cel = LoadBytes(Committed / "vga.cel");
  const auto psd = LoadBytes(Committed / "indexed_transparent.psd");
  struct Case {
    const char* recipe;
    const std::vector<uint8_t>* source;
    const char* extension;
    size_t offset;
    std::vector<uint8_t> bytes;
    const char* text;
  };
  // Each case overwrites bytes at an offset inside an intact committed file and names the single
  // text expected. Offsets count from the start of the file, except in the zip case, which counts
  // back from its end.
  const Case cases[] = {
      {"CEL magic changed", &cel, "cel", 0, {0x20, 0x91}, PictureText::Damaged},
      {"CEL 65535 x 65535 in a small file", &cel, "cel", 2, {0xFF, 0xFF, 0xFF, 0xFF}, PictureText::TooLarge},
      {"CEL width 0", &cel, "cel", 2, {0, 0}, PictureText::Damaged},
      {"CEL 4 bits per pixel", &cel, "pic", 10, {4}, PictureText::UnsupportedVariant},
      {"CEL compressed", &cel, "cel", 11, {1}, PictureText::UnsupportedVariant},
      {"CEL larger than its data", &cel, "cel", 2, {0x40, 0x00}, PictureText::Damaged},
      {"PSD signature", &psd, "psd", 0, {'8', 'B', 'P', 'X'}, PictureText::Damaged},
      {"PSD large-document version", &psd, "psd", 4, {0, 2}, PictureText::UnsupportedVariant},
      {"PSD 0 channels", &psd, "psd", 12, {0, 0}, PictureText::Damaged},
      {"PSD 300000 rows", &psd, "psd", 14, {0, 4, 0x93, 0xE0}, PictureText::TooLarge},
      {"PSD 32-bit samples", &psd, "psd", 22, {0, 32}, PictureText::UnsupportedVariant},
      {"PSD Lab colour", &psd, "psd", 24, {0, 9}, PictureText::UnsupportedVariant},
      {"PSD colour data shorter than a palette", &psd, "psd", 26, {0, 0, 0, 16}, PictureText::Damaged},
      {"PSD zip compression", &psd, "psd", psd.size() - 35 - 2, {0, 2}, PictureText::UnsupportedVariant},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so each damage is tested alone. std::copy overwrites in place
    // and never changes the file's length.
    std::vector<uint8_t> bad = *c.source;
    std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + c.offset);
    EXPECT_EQ(ErrorOf([&] { return ReadPicture(bad, c.extension); }), c.text) << c.recipe;
  }
}

TEST(DamagedPictures, UnknownTypesAndMissingFiles) {
  // This must fail on the extension, since the expected text is UnknownFileType and not
  // CannotOpen.
  EXPECT_EQ(ErrorOf([] { return ReadPictureFile("/tmp/animation.gif"); }), PictureText::UnknownFileType);
  EXPECT_EQ(ErrorOf([] { return ReadPicture(std::vector<uint8_t>{1, 2, 3}, "xyz"); }), PictureText::UnknownFileType);
  EXPECT_EQ(ErrorOf([] { return ReadPictureFile("/nonexistent-folder/picture.png"); }), PictureText::CannotOpen);
  // A file with another format's content under a known extension.
  EXPECT_EQ(ErrorOf([] { return ReadPicture(EncodePng(ColorPicture(4, 4)), "bmp"); }), PictureText::Damaged);
  // The reader is chosen by extension alone, so content of another format must come out as Damaged
  // and not be read by a different reader.
  EXPECT_EQ(ErrorOf([] { return ReadPicture(EncodeBmp(ColorPicture(4, 4)), "tga"); }), PictureText::Damaged);
}

// Inputs the fuzzers found; each must give a picture or EPictureError.
TEST(DamagedPictures, FuzzFindingsStayFixed) {
  const fs::path folder = fs::path(REELCRAFT_PICTURE_DATA) / "fuzz";
  // Every file in the fuzz folder is tried; extension() keeps its leading dot when the result is
  // passed as the type.
  for (const auto& entry : fs::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    // The result is ignored on purpose: ErrorOf catches EPictureError, so the test fails only if a
    // read throws something else or crashes.
    ErrorOf([&] { return ReadPicture(LoadBytes(entry.path()), entry.path().extension().string()); });
  }
}

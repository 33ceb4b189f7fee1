// Reading every format: files made here by ImageMagick or GraphicsMagick from
// pictures with known pixels, and the committed files no tool here can write.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "picture_reader.h"
#include "png_codec.h"
#include "bmp_writer.h"
#include "picture_test_support.h"

namespace fs = std::filesystem;

namespace {
// Full paths, because ToolExists only checks that the path exists and a case is skipped when its
// tool is absent.
const char* const IM = "/usr/bin/convert";
const char* const GM = "/usr/bin/gm";
const char* const FF = "/usr/bin/ffmpeg";

// The source pictures, written once for all cases.
struct Sources {
  // Holds the source files; the object lives in a function-local static, so the sources are
  // written once per run and removed at exit.
  TTempFolder folder;
  // The expected pixels for each source name, kept beside the file that was handed to the tools.
  std::map<std::string, TBitmap> pictures;
  std::map<std::string, fs::path> files;

  Sources() {
    // Palette sources are written as BMP by this program's writer, and the others as Netpbm.
    Add("pal8", PalettePicture(19, 13, 8, 200), ".bmp");
    Add("pal4", PalettePicture(19, 13, 4, 12), ".bmp");
    Add("pal1", PalettePicture(19, 13, 1, 2), ".bmp");
    Add("rgb", ColorPicture(19, 13), ".ppm");
    TBitmap holes = ColorPicture(19, 13);
    PunchHoles(holes);
    Add("rgba", holes, ".pam");
    TBitmap fewHoles = PalettePicture(19, 13, 8, 9);
    // Converted to 24 bits so the file has no palette but only nine distinct colours, and then
    // masked.
    fewHoles.SetPixelFormat(24);
    PunchHoles(fewHoles);
    Add("few_rgba", fewHoles, ".pam");
    Add("gray", GrayPicture(19, 13), ".ppm");
    TBitmap runs = PalettePicture(19, 13, 8, 9);
    // The same nine-colour content, unmasked; it feeds the run-length TGA cases.
    runs.SetPixelFormat(24);
    Add("runs", runs, ".ppm");
    Add("smooth", SmoothPicture(96, 64), ".ppm");
    // The 768 x 512 picture is used only by the PCD case.
    Add("photo", SmoothPicture(768, 512), ".ppm");
  }

  void Add(const std::string& name, TBitmap picture, const std::string& extension) {
    fs::path path = folder / (name + extension);
    // The extension picks the writer: .bmp goes through WriteBmpFile, and anything else through
    // WriteNetpbm, which chooses P6 or P7 from the mask.
    if (extension == ".bmp")
      WriteBmpFile(picture, path.string());
    else
      WriteNetpbm(picture, path);
    files[name] = path;
    pictures[name] = std::move(picture);
  }
};

Sources& TheSources() {
  // Built on first use by a test that is not skipped, so if every tool is missing no source is
  // written.
  static Sources sources;
  return sources;
}

struct GeneratedCase {
  const char* name;
  const char* source;
  // {tool} runs ImageMagick's or GraphicsMagick's convert; {src} and {out} are the files.
  const char* tool;
  const char* arguments;
  const char* extension;
  TMatch match;
  int bits = 0;  // expected depth when it matters
  // The floor in dB, read only with TMatch::Psnr.
  double psnr = 0;
  // The tool stores the rows in the other order than its header says: ImageMagick 6
  // writes TGA rows top first under a header that says bottom first, so every reader
  // that follows the header (GraphicsMagick, FFmpeg, this one) shows them upside down.
  bool flipped = false;
};

// Each row gives the name, source key, tool, argument template, output extension and match mode,
// then optionally bits, psnr and flipped. A bits value of 0 skips the depth check, as in pcx_pal1,
// whose depth is not tested.
const GeneratedCase generatedCases[] = {
    {"bmp_pal8_rle", "pal8", IM, "{src} -compress RLE BMP3:{out}", "bmp", TMatch::Indexes, 8},
    {"bmp_pal4", "pal4", IM, "{src} BMP3:{out}", "bmp", TMatch::Indexes, 4},
    {"bmp_pal1", "pal1", IM, "{src} BMP3:{out}", "bmp", TMatch::Indexes, 1},
    {"bmp_rgb", "rgb", GM, "{src} BMP:{out}", "bmp", TMatch::Colors, 24},
    {"bmp_rgba", "rgba", IM, "{src} BMP:{out}", "bmp", TMatch::Colors, 24},
    {"ico_few_colors_mask", "few_rgba", IM, "{src} ICO:{out}", "ico", TMatch::Colors},
    {"ico_rgba", "rgba", IM, "{src} ICO:{out}", "ico", TMatch::Colors, 24},
    {"ico_largest_of_two", "rgb", IM, "{src} -resize 50% {src} ICO:{out}", "ico", TMatch::Colors, 24},
    {"pcx_pal8", "pal8", GM, "{src} PCX:{out}", "pcx", TMatch::Indexes, 8},
    {"pcx_pal1", "pal1", IM, "{src} PCX:{out}", "pcx", TMatch::Indexes},
    {"pcx_rgb", "rgb", IM, "{src} -type TrueColor PCX:{out}", "pcx", TMatch::Colors, 24},
    {"pcx_pal4", "pal4", IM, "{src} PCX:{out}", "pcx", TMatch::Colors},
    {"pcx_pal1_gm", "pal1", GM, "{src} PCX:{out}", "pcx", TMatch::Colors},
    {"pcx_rgba", "rgba", IM, "{src} PCX:{out}", "pcx", TMatch::Colors, 24},
    // TGA: GraphicsMagick and ImageMagick say the origin is at the bottom left (the
    // format's default), FFmpeg at the top left; FFmpeg writes 32-bit palette entries.
    {"tga_pal8", "pal8", GM, "{src} TGA:{out}", "tga", TMatch::Indexes, 8},
    {"tga_pal8_rle_gm", "pal8", GM, "{src} -compress RLE TGA:{out}", "tga", TMatch::Indexes, 8},
    {"tga_pal8_im", "pal8", IM, "{src} -type Palette TGA:{out}", "tga", TMatch::Colors, 8, 0, true},
    {"tga_pal8_rle_im", "pal8", IM, "{src} -type Palette -compress RLE TGA:{out}", "tga", TMatch::Colors, 8, 0, true},
    {"tga_pal8_ffmpeg", "pal8", FF, "-i {src} -pix_fmt pal8 {out}", "tga", TMatch::Colors, 8},
    {"tga_rgb_gm", "rgb", GM, "{src} TGA:{out}", "tga", TMatch::Colors, 24},
    {"tga_rgb_im", "rgb", IM, "{src} TGA:{out}", "tga", TMatch::Colors, 24, 0, true},
    {"tga_rgb_rle_im", "runs", IM, "{src} -compress RLE TGA:{out}", "tga", TMatch::Colors, 24, 0, true},
    {"tga_rgb_rle", "runs", FF, "-i {src} -pix_fmt bgr24 {out}", "tga", TMatch::Colors, 24},
    {"tga_rgb555", "smooth", FF, "-i {src} -pix_fmt rgb555le {out}", "tga", TMatch::Psnr, 24, 30},
    {"tga_rgba", "rgba", FF, "-i {src} -pix_fmt bgra {out}", "tga", TMatch::Colors, 24},
    {"tga_rgba_im", "rgba", IM, "{src} TGA:{out}", "tga", TMatch::Colors, 24, 0, true},
    {"tga_gray_im", "gray", IM, "{src} -type Grayscale TGA:{out}", "tga", TMatch::Colors, 8, 0, true},
    {"tga_gray_rle_gm", "gray", GM, "{src} -type Grayscale -compress RLE TGA:{out}", "tga", TMatch::Colors, 8},
    // SGI: 8 and 16 bits per channel, 1 to 4 channels, verbatim and run-length.
    {"sgi_rgb", "rgb", GM, "{src} SGI:{out}", "rgb", TMatch::Colors, 24},
    {"sgi_rgb_rle", "rgb", IM, "{src} -compress RLE SGI:{out}", "rgb", TMatch::Colors, 24},
    {"sgi_bw", "gray", IM, "{src} -type Grayscale SGI:{out}", "bw", TMatch::Colors},
    {"sgi_gray16", "gray", IM, "{src} -type Grayscale -depth 16 SGI:{out}", "bw", TMatch::Colors, 8},
    {"sgi_gray16_rle", "gray", IM, "{src} -type Grayscale -depth 16 -compress RLE SGI:{out}", "bw", TMatch::Colors, 8},
    {"sgi_rgb16", "rgb", IM, "{src} -depth 16 SGI:{out}", "rgb", TMatch::Colors, 24},
    {"sgi_rgba_rle", "rgba", IM, "{src} -compress RLE SGI:{out}", "rgb", TMatch::Colors, 24},
    {"sgi_rgba_ffmpeg", "rgba", FF, "-i {src} -pix_fmt rgba -f image2 -c:v sgi {out}", "rgb", TMatch::Colors, 24},
    {"sgi_gray_ffmpeg", "gray", FF, "-i {src} -pix_fmt gray -f image2 -c:v sgi {out}", "bw", TMatch::Colors, 8},
    {"tiff_pal8", "pal8", GM, "{src} TIFF:{out}", "tif", TMatch::Indexes, 8},
    {"tiff_pal4", "pal4", IM, "{src} TIFF:{out}", "tiff", TMatch::Indexes},
    {"tiff_rgb_lzw", "rgb", IM, "{src} -compress LZW TIFF:{out}", "tif", TMatch::Colors, 24},
    {"tiff_rgba", "rgba", IM, "{src} TIFF:{out}", "tif", TMatch::Colors, 24},
    {"pcd_base_image", "photo", GM, "{src} PCD:{out}", "pcd", TMatch::Psnr, 24, 20},
    {"png_pal8", "pal8", GM, "{src} PNG:{out}", "png", TMatch::Indexes, 8},
    {"png_pal1", "pal1", GM, "{src} PNG:{out}", "png", TMatch::Indexes, 1},
    {"png_rgb_interlaced", "rgb", IM, "{src} -interlace PNG PNG24:{out}", "png", TMatch::Colors, 24},
    {"png_rgba16", "rgba", IM, "{src} -depth 16 PNG64:{out}", "png", TMatch::Colors, 24},
    {"png_gray8", "gray", IM, "{src} -type Grayscale -depth 8 PNG:{out}", "png", TMatch::Colors, 8},
    {"png_palette_trns", "few_rgba", IM, "{src} PNG8:{out}", "png", TMatch::Colors},
    {"jpeg_rgb", "smooth", IM, "{src} -quality 95 JPEG:{out}", "jpg", TMatch::Psnr, 24, 35},
    {"jpeg_progressive", "smooth", IM, "{src} -quality 95 -interlace JPEG JPEG:{out}", "jpeg", TMatch::Psnr, 24, 35},
    {"jpeg_gray", "gray", IM, "{src} -type Grayscale -quality 100 JPEG:{out}", "jpg", TMatch::Psnr, 8, 30},
    {"jpeg_cmyk", "smooth", IM, "{src} -colorspace CMYK -quality 95 JPEG:{out}", "jpg", TMatch::Psnr, 24, 30},
    {"psd_indexed", "pal8", IM, "{src} PSD:{out}", "psd", TMatch::Indexes, 8},
    {"psd_indexed_raw", "pal8", IM, "{src} -compress None PSD:{out}", "psd", TMatch::Indexes, 8},
    {"psd_rgb", "rgb", IM, "{src} PSD:{out}", "psd", TMatch::Colors, 24},
    {"psd_rgba", "rgba", IM, "{src} PSD:{out}", "psd", TMatch::Colors, 24},
    {"psd_gray16", "gray", IM, "{src} -type Grayscale -depth 16 PSD:{out}", "psd", TMatch::Colors, 8},
    {"psd_cmyk", "smooth", IM, "{src} -colorspace CMYK PSD:{out}", "psd", TMatch::Psnr, 24, 40},
    {"pdd_rgb", "rgb", IM, "{src} PSD:{out}", "pdd", TMatch::Colors, 24},
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const GeneratedCase& c, std::ostream* out) { *out << c.name; }

class GeneratedPictureTest : public testing::TestWithParam<GeneratedCase> {};

// Copies each scan line as raw bytes, RowStride at a time, into the mirrored row. The mask is
// stored apart from the pixel rows, so it is mirrored separately, row by row.
TBitmap Flipped(const TBitmap& picture) {
  TBitmap flipped = picture;
  for (int y = 0; y < picture.Height(); ++y)
    std::copy_n(picture.ScanLine(y), picture.RowStride(), flipped.ScanLine(picture.Height() - 1 - y));
  if (picture.Transparent()) {
    std::vector<uint8_t> mask(picture.Mask().size());
    const size_t w = size_t(picture.Width());
    for (int y = 0; y < picture.Height(); ++y)
      std::copy_n(picture.Mask().data() + size_t(y) * w, w, mask.data() + size_t(picture.Height() - 1 - y) * w);
    flipped.SetMask(std::move(mask));
  }
  return flipped;
}

std::string Replace(std::string text, const std::string& key, const std::string& value) {
  // Replaces every occurrence, for example both {src} in the ico_largest_of_two arguments.
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}
}  // namespace

TEST_P(GeneratedPictureTest, ReadsWhatTheToolWrote) {
  const GeneratedCase& c = GetParam();
  if (!ToolExists(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
  Sources& sources = TheSources();
  const fs::path out = sources.folder / (std::string(c.name) + "." + c.extension);
  // GraphicsMagick needs its convert subcommand, FFmpeg gets quiet logging and -y to overwrite an
  // existing output, and ImageMagick's convert takes the arguments directly. The tools are
  // compared as pointers, which works because every case uses the same IM, GM and FF constants.
  std::string command = std::string(c.tool) + (c.tool == GM ? " convert " : c.tool == FF ? " -loglevel error -y " : " ") + c.arguments;
  command = Replace(Replace(command, "{src}", sources.files.at(c.source).string()), "{out}", out.string());
  std::string output;
  // If the tool fails, the full command and its merged output are shown.
  ASSERT_EQ(RunCommand(command, &output), 0) << command << "\n" << output;

  TBitmap picture;
  try {
    // Reading goes through the file path, so the reader is chosen from the case's output
    // extension.
    picture = ReadPictureFile(out.string());
  } catch (const EPictureError& e) {
    FAIL() << e.what();
  }
  TBitmap expected = sources.pictures.at(c.source);
  // When the tool wrote its rows against its own header, the expectation is flipped to match, not
  // the picture that was read.
  if (c.flipped) expected = Flipped(expected);
  EXPECT_EQ(CompareBitmaps(picture, expected, c.match, c.psnr), "");
  // The depth is checked only when the case gives one.
  if (c.bits) {
    EXPECT_EQ(picture.BitsPerPixel(), c.bits);
  }
}

// Test names come from the case names, which must therefore be unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, GeneratedPictureTest, testing::ValuesIn(generatedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Committed pictures: read/<name>.<ext> next to read/<name>.<ext>.png, a palette PNG
// (palette and indexes compared) or an RGB one, with tRNS or alpha as the mask.
TEST(CommittedPictures, MatchTheirReferences) {
  const fs::path folder = fs::path(REELCRAFT_PICTURE_DATA) / "read";
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const fs::path path = entry.path();
    // The reference name is the whole file name plus .png; for example, vga.cel has vga.cel.png.
    const fs::path reference = path.string() + ".png";
    // Skips the reference files themselves and any file that has no reference.
    if (path.extension() == ".png" || !fs::exists(reference)) continue;
    SCOPED_TRACE(path.filename().string());
    TBitmap expected = ReadPng(LoadBytes(reference));
    try {
      TBitmap picture = ReadPictureFile(path.string());
      // A palette reference means the palette and indexes are compared; otherwise colours and mask
      // are compared.
      EXPECT_EQ(CompareBitmaps(picture, expected, expected.IsIndexed() ? TMatch::Indexes : TMatch::Colors), "");
    } catch (const EPictureError& e) {
      ADD_FAILURE() << e.what();
    }
    ++checked;
  }
  // Keeps an empty or wrong folder from passing with nothing checked.
  EXPECT_GT(checked, 0) << "no committed pictures in " << folder;
}

// Both metafiles paint a red square (4,4)-(20,20) and a blue box (24,8)-(44,20) on a
// 48 x 24 frame and nothing else. Edges may be antialiased, so the points are inside.
TEST(Metafiles, PaintTheirShapesAndMaskTheRest) {
  struct Point {
    int x, y;
    bool transparent;
    TRGB color;
  };
  // Each inside point lies at least two pixels within its shape, away from antialiased edges. The
  // transparent points lie outside both shapes, and their colour is not checked.
  const Point points[] = {{6, 6, false, {255, 0, 0}},   {18, 18, false, {255, 0, 0}}, {26, 10, false, {0, 0, 255}},
                          {42, 18, false, {0, 0, 255}}, {1, 1, true, {}},             {22, 12, true, {}},
                          {46, 22, true, {}},           {30, 3, true, {}}};
  for (const char* name : {"boxes.wmf", "boxes.emf"}) {
    SCOPED_TRACE(name);
    TBitmap picture;
    try {
      picture = ReadPictureFile((fs::path(REELCRAFT_PICTURE_DATA) / "read" / name).string());
    } catch (const EPictureError& e) {
      ADD_FAILURE() << e.what();
      // continue keeps the other metafile tested when one fails to read.
      continue;
    }
    EXPECT_EQ(picture.Width(), 48);
    EXPECT_EQ(picture.Height(), 24);
    // An ASSERT here ends the whole test, not just this file's checks.
    ASSERT_TRUE(picture.Transparent());
    for (const Point& p : points) {
      SCOPED_TRACE(testing::Message() << "(" << p.x << "," << p.y << ")");
      EXPECT_EQ(picture.MaskAt(p.x, p.y), p.transparent);
      if (!p.transparent) {
        EXPECT_EQ(picture.ColorAt(p.x, p.y), p.color);
      }
    }
  }
}

TEST(PictureFormats, ChoosesTheReaderByExtension) {
  struct Case {
    const char* name;
    const char* description;
  };
  // Extensions match in any letter case, and a dot in a folder name is ignored. A bare ".bw", and
  // even "tiff" with no dot, are still found.
  const Case cases[] = {{"a.BMP", "Bmp files (*.bmp)"},
                        {"dir.v2/photo.jpeg", "Jpeg files (*.jpg;*.jpeg)"},
                        {".bw", "SGI images (*.bw; *.rgb)"},
                        {"x.Pdd", "Photoshop images (*.psd;*.pdd)"},
                        {"clip.emf", "Enhanced metafiles (*.emf)"},
                        {"tiff", "TIFF (*.tif;*.tiff)"}};
  for (const Case& c : cases) {
    const TPictureFormat* format = FindPictureFormat(c.name);
    ASSERT_NE(format, nullptr) << c.name;
    EXPECT_STREQ(format->Description, c.description) << c.name;
  }
  // An unsupported extension, a name with no extension, an extension that appears only in a folder
  // name, and the empty name all give null.
  for (const char* name : {"anim.gif", "movie.avi", "noextension", "dir.png/file", ""})
    EXPECT_EQ(FindPictureFormat(name), nullptr) << name;
}

// Frames per second of the designer's scene pass: a 20-character text lit by three
// lights on a 500 x 350 panel, as a drag repaints it. Beside it, what the other
// passes cost (picking, fog and background, a mipmapped texture, reading the picture
// back for "Save image"), and, as a peer on the same machine, Qt's own 2D painter
// filling the same text outline on a 500 x 350 image.
// Run on an X server with OpenGL: xvfb-run -a build/bin/text3d_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "designer_host.h"
#include "gif_document.h"
#include "gl_text_form.h"
#include "glyph_outlines.h"
#include "option_dialogs.h"
#include "scene_pass.h"
#include "scene_pictures.h"

namespace {

const QString Twenty = QStringLiteral("Reelcraft 3D text 20");  // 20 characters

class TBenchHost : public TDesignerHost {
public:
  TGifDocument* Document() override { return nullptr; }
  int SelectedFrame() override { return 0; }
  void MarkModified() override {}
  void FrameReplaced() override {}
  void PreviousFrame() override {}
  void NextFrame() override {}
};

struct TBenchScene {
  TBenchHost host;
  TDesignerDialogs dialogs;
  TGLTextForm form{host, dialogs};
  TBenchScene() {
    form.SetPanelSize(QSize(500, 350));
    form.show();
    while (!form.Panel()->isValid()) QApplication::processEvents();
    form.Scene().TextBytes = EncodeGlyphText(Twenty);
    // Three coloured lights from different sides, as a user would set them up.
    form.Scene().Lights.resize(3);
    const TGLColor diffuse[3] = {{1, 0.8f, 0.6f, 1}, {0.2f, 0.4f, 1, 1}, {0.5f, 1, 0.5f, 1}};
    const TGLColor position[3] = {{10, 10, 0, 0}, {-10, 5, 10, 0}, {0, -10, 5, 0}};
    for (int i = 0; i < 3; ++i) {
      form.Scene().Lights[i].Diffuse = diffuse[i];
      form.Scene().Lights[i].Ambient = {0.1f, 0.1f, 0.1f, 1};
      form.Scene().Lights[i].Position = position[i];
    }
    TSceneObject& text = form.Scene().Objects[0];
    text.Ambient = {0.3f, 0.3f, 0.3f, 1};
    text.Emission = {0, 0, 0, 1};
    text.Diffuse = {0.8f, 0.8f, 0.8f, 1};
    text.Y = 150;
    form.Scene().BackgroundRGB[0] = form.Scene().BackgroundRGB[1] = form.Scene().BackgroundRGB[2] = 40;
    form.Panel()->makeCurrent();
    SwitchLights(form.Scene(), true);
  }
  ~TBenchScene() { form.Panel()->doneCurrent(); }
};

TBenchScene& Scene() {
  static TBenchScene* scene = new TBenchScene;  // lives as long as the program
  scene->form.Panel()->makeCurrent();
  return *scene;
}

void Frames(benchmark::State& state, int64_t passes) {
  state.counters["fps"] = benchmark::Counter(double(passes), benchmark::Counter::kIsRate);
}

void BM_ScenePass_Text20_Lights3(benchmark::State& state) {
  TBenchScene& s = Scene();
  s.form.Scene().FogOn = false;
  for (auto _ : state) ScenePass(s.form.Scene(), TPassMode::Render, true);
  Frames(state, state.iterations());
}
BENCHMARK(BM_ScenePass_Text20_Lights3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScenePass_WithFogAndBackground(benchmark::State& state) {
  TBenchScene& s = Scene();
  TRgbPicture picture;
  picture.Width = 500;
  picture.Height = 350;
  picture.Pixels.assign(size_t(TRgbPicture::RowBytes(500)) * 350, 0x80);
  s.form.Scene().Background = std::make_unique<TRgbPicture>(picture);
  s.form.Scene().FogOn = true;
  s.form.Scene().Fog = {FogExp, 2};
  for (auto _ : state) ScenePass(s.form.Scene(), TPassMode::Render, true);
  s.form.Scene().Background.reset();
  s.form.Scene().FogOn = false;
  Frames(state, state.iterations());
}
BENCHMARK(BM_ScenePass_WithFogAndBackground)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScenePass_MipmappedTexture(benchmark::State& state) {
  TBenchScene& s = Scene();
  TSceneObject& text = s.form.Scene().Objects[0];
  auto texture = std::make_unique<TRgbPicture>();
  texture->Width = texture->Height = 128;
  texture->Pixels.resize(size_t(TRgbPicture::RowBytes(128)) * 128);
  for (size_t i = 0; i < texture->Pixels.size(); ++i) texture->Pixels[i] = uint8_t(i * 7);
  text.Texture = std::move(texture);
  text.MinFilter = 5;
  text.TextureMode = TextureModulate;
  for (auto _ : state) ScenePass(s.form.Scene(), TPassMode::Render, true);
  text.Texture.reset();
  text.MinFilter = 0;
  Frames(state, state.iterations());
}
BENCHMARK(BM_ScenePass_MipmappedTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Selection(benchmark::State& state) {
  TBenchScene& s = Scene();
  for (auto _ : state) benchmark::DoNotOptimize(SelectObject(s.form.Scene(), 100, 100));
  ::SetProjection(s.form.Scene());
  Frames(state, state.iterations());
}
BENCHMARK(BM_Selection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveImageReadBack(benchmark::State& state) {
  TBenchScene& s = Scene();
  for (auto _ : state) benchmark::DoNotOptimize(s.form.RenderPicture(false));
  Frames(state, state.iterations());
}
BENCHMARK(BM_SaveImageReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BuildGlyphOutlines(benchmark::State& state) {
  TBenchScene& s = Scene();
  std::array<TGlyphMetrics, 256> metrics;
  for (auto _ : state) BuildGlyphOutlines(s.form.Panel()->font(), metrics);
}
BENCHMARK(BM_BuildGlyphOutlines)->Unit(benchmark::kMillisecond)->UseRealTime();

// Peer: Qt's raster painter filling the same 20-character outline, antialiased.
void BM_Peer_QPainterFillText20(benchmark::State& state) {
  QPainterPath path;
  QFont font = OutlineFont(QFont(QStringLiteral("Times New Roman")), nullptr);
  font.setPixelSize(22);
  path.addText(8, 200, font, Twenty);
  QImage image(500, 350, QImage::Format_RGB32);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::blue);
  }
  Frames(state, state.iterations());
}
BENCHMARK(BM_Peer_QPainterFillText20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  QApplication app(argc, argv);
  // The scene measured, for a look: TEXT3D_BENCH_PICTURE=file.png
  if (const QString picture = qEnvironmentVariable("TEXT3D_BENCH_PICTURE"); !picture.isEmpty())
    Scene().form.RenderPicture(true).save(picture);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

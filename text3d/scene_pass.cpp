/*
 * Draws the designer scene with fixed-function OpenGL and reuses the same pass for mouse picking.
 * ScenePass clears to the backdrop colour and draws the backdrop picture. It then draws the first
 * object, the text, by calling the glyph display lists under the object's transform, material,
 * optional fog and texture. In render mode it also draws the light markers. It sets no projection
 * or light values itself; those come from SetProjection and SwitchLights. SelectObject runs the
 * pass in selection mode through a one-pixel pick matrix and turns the hit names into an object
 * index.
 */
#include "scene_pass.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>

namespace {

void ResolveBackground(const TScene& scene) {
  glClearColor(scene.BackgroundRGB[0] / 255.0f, scene.BackgroundRGB[1] / 255.0f,
               scene.BackgroundRGB[2] / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void DrawBackgroundPicture(const TScene& scene) {
  const TRgbPicture* picture = scene.Background.get();
  if (!picture || picture->Width <= 0 || picture->Height <= 0) return;
  // Alignment 4 matches TRgbPicture::RowBytes padding: a 5-pixel row is 15 bytes, read as 16.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Under the flipped projection, Y = PanelHeight is the bottom edge, so the bottom-row-first
  // picture grows upward from the bottom-left corner.
  glRasterPos2i(0, scene.PanelHeight);
  // The picture is in panel pixels; a finer framebuffer enlarges it to match.
  glPixelZoom(float(scene.PixelRatio), float(scene.PixelRatio));
  glDrawPixels(picture->Width, picture->Height, GL_RGB, GL_UNSIGNED_BYTE, picture->Pixels.data());
  glPixelZoom(1, 1);
}

void ApplyFog(const TScene& scene) {
  glEnable(GL_FOG);
  const GLint mode = scene.Fog.Type == FogExp2     ? GL_EXP2
                     : scene.Fog.Type == FogLinear ? GL_LINEAR
                                                   : GL_EXP;
  glFogi(GL_FOG_MODE, mode);
  glFogfv(GL_FOG_COLOR, scene.FogColor.data());
  glFogf(GL_FOG_DENSITY, scene.Fog.Density / 100.0f);
  glFogi(GL_FOG_END, 100);
}

void ApplyTexture(const TSceneObject& object) {
  // Wrap 0 repeats both ways, 1 clamps both, 2 repeats only T and 3 repeats only S.
  static constexpr GLint wrapS[] = {GL_REPEAT, GL_CLAMP, GL_CLAMP, GL_REPEAT};
  static constexpr GLint wrapT[] = {GL_REPEAT, GL_CLAMP, GL_REPEAT, GL_CLAMP};
  static constexpr GLint minFilters[] = {GL_NEAREST,
                                         GL_LINEAR,
                                         GL_NEAREST_MIPMAP_NEAREST,
                                         GL_LINEAR_MIPMAP_NEAREST,
                                         GL_NEAREST_MIPMAP_LINEAR,
                                         GL_LINEAR_MIPMAP_LINEAR};
  static constexpr GLint magFilters[] = {GL_NEAREST, GL_LINEAR};
  static constexpr GLfloat envModes[] = {GL_DECAL, GL_MODULATE, GL_BLEND, GL_REPLACE};
  const TRgbPicture& texture = *object.Texture;
  const int wrap = object.TextureWrap & 3;
  // A MinFilter above 5 falls back to nearest, matching what LoadFrom shows.
  const int minFilter = object.MinFilter <= 5 ? object.MinFilter : 0;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS[wrap]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT[wrap]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilters[minFilter]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilters[object.MagFilter & 1]);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envModes[object.TextureMode & 3]);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Filters 0 and 1 use only level 0, while the mipmap filters need every level, which
  // gluBuild2DMipmaps derives from the picture.
  if (minFilter <= 1)
    glTexImage2D(GL_TEXTURE_2D, 0, 3, texture.Width, texture.Height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 texture.Pixels.data());
  else
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, texture.Width, texture.Height, GL_RGB, GL_UNSIGNED_BYTE,
                      texture.Pixels.data());
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  glEnable(GL_TEXTURE_2D);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void DrawText(const TScene& scene, const TSceneObject& text, bool selected) {
  glPushMatrix();
  if (selected)
    glColor3f(0, 0, 1);
  else
    glColor3f(float(text.Color[0]), float(text.Color[1]), float(text.Color[2]));
  glTranslatef(8, 28, 50);
  glScalef(40, 40, 28);
  // The text origin lands at 8 + 40 * X / 30 panel pixels; for example, X = 300 gives 408.
  glTranslatef(text.X / 30, text.Y / 30, text.Z / 30);
  glRotatef(float(text.RotationX + 40), 1, 0, 0);
  // With zero rotations, the two 180-degree offsets on Y and Z together equal a half turn about X.
  // This turns the glyphs' upward Y into the panel's downward Y, and the extra 40 degrees tilt the
  // text about X.
  glRotatef(float(text.RotationY + 180), 0, 1, 0);
  glRotatef(float(text.RotationZ + 180), 0, 0, 1);
  glScalef(float(text.ScaleX), float(text.ScaleY), float(text.ScaleZ));
  static constexpr GLfloat twoSide[] = {1, 1};
  glLightModelfv(GL_LIGHT_MODEL_TWO_SIDE, twoSide);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, text.Ambient.data());
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, text.Diffuse.data());
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, text.Specular.data());
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, text.Emission.data());
  if (text.Texture) ApplyTexture(text);
  if (!scene.TextBytes.empty()) {
    // Byte b calls list GlyphListBase + b, and each list advances the position, so the string is
    // laid out glyph after glyph.
    glListBase(GlyphListBase);
    glCallLists(GLsizei(scene.TextBytes.size()), GL_UNSIGNED_BYTE, scene.TextBytes.data());
  }
  // Texture state is switched off whether or not ApplyTexture ran, so it does not reach later
  // drawing.
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glPopMatrix();
}

void DrawLightMarkers(const TScene& scene) {
  // Markers are red points whatever the lighting, fog or texture state.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  glPushMatrix();
  for (const TSceneLight& light : scene.Lights) {
    glColor3f(1, 0, 0);
    glPointSize(10);
    glEnable(GL_POINT_SMOOTH);
    glBegin(GL_POINTS);
    glVertex3f(light.Position[0], light.Position[1], light.Position[2]);
    glEnd();
  }
  glPopMatrix();
  glPopAttrib();
}

}  // namespace

void SetProjection(const TScene& scene) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Top 0 and bottom PanelHeight make Y run downward; the viewport is in rounded device pixels, so
  // 301 panel pixels at ratio 1.5 give 452.
  glOrtho(0, scene.PanelWidth, scene.PanelHeight, 0, -1000, 1000);
  glViewport(0, 0, GLsizei(scene.PanelWidth * scene.PixelRatio + 0.5),
             GLsizei(scene.PanelHeight * scene.PixelRatio + 0.5));
  glMatrixMode(GL_MODELVIEW);
}

void SendLight(int index, const TSceneLight& light) {
  const GLenum id = GL_LIGHT0 + index;
  glLightfv(id, GL_AMBIENT, light.Ambient.data());
  glLightfv(id, GL_DIFFUSE, light.Diffuse.data());
  glLightfv(id, GL_SPECULAR, light.Specular.data());
  glLightfv(id, GL_POSITION, light.Position.data());
}

void InitSceneState() {
  glShadeModel(GL_FLAT);
  glEnable(GL_NORMALIZE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void SwitchLights(const TScene& scene, bool on) {
  const int count = int(scene.Lights.size());
  if (on) {
    // Light i is GL_LIGHT0 + i, so the list must hold no more than MaxLights() entries; positions
    // are transformed by the modelview current at this call.
    for (int i = 0; i < count; ++i) SendLight(i, scene.Lights[i]);
    glEnable(GL_LIGHTING);
    for (int i = 0; i < count; ++i) glEnable(GL_LIGHT0 + i);
    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_NORMALIZE);
  } else {
    glDisable(GL_LIGHTING);
    // Every light this OpenGL has: one deleted from the list may still be on.
    for (int i = 0; i < MaxLights(); ++i) glDisable(GL_LIGHT0 + i);
    glDisable(GL_AUTO_NORMAL);
    glDisable(GL_NORMALIZE);
  }
}

void ScenePass(const TScene& scene, TPassMode mode, bool lightMarkers) {
  ResolveBackground(scene);
  DrawBackgroundPicture(scene);
  glInitNames();
  // Names N down to 1 are pushed, leaving 1 on top; SelectObject takes the last name of a record
  // minus 1, so a hit on the text gives index 0.
  for (int k = int(scene.Objects.size()); k >= 1; --k) glPushName(GLuint(k));
  glEnable(GL_DEPTH_TEST);
  glPushMatrix();
  glDepthFunc(GL_LEQUAL);
  glEnable(GL_AUTO_NORMAL);
  glEnable(GL_NORMALIZE);
  if (scene.FogOn) ApplyFog(scene);
  if (!scene.Objects.empty()) DrawText(scene, scene.Objects[0], scene.Selected == 0);
  glDisable(GL_FOG);
  if (mode == TPassMode::Render && lightMarkers) DrawLightMarkers(scene);
  glPopMatrix();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_AUTO_NORMAL);
  glDisable(GL_NORMALIZE);
  glFlush();
  glFinish();
}

int SelectObject(const TScene& scene, int x, int y) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  std::array<GLuint, 256> buffer{};
  glSelectBuffer(255, buffer.data());
  glRenderMode(GL_SELECT);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  const double ratio = scene.PixelRatio;
  // Window Y runs upward, so the panel Y is flipped, and both coordinates are scaled to device
  // pixels.
  gluPickMatrix(x * ratio, (scene.PanelHeight - y) * ratio, 1, 1, viewport);
  glOrtho(0, scene.PanelWidth, scene.PanelHeight, 0, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  ScenePass(scene, TPassMode::Select, false);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glFlush();
  // A negative count, which signals buffer overflow, skips the loop; with no hit the result is
  // also 0.
  const GLint hits = glRenderMode(GL_RENDER);
  int selected = 0;
  // Records: name count, minimum depth, maximum depth, the names.
  size_t at = 0;
  for (GLint hit = 0; hit < hits && at < 255; ++hit) {
    const GLuint names = buffer[at];
    at += 3;
    for (GLuint n = 0; n < names && at < 255; ++n, ++at) selected = int(buffer[at]) - 1;
  }
  return selected;
}

int MaxLights() {
  // 8, the fewest lights OpenGL guarantees, is preset.
  GLint count = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &count);
  return count;
}

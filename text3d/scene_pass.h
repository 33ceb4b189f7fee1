// The OpenGL side of the designer: projection, lights, the scene pass and picking.
// Every function needs the designer's context current, with the identity modelview.
#pragma once

#include "scene.h"

inline constexpr unsigned GlyphListBase = 1000;

enum class TPassMode { Render, Select };

// Orthographic panel space with Y downward, Z -1000..1000 visible.
void SetProjection(const TScene& scene);
// glLightfv of the light's four arrays to GL_LIGHT0 + index.
void SendLight(int index, const TSceneLight& light);
// The fixed state set once per context: flat shading, normalizing, two-sided lighting.
void InitSceneState();
// Lights display on (every light sent and enabled, lighting on) or off.
void SwitchLights(const TScene& scene, bool on);

void ScenePass(const TScene& scene, TPassMode mode, bool lightMarkers);

// The object under panel point (x, y): the last name of the last hit record, or 0
// when nothing is hit.
int SelectObject(const TScene& scene, int x, int y);

// How many lights this OpenGL drives (GL_MAX_LIGHTS).
int MaxLights();

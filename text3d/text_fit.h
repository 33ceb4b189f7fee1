// Placing the text so that all of it is seen: the scale and position that put the
// text's outline, as the scene pass transforms it, inside the panel with a margin.
#pragma once

#include <QRectF>

#include "scene.h"

// The panel rectangle the text covers when drawn with its current rotation, scale and
// position; emBounds is its outline in em units (TextOutlineBounds), extruded too.
QRectF TextPanelBounds(const TSceneObject& text, const QRectF& emBounds);

// Scales the text evenly (its depth too) and moves it so that its outline fills the
// panel's width or height, less a margin, centred; the rotation stays. A text so long
// that it would be less than 12 pixels high keeps that height and overflows at both
// ends. Nothing changes for an empty outline or panel.
void FitTextToPanel(TSceneObject& text, const QRectF& emBounds, int panelWidth, int panelHeight);

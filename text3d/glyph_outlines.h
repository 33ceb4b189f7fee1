// Extruded outline glyphs as display lists: list GlyphListBase + c draws character c
// of the single-byte code page as filled polygons of its outline in em units, front
// face at Z = 0, extruded 0.15 em toward -Z, and then advances the current position
// by the glyph's advance width, so calling the lists of a string draws it with the
// font's own spacing. Codes 0 to 254 get lists; 255 has none.
#pragma once

#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <array>
#include <string>
#include <vector>

// The size of one glyph in em units (Y upward from the baseline).
struct TGlyphMetrics {
  float BlackBoxX = 0, BlackBoxY = 0;  // extent of the outline
  float OriginX = 0, OriginY = 0;      // top-left of the black box from the origin
  float CellIncX = 0, CellIncY = 0;    // advance to the next glyph
};

inline constexpr int GlyphCount = 255;
inline constexpr float GlyphExtrusion = 0.15f;

// The text box's text in the lists' code page (Windows-1251: the glyph font's
// Cyrillic character set). Characters outside it become '?'.
std::string EncodeGlyphText(const QString& text);
// The character a byte of the code page stands for (none for undefined codes).
QChar GlyphCharacter(uint8_t code);

// The font whose outlines are drawn: the requested one, or the default font when the
// system lacks it or it has no outlines. note is empty, or says what replaced it.
QFont OutlineFont(const QFont& requested, QString* note);

// The outline of one character in em units, Y upward, baseline at 0.
QPainterPath GlyphPath(const QFont& outlineFont, QChar character);

// The outline of a whole text in the lists' code page, glyph after glyph as the lists
// draw it, in em units (Y upward from the baseline); empty when nothing has an outline.
QRectF TextOutlineBounds(const QFont& outlineFont, const std::string& bytes);

// The filled outline as triangles, three points each (the faces of a glyph).
std::vector<std::array<double, 2>> TessellateOutline(const QPainterPath& path);

// Builds the lists at GlyphListBase in the current context, replacing any there, and
// fills metrics for every code. Needs the context current.
void BuildGlyphOutlines(const QFont& outlineFont, std::array<TGlyphMetrics, 256>& metrics);
void DeleteGlyphOutlines();

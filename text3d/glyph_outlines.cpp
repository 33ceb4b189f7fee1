/*
 * Turns a font into extruded 3D glyphs held in OpenGL display lists, one per byte code. Each list
 * draws front and back faces from a GLU tessellation of the outline and side walls from its
 * contours, then translates by the glyph's advance so lists called in a row lay out a line. Bytes
 * map to characters through one lazily built code page table, which EncodeGlyphText searches in
 * reverse for typed text. Outlines are taken at a fixed pixel size and scaled to em units with Y
 * growing upward. OutlineFont picks the font they come from and falls back to the default family
 * when the requested one gives no outline.
 */
#include "glyph_outlines.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringDecoder>
#include <QTransform>
#include <cmath>
#include <deque>
#include <vector>

#include "scene_pass.h"
#include "text3d_texts.h"

namespace {

// Outlines are taken at this many pixels per em, fine enough that Qt's curve
// flattening stays well under a pixel at the scene's 40 pixels per em.
constexpr int EmPixels = 64;

struct TCodePage {
  std::array<char16_t, 256> Characters{};  // 0 for undefined codes
  TCodePage() {
    // Each byte from 0x80 up is decoded on its own, and the decoder is reset after it so no state
    // carries over. A byte that decodes to nothing, to more than one character or to the
    // replacement character maps to 0.
    QStringDecoder decoder("windows-1251");
    for (int c = 0; c < 256; ++c) {
      if (c < 0x80 || !decoder.isValid()) {
        Characters[c] = char16_t(c);  // ASCII, or Latin-1 where no Cyrillic table exists
        continue;
      }
      const char byte = char(c);
      const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
      Characters[c] = decoded.size() == 1 && decoded[0] != QChar::ReplacementCharacter
                          ? decoded[0].unicode()
                          : 0;
      decoder.resetState();
    }
  }
};

// Built on first use and shared afterwards.
const TCodePage& CodePage() {
  static const TCodePage page;
  return page;
}

QFont AtEmPixels(QFont font) {
  // A fixed size with no hinting or kerning makes outlines and advances scale to em units the same
  // way whatever size the user picked.
  font.setPixelSize(EmPixels);
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(false);
  return font;
}

// Triangles of one face from the GLU tessellator.
struct TTessellation {
  std::vector<std::array<double, 2>> Triangles;  // three points per triangle
  // A deque keeps pointers to earlier added points valid while more are appended, and the
  // tessellator may hand them back as vertices later.
  std::deque<std::array<double, 3>> Added;       // points made at crossings
};

void GLAPIENTRY TessBegin(GLenum, void*) {}
void GLAPIENTRY TessEdgeFlag(GLboolean, void*) {}  // asks for plain triangles only
void GLAPIENTRY TessVertex(void* vertex, void* data) {
  // Each vertex is one of the three-double points given to gluTessVertex or made by TessCombine;
  // only x and y are kept.
  const auto* point = static_cast<const double*>(vertex);
  static_cast<TTessellation*>(data)->Triangles.push_back({point[0], point[1]});
}
// Called where contours cross or touch. The new point's position is stored and returned, and the
// blending weights go unused because vertices carry only coordinates.
void GLAPIENTRY TessCombine(GLdouble coords[3], void*[4], GLfloat[4], void** out, void* data) {
  auto& added = static_cast<TTessellation*>(data)->Added;
  added.push_back({coords[0], coords[1], 0});
  *out = added.back().data();
}

std::vector<std::array<double, 2>> Tessellate(const QList<QPolygonF>& contours,
                                              Qt::FillRule fillRule) {
  TTessellation result;
  GLUtesselator* tess = gluNewTess();
  if (!tess) return {};
  gluTessCallback(tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(TessBegin));
  gluTessCallback(tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(TessEdgeFlag));
  gluTessCallback(tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(TessVertex));
  gluTessCallback(tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(TessCombine));
  // Qt's winding fill becomes nonzero and odd-even fill becomes odd, so holes come out where Qt
  // would leave them unpainted.
  gluTessProperty(tess, GLU_TESS_WINDING_RULE,
                  fillRule == Qt::WindingFill ? GLU_TESS_WINDING_NONZERO : GLU_TESS_WINDING_ODD);
  // All points lie at z=0, so the plane's normal is given rather than computed.
  gluTessNormal(tess, 0, 0, 1);
  // The tessellator keeps pointers to the points until the polygon ends.
  std::deque<std::array<double, 3>> points;
  gluTessBeginPolygon(tess, &result);
  for (const QPolygonF& contour : contours) {
    gluTessBeginContour(tess);
    for (const QPointF& p : contour) {
      points.push_back({p.x(), p.y(), 0});
      gluTessVertex(tess, points.back().data(), points.back().data());
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  gluDeleteTess(tess);
  // The result is an empty vector when gluNewTess fails.
  return std::move(result.Triangles);
}

double SignedArea(const QPolygonF& contour) {
  // Shoelace sum over the closed contour, positive when counter-clockwise with Y up. The unit
  // square (0,0),(1,0),(1,1),(0,1) sums to 2 and returns 1.
  double area = 0;
  for (qsizetype i = 0; i < contour.size(); ++i) {
    const QPointF& a = contour[i];
    const QPointF& b = contour[(i + 1) % contour.size()];
    area += a.x() * b.y() - b.x() * a.y();
  }
  return area / 2;
}

// Contours without the closing point that repeats the first, and without empty ones.
// Qt flattens curves to within half a unit, so they are flattened at 80 units per em
// (a fraction of a pixel at the scene's size) and scaled back.
QList<QPolygonF> Contours(const QPainterPath& path) {
  constexpr double FlatteningScale = 80;
  QList<QPolygonF> contours;
  const QTransform back = QTransform::fromScale(1 / FlatteningScale, 1 / FlatteningScale);
  const QPainterPath fine = QTransform::fromScale(FlatteningScale, FlatteningScale).map(path);
  for (QPolygonF contour : fine.toSubpathPolygons()) {
    contour = back.map(contour);
    // Dropping the repeated end point avoids a zero-length wall quad. Fewer than three points
    // enclose no area.
    if (contour.size() > 1 && contour.first() == contour.last()) contour.removeLast();
    if (contour.size() >= 3) contours.append(contour);
  }
  return contours;
}

void CompileGlyph(const QPainterPath& path, float advance) {
  const QList<QPolygonF> contours = Contours(path);
  if (!contours.isEmpty()) {
    const auto triangles = TessellateOutline(path);
    // The front face lies at z=0 and faces +Z. The back face lies at -GlyphExtrusion with each
    // triangle's vertices reversed, so it faces -Z.
    const double depth = -GlyphExtrusion;
    glBegin(GL_TRIANGLES);
    glNormal3f(0, 0, 1);
    for (const auto& p : triangles) glVertex3d(p[0], p[1], 0);
    glNormal3f(0, 0, -1);
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
      for (size_t k : {i + 2, i + 1, i}) glVertex3d(triangles[k][0], triangles[k][1], depth);
    glEnd();

    // Walls face away from the filled side: the outline's outer contours decide which
    // way round the font draws them.
    const QPolygonF* outer = &contours.first();
    for (const QPolygonF& contour : contours)
      if (std::abs(SignedArea(contour)) > std::abs(SignedArea(*outer))) outer = &contour;
    // The largest contour by area gives the font's winding. For counter-clockwise outlines, the
    // edge normal (dy, -dx) lies to the right of travel, which is outward; clockwise outlines flip
    // both the normal and the quad's vertex order.
    const bool counterClockwise = SignedArea(*outer) > 0;
    glBegin(GL_QUADS);
    for (const QPolygonF& contour : contours)
      for (qsizetype i = 0; i < contour.size(); ++i) {
        const QPointF a = contour[i];
        const QPointF b = contour[(i + 1) % contour.size()];
        double nx = b.y() - a.y(), ny = a.x() - b.x();
        if (!counterClockwise) nx = -nx, ny = -ny;
        glNormal3d(nx, ny, 0);
        if (counterClockwise) {
          glVertex3d(a.x(), a.y(), 0);
          glVertex3d(a.x(), a.y(), depth);
          glVertex3d(b.x(), b.y(), depth);
          glVertex3d(b.x(), b.y(), 0);
        } else {
          glVertex3d(a.x(), a.y(), 0);
          glVertex3d(b.x(), b.y(), 0);
          glVertex3d(b.x(), b.y(), depth);
          glVertex3d(a.x(), a.y(), depth);
        }
      }
    glEnd();
  }
  // Each list moves the modelview by the glyph's advance even when it draws nothing, so
  // consecutive lists place glyphs side by side.
  glTranslatef(advance, 0, 0);
}

}  // namespace

std::vector<std::array<double, 2>> TessellateOutline(const QPainterPath& path) {
  // Uses the same contours as the walls, so the faces meet them.
  const QList<QPolygonF> contours = Contours(path);
  return contours.isEmpty() ? std::vector<std::array<double, 2>>{}
                            : Tessellate(contours, path.fillRule());
}

QChar GlyphCharacter(uint8_t code) { return QChar(CodePage().Characters[code]); }

std::string EncodeGlyphText(const QString& text) {
  const auto& characters = CodePage().Characters;
  std::string bytes;
  bytes.reserve(size_t(text.size()));
  for (QChar ch : text) {
    // A linear search over the 256 codes, where the first match wins. Anything unmapped, U+0000
    // included, becomes '?'; 'A' becomes 0x41 because ASCII maps to itself.
    char byte = '?';
    for (int c = 0; c < 256; ++c)
      if (characters[c] == ch.unicode() && ch.unicode() != 0) {
        byte = char(c);
        break;
      }
    bytes.push_back(byte);
  }
  return bytes;
}

QFont OutlineFont(const QFont& requested, QString* note) {
  QFont font = requested;
  const QString wanted = requested.family();
  const QString found = QFontInfo(requested).family();
  // The requested family is compared case-insensitively with the one Qt resolved. A substitute
  // that still has outlines is kept, but the note reports it.
  const bool missing = !wanted.isEmpty() && found.compare(wanted, Qt::CaseInsensitive) != 0;
  // A font whose 'A' gives an empty path counts as having no outlines. It is replaced by the
  // default font, keeping bold and italic.
  const bool outlined = !GlyphPath(requested, QLatin1Char('A')).isEmpty();
  if (!outlined) {
    font = QFont();
    font.setBold(requested.bold());
    font.setItalic(requested.italic());
  }
  if (note) {
    note->clear();
    if (missing || !outlined)
      *note = QString::fromUtf8(Text3DText::FontReplaced)
                  .arg(wanted, QFontInfo(font).family());
  }
  return font;
}

QPainterPath GlyphPath(const QFont& outlineFont, QChar character) {
  QPainterPath path;
  // The character sits on the baseline at the origin at EmPixels size, so scaling by 1/EmPixels
  // gives em units; a 64-pixel-tall capital becomes 1 high.
  path.addText(0, 0, AtEmPixels(outlineFont), QString(character));
  // Qt's Y grows downward; em units grow upward from the baseline.
  return QTransform::fromScale(1.0 / EmPixels, -1.0 / EmPixels).map(path);
}

QRectF TextOutlineBounds(const QFont& outlineFont, const std::string& bytes) {
  const QFontMetricsF fontMetrics(AtEmPixels(outlineFont));
  QRectF bounds;
  double advance = 0;
  for (unsigned char code : bytes) {
    if (code >= GlyphCount) continue;  // no list: draws nothing, does not advance
    const QChar ch = GlyphCharacter(code);
    // Codes below space draw nothing and do not advance, matching the empty lists
    // BuildGlyphOutlines makes for them.
    if (ch.unicode() < 0x20) continue;
    const QRectF box = GlyphPath(outlineFont, ch).boundingRect();
    // Each box is shifted by the advance so far, so after a glyph advancing 0.6 em the next box
    // starts 0.6 to the right. Empty boxes, such as a space's, add no area but still advance.
    if (!box.isEmpty()) bounds |= box.translated(advance, 0);
    advance += fontMetrics.horizontalAdvance(ch) / EmPixels;
  }
  return bounds;
}

void BuildGlyphOutlines(const QFont& outlineFont, std::array<TGlyphMetrics, 256>& metrics) {
  const QFont font = AtEmPixels(outlineFont);
  const QFontMetricsF fontMetrics(font);
  // Old lists for all 256 codes are deleted and the metrics zeroed first. Codes from GlyphCount up
  // are left with no list and zero metrics. The context must be current.
  glDeleteLists(GlyphListBase, 256);
  metrics = {};
  for (int code = 0; code < GlyphCount; ++code) {
    const QChar ch = GlyphCharacter(uint8_t(code));
    QPainterPath path;
    float advance = 0;
    if (ch.unicode() >= 0x20) {
      path = GlyphPath(outlineFont, ch);
      advance = float(fontMetrics.horizontalAdvance(ch) / EmPixels);
    }
    const QRectF box = path.boundingRect();
    // Stores the outline box's width, height, left and bottom in em units plus the advance. Codes
    // below 0x20 get an empty box and no advance.
    metrics[code] = TGlyphMetrics{float(box.width()), float(box.height()), float(box.left()),
                                  float(box.bottom()), advance, 0};
    glNewList(GlyphListBase + code, GL_COMPILE);
    CompileGlyph(path, advance);
    glEndList();
  }
}

// Frees the same 256 list names; the context must be current.
void DeleteGlyphOutlines() { glDeleteLists(GlyphListBase, 256); }

/*
 * Draws the program's own pictures with QPainter: a side logo, an about picture, an options
 * picture, and a library of arrows, bullets, buttons, background tiles and small animations.
 * LibraryPictures gathers the library as TLibraryPicture entries (category, file name, frames,
 * delay in hundredths). WriteProgramPictures writes the logo as a BMP and each library entry under
 * Library/<category>: GIF names go through WriteGif, other suffixes through Qt's image writer.
 * WriteGif passes each frame through WithMask, which turns alpha into an all-or-nothing mask, then
 * builds a TGifDocument and sets looping, delays and disposal.
 */
#include "artwork.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <functional>
#include <stdexcept>

#include "bmp_writer.h"
#include "gif_document.h"
#include "gif_extension.h"
#include "gif_stream.h"
#include "image_conversion.h"

namespace {
// Angles below are in radians for std::cos and std::sin.
constexpr double Pi = 3.14159265358979323846;

// ARGB32 keeps the alpha of the default transparent fill, which WithMask later turns into a mask.
QImage Blank(int width, int height, QColor fill = Qt::transparent) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(fill);
  return image;
}

// A strip of film with sprocket holes, its frames tinted through the hues.
void FilmStrip(QPainter& painter, QRectF strip, int frames, bool vertical) {
  // Saved and restored so the pen and brush set here do not leak into the caller's drawing.
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(30, 30, 36));
  painter.drawRoundedRect(strip, 3, 3);
  const double length = vertical ? strip.height() : strip.width();
  const double across = vertical ? strip.width() : strip.height();
  // frames must be at least 1; the side logo's strip, 184 high with 5 frames, gives step 36.8.
  const double step = length / frames;
  painter.setBrush(QColor(235, 235, 225));
  // Holes every 9 px from 4 px in, stopping 4 px before the end: for length 184, t runs 4, 13, …
  // 175, so 20 pairs.
  for (double t = 4; t + 4 < length; t += 9) {
    QRectF a, b;
    if (vertical) {
      a = QRectF(strip.left() + 2, strip.top() + t, 4, 5);
      b = QRectF(strip.right() - 6, strip.top() + t, 4, 5);
    } else {
      a = QRectF(strip.left() + t, strip.top() + 2, 5, 4);
      b = QRectF(strip.left() + t, strip.bottom() - 6, 5, 4);
    }
    painter.drawRect(a);
    painter.drawRect(b);
  }
  for (int i = 0; i < frames; ++i) {
    // Frames are inset 9 px across to clear the holes and 3 px along, so neighbours are parted by
    // 6 px.
    QRectF frame = vertical ? QRectF(strip.left() + 9, strip.top() + i * step + 3, across - 18, step - 6)
                            : QRectF(strip.left() + i * step + 3, strip.top() + 9, step - 6, across - 18);
    QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
    // The hue moves 47 degrees per frame, wrapping at 360; the lower stop sits 20 degrees further
    // on.
    sky.setColorAt(0, QColor::fromHsv((i * 47) % 360, 90, 255));
    sky.setColorAt(1, QColor::fromHsv((i * 47 + 20) % 360, 200, 200));
    painter.setBrush(sky);
    painter.drawRect(frame);
    // A ball that moves from frame to frame: the film is an animation.
    painter.setBrush(QColor(255, 255, 255, 220));
    // The ball crosses from 20% to 80% of the frame width over the strip; with 5 frames, frame 2
    // puts it at 0.5. max(1, …) keeps one frame from dividing by zero.
    const double fx = frame.left() + frame.width() * (0.2 + 0.6 * i / std::max(1, frames - 1));
    const double fy = frame.top() + frame.height() * (0.35 + 0.3 * std::sin(i * 1.3));
    painter.drawEllipse(QPointF(fx, fy), std::min(frame.width(), frame.height()) / 6,
                        std::min(frame.width(), frame.height()) / 6);
  }
  painter.restore();
}

QFont BoldFont(int pixels) {
  // Pixel size rather than point size, so text keeps its size in these fixed-pixel pictures.
  QFont font("DejaVu Sans");
  font.setPixelSize(pixels);
  font.setBold(true);
  return font;
}

// A picture filled with a two-colour gradient running from its top-left corner to end.
QImage GradientPicture(int width, int height, QPointF end, QColor from, QColor to) {
  QImage image = Blank(width, height, Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The gradient runs from (0, 0) to end: (0, height) gives a vertical fade, (width, height) a
  // diagonal one.
  QLinearGradient fill(QPointF(0, 0), end);
  fill.setColorAt(0, from);
  fill.setColorAt(1, to);
  p.fillRect(image.rect(), fill);
  return image;
}

// White text over a faint dark copy of itself, moved down and right by offset; the pen
// is left white.
void ShadowedText(QPainter& p, QRect rect, const QString& text, int shadowAlpha, int offset) {
  // The shadow is drawn first so the white text lands on top of it.
  p.setPen(QColor(0, 0, 0, shadowAlpha));
  p.drawText(rect.translated(offset, offset), Qt::AlignCenter, text);
  p.setPen(Qt::white);
  p.drawText(rect, Qt::AlignCenter, text);
}

// The frames of an animation, each drawn with antialiasing on a picture of its own.
std::vector<QImage> AnimationFrames(int count, QSize size, QColor fill,
                                    const std::function<void(QPainter&, int)>& draw) {
  std::vector<QImage> frames;
  for (int f = 0; f < count; ++f) {
    QImage image = Blank(size.width(), size.height(), fill);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p, f);
    // The painter is ended before the image is copied into the vector, so the copy holds the
    // finished drawing.
    p.end();
    frames.push_back(image);
  }
  return frames;
}

// The arrow is drawn pointing right and rotated by 90 degrees per step; LibraryPictures maps 0 to
// 3 to right, down, left, up. Round arrows are white on a blue disc; the others are filled with an
// orange gradient.
QImage Arrow(int direction, bool round) {
  QImage image = Blank(32, 32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(16, 16);
  p.rotate(90 * direction);
  // Set after the rotation, so the gradient turns with the arrow.
  QLinearGradient fill(0, -12, 0, 12);
  fill.setColorAt(0, round ? QColor(120, 200, 255) : QColor(255, 200, 90));
  fill.setColorAt(1, round ? QColor(20, 90, 200) : QColor(220, 90, 20));
  p.setBrush(fill);
  p.setPen(QPen(QColor(40, 40, 60), 1.5));
  if (round) p.drawEllipse(QPointF(0, 0), 14, 14);
  QPolygonF arrow({QPointF(-9, -4), QPointF(1, -4), QPointF(1, -10), QPointF(11, 0), QPointF(1, 10), QPointF(1, 4),
                   QPointF(-9, 4)});
  p.setBrush(round ? QBrush(Qt::white) : QBrush(fill));
  p.drawPolygon(arrow);
  return image;
}

// kind % 6 picks the colour, while the shape depends on kind alone: 0 to 1 circles, 2 to 3 rounded
// squares, anything higher a star.
QImage Bullet(int kind) {
  QImage image = Blank(16, 16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor colors[] = {QColor(220, 40, 40), QColor(40, 160, 60), QColor(40, 90, 220),
                           QColor(240, 180, 0), QColor(150, 60, 200), QColor(0, 160, 170)};
  const QColor c = colors[kind % 6];
  // Centred up and left of the middle, so the highlight sits on the upper-left.
  QRadialGradient shine(QPointF(6, 6), 9);
  shine.setColorAt(0, Qt::white);
  shine.setColorAt(0.3, c.lighter(130));
  shine.setColorAt(1, c.darker(150));
  p.setBrush(shine);
  p.setPen(Qt::NoPen);
  if (kind < 2) {
    p.drawEllipse(QRectF(1, 1, 14, 14));
  } else if (kind < 4) {
    p.drawRoundedRect(QRectF(2, 2, 12, 12), 2, 2);
  } else {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
      // Ten points, 36 degrees apart starting straight up, alternate between outer radius 7.5 and
      // inner radius 3.2, which makes a five-pointed star.
      const double r = i % 2 ? 3.2 : 7.5, a = -Pi / 2 + i * Pi / 5;
      star << QPointF(8 + r * std::cos(a), 8 + r * std::sin(a));
    }
    p.drawPolygon(star);
  }
  return image;
}

QImage Button(const QString& text, QColor base) {
  QImage image = Blank(88, 31);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, 31);
  fill.setColorAt(0, base.lighter(160));
  fill.setColorAt(0.5, base);
  fill.setColorAt(1, base.darker(140));
  p.setBrush(fill);
  p.setPen(QPen(base.darker(200), 1));
  // Half-pixel offsets put the 1 px outline on pixel centres, so it stays sharp.
  p.drawRoundedRect(QRectF(0.5, 0.5, 87, 30), 8, 8);
  p.setFont(BoldFont(13));
  ShadowedText(p, QRect(0, 0, 88, 31), text, 90, 1);
  return image;
}

// Each kind is a 64 by 64 tile; any kind above 2 gives checks.
QImage Background(int kind) {
  QImage image = Blank(64, 64, Qt::white);
  QPainter p(&image);
  switch (kind) {
    case 0:  // bricks
      image.fill(QColor(200, 190, 180));
      for (int row = 0; row < 4; ++row)
        for (int col = -1; col < 3; ++col) {
          // Odd rows shift by 16 px for a brick bond; starting at col -1 fills the gap the shift
          // leaves at the left edge.
          const int x = col * 32 + (row % 2) * 16;
          // The hue stays in 10 to 19, varying by brick so the wall is not flat.
          p.fillRect(QRect(x + 1, row * 16 + 1, 30, 14), QColor::fromHsv(10 + (row * 3 + col) % 4 * 3, 170, 170));
        }
      break;
    case 1: {  // soft paper: smooth noise from sines
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          // v stays within about -2 to 2, so g stays within about 220 to 252, and the blue channel
          // at g-16 never goes negative.
          const double v = std::sin(x * 0.39) * std::cos(y * 0.29) + std::sin((x + y) * 0.19);
          const int g = 236 + int(v * 8);
          image.setPixel(x, y, qRgb(g, g - 4, g - 16));
        }
      break;
    }
    case 2:  // diagonal stripes
      p.setRenderHint(QPainter::Antialiasing);
      image.fill(QColor(225, 240, 255));
      p.setPen(QPen(QColor(170, 205, 240), 8));
      // Stripes 16 apart divide the 64 px tile evenly, so tiles join without seams; starting at
      // -64 covers the top-left corner.
      for (int k = -64; k < 128; k += 16) p.drawLine(k, 0, k + 64, 64);
      break;
    default:  // checks
      for (int y = 0; y < 64; y += 16)
        for (int x = 0; x < 64; x += 16)
          p.fillRect(x, y, 16, 16, ((x + y) / 16) % 2 ? QColor(255, 250, 220) : QColor(250, 225, 170));
      break;
  }
  return image;
}

std::vector<QImage> Spinner() {
  return AnimationFrames(8, QSize(32, 32), Qt::transparent, [](QPainter& p, int f) {
    p.setPen(Qt::NoPen);
    for (int dot = 0; dot < 8; ++dot) {
      // age counts the frames since this dot led; the leader has age 0. For f=0 and dot 7, age 1
      // gives value 230 and radius 3.2.
      const int age = (f - dot + 8) % 8;
      const double a = dot * Pi / 4;
      p.setBrush(QColor::fromHsv(210, 200, 255 - age * 25));
      p.drawEllipse(QPointF(16 + 11 * std::cos(a), 16 + 11 * std::sin(a)), 3.5 - age * 0.3, 3.5 - age * 0.3);
    }
  });
}

std::vector<QImage> BouncingBall() {
  return AnimationFrames(10, QSize(48, 48), QColor(240, 248, 255), [](QPainter& p, int f) {
    p.fillRect(0, 42, 48, 6, QColor(120, 180, 90));
    const double t = f / 10.0;
    // t runs 0 to 0.9: the ball rests at y=34 on frame 0 and peaks at y=6 on frame 5.
    const double y = 34 - 28 * std::sin(t * Pi);
    // Only the ground frame is squashed: the ball becomes 10 wide and 6.4 high.
    const double squash = f == 0 ? 0.8 : 1.0;
    QRadialGradient ball(QPointF(20, y - 3), 9);
    ball.setColorAt(0, QColor(255, 230, 200));
    ball.setColorAt(1, QColor(220, 60, 30));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    // The shadow narrows as the ball rises, from 8 at the ground to 4 at the top.
    p.drawEllipse(QPointF(24, 43), 8 - 4 * std::sin(t * Pi), 2);
    p.setBrush(ball);
    p.drawEllipse(QPointF(24, y), 8 / squash, 8 * squash);
  });
}

std::vector<QImage> BlinkingNew() {
  return AnimationFrames(4, QSize(44, 20), Qt::transparent, [](QPainter& p, int f) {
    // Frames alternate red and yellow, so four frames give two blinks per loop.
    p.setBrush(f % 2 ? QColor(255, 60, 60) : QColor(255, 200, 0));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, 44, 20), 6, 6);
    p.setFont(BoldFont(12));
    p.setPen(f % 2 ? Qt::white : QColor(160, 0, 0));
    p.drawText(QRect(0, 0, 44, 20), Qt::AlignCenter, "NEW");
  });
}

// Alpha becomes all or nothing: a GIF pixel is either there or transparent.
TBitmap WithMask(const QImage& image) {
  // Non-premultiplied ARGB32, so pixel() returns straight colour and alpha.
  QImage opaque = image.convertToFormat(QImage::Format_ARGB32);
  std::vector<uint8_t> mask(size_t(opaque.width()) * opaque.height());
  bool any = false;
  QImage flat(opaque.size(), QImage::Format_RGB888);
  for (int y = 0; y < opaque.height(); ++y)
    for (int x = 0; x < opaque.width(); ++x) {
      const QRgb p = opaque.pixel(x, y);
      // Alpha below 128 counts as transparent, so alpha 127 vanishes and alpha 128 stays.
      const bool transparent = qAlpha(p) < 128;
      mask[size_t(y) * opaque.width() + x] = transparent;
      any |= transparent;
      // Edges that stay are blended over white, as on a web page.
      const int a = qAlpha(p);
      // Blends the colour over white: c=0 at a=200 gives (0 + 255·55)/255 = 55.
      auto over = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
      flat.setPixel(x, y, transparent ? qRgb(255, 255, 255) : qRgb(over(qRed(p)), over(qGreen(p)), over(qBlue(p))));
    }
  TBitmap bitmap = ImageToBitmap(flat);
  // A mask is set only when some pixel is transparent; fully opaque pictures get none.
  if (any) bitmap.SetMask(std::move(mask));
  return bitmap;
}

void WriteGif(const TLibraryPicture& picture, const QString& path) {
  TGifDocument document;
  document.ConversionReduction = ReductionOptimized;
  for (const QImage& frame : picture.Frames) document.AppendFrame(WithMask(frame));
  const int count = document.FrameItems().ItemCount();
  // The looping extension goes on the first frame of animations only; loop count 0 makes the GIF
  // loop for ever.
  if (count > 1) {
    TGifFrame* first = document.FrameItems().ItemAt(0);
    auto loop = std::make_unique<TGifLoopExtension>(first);
    loop->LoopCount = 0;
    first->FrameExtensions().AppendItem(std::move(loop));
  }
  for (int i = 0; i < count; ++i) {
    TGifFrame* frame = document.FrameItems().ItemAt(i);
    TGifGraphicControlExtension* control = frame->ControlExtension();
    // An existing control extension is reused; otherwise one is made and added to the frame.
    if (!control) {
      auto made = std::make_unique<TGifGraphicControlExtension>(frame);
      control = made.get();
      frame->FrameExtensions().AppendItem(std::move(made));
    }
    // Stills carry delay 0 from LibraryPictures.
    control->SetDelayHundredths(picture.DelayHundredths);
    // Background disposal clears each animation frame before the next, so transparent areas such
    // as the spinner's do not show earlier frames.
    if (count > 1) control->SetDisposalMode(DisposalBackground);
  }
  document.SaveToFile(QDir::toNativeSeparators(path).toStdString());
}
}  // namespace

QImage SideLogoPicture() {
  QImage image = GradientPicture(96, 200, QPointF(0, 200), QColor(24, 44, 100), QColor(90, 150, 215));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  FilmStrip(p, QRectF(8, 8, 40, 184), 5, true);
  p.save();
  // Moved near the bottom right and turned -90 degrees, so the name reads upward along the right
  // side of the strip.
  p.translate(76, 190);
  p.rotate(-90);
  p.setFont(BoldFont(26));
  p.setPen(QColor(255, 255, 255, 230));
  p.drawText(QPointF(0, 0), "Reelcraft");
  p.restore();
  // RGB888 drops alpha; WriteProgramPictures hands the logo to ImageToBitmap.
  return image.convertToFormat(QImage::Format_RGB888);
}

QImage AboutPicture() {
  QImage image = GradientPicture(303, 205, QPointF(0, 205), QColor(24, 44, 100), QColor(110, 165, 225));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A few stars over the title.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 180));
  // Taking the positions modulo 303 and 90 scatters the dots across the top 90 px, above the film
  // strip at y=112; i=1 gives (97, 53).
  for (int i = 0; i < 24; ++i) p.drawEllipse(QPointF((i * 97) % 303, (i * 53) % 90), 1.2, 1.2);
  FilmStrip(p, QRectF(10, 112, 283, 62), 5, false);
  p.setFont(BoldFont(30));
  ShadowedText(p, QRect(0, 20, 303, 50), "Reelcraft", 80, 2);
  QFont small = BoldFont(12);
  // Unbolding gives a regular 12-px face for the subtitle.
  small.setBold(false);
  p.setFont(small);
  p.drawText(QRect(0, 70, 303, 24), Qt::AlignCenter, "animated GIF studio");
  return image.convertToFormat(QImage::Format_RGB888);
}

QImage GeneralOptionsPicture() {
  QImage image = GradientPicture(200, 120, QPointF(200, 120), QColor(235, 242, 252), QColor(200, 218, 245));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A cog beside a palette: settings for pictures.
  QPainterPath cog;
  for (int i = 0; i < 16; ++i) {
    const double a0 = i * Pi / 8, r = i % 2 ? 26 : 34;
    const QPointF point(60 + r * std::cos(a0), 60 + r * std::sin(a0));
    // Sixteen vertices 22.5 degrees apart alternate radius 34 and 26, giving eight teeth.
    i == 0 ? cog.moveTo(point) : cog.lineTo(point);
  }
  cog.closeSubpath();
  cog.addEllipse(QPointF(60, 60), 10, 10);
  // Odd-even filling turns the inner circle into a hole in the cog.
  cog.setFillRule(Qt::OddEvenFill);
  p.setPen(QPen(QColor(50, 60, 80), 1.5));
  p.setBrush(QColor(120, 130, 150));
  p.drawPath(cog);
  p.setBrush(QColor(245, 225, 185));
  p.drawEllipse(QRectF(105, 30, 80, 62));
  const QColor paints[] = {Qt::red, QColor(255, 170, 0), QColor(40, 170, 60), QColor(40, 90, 220), QColor(160, 60, 200)};
  for (int i = 0; i < 5; ++i) {
    p.setBrush(paints[i]);
    // Five paints in rows of three: (122,48), (142,48), (162,48), then (122,70), (142,70).
    p.drawEllipse(QPointF(122 + (i % 3) * 20, 48 + (i / 3) * 22), 7, 7);
  }
  return image.convertToFormat(QImage::Format_RGB888);
}

std::vector<TLibraryPicture> LibraryPictures() {
  std::vector<TLibraryPicture> pictures;
  auto still = [&](const char* category, QString name, QImage image) {
    // A still has one frame and delay 0.
    pictures.push_back({category, name, {image}, 0});
  };
  const char* directions[] = {"right", "down", "left", "up"};
  for (int d = 0; d < 4; ++d) {
    still("Arrows", QString("arrow_%1.gif").arg(directions[d]), Arrow(d, false));
    still("Arrows", QString("round_%1.gif").arg(directions[d]), Arrow(d, true));
  }
  const char* bullets[] = {"ball_red", "ball_green", "square_blue", "square_yellow", "star_purple", "star_teal"};
  for (int k = 0; k < 6; ++k) still("Bullets", QString("%1.gif").arg(bullets[k]), Bullet(k));
  struct ButtonRow {
    const char* text;
    QColor color;
  };
  const ButtonRow buttons[] = {{"Home", QColor(40, 110, 200)}, {"Next", QColor(40, 150, 70)},
                               {"Back", QColor(200, 110, 30)}, {"Mail", QColor(150, 50, 160)}};
  // The file name is the label in lower case, for example home.gif.
  for (const ButtonRow& b : buttons) still("Buttons", QString("%1.gif").arg(QString(b.text).toLower()), Button(b.text, b.color));
  // Backgrounds in several formats, so the library shows each reader at work.
  still("Backgrounds", "bricks.bmp", Background(0));
  still("Backgrounds", "paper.jpg", Background(1));
  still("Backgrounds", "stripes.png", Background(2));
  still("Backgrounds", "checks.gif", Background(3));
  // Delays are in hundredths: 8 gives 0.08 s per frame.
  pictures.push_back({"Animations", "spinner.gif", Spinner(), 8});
  pictures.push_back({"Animations", "bouncing_ball.gif", BouncingBall(), 6});
  pictures.push_back({"Animations", "new.gif", BlinkingNew(), 40});
  return pictures;
}

QStringList WriteProgramPictures(const QString& folder) {
  QStringList written;
  QDir().mkpath(folder);
  // The .dat name holds BMP data written by WriteBmpFile.
  const QString logo = folder + "/giflogo.dat";
  WriteBmpFile(ImageToBitmap(SideLogoPicture()), QDir::toNativeSeparators(logo).toStdString());
  written << logo;
  for (const TLibraryPicture& picture : LibraryPictures()) {
    const QString dir = folder + "/Library/" + picture.Category;
    QDir().mkpath(dir);
    const QString path = dir + "/" + picture.FileName;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "gif") {
      WriteGif(picture, path);
    } else {
      // Non-GIF pictures keep only their first frame, with alpha dropped by the RGB888 conversion.
      const QImage flat = picture.Frames.front().convertToFormat(QImage::Format_RGB888);
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      // The format name comes from the suffix, for example JPG; quality 90 matters only to formats
      // that use it. A failed encode throws with the path.
      if (!flat.save(&buffer, suffix.toUpper().toLatin1().constData(), 90))
        throw std::runtime_error("Cannot write " + path.toStdString());
      // The bytes are encoded in memory first, then written by WriteFileReplacing.
      WriteFileReplacing(QDir::toNativeSeparators(path).toStdString(),
                         std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    }
    written << path;
  }
  return written;
}

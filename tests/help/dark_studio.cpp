// The studio as a desktop with a dark colour scheme shows it: Qt's Fusion style with a
// dark palette. scripts/help-screenshots starts it to take pictures to look at.
//   dark_studio [FILE]
#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include "studio_program.h"

namespace {
// Sets the window, base, button, tooltip and text roles together, dark backgrounds with light
// text, so widgets drawn with any of these roles match.
QPalette DarkPalette() {
  QPalette p;
  const QColor window(0x2d, 0x2d, 0x30), base(0x1e, 0x1e, 0x1e), text(0xe6, 0xe6, 0xe6);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, QColor(0x4a, 0xa3, 0xff));
  p.setColor(QPalette::Highlight, QColor(0x2f, 0x80, 0xed));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x55));
  p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x44));
  p.setColor(QPalette::Mid, QColor(0x25, 0x25, 0x28));
  p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
  p.setColor(QPalette::Shadow, Qt::black);
  // Only the three text roles get a disabled grey; every other disabled colour keeps QPalette's
  // default.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
  return p;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Fusion draws from the application palette, so the dark colours set next reach every widget.
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  QApplication::setPalette(DarkPalette());
  TStudioProgram program;
  const QStringList arguments = QApplication::arguments();
  // The first command-line argument, if there is one, is the file to open; otherwise an empty name
  // is passed.
  program.Show(arguments.size() > 1 ? arguments[1] : QString());
  return app.exec();
}

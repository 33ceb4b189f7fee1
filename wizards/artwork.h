// The program's own pictures, drawn in code so anyone can make them again: the side
// strip of the wizards and dialogs, the about box and options pictures, and the
// image library's categories.
#pragma once

#include <QImage>
#include <QString>
#include <vector>

// 96 x 200: the strip on the left of the wizards and dialogs ("giflogo.dat").
QImage SideLogoPicture();
// 303 x 205: the about box.
QImage AboutPicture();
// 200 x 120: the options dialog's "General" tab.
QImage GeneralOptionsPicture();

// One picture of the library: a still picture, or the frames of an animation with a
// delay in hundredths. Transparent pixels have alpha 0.
struct TLibraryPicture {
  QString Category;
  QString FileName;  // with the extension that says its format
  std::vector<QImage> Frames;
  int DelayHundredths = 0;
};
std::vector<TLibraryPicture> LibraryPictures();

// Writes "giflogo.dat" and the "Library" folder into folder; returns the files made.
// Raises std::runtime_error naming a file that could not be written.
QStringList WriteProgramPictures(const QString& folder);

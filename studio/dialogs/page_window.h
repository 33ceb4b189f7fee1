// A page shown in a window of the program's own: the help page or a preview, when the
// desktop has no browser to take it. An HTML page shows in a text browser (its links
// and pictures work), a picture shows as it is and an animation plays.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QMovie;
class QTextBrowser;

class TPageWindow : public QWidget {
  Q_OBJECT
public:
  explicit TPageWindow(QWidget* owner);

  // Shows the file, raised over the window.
  void ShowFile(const QString& path);
  QString ShownFile() const { return shown_; }

  QTextBrowser* Browser = nullptr;
  QLabel* Picture = nullptr;

private:
  QWidget* pictureBox_ = nullptr;
  QMovie* movie_ = nullptr;
  QString shown_;
};

// Hands the file to the desktop's browser; when nothing there takes it, it shows in
// the owner's page window. A file that is not there is said, by its name.
void ShowPage(QWidget* owner, const QString& path);

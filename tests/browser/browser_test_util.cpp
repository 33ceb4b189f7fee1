/*
 * Test helpers that keep the Qt event loop running instead of blocking. WaitUntil polls a
 * condition between event batches, and AnswerNextModal polls for a modal from a timer, so the test
 * can start the call that opens the modal afterwards. The other functions make fixture files: GIFs
 * built frame by frame through the engine's document and memory stream, PNGs through the picture
 * writer, raw bytes written to a byte-encoded path, and folder trees removed by their native
 * bytes.
 */
#include "browser_test_util.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "bitmap.h"
#include "files_list_view.h"
#include "gif_document.h"
#include "gif_stream.h"
#include "picture_reader.h"
#include "picture_support.h"

// The condition is tested before the deadline, so one that is already true returns true even with
// a zero deadline; each pass processes events for at most 10 ms.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void AnswerNextModal(const char* className, std::function<void(QWidget*)> answer, QString* text,
                     std::chrono::milliseconds deadline) {
  // The timer lives on the heap under the application, so it keeps firing after this function
  // returns, including inside the nested event loop of the dialog's exec.
  auto* timer = new QTimer(qApp);
  const auto end = std::chrono::steady_clock::now() + deadline;
  const std::string name = className;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, end, name, answer, text] {
    QWidget* modal = QApplication::activeModalWidget();
    // A modal of another class is left alone until the deadline; then it is rejected if it is a
    // dialog, so the test does not hang inside its exec.
    if (modal && modal->inherits(name.c_str())) {
      timer->stop();
      // deleteLater is used because this lambda runs inside the timer's own timeout signal.
      timer->deleteLater();
      if (text)
        if (auto* box = qobject_cast<QMessageBox*>(modal)) *text = box->text();
      answer(modal);
      return;
    }
    if (std::chrono::steady_clock::now() > end) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal " << name << " appeared";
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }
  });
  timer->start(5);
}

void AcceptNextMessage(QString* text) {
  AnswerNextModal("QMessageBox", [](QWidget* box) { static_cast<QMessageBox*>(box)->accept(); }, text);
}

bool WaitForListing(TTavrinCustomFilesListView& list) {
  return WaitUntil([&] { return !list.IsListing(); });
}

namespace {
TBitmap Colored(int width, int height, int shade) {
  TBitmap bitmap(width, height, 8);
  TPalette palette;
  // The shade moves the red channel by 90 per frame, so frames 0, 1 and 2 get different colours;
  // index (x+y)%4 gives pixel (0,0) palette entry 0.
  for (int i = 0; i < 4; ++i) palette.push_back(TRGB{uint8_t(shade * 90 + i), uint8_t(200 - i * 30), uint8_t(i * 60)});
  bitmap.SetPalette(palette);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bitmap.SetIndexAt(x, y, (x + y) % 4);
  return bitmap;
}
}  // namespace

QByteArray GifBytes(int width, int height, int frames) {
  TGifDocument document;
  for (int i = 0; i < frames; ++i) document.AppendFrame(Colored(width, height, i));
  TMemoryStream stream;
  document.SaveToStream(stream);
  const std::vector<uint8_t>& bytes = stream.Bytes();
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

void WriteFile(const QByteArray& nativePath, const QByteArray& bytes) {
  FILE* file = std::fopen(nativePath.constData(), "wb");
  // On failure ASSERT_NE returns from this void function, so nothing is written through a null
  // file.
  ASSERT_NE(file, nullptr) << nativePath.constData();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
  std::fclose(file);
}

void WriteGif(const QString& path, int width, int height, int frames) {
  WriteFile(QFile::encodeName(path), GifBytes(width, height, frames));
}

void WritePng(const QString& path, int width, int height) {
  WriteWholeFile(QFile::encodeName(path).toStdString(), FindPictureWriter("png")(Colored(width, height, 2), {}));
}

void RemoveTree(const QString& path) {
  std::error_code error;
  // The error_code overload keeps a missing or partly removable tree from throwing; its failures
  // are ignored.
  std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
}

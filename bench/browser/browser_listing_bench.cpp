// Listing a folder of 20,000 files: time until the first rows are in the list, time
// until the whole listing is in and sorted, and the longest stretch in which the
// window handled no events, for our file list and for Qt's QFileSystemModel in the
// same run; plus reading and sorting the folder without a window.
// Usage: browser_listing_bench [FOLDER] [RUNS]  (without a folder, 20,000 files are
// made in a temporary folder).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemModel>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "files_list_model.h"
#include "files_list_view.h"
#include "folder_listing.h"

namespace {
struct TFigures {
  double FirstRows = -1, Complete = -1, LongestStall = 0;
};

// Runs the event loop from start() until done, noting when rows first appeared and
// the longest gap between two turns of a 1 ms timer.
TFigures Measure(const std::function<void()>& start, const std::function<bool()>& hasRows,
                 const std::function<bool()>& done) {
  TFigures figures;
  QElapsedTimer clock;
  QTimer tick;
  tick.setInterval(1);
  qint64 last = 0;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    figures.LongestStall = std::max(figures.LongestStall, (now - last) / 1e6);
    last = now;
  });
  clock.start();
  tick.start();
  start();
  last = clock.nsecsElapsed();
  while (!done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (figures.FirstRows < 0 && hasRows()) figures.FirstRows = clock.nsecsElapsed() / 1e6;
  }
  figures.Complete = clock.nsecsElapsed() / 1e6;
  if (figures.FirstRows < 0) figures.FirstRows = figures.Complete;
  return figures;
}

TFigures Median(std::vector<TFigures> runs) {
  auto pick = [&](double TFigures::*field) {
    std::vector<double> values;
    for (const TFigures& run : runs) values.push_back(run.*field);
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  return {pick(&TFigures::FirstRows), pick(&TFigures::Complete), pick(&TFigures::LongestStall)};
}

void Report(const char* who, const TFigures& figures) {
  std::printf("%-34s first rows %8.1f ms   complete+sorted %8.1f ms   longest stall %7.1f ms\n", who,
              figures.FirstRows, figures.Complete, figures.LongestStall);
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir temporary;
  QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
  const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
  if (argc <= 1) {
    const char* extensions[] = {".gif", ".png", ".jpg", ".bmp", ".txt"};
    for (int i = 0; i < 20000; ++i) {
      QFile file(QString("%1/frame %2%3").arg(folder).arg((i * 7919) % 20000, 5, 10, QChar('0')).arg(extensions[i % 5]));
      if (!file.open(QIODevice::WriteOnly)) return 1;
      file.write(QByteArray(i % 3000, 'x'));
    }
  }
  std::printf("folder %s, median of %d runs\n", qPrintable(folder), runs);

  std::vector<TFigures> ours, oursList, peer, plain;
  for (int run = 0; run < runs; ++run) {
    for (TViewStyle style : {vsReport, vsList}) {
      TTavrinFilesListView list;
      list.SetViewStyle(style);
      list.resize(640, 480);
      list.show();
      bool finished = false;
      QObject::connect(&list, &TTavrinCustomFilesListView::DirChange, [&] { finished = true; });
      (style == vsReport ? ours : oursList)
          .push_back(Measure([&] { list.SetDirectory(folder); }, [&] { return list.ItemCount() > 0; },
                             [&] { return finished; }));
      if (list.ItemCount() < 20000 && argc <= 1) std::printf("ours listed only %d\n", list.ItemCount());
    }
    {
      QFileSystemModel model;
      QListView view;
      view.setModel(&model);
      view.setUniformItemSizes(true);
      view.resize(640, 480);
      view.show();
      bool loaded = false;
      QModelIndex root;
      QObject::connect(&model, &QFileSystemModel::directoryLoaded, [&] { loaded = true; });
      TFigures figures = Measure(
          [&] {
            root = model.setRootPath(folder);
            view.setRootIndex(root);
          },
          [&] { return model.rowCount(root) > 0; }, [&] { return loaded; });
      // QFileSystemModel sorts on a timer after loading: the listing is complete once
      // sorted.
      QElapsedTimer sortClock;
      sortClock.start();
      model.sort(0);
      figures.Complete += sortClock.nsecsElapsed() / 1e6;
      figures.LongestStall = std::max(figures.LongestStall, sortClock.nsecsElapsed() / 1e6);
      peer.push_back(figures);
    }
    {
      QElapsedTimer clock;
      clock.start();
      std::vector<TFileEntry> entries;
      ReadFolderEntries({QFile::encodeName(folder), "*.*", DefaultSearchFileTypes}, entries);
      SortEntries(entries, {});
      const double ms = clock.nsecsElapsed() / 1e6;
      plain.push_back({ms, ms, ms});
    }
  }
  Report("TTavrinFilesListView (report)", Median(ours));
  Report("TTavrinFilesListView (list)", Median(oursList));
  Report("QFileSystemModel + QListView", Median(peer));
  Report("read + sort, no window", Median(plain));
  return 0;
}

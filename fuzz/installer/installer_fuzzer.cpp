// Fuzz target for what the installer reads from outside: the first byte chooses.
// Even: the rest is "image.dat", extracted into a fresh folder. Odd: the rest is the
// "install.dat" of an installation, which is then removed. Either way only the
// installation folder may change: a file beside it, a folder its link points to and
// the files in them stay exactly as they were, and no link is left pointing out.
#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "install_error.h"
#include "installation.h"
#include "zip_extractor.h"

namespace {
[[noreturn]] void Fail(const QString& what) {
  std::fprintf(stderr, "installer_fuzzer: %s\n", what.toLocal8Bit().constData());
  std::abort();
}

void Write(const QString& fileName, const QByteArray& data) {
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) Fail("cannot write " + fileName);
}

// Every entry below folder with its kind and content, links not followed.
QStringList Snapshot(const QString& folder) {
  QStringList entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    QString line = QDir(folder).relativeFilePath(info.filePath());
    if (info.isSymLink())
      line += " -> " + info.symLinkTarget();
    else if (info.isDir())
      line += "/";
    else {
      QFile file(info.filePath());
      line += " = " + (file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : "?");
    }
    entries << line;
  }
  entries.sort();
  return entries;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  QTemporaryDir base;
  if (!base.isValid()) Fail("no temporary folder");
  const QString outside = base.filePath("outside");
  const QString target = base.filePath("target");
  QDir().mkpath(outside + "/sub");
  QDir().mkpath(target + "/sub");
  Write(outside + "/victim", "precious");
  Write(base.filePath("beside"), "precious too");
  QFile::link(outside, target + "/link");
  Write(target + "/a", "a");
  Write(target + "/sub/b", "b");
  const QStringList outsideBefore = Snapshot(outside);
  const QByteArray besideBefore = "precious too";

  if (data[0] % 2 == 0) {
    Write(base.filePath("image.dat"), input);
    TZipExtractor zipper;
    zipper.ZipName = base.filePath("image.dat");
    zipper.DestDir = target;
    try {
      zipper.Extract();
    } catch (const EInstallError&) {
    }
    for (const QString& name : zipper.WrittenFiles())
      if (!QFileInfo(target + "/" + name).canonicalFilePath().startsWith(QFileInfo(target).canonicalFilePath() + "/"))
        Fail("written outside: " + name);
  } else {
    Write(target + "/install.dat", input);
    RemoveInstalledFiles(target);
    if (!QFileInfo(target + "/link").isSymLink()) Fail("the link in the folder went");
  }

  if (Snapshot(outside) != outsideBefore) Fail("the folder outside changed");
  QFile beside(base.filePath("beside"));
  if (!beside.open(QIODevice::ReadOnly) || beside.readAll() != besideBefore) Fail("the file beside changed");
  // Whatever is in the folder now stays in it: no link points out but the one made here.
  QDirIterator it(target, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    if (it.fileInfo().isSymLink() && it.filePath() != target + "/link") Fail("a link appeared: " + it.filePath());
  }
  return 0;
}

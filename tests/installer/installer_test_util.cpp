/*
 * Builds test archives with libzip, and provides a temporary home whose installer places sit under
 * hidden folders, plus helpers for reading, writing and listing files and for running programs.
 * MakeZip and ArchiveFiles both keep archive order, so a list written by one can be checked entry
 * by entry against the other. Tree gives a sorted, relative listing that tests compare whole, so
 * any stray file fails them. RunProcess merges both output channels and turns a timeout or a crash
 * into exit code -1.
 */
#include "installer_test_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

void MakeZip(const QString& fileName, const std::vector<TZipItem>& items) {
  int error = 0;
  // ZIP_TRUNCATE empties an existing file of that name, so a rerun starts from an empty archive.
  zip_t* archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << "zip_open " << error;
  for (const TZipItem& item : items) {
    const QByteArray name = item.name.toUtf8();
    zip_int64_t index;
    // A name ending in "/" becomes a folder entry with no data; folders are otherwise never added
    // for nested names.
    if (item.name.endsWith(QLatin1Char('/'))) {
      index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
    } else {
      // libzip copies nothing until zip_close: the source owns a copy of the bytes.
      void* copy = malloc(size_t(std::max<qsizetype>(item.data.size(), 1)));
      memcpy(copy, item.data.constData(), size_t(item.data.size()));
      zip_source_t* source = zip_source_buffer(archive, copy, zip_uint64_t(item.data.size()), 1);
      index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    }
    ASSERT_GE(index, 0) << zip_strerror(archive);
    // Bare permission bits get the regular-file type, so 0755 is stored as S_IFREG|0755, while a
    // mode that already carries S_IFLNK is kept as a link.
    const unsigned type = (item.mode & S_IFMT) ? item.mode : (S_IFREG | item.mode);
    // Unix type and permission bits sit in the high 16 bits of the external attributes.
    zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(type) << 16);
  }
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

TTempHome::TTempHome() {
  // All three places lie inside the temporary folder, so an installation never writes outside it.
  places_.programFiles = Path(QStringLiteral(".local/opt"));
  places_.applications = Path(QStringLiteral(".local/share/applications"));
  places_.configFolder = Path(QStringLiteral(".config"));
}

QString TTempHome::Path(const QString& relative) const {
  // An empty relative path gives the home folder itself.
  return relative.isEmpty() ? dir_.path() : dir_.filePath(relative);
}

QByteArray ReadAll(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void WriteFile(const QString& fileName, const QByteArray& data) {
  // Missing parent folders are made first, so a path may be any depth below the home.
  QDir().mkpath(QFileInfo(fileName).absolutePath());
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << fileName.toStdString();
  file.write(data);
}

QStringList Tree(const QString& folder) {
  QStringList entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    QString relative = QDir(folder).relativeFilePath(info.filePath());
    // Links to folders are listed without the trailing "/" and are not descended into.
    if (info.isDir() && !info.isSymLink()) relative += QLatin1Char('/');
    entries << relative;
  }
  entries.sort();
  return entries;
}

std::vector<std::pair<QString, QByteArray>> ArchiveFiles(const QString& fileName) {
  std::vector<std::pair<QString, QByteArray>> files;
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error);
  if (!archive) return files;
  // Each entry is read whole into a buffer sized from its stat; the archive is only read, so it is
  // discarded rather than closed.
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
    QByteArray data(qsizetype(stat.size), '\0');
    zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
    zip_fread(file, data.data(), stat.size);
    zip_fclose(file);
    files.emplace_back(QString::fromUtf8(stat.name), data);
  }
  zip_discard(archive);
  return files;
}

QString RunProcess(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                   int* exitCode) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // After four minutes the process is killed and reported as -1; a crash also gives -1 rather than
  // a misleading exit code.
  if (!process.waitForFinished(240000)) {
    process.kill();
    process.waitForFinished();
    *exitCode = -1;
  } else {
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  return QString::fromLocal8Bit(process.readAll());
}


// ZIP archives browsed in place: made at test time with the zip tool (nested folders,
// with and without folder entries) and by hand with libzip (hostile names, sizes that
// lie, damage). Nothing is ever written beside them.
#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdlib>

#include "browser_test_util.h"
#include "browser_texts.h"
#include "explorer_tab.h"
#include "files_list_view.h"
#include "picture_errors.h"
#include "zip_archive.h"

namespace {

QStringList Names(const std::vector<TFileEntry>& entries) {
  QStringList names;
  for (const TFileEntry& entry : entries) names << entry.Name;
  return names;
}

QStringList Names(const TTavrinCustomFilesListView& list) {
  QStringList names;
  for (int i = 0; i < list.ItemCount(); ++i) names << list.EntryAt(i).Name;
  return names;
}

// An archive written by libzip with the given names and contents, stored or deflated.
void MakeArchive(const QString& path, const std::vector<std::pair<std::string, QByteArray>>& entries) {
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr);
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
  }
  ASSERT_EQ(zip_close(archive), 0);
}

// Rewrites the uncompressed size that the local and central headers give for a name.
void PatchStatedSize(const QString& path, const QByteArray& name, quint32 size) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  auto put32 = [&](qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
  };
  int patched = 0;
  for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4))
    if (bytes.mid(at + 30, name.size()) == name) put32(at + 22, size), ++patched;
  for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4))
    if (bytes.mid(at + 46, name.size()) == name) put32(at + 24, size), ++patched;
  ASSERT_EQ(patched, 2);
  file.seek(0);
  file.write(bytes);
}

class Archives : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString Path(const QString& name) const { return dir_.path() + "/" + name; }

  // src/top.gif, src/pics/a.gif, src/pics/deeper/b.png, src/docs/readme.txt zipped
  // from inside src (folder entries unless noFolderEntries).
  QString ZipTree(const QString& zipName, bool noFolderEntries) {
    QDir(dir_.path()).mkpath("src/pics/deeper");
    QDir(dir_.path()).mkpath("src/docs");
    WriteGif(Path("src/top.gif"), 8, 6);
    WriteGif(Path("src/pics/a.gif"), 5, 4, 2);
    WritePng(Path("src/pics/deeper/b.png"), 3, 3);
    WriteFile(QFile::encodeName(Path("src/docs/readme.txt")), "read me");
    const QString command = QString("cd '%1/src' && '%2' -q -r %3 '../%4' .")
                                .arg(dir_.path(), REELCRAFT_ZIP_TOOL, noFolderEntries ? "-D" : "", zipName);
    EXPECT_EQ(std::system(command.toLocal8Bit().constData()), 0);
    return Path(zipName);
  }
  QStringList FolderContents() const {
    return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

  QTemporaryDir dir_;
};

TEST_F(Archives, LevelsOfANestedTreeWithAndWithoutFolderEntries) {
  for (bool noFolderEntries : {false, true}) {
    SCOPED_TRACE(noFolderEntries ? "without folder entries" : "with folder entries");
    const QString path = ZipTree(noFolderEntries ? "bare.zip" : "full.zip", noFolderEntries);
    QString error;
    auto archive = TZipArchive::Open(QFile::encodeName(path), &error);
    ASSERT_TRUE(archive) << error.toStdString();
    EXPECT_EQ(Names(archive->ListLevel("", path + "/", "*.*")), (QStringList{"..", "docs", "pics", "top.gif"}));
    const std::vector<TFileEntry> pics = archive->ListLevel("pics", path + "/", "*.*");
    ASSERT_EQ(Names(pics), (QStringList{"..", "deeper", "a.gif"}));
    EXPECT_TRUE(pics[1].IsFolder);
    EXPECT_EQ(pics[2].FullPath, path + "/pics/a.gif");
    EXPECT_EQ(pics[2].Size, QFile(Path("src/pics/a.gif")).size());
    EXPECT_EQ(Names(archive->ListLevel("pics/deeper", path + "/", "*.gif")), (QStringList{".."}));
    EXPECT_TRUE(archive->HasFolder("pics/deeper"));
    EXPECT_FALSE(archive->HasFolder("pics/nothing"));

    QFile original(Path("src/pics/deeper/b.png"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(archive->ReadEntry("pics/deeper/b.png", 1 << 20, &error), original.readAll());
  }
}

TEST_F(Archives, HostileNamesAreLeftOutAndNothingIsWritten) {
  const QByteArray gif = GifBytes(4, 4);
  const QString path = Path("hostile.zip");
  MakeArchive(path, {{"../evil.gif", gif},
                     {"/etc/abs.gif", gif},
                     {"C:\\win.gif", gif},
                     {"ok/../../up.gif", gif},
                     {"sub\\inner.gif", gif},
                     {"./good.gif", gif}});
  const QStringList before = FolderContents();
  QString error;
  auto archive = TZipArchive::Open(QFile::encodeName(path), &error);
  ASSERT_TRUE(archive) << error.toStdString();
  EXPECT_EQ(archive->UnsafeEntryCount(), 4);
  EXPECT_EQ(Names(archive->ListLevel("", path + "/", "*.*")), (QStringList{"..", "sub", "good.gif"}));
  EXPECT_EQ(archive->ReadEntry("sub/inner.gif", 1 << 20, &error), gif);
  EXPECT_TRUE(archive->ReadEntry("../evil.gif", 1 << 20, &error).isEmpty());
  EXPECT_EQ(error, BrowserText::ArchiveEntryMissing);

  // Browsing it in the list says what was left out and still writes nothing.
  TTavrinFilesListView list;
  list.ShowsMessages = false;
  QSignalSpy messages(&list, &TTavrinCustomFilesListView::MessageShown);
  ASSERT_TRUE(list.OpenArchive(QFile::encodeName(path)));
  ASSERT_EQ(messages.count(), 1);
  EXPECT_EQ(messages[0][0].toString(), BrowserText::ArchiveUnsafeNames);
  EXPECT_EQ(Names(list), (QStringList{"..", "sub", "good.gif"}));
  EXPECT_EQ(FolderContents(), before);
  EXPECT_FALSE(QFile::exists(QDir(dir_.path()).absoluteFilePath("../evil.gif")));
}

TEST_F(Archives, SizesThatLieAndDamagedArchivesGiveClearErrors) {
  const QByteArray big(5000, 'z');  // deflates to far fewer bytes
  const QString path = Path("lies.zip");
  MakeArchive(path, {{"short.gif", big}, {"huge.gif", big}, {"fine.gif", big}});
  PatchStatedSize(path, "short.gif", 100);
  PatchStatedSize(path, "huge.gif", 0xFFFFFF00u);
  QString error;
  auto archive = TZipArchive::Open(QFile::encodeName(path), &error);
  ASSERT_TRUE(archive) << error.toStdString();
  struct Case {
    const char* entry;
    const char* error;  // empty: read whole
  } cases[] = {{"short.gif", BrowserText::ArchiveEntryDamaged},
               {"huge.gif", BrowserText::ArchiveEntryTooLarge},
               {"fine.gif", ""}};
  for (const Case& c : cases) {
    error.clear();
    const QByteArray bytes = archive->ReadEntry(c.entry, 1 << 30, &error);
    EXPECT_EQ(error, c.error) << c.entry;
    EXPECT_EQ(bytes, *c.error ? QByteArray() : big) << c.entry;
  }

  // Not an archive at all, and one cut in half.
  WriteFile(QFile::encodeName(Path("noise.zip")), QByteArray(300, '\x5a'));
  QFile whole(path);
  ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
  WriteFile(QFile::encodeName(Path("half.zip")), whole.read(whole.size() / 2));
  for (const char* name : {"noise.zip", "half.zip", "missing.zip"}) {
    error.clear();
    EXPECT_FALSE(TZipArchive::Open(QFile::encodeName(Path(name)), &error)) << name;
    EXPECT_TRUE(error.startsWith(BrowserText::ArchiveCannotOpen)) << name << ": " << error.toStdString();
  }
}

TEST_F(Archives, DamagedCopiesNeverCrashOrReadWrongBytes) {
  // Bytes of a small archive changed one at a time, everywhere: each copy either
  // fails to open, or lists and reads with an error or with the original bytes.
  const QByteArray gif = GifBytes(6, 5);
  const QString path = Path("source.zip");
  MakeArchive(path, {{"a/one.gif", gif}, {"two.gif", QByteArray(700, 'q')}});
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray original = file.readAll();
  const QString damaged = Path("damaged.zip");
  for (qsizetype at = 0; at < original.size(); at += 3) {
    QByteArray bytes = original;
    bytes[at] = char(bytes[at] ^ 0x5A);
    WriteFile(QFile::encodeName(damaged), bytes);
    QString error;
    auto archive = TZipArchive::Open(QFile::encodeName(damaged), &error);
    if (!archive) continue;
    for (const char* inner : {"a/one.gif", "two.gif"}) {
      const QByteArray read = archive->ReadEntry(inner, 1 << 20, &error);
      if (!read.isEmpty()) {
        EXPECT_EQ(read, QString(inner) == "two.gif" ? QByteArray(700, 'q') : gif) << "byte " << at;
      }
    }
    archive->ListLevel("", damaged + "/", "*.*");
    archive->ListLevel("a", damaged + "/", "*.*");
  }
}

TEST_F(Archives, ListEntersAnArchiveLevelByLevelAndLeavesIt) {
  const QString path = ZipTree("set.zip", true);
  TTavrinFilesListView list;
  list.ShowsMessages = false;
  list.SetDirectory(dir_.path());
  ASSERT_TRUE(WaitForListing(list));
  const int row = int(Names(list).indexOf("set.zip"));
  ASSERT_GE(row, 0);
  list.SelectIndex(row);
  list.DoubleClickFocused();
  EXPECT_EQ(list.DriveType(), dtZipFile);
  EXPECT_EQ(list.Directory(), path + "/");
  EXPECT_EQ(Names(list), (QStringList{"..", "docs", "pics", "top.gif"}));

  list.SelectIndex(2);
  list.DoubleClickFocused();
  EXPECT_EQ(list.Directory(), path + "/pics/");
  ASSERT_EQ(Names(list), (QStringList{"..", "deeper", "a.gif"}));
  QString error;
  const TFileSource source = list.SourceAt(2);
  EXPECT_TRUE(source.InArchive());
  EXPECT_EQ(source.Read(1 << 20, &error), GifBytes(5, 4, 2));

  // Any folder inside the archive may be set directly; one it lacks is ignored.
  list.SetDirectory(path + "/pics/deeper");
  EXPECT_EQ(list.Directory(), path + "/pics/deeper/");
  list.SetDirectory(path + "/nothing");
  EXPECT_EQ(list.Directory(), path + "/pics/deeper/");

  list.GoUp();
  list.GoUp();
  EXPECT_EQ(list.Directory(), path + "/");
  list.SelectIndex(0);
  list.DoubleClickFocused();  // ".." at the top leaves the archive
  ASSERT_TRUE(WaitForListing(list));
  EXPECT_EQ(list.DriveType(), dtLocalDrive);
  EXPECT_EQ(list.Directory(), dir_.path() + "/");
  EXPECT_TRUE(Names(list).contains("set.zip"));
}

TEST_F(Archives, NormalizedNames) {
  struct Case {
    const char* raw;
    const char* normalized;
  } cases[] = {{"a/b/c.gif", "a/b/c.gif"}, {"a\\b.gif", "a/b.gif"},  {"./x//y/", "x/y"}, {"../x", ""},
               {"/x", ""},                 {"\\\\server\\x", ""}, {"d:x.gif", ""},    {"a/../b", ""},
               {"bell\a.gif", ""}};
  for (const Case& c : cases) EXPECT_EQ(NormalizedEntryPath(c.raw), c.normalized) << c.raw;
}

// A preview reads an entry's header first: a picture beyond the pixel budget, or an
// entry that is no picture of its kind, is refused before the entry is read. Each
// entry here states a size its data disagrees with, so reading it whole would fail
// with another reason.
TEST_F(Archives, PreviewsRefuseHugePicturesFromTheirHeaderAlone) {
  QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  png += QByteArray("\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x03\0\0\0", 13);  // 100000 x 100000
  png += QByteArray(5000, 'z');
  QByteArray bmp("BM", 2);
  bmp += QByteArray(12, '\0') + QByteArray("\x28\0\0\0\x01\x40\0\0\x00\x40\0\0\x01\0\x18\0", 16);  // 16385 x 16384
  bmp += QByteArray(5000, 'z');
  const QString path = Path("huge.zip");
  MakeArchive(path, {{"huge.png", png}, {"huge.bmp", bmp}, {"fake.gif", QByteArray(5000, 'z')}});
  for (const char* name : {"huge.png", "huge.bmp", "fake.gif"}) PatchStatedSize(path, name, 4000);
  QString error;
  std::shared_ptr<TZipArchive> archive = TZipArchive::Open(QFile::encodeName(path), &error);
  ASSERT_TRUE(archive) << error.toStdString();
  struct Case {
    const char* Name;
    const char* Text;
  } const cases[] = {{"huge.png", PictureText::TooLarge},
                     {"huge.bmp", PictureText::TooLarge},
                     {"fake.gif", PictureText::Damaged}};
  for (const Case& c : cases) {
    TFileSource source;
    source.Name = c.Name;
    source.Archive = archive;
    source.InnerPath = c.Name;
    error.clear();
    EXPECT_TRUE(LoadPreviewImage(source, &error).isNull()) << c.Name;
    EXPECT_TRUE(error.startsWith(c.Text)) << c.Name << ": " << error.toStdString();
  }
}

// A small picture with a long tail is not read whole for its preview: what is read is
// bounded by the picture the header declares, not by what the entry unpacks to.
TEST_F(Archives, PreviewsReadNoMoreThanTheirPictureCanFill) {
  QByteArray bmp("BM", 2);
  bmp += QByteArray("\x46\0\0\0\0\0\0\0\x36\0\0\0", 12);
  bmp += QByteArray("\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0", 16);  // 2 x 2, 24 bits
  bmp += QByteArray(24, '\0');
  bmp += QByteArray(8, '\x7f') + QByteArray(8, '\x20');  // two rows of two pixels, padded to 8
  const QByteArray tailed = bmp + QByteArray(20 << 20, '\0');
  const QString path = Path("tails.zip");
  MakeArchive(path, {{"small.bmp", bmp}, {"tailed.bmp", tailed}});
  QString error;
  std::shared_ptr<TZipArchive> archive = TZipArchive::Open(QFile::encodeName(path), &error);
  ASSERT_TRUE(archive) << error.toStdString();
  auto preview = [&](const char* name) {
    TFileSource source;
    source.Name = name;
    source.Archive = archive;
    source.InnerPath = name;
    error.clear();
    return LoadPreviewImage(source, &error);
  };
  EXPECT_EQ(preview("small.bmp").size(), QSize(2, 2)) << error.toStdString();
  EXPECT_TRUE(preview("tailed.bmp").isNull());
  EXPECT_EQ(error, QString(BrowserText::ArchiveEntryTooLarge));
}

}  // namespace

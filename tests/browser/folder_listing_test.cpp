// The folder listing on a folder made at test time: rows, columns, orders, masks,
// attribute filters, awkward entries (broken links, hidden files, a pipe, a name
// that is not valid UTF-8), and the lookups behind the columns.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <random>

#include "browser_test_util.h"
#include "file_type_info.h"
#include "files_list_model.h"
#include "files_list_view.h"
#include "folder_listing.h"

namespace {

// The bytes are not valid UTF-8, so the listing shows this name with a replacement character while
// NativePath keeps the bytes; the ".gif" ending still makes it match the gif masks.
const QByteArray NonUtf8Name("caf\xe9\xff.gif");

// alpha/, Beta/, .secret/ and files of every picture type, a video, two text files
// either side of 1 kb, a hidden, a read-only file, a broken link, a pipe and a
// name in Latin-1.
class ListingFolder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QDir root(dir_.path());
    // "alpha" and "Beta" differ in case on purpose: byte order would put "Beta" first, so the
    // expected "alpha", "Beta" order shows that names are compared without case.
    for (const char* folder : {"alpha", "Beta", ".secret"}) ASSERT_TRUE(root.mkdir(folder));
    for (const char* name : {"pic.bmp", "pic.jpg", "pic.jpeg", "pic.wmf", "pic.ico", "pic.gif", "pic.pcx", "pic.tga",
                             "pic.cel", "pic.pic", "pic.rgb", "pic.pcd", "pic.psd", "pic.pdd", "pic.tiff", "pic.tif",
                             "pic.png", "pic.emf", "clip.avi", ".hidden.gif"})
      Write(name, QByteArray(10, 'x'));
    // 1023 bytes is listed as "0kb" and 2048 as "2kb", so the size column counts whole kilobytes
    // and drops the remainder.
    Write("b small.txt", QByteArray(1023, 'b'));
    Write("A big.txt", QByteArray(2048, 'a'));
    Write("locked.txt", "keep");
    // Mode 0444 is what gives this file the "R" attribute and lets the read-only filter drop it.
    ASSERT_EQ(chmod(Native("locked.txt").constData(), 0444), 0);
    // The target is relative to the folder and does not exist, so the entry is a broken link and
    // lists with the "S" attribute.
    ASSERT_EQ(symlink("nowhere", Native("broken.lnk").constData()), 0);
    ASSERT_EQ(mkfifo(Native("pipe").constData(), 0644), 0);
    // Write takes a C string, so the raw name bytes go through Native directly.
    WriteFile(Native(NonUtf8Name), "latin");
  }

  void TearDown() override { RemoveTree(dir_.path()); }

  // Joins bytes rather than QStrings, so a name that is not UTF-8 reaches the file system
  // unchanged.
  QByteArray Native(const QByteArray& name) const { return QFile::encodeName(dir_.path()) + "/" + name; }
  void Write(const char* name, const QByteArray& bytes) { WriteFile(Native(name), bytes); }

  std::vector<TFileEntry> List(const QString& mask = "*.*", TSearchFileTypes types = DefaultSearchFileTypes,
                               TSortState order = {}) {
    std::vector<TFileEntry> entries;
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a void function; a failed
    // read still returns whatever was collected.
    EXPECT_TRUE(ReadFolderEntries({QFile::encodeName(dir_.path()), mask, types}, entries));
    // Sorting is applied here, so every test sees the order SortEntries gives for the requested
    // column; the default order is by name, ascending.
    SortEntries(entries, order);
    return entries;
  }
  static QStringList Names(const std::vector<TFileEntry>& entries) {
    QStringList names;
    for (const TFileEntry& entry : entries) names << entry.Name;
    return names;
  }
  // The pointer points into the caller's vector and lives only as long as that vector.
  static const TFileEntry* Find(const std::vector<TFileEntry>& entries, const QString& name) {
    for (const TFileEntry& entry : entries)
      if (entry.Name == name) return &entry;
    return nullptr;
  }

  QTemporaryDir dir_;
};

TEST_F(ListingFolder, ParentThenFoldersThenFilesByNameWithoutCase) {
  const QStringList names = Names(List());
  ASSERT_GE(names.size(), 6);
  // ".." comes first, then folders, then files, with each group ordered by name without case.
  EXPECT_EQ(names.mid(0, 3), (QStringList{"..", "alpha", "Beta"}));
  EXPECT_EQ(names.mid(3, 2), (QStringList{"A big.txt", "b small.txt"}));
  // Every file once, none hidden.
  EXPECT_EQ(names.count("pic.gif"), 1);
  EXPECT_FALSE(names.contains(".hidden.gif"));
  EXPECT_FALSE(names.contains(".secret"));
}

// Folders have empty size and attribute texts; system entries (pipe, broken link) show "S", and
// ordinary files show "A".
TEST_F(ListingFolder, ColumnsOfEachKindOfEntry) {
  struct Case {
    const char* name;
    bool folder;
    const char* size;
    const char* attributes;
  } cases[] = {
      {"b small.txt", false, "0kb", "A"},  {"A big.txt", false, "2kb", "A"}, {"locked.txt", false, "0kb", "AR"},
      {"broken.lnk", false, "0kb", "S"},   {"pipe", false, "0kb", "S"},     {"alpha", true, "", ""},
  };
  const std::vector<TFileEntry> entries = List();
  for (const Case& c : cases) {
    const TFileEntry* entry = Find(entries, c.name);
    ASSERT_NE(entry, nullptr) << c.name;
    EXPECT_EQ(entry->IsFolder, c.folder) << c.name;
    EXPECT_EQ(entry->SizeText, c.size) << c.name;
    EXPECT_EQ(entry->AttributeText, c.attributes) << c.name;
    EXPECT_EQ(entry->FullPath, dir_.path() + "/" + c.name);
    EXPECT_FALSE(FormatFileTime(entry->Modified).isEmpty()) << c.name;
  }
  EXPECT_TRUE(Find(entries, "broken.lnk")->BrokenLink);
  EXPECT_TRUE(Find(entries, "..")->IsParent);
}

// DefaultSearchFileTypes keeps read-only files, system entries and folders but not hidden ones;
// each narrower set drops the kind it leaves out.
TEST_F(ListingFolder, AttributeFiltersLeaveOutWhatTheyDoNotName) {
  struct Case {
    const char* title;
    TSearchFileTypes types;
    QStringList present, absent;
  } cases[] = {
      {"reset filter", DefaultSearchFileTypes, {"locked.txt", "pipe", "broken.lnk", "alpha"}, {".hidden.gif", ".secret"}},
      {"with hidden", AllSearchFileTypes, {".hidden.gif", ".secret", "locked.txt"}, {}},
      {"no system", ftArchive | ftReadOnly, {"locked.txt", "pic.gif"}, {"pipe", "broken.lnk"}},
      {"no read-only", ftArchive | ftSysFile, {"pic.gif", "pipe"}, {"locked.txt"}},
  };
  for (const Case& c : cases) {
    const QStringList names = Names(List("*.*", c.types));
    for (const QString& name : c.present) EXPECT_TRUE(names.contains(name)) << c.title << ": " << name.toStdString();
    for (const QString& name : c.absent) EXPECT_FALSE(names.contains(name)) << c.title << ": " << name.toStdString();
  }
}

TEST_F(ListingFolder, MasksPickFilesAndTheLastOneAlsoFolders) {
  // This folder is kept only when the mask's last pattern matches it: "*.gif;*.png" lists it,
  // while "*.PNG;*.GIF" does not.
  ASSERT_TRUE(QDir(dir_.path()).mkdir("shots.png"));  // a folder the last pattern matches
  struct Case {
    const char* mask;
    QStringList expected;  // in listing order
  } cases[] = {
      {"*.gif;*.png", {"..", "shots.png", QFile::decodeName(NonUtf8Name), "pic.gif", "pic.png"}},
      {"*.PNG;*.GIF", {"..", QFile::decodeName(NonUtf8Name), "pic.gif", "pic.png"}},
      {"*.t?f", {"..", "pic.tif"}},
      {"nothing*", {".."}},
      {"  ;", {}},  // empty: every entry
  };
  for (const Case& c : cases) {
    const QStringList names = Names(List(c.mask));
    if (c.expected.isEmpty())
      EXPECT_EQ(names, Names(List("*.*"))) << c.mask;
    else
      EXPECT_EQ(names, c.expected) << c.mask;
  }
}

TEST_F(ListingFolder, SortColumnsAndDescendingKeepParentFirst) {
  // Times one hour apart, oldest last by name.
  const char* byAge[] = {"pic.png", "b small.txt", "A big.txt"};
  for (int i = 0; i < 3; ++i) {
    // The two timevals set the access and modification times. With i = 0, 1, 2, pic.png gets the
    // oldest time and "A big.txt" the newest, one hour apart.
    struct timeval times[2] = {{1600000000 + i * 3600, 0}, {1600000000 + i * 3600, 0}};
    ASSERT_EQ(utimes(Native(byAge[i]).constData(), times), 0);
  }
  auto files = [&](TSortState order, const QStringList& among) {
    QStringList picked;
    for (const QString& name : Names(List("*.*", DefaultSearchFileTypes, order)))
      if (among.contains(name)) picked << name;
    return picked;
  };
  const QStringList three{"pic.png", "b small.txt", "A big.txt"};
  // The sizes (10, 1023, 2048) and the times both rise in this order, so columns 1 and 3 both give
  // it ascending, and descending reverses it.
  EXPECT_EQ(files({1, false}, three), (QStringList{"pic.png", "b small.txt", "A big.txt"}));
  EXPECT_EQ(files({1, true}, three), (QStringList{"A big.txt", "b small.txt", "pic.png"}));
  EXPECT_EQ(files({3, false}, three), (QStringList{"pic.png", "b small.txt", "A big.txt"}));
  // Descending by name: "pic.png", then "b small.txt", then "A big.txt", with case ignored.
  EXPECT_EQ(files({0, true}, three), (QStringList{"pic.png", "b small.txt", "A big.txt"}));

  // Descending turns the folders-first rule around too, but ".." stays on top.
  const QStringList names = Names(List("*.*", DefaultSearchFileTypes, {0, true}));
  EXPECT_EQ(names.first(), "..");
  // In descending order folders come after files, and "alpha" sorts last of all.
  EXPECT_EQ(names.last(), "alpha");
}

TEST_F(ListingFolder, NameThatIsNotUtf8KeepsItsBytesAndCanBeRead) {
  const std::vector<TFileEntry> entries = List();
  auto found = std::find_if(entries.begin(), entries.end(),
                            [&](const TFileEntry& e) { return e.NativePath.endsWith(NonUtf8Name); });
  ASSERT_NE(found, entries.end());
  EXPECT_TRUE(found->Name.contains(QChar::ReplacementCharacter));
  // The type key is the extension in upper case, taken from the name's bytes.
  EXPECT_EQ(found->TypeKey, ".GIF");
  TFileSource source;
  source.Name = found->DisplayName;
  source.Path = found->FullPath;
  source.NativePath = found->NativePath;
  // FullPath is a decoded QString that cannot give the bytes back, so reads have to go through
  // NativePath.
  EXPECT_FALSE(source.PathIsExact());
  QString error;
  EXPECT_EQ(source.Read(1000, &error), QByteArray("latin")) << error.toStdString();
  // A limit below the file's 5 bytes makes the read fail with an error instead of returning the
  // first 3 bytes.
  EXPECT_TRUE(source.Read(3, &error).isEmpty());
  EXPECT_FALSE(error.isEmpty());
}

TEST_F(ListingFolder, BatchesMergedInAnyOrderGiveTheSortedListing) {
  std::vector<TFileEntry> all = List("*.*", AllSearchFileTypes);
  const QStringList sorted = Names(all);
  // The fixed seed makes the shuffle repeatable from run to run.
  std::mt19937 random(7);
  std::shuffle(all.begin(), all.end(), random);
  TFilesListModel model;
  // Batches of five, and the last one shorter: 23 entries, for example, arrive as 5, 5, 5, 5 and
  // 3. The model has to insert each batch into its sorted place.
  for (size_t start = 0; start < all.size(); start += 5) {
    std::vector<TFileEntry> batch(all.begin() + long(start), all.begin() + long(std::min(start + 5, all.size())));
    model.AddEntries(std::move(batch));
  }
  EXPECT_EQ(Names(model.Entries()), sorted);
  EXPECT_EQ(model.rowCount(), int(all.size()));
}

TEST(FolderListing, RootHasNoParentAndAMissingFolderFails) {
  std::vector<TFileEntry> entries;
  // The file system root has no parent, so no entry may be marked IsParent.
  ASSERT_TRUE(ReadFolderEntries({"/", "*.*", DefaultSearchFileTypes}, entries));
  for (const TFileEntry& entry : entries) EXPECT_FALSE(entry.IsParent);
  EXPECT_FALSE(ReadFolderEntries({"/no/such/folder/", "*.*", DefaultSearchFileTypes}, entries));
}

TEST(FolderListing, PatternsMatchWithoutCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"README", "*.*", true},   {"a.GIF", "*.gif", true},  {"a.gif.bak", "*.gif", false},
      {"frame12.png", "frame??.png", true}, {"frame1.png", "frame??.png", false}, {"x", "*", true},
      {"abc", "a*c", true},      {"abd", "a*c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST(FileTypeInfo, AssociationAndOpenCommands) {
  TFileTypeInfo info;
  info.SetExtension(".gif");
  // Depends on the system's MIME data knowing ".gif"; a lookup that fails also clears
  // FileTypeName.
  ASSERT_TRUE(info.LookupAssociation());
  EXPECT_EQ(info.FileTypeName, "image/gif");
  EXPECT_FALSE(info.Description.isEmpty());
  info.SetExtension(".no-such-type-here");
  EXPECT_FALSE(info.LookupAssociation());
  EXPECT_TRUE(info.FileTypeName.isEmpty());

  struct Case {
    const char* command;
    const char* program;
    const char* parameters;
  } cases[] = {
      {"\"/opt/my viewer/view\" \"%1\"", "/opt/my viewer/view", "%1"},
      {"\"/opt/view\" -x %f", "/opt/view", "-x %f"},
      {"eog %U", "eog", "%U"},
      {"gimp", "gimp", ""},
  };
  for (const Case& c : cases) {
    QString program, parameters;
    SplitOpenCommand(c.command, program, parameters);
    EXPECT_EQ(program, c.program) << c.command;
    EXPECT_EQ(parameters, c.parameters) << c.command;
  }
}

}  // namespace

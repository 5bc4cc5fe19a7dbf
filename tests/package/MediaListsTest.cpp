/*
 * Checks how sections of the saver's data file become lists of item names, and how each name then
 * becomes a path or address that can be opened. A test fills the shared data file, either directly
 * from text or by starting a packed saver and loading its data file, then builds a list or
 * resolves single names. Resolving rewrites the name passed in, so both the result and the changed
 * string are checked. Packaged savers resolve into the working folder, unpackaged ones through a
 * search of the sample, install and program folders.
 */
#include <algorithm>
#include <filesystem>

#include "package/MediaLists.h"
#include "package/SaverFixture.h"

using package::MediaList;

namespace {

class MediaListsTest : public SaverFixture {
 protected:
  void Data(const std::string& text) { package::SaverDataFile().SetText(text); }
  // An unpackaged program in <root>/bin with InstallDir <root>/install/.
  void Unpackaged() {
    // The program path has to be set before the folders are prepared and the paths resolved.
    // InstallDir comes last, so the sandbox folder is the value in force when items are searched.
    Paths().SetProgramPath(Write("bin/Holiday.scr", "E"));
    package::PrepareWorkingFolders();
    package::ResolvePaths();
    package::InstallDir = At("install/");
  }
};

TEST_F(MediaListsTest, ListsKeepFileOrderAndLeaveOutSwitchedOffItems) {
  // Of these values only 0 switches an item off: a blank value and "yes" both keep it. The
  // repeated b.jpg stays twice, and "**" stays encoded in the list.
  Data("[Pictures]\r\nb.jpg=1\r\na.jpg=0\r\nc.jpg=\r\nd.jpg=yes\r\nx**y.jpg=1\r\nb.jpg=1\r\n(Resource) r.dll=1\r\n");
  // The old entry proves that building replaces the list's contents. The absent Music section
  // later empties it too.
  MediaList list = {"stale"};
  package::BuildMediaList("pictures", list);
  EXPECT_EQ(list, (MediaList{"b.jpg", "c.jpg", "d.jpg", "x**y.jpg", "b.jpg"}));
  package::BuildMediaList("Music", list);
  EXPECT_TRUE(list.empty());
}

TEST_F(MediaListsTest, ResourceItemsAreExtractedAtLoadAndNeverListed) {
  // The data file writes "=" in a name as "**", since "=" ends the key: x**y.txt is packed as
  // x=y.txt. The entry ".." names no file and must neither be listed nor stop the build.
  std::string saver = MakeSaver("s/Holiday.scr", "Holiday.002",
                                "[Web]\r\n(Resource) helper.dll=1\r\n(External) x**y.txt=1\r\n(Resource) ..=1\r\npage.htm=1\r\n",
                                {{"helper.dll", "DLL"}, {"x=y.txt", "XY", false}});
  StartAs(saver);
  package::SaverDataFile().LoadFromFile(package::DataFilePath);
  MediaList web;
  package::BuildMediaList("Web", web);
  EXPECT_EQ(web, (MediaList{"page.htm"}));
  EXPECT_EQ(Read(package::WorkDir + "helper.dll"), "DLL");
  EXPECT_EQ(Read(package::WorkDir + "x=y.txt"), "XY");
}

TEST_F(MediaListsTest, PackagedItemsResolveIntoTheWorkingFolderOnFirstUse) {
  std::string saver = MakeSaver("s/Holiday.scr", "Holiday.002", "[Pictures]\r\na.jpg=1\r\n",
                                {{"a.jpg", "AAA"}, {"x=y.jpg", "XY", false}, {"c.jpg", "CCC"}});
  StartAs(saver);
  package::SaverDataFile().LoadFromFile(package::DataFilePath);

  std::string name = "a.jpg";
  EXPECT_TRUE(package::ResolveMediaItem(name));
  EXPECT_EQ(name, package::WorkDir + "a.jpg");
  EXPECT_EQ(Read(name), "AAA");
  // Found in the working folder later: not extracted again.
  util::WriteFileBytes(package::WorkDir + "a.jpg", "CHANGED");
  name = "a.jpg";
  EXPECT_TRUE(package::ResolveMediaItem(name));
  EXPECT_EQ(Read(name), "CHANGED");

  name = "x**y.jpg";
  EXPECT_TRUE(package::ResolveMediaItem(name));
  EXPECT_EQ(name, package::WorkDir + "x=y.jpg");
  EXPECT_EQ(Read(name), "XY");

  // An author's path: the file name is what counts.
  name = "(File) C:\\Users\\author\\Pictures\\c.jpg";
  EXPECT_TRUE(package::ResolveMediaItem(name));
  EXPECT_EQ(name, package::WorkDir + "c.jpg");

  // A file at the very path written is used from there.
  std::string there = Write("elsewhere/d.jpg", "D");
  name = there;
  EXPECT_TRUE(package::ResolveMediaItem(name));
  EXPECT_EQ(name, there);

  // Each of these names is empty, not packed, or ends in "..", which must not resolve to a folder
  // as if it were an item.
  for (const char* missing : {"missing.jpg", "", "..", "(File) ..", "sub/.."}) {
    name = missing;
    EXPECT_FALSE(package::ResolveMediaItem(name)) << missing;
  }
}

TEST_F(MediaListsTest, UnpackagedItemsAreSearchedInTheSampleAndInstallFolders) {
  Unpackaged();
  // Each case has one file on disk, so the resolved path shows which folder was searched. In the
  // last case the folder part of a path that does not exist is dropped and a.jpg is found in the
  // install folder.
  struct Case {
    const char* file;  // the one file present, below the root
    const char* item;
  } cases[] = {
      {"bin/sample/a.jpg", "a.jpg"},   {"install/a.jpg", "a.jpg"},    {"install/sample/a.jpg", "a.jpg"},
      {"bin/a.jpg", "a.jpg"},          {"install/a.jpg", "C:\\Pics\\a.jpg"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(At("bin/sample"));
    std::filesystem::remove_all(At("install"));
    // Only the picture is removed from bin, because the program file lives there too.
    std::filesystem::remove(At("bin/a.jpg"));
    std::string expected = Write(c.file, "1");
    std::string name = c.item;
    EXPECT_TRUE(package::ResolveMediaItem(name)) << c.file;
    EXPECT_EQ(name, expected) << c.file;
  }
  // The first folder in the order wins.
  Write("install/b.jpg", "1");
  Write("bin/b.jpg", "1");
  std::string name = "b.jpg";
  EXPECT_TRUE(package::ResolveMediaItem(name));
  EXPECT_EQ(name, At("install/b.jpg"));
  // Nothing found: false, and the name stays the sample path.
  name = "none.jpg";
  EXPECT_FALSE(package::ResolveMediaItem(name));
  EXPECT_EQ(name, At("bin/sample/none.jpg"));
  // A full path that exists is used unchanged.
  std::string full = Write("pics/full.jpg", "1");
  name = full;
  EXPECT_TRUE(package::ResolveMediaItem(name));
  EXPECT_EQ(name, full);
}

TEST_F(MediaListsTest, TheNameGrammar) {
  Unpackaged();
  std::filesystem::create_directories(At("folder"));
  std::string shortcut = Write("links/site.url", "1");
  std::string file = Write("files/f.jpg", "1");
  // The resolved column is what the name holds afterwards, on failure as well: "(Favorites) "
  // before a missing folder returns false yet loses its prefix, while "(External) " keeps it.
  struct Case {
    std::string item;
    bool ok;
    std::string resolved;
  } cases[] = {
      {"http://x/a.jpg", true, "http://x/a.jpg"},
      {"(URL) http://x/a**b.jpg", true, "http://x/a=b.jpg"},
      {"(Favorites) http://x", true, "(Favorites) http://x"},
      {At("folder/"), true, At("folder/")},
      {"(Favorites) " + At("folder/"), true, At("folder/")},
      {"(Favorites) " + At("nofolder/"), false, At("nofolder/")},
      {"(URL) " + shortcut, true, shortcut},
      {"(URL) " + At("links/none.url"), false, At("links/none.url")},
      {"(File) " + file, true, file},
      {"(Resource) " + file, true, "(Resource) " + file},
      {"(External) " + At("none"), false, "(External) " + At("none")},
  };
  for (const Case& c : cases) {
    std::string name = c.item;
    EXPECT_EQ(package::ResolveMediaItem(name), c.ok) << c.item;
    EXPECT_EQ(name, c.resolved) << c.item;
  }
  // The last argument decides whether the caller's string is cut as well as the result. The prefix
  // must match in case: "(url) " leaves "(URL) x" whole.
  std::string prefixed = "(URL) x";
  EXPECT_EQ(package::StripItemPrefix(prefixed, "(URL) ", false), "x");
  EXPECT_EQ(prefixed, "(URL) x");
  EXPECT_EQ(package::StripItemPrefix(prefixed, "(url) ", true), "(URL) x");
  EXPECT_EQ(package::StripItemPrefix(prefixed, "(URL) ", true), "x");
  EXPECT_EQ(prefixed, "x");
  EXPECT_EQ(package::DecodeItemName("a**b**.jpg"), "a=b=.jpg");
  for (const char* yes : {"a.JPG", "b.gif", "c.Bmp", "d.png"}) EXPECT_TRUE(package::IsImageFileName(yes)) << yes;
  for (const char* no : {"a.jpeg", "b", "c.png.txt"}) EXPECT_FALSE(package::IsImageFileName(no)) << no;
}

TEST_F(MediaListsTest, ShuffleKeepsTheItemsAndChangesTheOrder) {
  MediaList empty, one = {"a"};
  package::ShuffleList(empty);
  package::ShuffleList(one);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(one, MediaList{"a"});
  MediaList list;
  for (int i = 0; i < 50; ++i) list.push_back("p" + std::to_string(i));
  MediaList shuffled = list;
  package::ShuffleList(shuffled);
  EXPECT_NE(shuffled, list);  // 1 in 50! of failing by chance
  // Sorting both lists compares contents without order, so a lost or doubled item would show.
  std::sort(shuffled.begin(), shuffled.end());
  std::sort(list.begin(), list.end());
  EXPECT_EQ(shuffled, list);
}

TEST_F(MediaListsTest, FeedsNeedAUrlAndMayBeSwitchedOff) {
  // Empty is dropped for its blank address and Off for its 0, while Missing stays although usefeed
  // has no entry for it. "Tagged [x]" is blank too but stays, with an address standing under
  // "Tagged".
  Data(
      "[feeds]\r\nNews=http://n/rss\r\nEmpty=\r\nOff=http://o/rss\r\nMissing=http://m/rss\r\nTagged [x]=\r\nTagged=http://t\r\n"
      "[usefeed]\r\nOff=0\r\nNews=1\r\n");
  MediaList feeds;
  package::BuildFeedList(feeds);
  EXPECT_EQ(feeds, (MediaList{"News", "Missing", "Tagged [x]", "Tagged"}));
  EXPECT_FALSE(package::IsFeedEnabled("Nowhere"));
}

}  // namespace

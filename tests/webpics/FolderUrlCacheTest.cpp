// The folder cache of web pictures: found by exact address, replaced per
// address, the oldest given up past the size limit, only pictures kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/FolderUrlCache.h"
#include "platform/Paths.h"
#include "platform/Service.h"
#include "util/Files.h"

namespace {

class FolderUrlCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = platform::Service<platform::Paths>::Get().TempDir() + "urlcache-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(util::PathOf(folder_));
  }
  void TearDown() override { std::filesystem::remove_all(util::PathOf(folder_)); }
  std::set<std::string> FilesInFolder() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(util::PathOf(folder_)))
      names.insert(util::Utf8Of(e.path().filename()));
    return names;
  }
  std::string folder_;
};

TEST_F(FolderUrlCacheTest, FindsByExactAddressAndKeepsOneCopyPerAddress) {
  platform::FolderUrlCache cache(folder_, 1 << 20);
  cache.Store("http://h/A.jpg", "image/jpeg", "first");
  cache.Store("http://h/b.png", "image/png", "bee");
  std::string a = cache.FindCachedFile("http://h/A.jpg");
  ASSERT_FALSE(a.empty());
  std::string text;
  ASSERT_TRUE(util::ReadFileBytes(a, text));
  EXPECT_EQ(text, "first");
  EXPECT_EQ(util::ExtractFileExt(a), ".jpg");
  EXPECT_EQ(util::ExtractFileExt(cache.FindCachedFile("http://h/b.png")), ".png");
  for (const char* near : {"http://h/a.jpg", "http://h/A.jpg ", "http://h/A.jp", "HTTP://h/A.jpg", ""})
    EXPECT_EQ(cache.FindCachedFile(near), "") << near;
  // A newer copy replaces the old one, whose file goes.
  cache.Store("http://h/A.jpg", "image/jpeg", "second");
  std::string a2 = cache.FindCachedFile("http://h/A.jpg");
  ASSERT_TRUE(util::ReadFileBytes(a2, text));
  EXPECT_EQ(text, "second");
  EXPECT_FALSE(util::FileExists(a));
  EXPECT_EQ(cache.Entries().size(), 2u);
  EXPECT_EQ(FilesInFolder().size(), 3u);  // two pictures and the index
  // Another cache object on the same folder sees the same entries.
  platform::FolderUrlCache again(folder_, 1 << 20);
  EXPECT_EQ(again.FindCachedFile("http://h/A.jpg"), a2);
}

TEST_F(FolderUrlCacheTest, GivesUpTheOldestPastTheLimit) {
  platform::FolderUrlCache cache(folder_, 1000);
  cache.Store("http://h/1.gif", "image/gif", std::string(400, '1'));
  cache.Store("http://h/2.gif", "image/gif", std::string(400, '2'));
  std::string first = cache.FindCachedFile("http://h/1.gif");
  cache.Store("http://h/3.gif", "image/gif", std::string(400, '3'));
  EXPECT_EQ(cache.FindCachedFile("http://h/1.gif"), "");
  EXPECT_FALSE(util::FileExists(first));
  EXPECT_NE(cache.FindCachedFile("http://h/2.gif"), "");
  EXPECT_NE(cache.FindCachedFile("http://h/3.gif"), "");
  // Exactly at the limit everything stays; larger than the whole limit is not kept.
  cache.Store("http://h/4.gif", "image/gif", std::string(200, '4'));
  EXPECT_EQ(cache.Entries().size(), 3u);
  cache.Store("http://h/huge.gif", "image/gif", std::string(1001, 'h'));
  EXPECT_EQ(cache.FindCachedFile("http://h/huge.gif"), "");
  EXPECT_EQ(cache.Entries().size(), 3u);
}

TEST_F(FolderUrlCacheTest, KeepsOnlyPicturesUnderAnExtensionOfTheirType) {
  struct Case {
    const char* url;
    const char* type;
    const char* ext;  // "" : not kept
  } cases[] = {
      {"http://h/p", "image/jpeg", ".jpg"},
      {"http://h/p.gif", "image/png; charset=x", ".png"},
      {"http://h/p.bmp", "image/x-ms-bmp", ".bmp"},
      {"http://h/p.webp?x=1", "image/webp", ".webp"},
      {"http://h/p", "image/svg+xml", ".img"},
      {"http://h/../../evil.sh", "image/x-odd", ".sh"},
      {"http://h/p.jpg", "text/html", ""},
      {"http://h/p.jpg", "", ""},
  };
  platform::FolderUrlCache cache(folder_, 1 << 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + std::string(" ") + c.type);
    EXPECT_EQ(platform::CachedPictureExtension(c.url, c.type), c.ext);
    cache.Store(c.url, c.type, "data");
    std::string file = cache.FindCachedFile(c.url);
    if (*c.ext) {
      ASSERT_FALSE(file.empty());
      // Always a file of the cache folder, whatever the address.
      EXPECT_EQ(util::ExtractFilePath(file), util::IncludeTrailingDelimiter(folder_));
    }
  }
  // Addresses that would break an index line are refused.
  cache.Store("http://h/a\nb.jpg", "image/jpeg", "x");
  EXPECT_EQ(cache.FindCachedFile("http://h/a\nb.jpg"), "");
}

TEST_F(FolderUrlCacheTest, IndexNamingFilesOutsideTheFolderIsNotFollowed) {
  platform::FolderUrlCache cache(folder_, 1 << 20);
  cache.Store("http://h/ok.jpg", "image/jpeg", "ok");
  std::string index;
  ASSERT_TRUE(util::ReadFileBytes(util::IncludeTrailingDelimiter(folder_) + "index", index));
  index += "9\t3\t../outside.jpg\thttp://h/out.jpg\n7\tx\t7.jpg\thttp://h/bad.jpg\n";
  index += "8\t3\tindex\thttp://h/idx.jpg\n";
  ASSERT_TRUE(util::WriteFileBytes(util::IncludeTrailingDelimiter(folder_) + "index", index));
  EXPECT_EQ(cache.FindCachedFile("http://h/out.jpg"), "");
  EXPECT_EQ(cache.FindCachedFile("http://h/bad.jpg"), "");
  EXPECT_EQ(cache.FindCachedFile("http://h/idx.jpg"), "");
  EXPECT_NE(cache.FindCachedFile("http://h/ok.jpg"), "");
}

// A writer killed in the middle of a line leaves it without its end: the
// next picture stored still reads as an entry of its own.
TEST_F(FolderUrlCacheTest, ALineCutOffDoesNotSwallowTheNextEntry) {
  for (const std::string cut : {"]", "5\t3\t5.jpg\thttp://h/cut"}) {
    SCOPED_TRACE(cut);
    std::filesystem::remove_all(util::PathOf(folder_));
    {
      platform::FolderUrlCache first(folder_, 1 << 20);
      first.Store("http://h/a.jpg", "image/jpeg", "aa");
    }
    const std::string index = util::IncludeTrailingDelimiter(folder_) + "index";
    std::string text;
    ASSERT_TRUE(util::ReadFileBytes(index, text));
    ASSERT_TRUE(util::WriteFileBytes(index, text + cut));
    platform::FolderUrlCache cache(folder_, 1 << 20);
    cache.Store("http://h/b.jpg", "image/jpeg", "bb");
    EXPECT_NE(cache.FindCachedFile("http://h/a.jpg"), "");
    EXPECT_NE(cache.FindCachedFile("http://h/b.jpg"), "");
    platform::FolderUrlCache again(folder_, 1 << 20);  // as the next run reads it
    EXPECT_NE(again.FindCachedFile("http://h/b.jpg"), "");
  }
}

TEST_F(FolderUrlCacheTest, NeverGivesUpAFileTheShowLists) {
  platform::FolderUrlCache cache(folder_, 1000);
  cache.Store("http://h/1.gif", "image/gif", std::string(400, '1'));
  cache.Store("http://h/2.gif", "image/gif", std::string(400, '2'));
  const std::string shown = cache.FindCachedFile("http://h/1.gif");
  const std::string second = cache.FindCachedFile("http://h/2.gif");
  cache.SetFilesInUse([&](const std::string& file) { return file == shown; });
  // Past the limit: the oldest the show does not list goes.
  cache.Store("http://h/3.gif", "image/gif", std::string(400, '3'));
  EXPECT_EQ(cache.FindCachedFile("http://h/1.gif"), shown);
  EXPECT_TRUE(util::FileExists(shown));
  EXPECT_EQ(cache.FindCachedFile("http://h/2.gif"), "");
  EXPECT_FALSE(util::FileExists(second));
  // A newer copy of a shown picture does not replace it.
  cache.Store("http://h/1.gif", "image/gif", std::string(300, 'n'));
  EXPECT_EQ(cache.FindCachedFile("http://h/1.gif"), shown);
  std::string text;
  ASSERT_TRUE(util::ReadFileBytes(shown, text));
  EXPECT_EQ(text, std::string(400, '1'));
  // When only shown pictures are left to give up, the cache stays over its
  // limit rather than take one away.
  cache.SetFilesInUse([](const std::string&) { return true; });
  cache.Store("http://h/4.gif", "image/gif", std::string(400, '4'));
  EXPECT_TRUE(util::FileExists(shown));
  EXPECT_EQ(cache.Entries().size(), 3u);
}

TEST_F(FolderUrlCacheTest, ChangesAreAppendedAndTheIndexIsWrittenAnewOnlyWhenMostlyGivenUp) {
  platform::FolderUrlCache cache(folder_, 100 * 10);
  platform::FolderUrlCache other(folder_, 100 * 10);
  const std::string index = util::IncludeTrailingDelimiter(folder_) + "index";
  // Storing appends a line: what was there stays as it was.
  cache.Store("http://h/a.jpg", "image/jpeg", std::string(100, 'a'));
  std::string before, after;
  ASSERT_TRUE(util::ReadFileBytes(index, before));
  other.Store("http://h/b.jpg", "image/jpeg", std::string(100, 'b'));
  ASSERT_TRUE(util::ReadFileBytes(index, after));
  EXPECT_EQ(after.substr(0, before.size()), before);
  // Each object sees what the other appended.
  EXPECT_NE(cache.FindCachedFile("http://h/b.jpg"), "");
  EXPECT_NE(other.FindCachedFile("http://h/a.jpg"), "");
  // A thousand pictures through a cache of ten: the index stays short
  // (written anew as the given-up lines pile up), the folder holds the ten
  // newest, and both objects agree on them.
  for (int i = 0; i < 1000; ++i)
    (i % 2 ? other : cache).Store("http://h/" + std::to_string(i) + ".jpg", "image/jpeg", std::string(100, 'x'));
  ASSERT_TRUE(util::ReadFileBytes(index, after));
  EXPECT_LT(std::count(after.begin(), after.end(), '\n'), 200);
  const auto kept = cache.Entries();
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept.front().url, "http://h/990.jpg");
  EXPECT_EQ(kept.back().url, "http://h/999.jpg");
  EXPECT_EQ(other.Entries().size(), 10u);
  EXPECT_EQ(FilesInFolder().size(), 11u);  // ten pictures and the index
}

}  // namespace

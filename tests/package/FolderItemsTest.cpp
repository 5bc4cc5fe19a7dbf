#include "package/FolderItems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <chrono>
#include <cstdio>
#include <thread>

#include "package/SaverFixture.h"
#include "platform/headless/HeadlessEventLoop.h"
#include "util/Files.h"
#include "util/Random.h"

namespace {

class FolderItemsTest : public SaverFixture {
 protected:
  void TearDown() override {
    package::StopFolderListing();
    SaverFixture::TearDown();
  }
  // A tree of 2,000 pictures: 1,000 in the folder, 500 in a/, 300 in a/deep/
  // and 200 in b/, beside files that are no pictures. Returns the pictures
  // in name order (a folder's own by name, then its subfolders by name).
  std::vector<std::string> MakeTree() {
    std::vector<std::string> expected;
    auto make = [&](const std::string& sub, int count, const char* ext) {
      for (int i = count; i-- > 0;) {  // written in reverse, so that listing order is not name order
        char name[32];
        std::snprintf(name, sizeof name, "p%04d%s", i, ext);
        Write("photos/" + sub + name, "x");
      }
    };
    make("", 999, ".jpg");
    Write("photos/Z.PNG", "x");
    Write("photos/notes.txt", "x");
    make("a/", 500, ".png");
    make("a/deep/", 300, ".gif");
    Write("photos/a/deep/readme", "x");
    make("b/", 200, ".jpeg");
    // Hidden files and folders, and the caches and bins of network storage
    // and Windows, hold pictures that are not the user's: none is listed.
    for (const char* hidden : {".hidden.jpg", ".thumbnails/normal/t.png", "@eaDir/p0001.jpg/SYNOPHOTO_THUMB_M.jpg",
                               ".trash/old.jpg", "a/.cache.png", "#recycle/gone.jpg", "$RECYCLE.BIN/x.jpg"})
      Write(std::string("photos/") + hidden, "x");
    auto add = [&](const std::string& sub, int count, const char* ext) {
      for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%04d%s", i, ext);
        expected.push_back(At("photos/" + sub + name));
      }
    };
    expected.push_back(At("photos/Z.PNG"));  // "Z" sorts before "p"
    add("", 999, ".jpg");
    add("a/", 500, ".png");
    add("a/deep/", 300, ".gif");
    add("b/", 200, ".jpeg");
    return expected;
  }
  // Hands the batches over until the listing is complete (bounded).
  void Finish() {
    auto& loop = platform::headless::HeadlessEventLoop::Current();
    for (int i = 0; i < 20000 && package::FolderListingRuns(); ++i) {
      loop.RunPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    loop.RunPending();
    ASSERT_FALSE(package::FolderListingRuns());
  }
};

TEST_F(FolderItemsTest, AFolderEntryBecomesItsPicturesInNameOrderAndPicksUpNewOnes) {
  std::vector<std::string> pictures = MakeTree();
  const std::string folder = util::IncludeTrailingDelimiter(At("photos"));
  package::MediaList list{"first.jpg", folder, "last.jpg"};
  package::StartFolderListing(list, 0);
  Finish();
  std::vector<std::string> expected{"first.jpg"};
  expected.insert(expected.end(), pictures.begin(), pictures.end());
  expected.push_back("last.jpg");
  EXPECT_EQ(list, expected);

  // A picture added between two shows is there at the next one.
  Write("photos/a/new.jpg", "x");
  package::StopFolderListing();
  list = {folder};
  package::StartFolderListing(list, 1);  // "Shuffle" draws from the list as it stands: name order too
  Finish();
  ASSERT_EQ(list.size(), pictures.size() + 1);
  auto at = std::find(list.begin(), list.end(), At("photos/a/new.jpg"));
  ASSERT_NE(at, list.end());
  EXPECT_EQ(*(at + 1), At("photos/a/p0000.png"));  // "n" sorts before "p"
}

TEST_F(FolderItemsTest, AListShuffledOnceGetsThePicturesAtRandomPlaces) {
  std::vector<std::string> pictures = MakeTree();
  package::MediaList list{"first.jpg", util::IncludeTrailingDelimiter(At("photos"))};
  package::StartFolderListing(list, 2);
  Finish();
  ASSERT_EQ(list.size(), pictures.size() + 1);
  EXPECT_NE(std::vector<std::string>(list.begin() + 1, list.end()), pictures);  // not in name order
  std::vector<std::string> sorted(list.begin(), list.end());
  std::vector<std::string> expected = pictures;
  expected.push_back("first.jpg");
  std::sort(sorted.begin(), sorted.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted, expected);  // every picture once, the other entry kept
}

// Every order in which the list's own entries keep theirs comes equally
// often, as when each new entry goes to a uniform place of the list as it
// stands by then; no other order comes at all.
TEST(FolderItemsInsert, EveryOrderThatKeepsTheListsOwnIsEquallyLikely) {
  struct Case {
    package::MediaList list;
    std::vector<std::string> added;
    int orders;  // (list + added)! / list!
  };
  const Case cases[] = {
      {{"A", "B"}, {"x", "y"}, 12},
      {{}, {"x", "y", "z"}, 6},
      {{"A", "B", "C"}, {"x"}, 4},
      {{"A"}, {}, 1},
  };
  util::SharedRandom::Seed(20261219);
  for (const Case& c : cases) {
    constexpr int kRuns = 12000;
    std::map<package::MediaList, int> seen;
    for (int run = 0; run < kRuns; ++run) {
      package::MediaList list = c.list;
      std::vector<std::string> added = c.added;
      package::InsertAtRandomPlaces(list, std::move(added));
      ASSERT_EQ(list.size(), c.list.size() + c.added.size());
      package::MediaList own;
      std::copy_if(list.begin(), list.end(), std::back_inserter(own),
                   [](const std::string& e) { return e.size() == 1 && std::isupper(static_cast<unsigned char>(e[0])); });
      ASSERT_EQ(own, c.list);  // the list's own entries in their order
      ++seen[list];
    }
    EXPECT_EQ(int(seen.size()), c.orders);
    const double expected = double(kRuns) / c.orders;
    for (const auto& [order, count] : seen) EXPECT_NEAR(count, expected, expected * 0.1) << order.front();
  }
}

TEST_F(FolderItemsTest, EntriesThatNameNoFolderAreLeftAlone) {
  Write("photos/a.jpg", "x");
  package::MediaList list{"a.jpg", At("missing") + util::PathDelim, "http://example.com/x/", At("photos/a.jpg")};
  const package::MediaList before = list;
  package::StartFolderListing(list, 0);
  EXPECT_FALSE(package::FolderListingRuns());
  EXPECT_EQ(list, before);
}

}  // namespace

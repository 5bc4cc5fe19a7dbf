// saverkit feed on files and on the loopback feed server.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/FeedServer.h"
#include "util/Files.h"

namespace fs = std::filesystem;

namespace {

// Both streams are kept apart so that a test can demand an empty standard output on failure. A
// code of -1 means that popen failed or the shell did not exit normally.
struct Result {
  int code;
  std::string out, err;
};

// The arguments reach a shell as they stand, so callers quote their paths. popen reads one stream
// only, hence standard error goes through a temporary file named after the process id.
Result Feed(const std::string& args) {
  fs::path errFile = fs::temp_directory_path() / ("saverkit-feed-err-" + std::to_string(getpid()));
  Result r{-1, "", ""};
  FILE* p = popen((std::string(SAVERKIT_EXE) + " feed " + args + " 2>" + errFile.string()).c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after pclose has waited for the child, when the error text is complete.
  util::ReadFileBytes(errFile.string(), r.err);
  fs::remove(errFile);
  return r;
}

class SaverkitFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("saverkit-feed-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The path comes back already in single quotes, ready to be joined into the arguments of Feed.
  std::string File(const std::string& name, const std::string& bytes) {
    util::WriteFileBytes((dir_ / name).string(), bytes);
    return "'" + (dir_ / name).string() + "'";
  }
  fs::path dir_;
};

TEST_F(SaverkitFeed, JsonOfAFileWithEscapesAndUnreadableDates) {
  // The raw literal is broken off for "\xE9", since escapes mean nothing inside one. That single
  // ISO-8859-1 byte must come out as the UTF-8 pair C3 A9.
  std::string feed = File("feed.xml", R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<rss version="2.0"><channel><title>Quote " and back\slash</title><description>Line
two</description>
<item><title>A &amp; B</title><link>http://example.com/a</link><description>&lt;b&gt;x&lt;/b&gt;</description>
<pubDate>Tue, 10 Jun 2003 04:00:00 +0200</pubDate></item>
<item><title>Caf)" "\xE9" R"(</title><pubDate>not a date</pubDate></item>
</channel></rss>)");
  Result r = Feed(feed + " --json");
  ASSERT_EQ(r.code, 0) << r.err;
  // 04:00 at +0200 becomes 02:00Z. An unreadable date gives null, while an absent link or
  // description gives an empty string.
  EXPECT_EQ(r.out,
            "{\"channel\": {\"title\": \"Quote \\\" and back\\\\slash\", \"description\": \"Line\\ntwo\"}, "
            "\"items\": [{\"title\": \"A & B\", \"link\": \"http://example.com/a\", \"description\": \"<b>x</b>\", "
            "\"date\": \"2003-06-10T02:00:00Z\"}, {\"title\": \"Caf\xC3\xA9\", \"link\": \"\", \"description\": \"\", "
            "\"date\": null}]}\n");
  // Without --json: a readable listing.
  r = Feed(feed);
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("RSS 0.9x/2.0 feed: Quote"), std::string::npos);
  EXPECT_NE(r.out.find("(date could not be read)"), std::string::npos);
}

TEST_F(SaverkitFeed, NotAFeedExitsWithOneAndSaysWhy) {
  struct Case {
    std::string file;
    const char* says;
  };
  // The File calls run while the array is filled, so those inputs exist before the loop.
  // missing.xml is never written and is therefore quoted by hand.
  const Case cases[] = {
      {File("page.html", "<html><body>hi</body></html>"), "is not a feed: the document element <html>"},
      {File("junk.bin", "\x01\x02junk"), "is not a feed: it is not well-formed XML"},
      {"'" + (dir_ / "missing.xml").string() + "'", "cannot be read"},
      {"file:///etc/passwd", "only http and https addresses are read"},
  };
  for (const Case& c : cases) {
    Result r = Feed(c.file + " --json");
    EXPECT_EQ(r.code, 1) << c.file;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST_F(SaverkitFeed, DownloadsFromAnAddress) {
  // Static, so the server is started when this line is first reached and lives until the process
  // ends.
  static testsupport::FeedServer server;
  ASSERT_FALSE(server.Base().empty());
  Result r = Feed(server.Base() + "/atom.xml --json");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "{\"channel\": {\"title\": \"Loopback Atom\", \"description\": \"Entries\"}, \"items\": [{\"title\": "
            "\"Atom entry\", \"link\": \"http://127.0.0.1/atom1\", \"description\": \"Summary\", \"date\": "
            "\"2005-07-31T12:29:29Z\"}]}\n");
  r = Feed(server.Base() + "/404");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("HTTP status 404"), std::string::npos);
}

}  // namespace

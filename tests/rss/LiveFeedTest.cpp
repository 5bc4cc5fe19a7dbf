// Downloads from the loopback feed server through the system's own HTTP
// client (libcurl on Linux, WinINet on Windows) and parses what comes back
// with the system's XML reader. On Linux the test starts the server itself;
// under Wine, scripts/test-windows.sh starts it and hands its address over
// in IMAGESAVER_FEED_SERVER.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Service.h"
#include "rss/FeedDates.h"
#include "rss/FeedParser.h"
#include "support/NativeFeedServices.h"
#ifndef _WIN32
#include "support/FeedServer.h"
#endif

namespace {

using platform::EventLoop;
using platform::HttpClient;
using platform::HttpConnection;
using platform::HttpEvents;
using platform::HttpResult;
using platform::Service;

std::string ServerBase() {
  if (const char* env = std::getenv("IMAGESAVER_FEED_SERVER")) return env;
#ifndef _WIN32
  static testsupport::FeedServer server;
  return server.Base();
#else
  return "";
#endif
}

struct Download {
  HttpResult result;
  bool done = false;
  std::vector<std::string> statuses;
  std::int64_t expected = -1, lastProgress = 0;
  int progressEvents = 0;
  bool workEnded = false;
};

class LiveFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = ServerBase();
    if (base_.empty()) GTEST_SKIP() << "no feed server";
    Service<EventLoop>::Install(testsupport::nativefeeds::MakeEventLoop());
    Service<HttpClient>::Install(testsupport::nativefeeds::MakeHttpClient());
    Service<platform::XmlReaders>::Install(testsupport::nativefeeds::MakeXmlReaders());
    connection_ = Service<HttpClient>::Get().CreateConnection();
  }
  void TearDown() override { connection_.reset(); }

  HttpEvents Events(Download& d) {
    HttpEvents e;
    e.onStatus = [&d](const std::string& s) { d.statuses.push_back(s); };
    e.onWorkBegin = [&d](std::int64_t n) { d.expected = n; };
    e.onWork = [&d](std::int64_t n) {
      d.lastProgress = n;
      ++d.progressEvents;
    };
    e.onWorkEnd = [&d] { d.workEnded = true; };
    e.onDone = [&d](HttpResult r) {
      d.result = std::move(r);
      d.done = true;
      Service<EventLoop>::Get().Quit();
    };
    return e;
  }
  // Runs the loop until the download completes or `limitMs` pass.
  void Wait(Download& d, std::uint32_t limitMs) {
    auto& loop = Service<EventLoop>::Get();
    platform::TimerId guard = loop.SetTimer(limitMs, [&loop] { loop.Quit(); });
    if (!d.done) loop.Run();
    loop.KillTimer(guard);
  }
  Download Fetch(const std::string& path, std::uint32_t limitMs = 20000) {
    Download d;
    connection_->Get(base_ + path, Events(d));
    Wait(d, limitMs);
    EXPECT_TRUE(d.done) << path << " did not complete";
    return d;
  }

  std::string base_;
  std::unique_ptr<HttpConnection> connection_;
};

TEST_F(LiveFeed, TheThreeKindsOfFeedAndARedirectChain) {
  struct Case {
    const char* path;
    const char* title;
    std::size_t items;
  };
  const Case cases[] = {
      {"/rss2.xml", "Loopback RSS 2.0", 2},
      {"/rss1.xml", "Loopback RSS 1.0 caf\xC3\xA9", 1},
      {"/atom.xml", "Loopback Atom", 1},
      {"/redirect/5", "Loopback RSS 2.0", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Download d = Fetch(c.path);
    ASSERT_TRUE(d.result.ok) << d.result.error;
    EXPECT_EQ(d.result.status, 200);
    rss::ParsedFeed feed = rss::ParseFeed(d.result.body, rss::NowUtc());
    EXPECT_EQ(feed.Title, c.title);
    EXPECT_EQ(feed.Items.size(), c.items);
    // Progress reached the main thread in order, ending with the whole body.
    EXPECT_EQ(d.expected, std::int64_t(d.result.body.size()));
    EXPECT_EQ(d.lastProgress, std::int64_t(d.result.body.size()));
    EXPECT_TRUE(d.workEnded);
    ASSERT_FALSE(d.statuses.empty());
    EXPECT_EQ(d.statuses.back(), "Disconnected.");
  }
  Download d = Fetch("/redirect/5");
  EXPECT_EQ(d.result.finalUrl, base_ + "/rss2.xml");
}

TEST_F(LiveFeed, HeadersCookiesAndNoProxy) {
  Download d = Fetch("/headers");
  ASSERT_TRUE(d.result.ok) << d.result.error;
  rss::ParsedFeed feed = rss::ParseFeed(d.result.body, rss::NowUtc());
  EXPECT_EQ(feed.Title, "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(feed.Description, "Accept=text/html, */*|Content-Type=text/html|Proxy=");
  d = Fetch("/cookie-set");
  ASSERT_TRUE(d.result.ok) << d.result.error;
  EXPECT_EQ(rss::ParseFeed(d.result.body, rss::NowUtc()).Title, "cookie kept");
}

TEST_F(LiveFeed, FailuresAreReportedNotDelivered) {
  struct Case {
    const char* path;
    int status;
  };
  // Error statuses, redirects off http and https, a body past the cap.
  const Case cases[] = {{"/404", 404}, {"/500", 500}, {"/to-file", -1}, {"/to-ftp", -1}, {"/huge", 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Download d = Fetch(c.path, 60000);
    EXPECT_FALSE(d.result.ok);
    EXPECT_TRUE(d.result.body.empty());
    if (c.status > 0) {
      EXPECT_EQ(d.result.status, c.status);
    }
    if (std::string(c.path) == "/huge") {
      EXPECT_LE(d.lastProgress, std::int64_t(platform::kMaxHttpBody));
    }
  }
  // Garbage and a wrong document element download fine and fail the parse.
  Download g = Fetch("/garbage");
  ASSERT_TRUE(g.result.ok);
  EXPECT_THROW(rss::ParseFeed(g.result.body, 0), rss::NotXmlError);
  Download w = Fetch("/wrong-root");
  ASSERT_TRUE(w.result.ok);
  EXPECT_THROW(rss::ParseFeed(w.result.body, 0), rss::NotAFeedError);
  // Nothing listens on port 9 of the loopback.
  Download refused;
  connection_->Get("http://127.0.0.1:9/feed.xml", Events(refused));
  Wait(refused, 20000);
  EXPECT_TRUE(refused.done);
  EXPECT_FALSE(refused.result.ok);
}

// A body whose length nobody announced: kept whole, byte for byte, up to the
// limit; one byte more fails the download and delivers nothing.
TEST_F(LiveFeed, ABodyOfUnknownLengthArrivesWholeUpToTheLimit) {
  const std::size_t limit = platform::kMaxHttpBody;
  for (std::size_t size : {std::size_t(0), std::size_t(1), limit - 1, limit, limit + 1}) {
    SCOPED_TRACE(size);
    Download d = Fetch("/sized/" + std::to_string(size), 60000);
    if (size > limit) {
      EXPECT_FALSE(d.result.ok);
      EXPECT_TRUE(d.result.body.empty());
      EXPECT_LE(d.lastProgress, std::int64_t(limit));
      continue;
    }
    ASSERT_TRUE(d.result.ok) << d.result.error;
    ASSERT_EQ(d.result.body.size(), size);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < size; ++i) wrong += std::size_t(static_cast<unsigned char>(d.result.body[i])) != i % 251;
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(LiveFeed, ASilentOrDrippingServerWaitsUntilCancelled) {
  for (const char* path : {"/never", "/drip"}) {
    SCOPED_TRACE(path);
    Download d;
    connection_->Get(base_ + path, Events(d));
    Wait(d, 2500);  // no read time-out: still waiting after 2.5 s
    EXPECT_FALSE(d.done);
    EXPECT_TRUE(connection_->Connected());
    // A newer request cancels it at once; the old one reports nothing more.
    Download next;
    auto& loop = Service<EventLoop>::Get();
    std::uint32_t t0 = loop.TickCount();
    connection_->Get(base_ + "/atom.xml", Events(next));
    EXPECT_LT(loop.TickCount() - t0, 2000u);
    Wait(next, 20000);
    EXPECT_TRUE(next.done);
    EXPECT_TRUE(next.result.ok);
    EXPECT_FALSE(d.done);
  }
  // Disconnect ends a waiting download too.
  Download d;
  connection_->Get(base_ + "/never", Events(d));
  EXPECT_TRUE(connection_->Disconnect());
  EXPECT_FALSE(connection_->Connected());
  Service<EventLoop>::Get().ProcessMessages();
  EXPECT_FALSE(d.done);
}

}  // namespace

// The harvester with the real Linux backend under a virtual display:
// WebKitGTK loads the pages of a loopback test server, the pictures it loads
// land in the private cache folder, and those that pass the size rule join
// the picture list and the registry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/BrowserCache.h"
#include "platform/EventLoop.h"
#include "platform/Registry.h"
#include "platform/Service.h"
#include "platform/WebBrowser.h"
#include "platform/linux/LinuxPlatform.h"
#include "settings/SaverSettings.h"
#include "util/Files.h"
#include "webpics/WebPictures.h"

namespace {

namespace fs = std::filesystem;
using platform::Service;

std::string home;
pid_t serverPid = 0;
int serverStdin = -1;
std::string base;  // "http://127.0.0.1:PORT/"

void StartServer() {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  serverPid = fork();
  if (serverPid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    std::string script = std::string(std::getenv("IMAGESAVER_TEST_DATA")) + "/webkit/picture_server.py";
    execlp("python3", "python3", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  serverStdin = in[1];
  char buf[32] = {};
  ssize_t n = 0, got = 0;
  while (got < ssize_t(sizeof buf - 1) && (n = read(out[0], buf + got, 1)) == 1 && buf[got] != '\n') ++got;
  close(out[0]);
  ASSERT_GT(got, 0) << "the test server did not start";
  base = "http://127.0.0.1:" + std::string(buf, std::size_t(got)) + "/";
}

void StopServer() {
  if (serverStdin >= 0) close(serverStdin);
  if (serverPid > 0) {
    int status = 0;
    for (int i = 0; i < 50 && waitpid(serverPid, &status, WNOHANG) == 0; ++i) usleep(100000);
    if (waitpid(serverPid, &status, WNOHANG) == 0) {
      kill(serverPid, SIGKILL);
      waitpid(serverPid, &status, 0);
    }
  }
}

// Serves the main loop until `done` holds or `ms` pass.
bool RunUntil(const std::function<bool()>& done, std::uint32_t ms) {
  auto& loop = Service<platform::EventLoop>::Get();
  const std::uint32_t start = loop.TickCount();
  while (!done()) {
    if (std::uint32_t(loop.TickCount() - start) > ms) return false;
    loop.ProcessMessages();
    usleep(5000);
  }
  return true;
}

std::vector<std::string> Names(const std::vector<std::string>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(util::ExtractFileName(f));
  std::sort(names.begin(), names.end());
  return names;
}

class WebKitHarvest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char templ[] = "/tmp/imagesaver-webkit-XXXXXX";
    home = mkdtemp(templ);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    platform::linuxos::Install();
    StartServer();
  }
  static void TearDownTestSuite() {
    webpics::FreeWebImageForm();
    StopServer();
    fs::remove_all(home);
  }
  void SetUp() override {
    settings::SaverSettings = settings::TSaverSetting{};
    settings::SaverSettings.ImageSequence = 0;
  }
  void TearDown() override { webpics::FreeWebImageForm(); }

  void Prepare() {
    webpics::HarvestRunner runner;
    runner.id = this;
    runner.wake = [this] { ++wakes; };
    webpics::PrepareWebPictures(runner);
  }
  std::vector<std::string>& List() { return settings::SaverSettings.PictureList; }
  std::string CacheFile(const std::string& url) { return Service<platform::BrowserCache>::Get().FindCachedFile(url); }
  int wakes = 0;
};

TEST_F(WebKitHarvest, PageGivesItsLargePicturesIncludingOneAddedByScript) {
  const std::string page = base + "page.htm";
  List() = {page};
  Prepare();
  ASSERT_NE(webpics::WebImageForm(), nullptr);
  ASSERT_NE(webpics::WebImageForm()->Web(), nullptr) << "no HTML engine";
  ASSERT_TRUE(RunUntil([&] { return List().size() >= 3; }, 30000)) << "pictures found: " << List().size();
  // Only the pictures above 20 KB, each once, in document order and then the
  // one the script added.
  std::vector<std::string> expected = {CacheFile(base + "p20k1.bmp"), CacheFile(base + "p300k.bmp"),
                                       CacheFile(base + "late.bmp")};
  EXPECT_EQ(List(), expected);
  EXPECT_GE(wakes, 2);
  // Every picture the browser loaded is in the cache, the small ones too;
  // neither the 404 nor the page itself is.
  for (const char* name : {"p19k.bmp", "p20k.bmp", "notapicture.bmp"})
    EXPECT_NE(CacheFile(base + name), "") << name;
  EXPECT_EQ(util::FileSizeOf(CacheFile(base + "p20k.bmp")), 20 * 1024);
  EXPECT_EQ(CacheFile(base + "missing.bmp"), "");
  EXPECT_EQ(CacheFile(page), "");
  // The registry remembers the page's pictures.
  auto key = Service<platform::Registry>::Get().OpenKey(platform::RegistryRoot::CurrentUser,
                                                        std::string(webpics::kHttpImagesKey) + page, false);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(Names(key->ValueNames()), Names(expected));
  // The cache folder is private and holds the pictures and the index only.
  struct stat st{};
  ASSERT_EQ(stat((home + "/cache/imagesaver/web").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  int files = 0;
  for (const auto& e : fs::directory_iterator(home + "/cache/imagesaver/web")) {
    ++files;
    EXPECT_TRUE(e.path().filename() == "index" || e.path().extension() == ".bmp") << e.path();
  }
  EXPECT_EQ(files, 7);  // six pictures and the index

  // A later show starts with them before any page loads.
  webpics::FreeWebImageForm();
  List() = {page};
  Prepare();
  EXPECT_EQ(Names(List()), Names(expected));
}

TEST_F(WebKitHarvest, PageThatNeverFinishesAndMissingPageYieldNothing) {
  List() = {base + "stuck.htm", base + "missing.htm"};
  Prepare();
  auto* form = webpics::WebImageForm();
  ASSERT_TRUE(RunUntil([&] { return form->CurrentPageUrl == base + "stuck.htm"; }, 5000));
  EXPECT_TRUE(RunUntil([&] { return false; }, 1500) == false);
  EXPECT_EQ(form->PageState, 1);
  EXPECT_TRUE(List().empty());
  EXPECT_TRUE(RunUntil([&] { return form->CurrentPageUrl == base + "missing.htm"; }, 25000));
  EXPECT_TRUE(List().empty());
}

TEST_F(WebKitHarvest, OwnPageReportsItsSizeIsPhotographedAndCannotBeLeft) {
  const std::string page = home + "/own.htm";
  ASSERT_TRUE(util::WriteFileBytes(
      page, "<html><body style='margin:0;background:#ff0000'><div style='width:10px;height:2500px'></div>"
            "<script>setTimeout(function(){location.href='" + base + "page.htm';},200);</script></body></html>"));
  platform::WebViewOptions options;
  options.bounds = {0, 0, 200, 150};
  options.visible = true;
  options.blockNavigationAway = true;
  std::vector<std::string> committed;
  int width = 0, height = 0, completions = 0;
  platform::WebViewEvents events;
  events.navigateComplete = [&](const std::string& url) { committed.push_back(url); };
  events.documentComplete = [&](const std::string&, int w, int h) {
    width = w;
    height = h;
    ++completions;
  };
  auto view = Service<platform::WebBrowsers>::Get().Create(options, events);
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->Navigate("file://" + page));
  view->LoadLocalPage(page);
  ASSERT_TRUE(RunUntil([&] { return completions > 0; }, 15000));
  EXPECT_GE(height, 2500);
  EXPECT_GE(width, 10);
  gfx::Bitmap shot(1, 1);
  ASSERT_TRUE(RunUntil([&] { return view->Snapshot(shot) && shot.Width() >= 100; }, 10000));
  EXPECT_EQ(shot.Pixel(shot.Width() / 2, shot.Height() / 2), gfx::Color(0x0000FF));  // red
  // The page's script tries to leave; it stays.
  RunUntil([] { return false; }, 1500);
  ASSERT_EQ(committed.size(), 1u);
  EXPECT_EQ(committed[0].rfind("file://", 0), 0u);
}

}  // namespace

// The harvester with the real Linux backend under a virtual display:
// WebKitGTK loads the pages of a loopback test server, the pictures it loads
// land in the private cache folder, and those that pass the size rule join
// the picture list and the registry.
#include <gdk/gdk.h>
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
#include "platform/Window.h"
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

TEST_F(WebKitHarvest, PicturesFromSrcsetAndPictureSourcesAreFound) {
  const std::string page = base + "modern.htm";
  List() = {page};
  Prepare();
  ASSERT_NE(webpics::WebImageForm()->Web(), nullptr) << "no HTML engine";
  RunUntil([&] { return List().size() >= 3; }, 30000);
  // The srcset candidate and the <picture> source, found by the address the
  // browser used although the img's src names another; and the picture
  // behind a redirect, whole, under the address the page names and the one
  // it was found at.
  EXPECT_EQ(Names(List()),
            Names({CacheFile(base + "wide.bmp"), CacheFile(base + "source.bmp"), CacheFile(base + "moved.bmp")}));
  ASSERT_NE(CacheFile(base + "moved.bmp"), "");
  EXPECT_EQ(util::FileSizeOf(CacheFile(base + "moved.bmp")), 43 * 1024);
  EXPECT_EQ(util::FileSizeOf(CacheFile(base + "target.bmp")), 43 * 1024);
}

TEST_F(WebKitHarvest, APageThatTakesMemoryWithoutEndIsGivenUpAndTheNextPageLoads) {
  // The page's script holds more than the pages' process may, and its body
  // stops half-way: only the end of that process completes the page (without
  // pictures) before the server gives up after 30 s.
  std::vector<std::string> completed;
  platform::WebViewEvents events;
  events.documentComplete = [&](const std::string& url, int, int) { completed.push_back(url); };
  auto view = Service<platform::WebBrowsers>::Get().Create(platform::WebViewOptions{}, std::move(events));
  ASSERT_NE(view, nullptr) << "no HTML engine";
  ASSERT_TRUE(view->Navigate(base + "hog.htm"));
  ASSERT_TRUE(RunUntil([&] { return !completed.empty(); }, 25000)) << "the page was never given up";
  EXPECT_TRUE(view->ImageUrls().empty());
  // The view goes on with a new process for the next page.
  completed.clear();
  ASSERT_TRUE(view->Navigate(base + "page.htm"));
  ASSERT_TRUE(RunUntil([&] { return !completed.empty(); }, 30000));
  EXPECT_FALSE(view->ImageUrls().empty());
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

// What the screen shows there now (a part of the root window), as
// 0xRRGGBB values row by row.
std::vector<std::uint32_t> ScreenPixels(const gfx::Rect& r) {
  std::vector<std::uint32_t> pixels;
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), r.Left, r.Top, r.Width(), r.Height());
  if (!shot) return pixels;
  const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  const guchar* data = gdk_pixbuf_get_pixels(shot);
  for (int y = 0; y < r.Height(); ++y)
    for (int x = 0; x < r.Width(); ++x) {
      const guchar* p = data + std::ptrdiff_t(y) * stride + std::ptrdiff_t(x) * channels;
      pixels.push_back(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    }
  g_object_unref(shot);
  return pixels;
}

TEST_F(WebKitHarvest, ShownHarvesterHoldsThePageInItsBrowserAndItsLogBelow) {
  using Form = webpics::TWebImageForm;
  const std::string page = base + "page.htm";
  List() = {page};
  Prepare();
  auto* form = webpics::WebImageForm();
  ASSERT_NE(form->Web(), nullptr) << "no HTML engine";
  form->Show(true, true);  // as with Shift held
  auto logged = [&] {
    return std::any_of(form->Log.begin(), form->Log.end(),
                       [&](const std::string& line) { return line.find(" doc complete: " + page) != std::string::npos; });
  };
  ASSERT_TRUE(RunUntil(logged, 30000));
  auto& windows = Service<platform::Windows>::Get();
  // The browser is a child of the harvester window, at its design place.
  EXPECT_EQ(windows.ScreenRect(form->Handle()), (gfx::Rect{0, 0, 697, 882}));
  EXPECT_EQ(windows.ScreenRect(form->Web()->Window()), (gfx::Rect{3, 8, 3 + 682, 8 + 589}));
  // The screen: the page's dark background in the browser area, a plain
  // face around it, and the log's black lines on white below.
  const gfx::Rect text = form->LogTextArea().Intersect({0, 0, 1024, 900});
  auto dark = [](std::uint32_t p) { return (p >> 16) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60; };
  std::vector<std::uint32_t> ink;
  ASSERT_TRUE(RunUntil(
      [&] {
        ink = ScreenPixels(text);
        return std::count_if(ink.begin(), ink.end(), dark) > 20;
      },
      5000))
      << "no black log text on the screen";
  EXPECT_GT(std::count(ink.begin(), ink.end(), 0xFFFFFFu), std::ptrdiff_t(ink.size() / 2));
  EXPECT_TRUE(RunUntil([] { return ScreenPixels({400, 400, 401, 401}) == std::vector<std::uint32_t>{0x333333}; },
                       5000))
      << "the page is not in the browser area";
  EXPECT_EQ(ScreenPixels({1, 300, 2, 301}), std::vector<std::uint32_t>{0xF0F0F0});
  EXPECT_EQ(ScreenPixels({Form::kMemoBounds.Left, 700, Form::kMemoBounds.Left + 1, 701}),
            std::vector<std::uint32_t>{0x828790});
  // Back to 1 x 1: the browser goes on loading inside the clipped window.
  form->Show(false, true);
  EXPECT_TRUE(RunUntil([&] { return windows.ScreenRect(form->Handle()) == gfx::Rect{0, 0, 1, 1}; }, 5000));
}

TEST_F(WebKitHarvest, ScrollToBringsTheLowerPartOfATallPageIntoView) {
  const std::string page = home + "/tall.htm";
  ASSERT_TRUE(util::WriteFileBytes(page, "<html><body style='margin:0'>"
                                         "<div style='height:1000px;background:#ff0000'></div>"
                                         "<div style='height:1000px;background:#0000ff'></div></body></html>"));
  platform::WebViewOptions options;
  options.bounds = {0, 0, 200, 150};
  options.visible = true;
  int completions = 0;
  platform::WebViewEvents events;
  events.documentComplete = [&](const std::string&, int, int) { ++completions; };
  auto view = Service<platform::WebBrowsers>::Get().Create(options, events);
  ASSERT_NE(view, nullptr);
  view->LoadLocalPage(page);
  ASSERT_TRUE(RunUntil([&] { return completions > 0; }, 15000));
  gfx::Bitmap shot(1, 1);
  auto centre = [&] { return view->Snapshot(shot) ? shot.Pixel(shot.Width() / 2, shot.Height() / 2) : 0xFFFFFFFFu; };
  ASSERT_TRUE(RunUntil([&] { return centre() == gfx::RGB(255, 0, 0); }, 10000));
  view->ScrollTo(0, 1200);
  EXPECT_TRUE(RunUntil([&] { return centre() == gfx::RGB(0, 0, 255); }, 10000)) << std::hex << centre();
  view->ScrollTo(0, 0);
  EXPECT_TRUE(RunUntil([&] { return centre() == gfx::RGB(255, 0, 0); }, 10000)) << std::hex << centre();
}

}  // namespace

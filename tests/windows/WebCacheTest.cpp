// Web pictures over WinINet's URL cache and the real registry: cache
// entries made through WinINet are found by their exact source address, and
// a show's picture addresses that the cache holds become their files; pages
// cannot be harvested without an HTML engine.
#include <gtest/gtest.h>

#include "platform/windows/Win32.h"

#include <wininet.h>

#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/Service.h"
#include "platform/TextRenderer.h"
#include "platform/Window.h"
#include "platform/windows/WindowsFoundation.h"
#include "platform/windows/WindowsServices.h"
#include "settings/SaverSettings.h"
#include "util/Files.h"
#include "webpics/WebPictures.h"

namespace {

using platform::Service;

// Puts `bytes` bytes into the URL cache under the address, as the browser
// would; returns the cached file.
std::string Commit(const std::wstring& url, std::size_t bytes) {
  wchar_t file[MAX_PATH] = {};
  if (!CreateUrlCacheEntryW(url.c_str(), DWORD(bytes), L"bmp", file, 0)) return "";
  HANDLE h = CreateFileW(file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  std::string data(bytes, 'x');
  DWORD written = 0;
  WriteFile(h, data.data(), DWORD(data.size()), &written, nullptr);
  CloseHandle(h);
  FILETIME none{};
  if (!CommitUrlCacheEntryW(url.c_str(), file, none, none, NORMAL_CACHE_ENTRY, nullptr, 0, nullptr, nullptr))
    return "";
  std::vector<BYTE> buf(4096);
  DWORD size = DWORD(buf.size());
  auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buf.data());
  if (!GetUrlCacheEntryInfoW(url.c_str(), info, &size)) return "";
  std::wstring local = info->lpszLocalFileName;
  int n = WideCharToMultiByte(CP_UTF8, 0, local.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(std::size_t(n > 0 ? n - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, local.c_str(), -1, out.data(), n, nullptr, nullptr);
  return out;
}

class WindowsWebCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    Service<platform::BrowserCache>::Install(platform::windows::MakeBrowserCache());
    Service<platform::WebBrowsers>::Install(platform::windows::MakeWebBrowsers());
    savedRegistry_ = Service<platform::Registry>::Release();
    Service<platform::Registry>::Install(platform::windows::MakeRegistry());
    settings::SaverSettings = settings::TSaverSetting{};
    settings::SaverSettings.ImageSequence = 0;
  }
  void TearDown() override {
    webpics::FreeWebImageForm();
    for (const wchar_t* url : {L"http://127.0.0.1:9/cache/Big.bmp", L"http://127.0.0.1:9/cache/small.bmp"})
      DeleteUrlCacheEntryW(url);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Brenvaltek\\HttpImages");
    Service<platform::Registry>::Install(std::move(savedRegistry_));
    settings::SaverSettings = settings::TSaverSetting{};
  }
  std::unique_ptr<platform::Registry> savedRegistry_;
};

TEST_F(WindowsWebCacheTest, FindsEntriesOfTheUrlCacheByExactAddress) {
  std::string big = Commit(L"http://127.0.0.1:9/cache/Big.bmp", 30 * 1024);
  ASSERT_FALSE(big.empty()) << "WinINet did not take the entry";
  auto& cache = Service<platform::BrowserCache>::Get();
  EXPECT_EQ(cache.FindCachedFile("http://127.0.0.1:9/cache/Big.bmp"), big);
  EXPECT_EQ(util::FileSizeOf(big), 30 * 1024);
  EXPECT_EQ(cache.FindCachedFile("http://127.0.0.1:9/cache/big.bmp"), "");
  EXPECT_EQ(cache.FindCachedFile("http://127.0.0.1:9/cache/none.bmp"), "");
}

TEST_F(WindowsWebCacheTest, CachedPictureAddressesAndRememberedPicturesJoinTheShow) {
  std::string big = Commit(L"http://127.0.0.1:9/cache/Big.bmp", 30 * 1024);
  std::string small = Commit(L"http://127.0.0.1:9/cache/small.bmp", 10 * 1024);
  ASSERT_FALSE(big.empty());
  ASSERT_FALSE(small.empty());
  const std::string page = "http://127.0.0.1:9/page.htm";
  auto key = Service<platform::Registry>::Get().OpenKey(platform::RegistryRoot::CurrentUser,
                                                        std::string(webpics::kHttpImagesKey) + page, true);
  ASSERT_NE(key, nullptr);
  key->WriteInteger(big, 1);
  key->WriteInteger(small, 1);
  key->WriteInteger("C:\\gone\\from\\the\\cache.bmp", 1);
  settings::SaverSettings.PictureList = {"http://127.0.0.1:9/cache/Big.bmp", page};
  webpics::HarvestRunner runner;
  webpics::PrepareWebPictures(runner);
  // The cached address became its file; the page gave its remembered large
  // picture (once, as it is in the list already).
  EXPECT_EQ(settings::SaverSettings.PictureList, std::vector<std::string>{big});
  // The page is queued; Wine has no HTML engine, so no browser loads it.
  ASSERT_NE(webpics::WebImageForm(), nullptr);
  EXPECT_EQ(webpics::WebImageForm()->Web(), nullptr);
  EXPECT_EQ(webpics::WebImageForm()->HarvestQueue, std::vector<std::string>{page});
}

TEST_F(WindowsWebCacheTest, HarvesterWindowShowsItsLogWithoutAnHtmlEngine) {
  Service<platform::Windows>::Install(platform::windows::MakeWindows());
  Service<platform::TextRenderer>::Install(platform::windows::MakeTextRenderer());
  settings::SaverSettings.PictureList = {"http://127.0.0.1:9/page.htm"};
  webpics::PrepareWebPictures(webpics::HarvestRunner{});
  auto* form = webpics::WebImageForm();
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->Handle(), 0u);
  HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(form->Handle()));
  RECT r{};
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.right - r.left, 1);
  form->Show(true, true);  // as with Shift held
  GetWindowRect(hwnd, &r);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 697);
  EXPECT_EQ(r.bottom, 882);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  UpdateWindow(hwnd);
  // The log box: white, with the line that says pages cannot be loaded.
  const gfx::Rect text = form->LogTextArea();
  HDC dc = GetDC(hwnd);
  int white = 0, dark = 0;
  for (int y = text.Top; y < text.Top + 16; ++y)
    for (int x = text.Left; x < text.Left + 300; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      white += c == gfx::RGB(255, 255, 255);
      dark += gfx::RedOf(c) < 0x60 && gfx::GreenOf(c) < 0x60 && gfx::BlueOf(c) < 0x60;
    }
  EXPECT_EQ(GetPixel(dc, 1, 300), COLORREF(webpics::TWebImageForm::kFaceColor));
  ReleaseDC(hwnd, dc);
  EXPECT_GT(white, 300 * 16 / 2);
  EXPECT_GT(dark, 20);
  webpics::FreeWebImageForm();
  EXPECT_FALSE(IsWindow(hwnd));
  Service<platform::Windows>::Release();
}

}  // namespace

// HTTP GET on Windows: WinINet (the stack of the system's browser cache) on
// a thread of its own per download. Each download opens its own internet
// session handle; Disconnect closes it, which ends whatever call the thread
// is blocked in. Events go to the main thread through the event loop, where
// a cancelled download's events are dropped.
#include "platform/windows/Win32.h"

#include <wininet.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/windows/WindowsServices.h"
#include "platform/windows/WindowsText.h"

namespace platform::windows {
namespace {

// Fetches one URL at a time per connection, on a worker thread that can outlive the connection.
// Get makes a fresh Shared and starts Run, which holds its own reference to it, opens the session,
// sends the request, reads the body and posts progress and then the result. Disconnect sets
// cancelled before it closes the session under the mutex, while Run tests cancelled and stores the
// session under that same mutex. A cancel therefore either keeps the session from being opened or
// finds a handle to close.
struct Shared : HttpDownload {
  std::atomic<bool> finished{false};
  std::mutex mutex;
  HINTERNET session = nullptr;  // closed by whoever ends the download first
};

// Both Run and Disconnect call this; clearing the handle under the lock makes the second call do
// nothing, so the session is closed once.
void CloseSession(Shared& shared) {
  std::lock_guard lock(shared.mutex);
  if (shared.session) {
    InternetCloseHandle(shared.session);
    shared.session = nullptr;
  }
}

// Cuts at the first /, ? or # after the scheme, then drops everything up to the last @, which
// keeps a user name and password out of the status text: me:pw@host:81 becomes host:81. Without
// :// the result is empty.
std::string HostOf(const std::string& url) {
  std::size_t start = url.find("://");
  if (start == std::string::npos) return {};
  start += 3;
  std::size_t end = url.find_first_of("/?#", start);
  std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::size_t at = host.rfind('@');
  if (at != std::string::npos) host.erase(0, at + 1);
  return StripControlCharacters(host);
}

void Run(std::shared_ptr<Shared> shared, std::string url) {
  HttpResult result;
  bool begun = false;
  std::string host = HostOf(url);
  PostHttpEvent(shared, [host](HttpEvents& e) { if (e.onStatus) e.onStatus("Resolving hostname " + host + "."); });
  HINTERNET session = nullptr;
  {
    std::lock_guard lock(shared->mutex);
    if (!shared->cancelled.load()) {
      session = InternetOpenW(Widen(kHttpUserAgent).c_str(), INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
      shared->session = session;
    }
  }
  if (!session) {
    result.error = shared->cancelled.load() ? "cancelled" : "the internet session could not be opened";
  } else {
    std::wstring wideUrl = Widen(url);
    URL_COMPONENTSW parts{};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 with a null pointer asks for a pointer into wideUrl and the part's length.
    // The parts are not null-terminated, so they are copied by length below, and wideUrl has to
    // stay alive until then.
    parts.dwHostNameLength = DWORD(-1);
    parts.dwUrlPathLength = DWORD(-1);
    parts.dwExtraInfoLength = DWORD(-1);
    HINTERNET connect = nullptr, request = nullptr;
    if (InternetCrackUrlW(wideUrl.c_str(), 0, 0, &parts)) {
      std::wstring hostName(parts.lpszHostName, parts.dwHostNameLength);
      std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
      path += std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
      if (path.empty()) path = L"/";
      connect = InternetConnectW(session, hostName.c_str(), parts.nPort, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
      if (connect) {
        // The Accept header is made of these two types, as the client sends it.
        LPCWSTR accept[] = {L"text/html", L"*/*", nullptr};
        // The reply comes from the server and is not written to the cache. Redirects are left to
        // WinINet, as no flag turns them off, hence the check of finalUrl further down.
        DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_PRAGMA_NOCACHE |
                      INTERNET_FLAG_NO_UI | (parts.nScheme == INTERNET_SCHEME_HTTPS ? INTERNET_FLAG_SECURE : 0);
        request = HttpOpenRequestW(connect, L"GET", path.c_str(), nullptr, nullptr, accept, flags, 0);
        std::wstring headers = Widen(std::string("Content-Type: ") + kHttpContentType + "\r\n");
        if (request && !HttpSendRequestW(request, headers.c_str(), DWORD(-1), nullptr, 0)) {
          InternetCloseHandle(request);
          request = nullptr;
        }
      }
    }
    if (!request) {
      result.error = "the server could not be reached (error " + std::to_string(GetLastError()) + ")";
    } else {
      PostHttpEvent(shared, [](HttpEvents& e) { if (e.onStatus) e.onStatus("Connected."); });
      DWORD status = 0, size = sizeof(status);
      if (HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr))
        result.status = int(status);
      wchar_t finalUrl[4096];
      DWORD urlLength = sizeof(finalUrl);
      if (InternetQueryOptionW(request, INTERNET_OPTION_URL, finalUrl, &urlLength)) result.finalUrl = Narrow(finalUrl);
      wchar_t contentType[512];
      DWORD typeLength = sizeof(contentType);
      if (HttpQueryInfoW(request, HTTP_QUERY_CONTENT_TYPE, contentType, &typeLength, nullptr))
        result.contentType = Narrow(contentType);
      DWORD length = 0;
      // The query before may have changed size, so it is set again. Without a usable
      // Content-Length, expected stays 0.
      size = sizeof(length);
      std::int64_t expected = 0;
      if (HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr))
        expected = std::int64_t(length);
      // A redirect may have led to another scheme. Stopping here leaves begun false, so neither
      // onWorkBegin nor onWorkEnd is posted.
      if (!result.finalUrl.empty() && !IsHttpUrl(result.finalUrl)) {
        result.error = "only http and https addresses are fetched";
      } else {
        begun = true;
        PostHttpEvent(shared, [expected](HttpEvents& e) { if (e.onWorkBegin) e.onWorkBegin(expected); });
        std::string body;
        char buffer[16384];
        bool failed = false, tooLarge = false;
        for (;;) {
          DWORD got = 0;
          if (!InternetReadFile(request, buffer, sizeof(buffer), &got)) {
            failed = true;
            break;
          }
          // A successful read of zero bytes marks the end of the body.
          if (got == 0) break;
          // Tested before appending, so body never grows past kMaxHttpBody; a body of exactly that
          // size is still accepted.
          if (body.size() + got > kMaxHttpBody) {
            tooLarge = true;
            break;
          }
          body.append(buffer, got);
          std::int64_t received = std::int64_t(body.size());
          PostHttpEvent(shared, [received](HttpEvents& e) { if (e.onWork) e.onWork(received); });
        }
        // Cancelled is tested first because closing the session also makes the read fail, which
        // would otherwise be reported as a broken download.
        if (shared->cancelled.load()) result.error = "cancelled";
        else if (tooLarge) result.error = "the body is larger than the limit";
        else if (failed) result.error = "the download broke off";
        else if (result.status < 200 || result.status >= 300)
          // An error status, or a redirect that was not followed (to an
          // address other than http or https).
          result.error = "HTTP status " + std::to_string(result.status);
        else {
          result.ok = true;
          result.body = std::move(body);
        }
      }
      InternetCloseHandle(request);
    }
    if (connect) InternetCloseHandle(connect);
    CloseSession(*shared);
  }
  // Posted after failed reads too, so that an onWorkBegin is matched by an onWorkEnd, and ahead of
  // the final result.
  if (begun) PostHttpEvent(shared, [](HttpEvents& e) { if (e.onWorkEnd) e.onWorkEnd(); });
  PostHttpEvent(shared, [](HttpEvents& e) { if (e.onStatus) e.onStatus("Disconnected."); });
  PostHttpDone(shared, std::move(result));
  // Set last: once Disconnect sees it, the thread has nothing left to post and join returns almost
  // at once.
  shared->finished = true;
}

class WinInetConnection : public HttpConnection {
 public:
  ~WinInetConnection() override { Disconnect(); }

  // Ends the previous download first, since assigning to a std::thread that is still joinable
  // terminates the program. A refused URL leaves current_ set but starts no thread.
  void Get(const std::string& url, HttpEvents events) override {
    Disconnect();
    auto shared = std::make_shared<Shared>();
    shared->events = std::move(events);
    current_ = shared;
    if (!IsHttpUrl(url)) {
      RefuseNonHttpUrl(shared);
      return;
    }
    worker_ = std::thread(&Run, shared, url);
  }

  // Returns whether a download was current and not yet cancelled, read before cancelled is set.
  bool Disconnect() override {
    bool was = Connected();
    if (current_) {
      current_->cancelled = true;
      CloseSession(*current_);
    }
    if (worker_.joinable()) {
      // Closing the session ends a blocked call at once on Windows; where
      // it does not (Wine), the thread is let go after a short wait and
      // ends on its own, posting nothing more.
      std::shared_ptr<Shared> shared = current_;
      // Waits at most 50 times 10 ms, about half a second. Detaching afterwards is possible
      // because Run uses only its own copies of shared and url, not this object.
      for (int i = 0; i < 50 && shared && !shared->finished.load(); ++i) Sleep(10);
      if (!shared || shared->finished.load()) worker_.join();
      else worker_.detach();
    }
    current_.reset();
    return was;
  }

  // Run does not reset current_, so the end of the transfer alone does not clear it here.
  bool Connected() const override { return current_ && !current_->cancelled.load(); }

 private:
  std::shared_ptr<Shared> current_;
  std::thread worker_;
};

class WinInetHttpClient : public HttpClient {
 public:
  std::unique_ptr<HttpConnection> CreateConnection() override { return std::make_unique<WinInetConnection>(); }
};

}  // namespace

std::unique_ptr<HttpClient> MakeHttpClient() { return std::make_unique<WinInetHttpClient>(); }

}  // namespace platform::windows

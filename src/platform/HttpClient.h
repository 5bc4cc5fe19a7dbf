// HTTP GET for the news feeds: one download at a time per connection, run
// off the main thread, its events handed to the main thread in order.
//
// A connection is the feed window's HTTP client. Get starts a download and
// returns at once; a Get while another download of the same connection is
// still running cancels that one first (it then reports nothing more), as
// does Disconnect. The events of a download arrive on the main thread, in
// this order: status texts, the start of the body with its expected size,
// progress, the end of the body, then exactly one completion; none of them
// arrives after the download was cancelled.
//
// Every request: the client's own User-Agent and Accept and Content-Type
// headers, no proxy, no read time-out (a server that never answers is
// waited for until the download is cancelled), redirects followed, cookies
// kept by the connection from one download to the next. Only http and https
// addresses are fetched, also as redirect targets; a body larger than
// kMaxHttpBody fails the download. A status of 400 or more fails it too.
//
// Backends: libcurl on Linux, WinINet on Windows, a scripted fake on the
// headless backend.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

constexpr std::size_t kMaxHttpBody = 16u * 1024u * 1024u;
constexpr int kMaxHttpRedirects = 15;

inline constexpr const char* kHttpUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
inline constexpr const char* kHttpAccept = "text/html, */*";
inline constexpr const char* kHttpContentType = "text/html";

struct HttpResult {
  bool ok = false;
  int status = 0;          // the last response's status code; 0 when none came
  std::string body;        // the body when ok
  std::string error;       // why it failed (free text, for tests and tools)
  std::string finalUrl;    // the address the body came from, after redirects
  std::string contentType; // the last response's Content-Type header ("" when none)
};

struct HttpEvents {
  std::function<void(const std::string& text)> onStatus;
  // Expected body size in bytes; 0 when the server did not say.
  std::function<void(std::int64_t expected)> onWorkBegin;
  std::function<void(std::int64_t received)> onWork;
  std::function<void()> onWorkEnd;
  std::function<void(HttpResult result)> onDone;
};

class HttpConnection {
 public:
  virtual ~HttpConnection() = default;
  // Main thread. Starts a download of `url`, cancelling a running one. An
  // address that is not http or https completes at once (as a posted
  // failure, never inside this call).
  virtual void Get(const std::string& url, HttpEvents events) = 0;
  // Main thread. Cancels the running download, if any; true when one ran.
  virtual bool Disconnect() = 0;
  virtual bool Connected() const = 0;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  virtual std::unique_ptr<HttpConnection> CreateConnection() = 0;
};

// Shared by the backends.

// What the main thread and a download's thread share. A backend keeps its
// own handles in a type derived from this.
struct HttpDownload {
  HttpEvents events;
  // Set by Disconnect, and by the completion: nothing is delivered after it.
  std::atomic<bool> cancelled{false};
};
// Runs `fn` with the download's events on the main thread, unless the
// download was cancelled by then.
void PostHttpEvent(const std::shared_ptr<HttpDownload>& download, std::function<void(HttpEvents&)> fn);
// Hands the download's one completion to the main thread, unless it was
// cancelled by then; nothing of the download is delivered after it.
void PostHttpDone(const std::shared_ptr<HttpDownload>& download, HttpResult result);
// Completes a download of an address that is not http or https (Get's
// refusal, posted so that it never arrives inside Get).
void RefuseNonHttpUrl(const std::shared_ptr<HttpDownload>& download);

// True for an absolute http:// or https:// address (scheme in any case)
// with a host.
bool IsHttpUrl(std::string_view url);
// The text with every control character (below 0x20, and 0x7F) removed, so
// that what a server sends cannot steer a terminal or a status line.
std::string StripControlCharacters(std::string_view text);

}  // namespace platform

// HTTP GET on Linux: libcurl's multi interface on a thread of its own per
// download. The thread waits in curl_multi_poll, so Disconnect wakes it at
// once (curl_multi_wakeup) whatever the server does; every event goes to
// the main thread through the event loop, where a cancelled download's
// events are dropped.
#include "platform/linux/LinuxHttp.h"

#include <curl/curl.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>


namespace platform::linuxos {
namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the main thread and the download's thread share.
struct Shared : HttpDownload {
  std::mutex mutex;  // guards multi
  CURLM* multi = nullptr;
};

// The body as it arrives, in pages of its own: one mapping of the limit's
// size (the system hands out a page when it is first written), unmapped
// when the download ends. Grown in the allocator instead, a body near the
// limit doubles its way to twice the limit; glibc then keeps that much in
// the download thread's arena and raises its thresholds for the whole
// process, so a feed cut at the limit every few seconds left the engine
// tens of megabytes larger, and the show's own large blocks stayed in the
// arenas too. Only a body that arrived whole is copied out, once, at its
// own size.
class BodyBuffer {
 public:
  BodyBuffer() = default;
  BodyBuffer(const BodyBuffer&) = delete;
  BodyBuffer& operator=(const BodyBuffer&) = delete;
  ~BodyBuffer() { Release(); }

  // False when the bytes would pass the limit or no memory could be mapped
  // (nothing is kept of them then).
  bool Append(const char* data, std::size_t n) {
    if (n > kMaxHttpBody - size_) return false;
    if (!data_) {
      void* p = mmap(nullptr, kMaxHttpBody, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (p == MAP_FAILED) return false;
      data_ = static_cast<char*>(p);
    }
    std::memcpy(data_ + size_, data, n);
    size_ += n;
    return true;
  }
  std::size_t Size() const { return size_; }
  std::string Take() {
    std::string body(data_ ? data_ : "", size_);
    Release();
    return body;
  }
  void Release() {
    if (data_) munmap(data_, kMaxHttpBody);
    data_ = nullptr;
    size_ = 0;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
};

struct Transfer {
  std::shared_ptr<Shared> shared;
  BodyBuffer body;
  bool tooLarge = false;
  bool outOfMemory = false;
  bool begun = false;
  bool connectedReported = false;
  std::int64_t lastReported = -1;
  CURL* easy = nullptr;
};

std::string HostOf(const std::string& url) {
  std::string host;
  if (CURLU* u = curl_url()) {
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
      char* h = nullptr;
      if (curl_url_get(u, CURLUPART_HOST, &h, 0) == CURLUE_OK && h) host = h;
      curl_free(h);
    }
    curl_url_cleanup(u);
  }
  return StripControlCharacters(host);
}

void BeginWork(Transfer& t) {
  if (t.begun) return;
  t.begun = true;
  curl_off_t length = -1;
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  std::int64_t expected = length > 0 ? std::int64_t(length) : 0;
  PostHttpEvent(t.shared, [expected](HttpEvents& e) { if (e.onWorkBegin) e.onWorkBegin(expected); });
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t.shared->cancelled.load()) return 0;
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 300 && status < 400) return n;  // a redirect's own body
  BeginWork(t);
  // A body the server announces larger than the limit fails before it is
  // read; one of unknown length fails where it passes the limit.
  curl_off_t length = -1;
  curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length > curl_off_t(kMaxHttpBody) || n > kMaxHttpBody - t.body.Size()) {
    t.tooLarge = true;
    return 0;
  }
  if (!t.body.Append(data, n)) {
    t.outOfMemory = true;
    return 0;
  }
  std::int64_t received = std::int64_t(t.body.Size());
  PostHttpEvent(t.shared, [received](HttpEvents& e) { if (e.onWork) e.onWork(received); });
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& t = *static_cast<Transfer*>(user);
  if (t.shared->cancelled.load()) return 1;
  if (!t.connectedReported) {
    curl_off_t connect = 0;
    if (curl_easy_getinfo(t.easy, CURLINFO_CONNECT_TIME_T, &connect) == CURLE_OK && connect > 0) {
      t.connectedReported = true;
      PostHttpEvent(t.shared, [](HttpEvents& e) { if (e.onStatus) e.onStatus("Connected."); });
    }
  }
  return 0;
}

void Run(std::shared_ptr<Shared> shared, std::string url, std::string cookies,
         std::shared_ptr<std::string> cookiesOut) {
  Transfer t;
  t.shared = shared;
  HttpResult result;
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!easy || !multi) {
    result.error = "the HTTP library could not be started";
  } else {
    t.easy = easy;
    {
      std::lock_guard lock(shared->mutex);
      shared->multi = multi;
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(kMaxHttpRedirects));
    curl_easy_setopt(easy, CURLOPT_PROXY, "");  // no proxy, also none from the environment
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kHttpUserAgent);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory
    for (std::size_t start = 0; start < cookies.size();) {
      std::size_t end = cookies.find('\n', start);
      if (end == std::string::npos) end = cookies.size();
      std::string line = cookies.substr(start, end - start);
      if (!line.empty()) curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
      start = end + 1;
    }
    struct curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, (std::string("Accept: ") + kHttpAccept).c_str());
    headers = curl_slist_append(headers, (std::string("Content-Type: ") + kHttpContentType).c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

    std::string host = HostOf(url);
    PostHttpEvent(shared, [host](HttpEvents& e) { if (e.onStatus) e.onStatus("Resolving hostname " + host + "."); });

    curl_multi_add_handle(multi, easy);
    CURLcode code = CURLE_OK;
    bool finished = false;
    while (!finished && !shared->cancelled.load()) {
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          code = msg->data.result;
          finished = true;
        }
      }
      if (finished || running == 0) {
        finished = true;
        break;
      }
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    result.status = int(status);
    char* effective = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) result.finalUrl = effective;
    char* contentType = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
      result.contentType = contentType;
    // The cookies go on to the connection's next download.
    struct curl_slist* list = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
      std::string kept;
      for (auto* c = list; c; c = c->next) kept += std::string(c->data) + "\n";
      curl_slist_free_all(list);
      *cookiesOut = kept;
    }
    if (shared->cancelled.load()) {
      result.error = "cancelled";
    } else if (t.tooLarge) {
      result.error = "the body is larger than the limit";
    } else if (t.outOfMemory) {
      result.error = "no memory for the body";
    } else if (!finished || code != CURLE_OK) {
      result.error = curl_easy_strerror(code);
    } else if (status >= 400) {
      result.error = "HTTP status " + std::to_string(status);
    } else if (status >= 300) {
      result.error = "too many redirects";
    } else {
      result.ok = true;
      result.body = t.body.Take();
    }
    {
      std::lock_guard lock(shared->mutex);
      shared->multi = nullptr;
    }
    curl_multi_remove_handle(multi, easy);
    curl_slist_free_all(headers);
  }
  if (easy) curl_easy_cleanup(easy);
  if (multi) curl_multi_cleanup(multi);
  t.body.Release();  // a failed body goes back to the system now
  if (t.begun) PostHttpEvent(shared, [](HttpEvents& e) { if (e.onWorkEnd) e.onWorkEnd(); });
  PostHttpEvent(shared, [](HttpEvents& e) { if (e.onStatus) e.onStatus("Disconnected."); });
  PostHttpDone(shared, std::move(result));
}

class CurlConnection : public HttpConnection {
 public:
  ~CurlConnection() override { Disconnect(); }

  void Get(const std::string& url, HttpEvents events) override {
    Disconnect();
    auto shared = std::make_shared<Shared>();
    shared->events = std::move(events);
    current_ = shared;
    if (!IsHttpUrl(url)) {
      RefuseNonHttpUrl(shared);
      return;
    }
    InitCurlOnce();
    // The cookies of the previous download were written by its thread,
    // which Disconnect has joined.
    worker_ = std::thread(&Run, shared, url, *cookies_, cookies_);
  }

  bool Disconnect() override {
    bool was = Connected();
    if (current_) {
      current_->cancelled = true;
      std::lock_guard lock(current_->mutex);
      if (current_->multi) curl_multi_wakeup(current_->multi);
    }
    if (worker_.joinable()) worker_.join();
    current_.reset();
    return was;
  }

  bool Connected() const override { return current_ && !current_->cancelled.load(); }

 private:
  std::shared_ptr<Shared> current_;
  std::thread worker_;
  std::shared_ptr<std::string> cookies_ = std::make_shared<std::string>();
};

class CurlHttpClient : public HttpClient {
 public:
  std::unique_ptr<HttpConnection> CreateConnection() override { return std::make_unique<CurlConnection>(); }
};

}  // namespace

std::unique_ptr<HttpClient> MakeHttpClient() { return std::make_unique<CurlHttpClient>(); }

}  // namespace platform::linuxos

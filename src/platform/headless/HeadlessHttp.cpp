/*
 * Plays back downloads from answers that a test has scripted. Get works out the whole outcome at
 * once, then posts each event to the loop, so handlers run after Get has returned. The
 * HttpDownload shared with those posted events carries the cancelled flag. Requests, answers and
 * the cancel count sit in one process-wide record.
 */
#include "platform/headless/HeadlessHttp.h"

namespace platform::headless {
namespace {

class ScriptedConnection : public HttpConnection {
 public:
  ~ScriptedConnection() override {
    // Cancels without raising the cancelled count, which only Disconnect does.
    if (current_) current_->cancelled = true;
  }

  void Get(const std::string& url, HttpEvents events) override {
    Disconnect();
    auto pending = std::make_shared<HttpDownload>();
    pending->events = std::move(events);
    current_ = pending;
    RecordedHttpTraffic().requests.push_back(url);
    ScriptedAnswer answer;
    auto& answers = RecordedHttpTraffic().answers;
    auto found = answers.find(url);
    // This check comes first, so an answer scripted for another scheme is never used, though the
    // request is recorded.
    if (!IsHttpUrl(url)) {
      answer.ok = false;
      answer.status = 0;
      answer.error = "only http and https addresses are fetched";
    } else if (found == answers.end()) {
      answer.ok = false;
      answer.status = 0;
    } else {
      answer = found->second;
    }
    // No completion is posted, so the download stays pending until it is cancelled.
    if (answer.neverAnswers) {
      PostHttpEvent(pending, [](HttpEvents& e) { if (e.onStatus) e.onStatus("Connected."); });
      return;
    }
    PostHttpEvent(pending, [](HttpEvents& e) { if (e.onStatus) e.onStatus("Connected."); });
    // Status 0 stands for no response, hence no work events. A 5-byte body reports 5 in both
    // onWorkBegin and onWork.
    if (answer.status != 0) {
      std::int64_t size = std::int64_t(answer.body.size());
      PostHttpEvent(pending, [size](HttpEvents& e) { if (e.onWorkBegin) e.onWorkBegin(size); });
      PostHttpEvent(pending, [size](HttpEvents& e) { if (e.onWork) e.onWork(size); });
      PostHttpEvent(pending, [](HttpEvents& e) { if (e.onWorkEnd) e.onWorkEnd(); });
    }
    PostHttpEvent(pending, [](HttpEvents& e) { if (e.onStatus) e.onStatus("Disconnected."); });
    HttpResult result;
    result.status = answer.status;
    result.finalUrl = url;
    result.contentType = answer.contentType;
    if (answer.ok && answer.status < 400 && answer.body.size() <= kMaxHttpBody) {
      result.ok = true;
      result.body = answer.body;
    } else {
      result.error = answer.ok ? "HTTP status " + std::to_string(answer.status) : answer.error;
    }
    PostHttpDone(pending, std::move(result));
  }

  bool Disconnect() override {
    // Must be read before the flag is set below, which makes Connected false.
    bool was = Connected();
    if (was) RecordedHttpTraffic().cancelled++;
    if (current_) current_->cancelled = true;
    current_.reset();
    return was;
  }

  bool Connected() const override { return current_ && !current_->cancelled.load(); }

 private:
  std::shared_ptr<HttpDownload> current_;
};

class ScriptedHttpClient : public HttpClient {
 public:
  std::unique_ptr<HttpConnection> CreateConnection() override { return std::make_unique<ScriptedConnection>(); }
};

}  // namespace

RecordedHttp& RecordedHttpTraffic() {
  static RecordedHttp traffic;
  return traffic;
}

std::unique_ptr<HttpClient> MakeHttpClient() {
  // Answers scripted before this call are lost.
  RecordedHttpTraffic() = RecordedHttp{};
  return std::make_unique<ScriptedHttpClient>();
}

}  // namespace platform::headless

// The headless backend's HTTP client: answers scripted by the test, every
// request recorded. Answers are handed to the main thread through the event
// loop like a real download's, so they arrive at the next RunPending or
// AdvanceTime, never inside Get.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/HttpClient.h"

namespace platform::headless {

struct ScriptedAnswer {
  bool ok = true;            // false: the download fails with `error`
  int status = 200;
  std::string body;
  std::string error = "connection refused";
  bool neverAnswers = false;  // waits until it is cancelled
  std::string contentType;    // the Content-Type header answered
};

struct RecordedHttp {
  std::map<std::string, ScriptedAnswer> answers;  // by URL; others fail
  std::vector<std::string> requests;              // every URL asked for
  int cancelled = 0;                              // downloads cancelled while running
};

RecordedHttp& RecordedHttpTraffic();

std::unique_ptr<HttpClient> MakeHttpClient();

}  // namespace platform::headless

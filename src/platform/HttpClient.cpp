/*
 * Holds what the download backends share: checking an address, cleaning server text, and passing
 * events and the one completion to the main thread. Each posted closure keeps the download alive
 * through its shared pointer. The cancelled flag is tested on posting and again when the closure
 * runs, and the completion sets it, so events queued behind it are dropped.
 */
#include "platform/HttpClient.h"

#include <cctype>
#include <utility>

#include "platform/EventLoop.h"
#include "platform/Service.h"

namespace platform {

bool IsHttpUrl(std::string_view url) {
  auto startsNoCase = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  std::size_t rest = 0;
  if (startsNoCase("http://")) rest = 7;
  else if (startsNoCase("https://")) rest = 8;
  else return false;
  if (rest >= url.size()) return false;
  char first = url[rest];
  return first != '/' && first != '?' && first != '#' && static_cast<unsigned char>(first) > ' ';
}

std::string StripControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;
    out += c;
  }
  return out;
}

void PostHttpEvent(const std::shared_ptr<HttpDownload>& download, std::function<void(HttpEvents&)> fn) {
  if (download->cancelled.load()) return;
  Service<EventLoop>::Get().PostToMainThread([download, fn = std::move(fn)] {
    if (!download->cancelled.load()) fn(download->events);
  });
}

void PostHttpDone(const std::shared_ptr<HttpDownload>& download, HttpResult result) {
  if (download->cancelled.load()) return;
  Service<EventLoop>::Get().PostToMainThread([download, result = std::move(result)]() mutable {
    // Testing and setting in one step, before onDone runs, lets one completion through at most.
    if (download->cancelled.exchange(true)) return;
    if (download->events.onDone) download->events.onDone(std::move(result));
  });
}

void RefuseNonHttpUrl(const std::shared_ptr<HttpDownload>& download) {
  HttpResult refused;
  refused.error = "only http and https addresses are fetched";
  PostHttpDone(download, std::move(refused));
}

}  // namespace platform

// Decodes the show's next picture on a worker thread while the current one
// is on display. The composition asks the picture decoder service as usual;
// the decoder installed here answers a request for the prefetched file with
// the finished (or finishing) result and passes every other request on to
// the platform's decoder. Nothing of the show runs on the worker: it only
// turns a file into pixels.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/PictureDecoder.h"

namespace show {

class PicturePrefetch {
 public:
  static PicturePrefetch& Instance();
  ~PicturePrefetch();

  // Main thread. Puts the prefetching decoder in front of the platform's
  // (once; again after the platform's decoder was replaced).
  void Install();
  // Main thread. Starts decoding `path` unless a decode is still running.
  void Start(const std::string& path);
  // Main thread. The result for `path` decoded as `format`, waiting for the
  // worker when it is not done yet; nullopt when nothing was prefetched for
  // it. A failed decode is reported as the decoder reported it.
  std::optional<platform::DecodedPicture> Take(const std::string& path, platform::PictureFormat format,
                                               const platform::PictureDecodeOptions& options);
  // The path being (or last) prefetched; empty when none is pending.
  std::string Pending() const;
  // Drops a pending result (waiting for the worker to end).
  void Cancel();
  // Main thread. The size wish of the composition's last request: the
  // worker decodes with the same wish, so that its result is the one the
  // composition would get (a JPEG decoded at the reduced scale it asks for).
  void RememberTarget(const platform::PictureDecodeOptions& options) { lastTarget_ = options.targetSize; }

  // The decoder format the composition uses for a file name.
  static platform::PictureFormat FormatOf(const std::string& path);

 private:
  struct Job {
    std::string path;
    platform::PictureFormat format = platform::PictureFormat::Other;
    std::optional<platform::DecodedPicture> result;
    std::exception_ptr error;
    bool targetAsked = false;                     // the decoder asked for the size wish
    std::optional<platform::PictureSize> target;  // ... and got this answer
    std::thread thread;
    bool done = false;
    std::mutex mutex;
  };
  std::unique_ptr<Job> job_;
  std::function<std::optional<platform::PictureSize>(platform::PictureSize)> lastTarget_;
};

}  // namespace show

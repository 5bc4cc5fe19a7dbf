// Prepares the show's next picture on a worker thread while the current one
// is on display: decoding, sizing, placing, captioning and padding, all that
// LoadPicture would do for the control as it stands when the work starts.
// The control's LoadPicture takes the finished picture (TakeComposed) when
// the file and every composition value still match; otherwise it composes
// the file itself, as without the worker. What the worker cannot do without
// the show (a random placement draws the show's random numbers; a background
// picture belongs to the control) it leaves to LoadPicture, after sizing.
// Nothing of the show runs on the worker: it only turns a file into pixels.
#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/PictureDecoder.h"
#include "platform/TextRenderer.h"
#include "transitions/PictureComposer.h"

namespace show {

class PicturePrefetch {
 public:
  static PicturePrefetch& Instance();
  ~PicturePrefetch();

  // Main thread. Keeps the platform's decoder for the worker (again after
  // the platform's decoder was replaced) and lets the controls take what the
  // worker prepared.
  void Install();
  // Main thread. Starts preparing `path` for a control with `settings`
  // unless the worker is still busy with a picture.
  void Start(const std::string& path, const transitions::TCompositionSettings& settings);
  // Main thread. The picture prepared for `path` with `settings`, waiting
  // for the worker when it is not done yet; nullopt when nothing was
  // prepared for them, when the values changed meanwhile or when the worker
  // failed (the caller then loads the file itself).
  std::optional<transitions::TComposedPicture> Take(const std::string& path,
                                                    const transitions::TCompositionSettings& settings);
  // The path being (or last) prepared; empty when none is pending.
  std::string Pending() const;
  // Drops a pending result (waiting for the worker to finish it).
  void Cancel();

 private:
  struct Job {
    std::string path;
    transitions::TCompositionSettings settings;
    std::shared_ptr<platform::PictureDecoder> decoder;
    std::optional<transitions::TComposedPicture> result;
    bool done = false;
  };
  void Work();
  void WaitDone();

  std::shared_ptr<platform::PictureDecoder> decoder_;
  std::unique_ptr<platform::TextRenderer> text_;  // used by the worker only
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::unique_ptr<Job> job_;  // the pending job, guarded by mutex_
  bool quit_ = false;
  std::thread worker_;
};

}  // namespace show

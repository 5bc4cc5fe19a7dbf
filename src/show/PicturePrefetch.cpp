#include "show/PicturePrefetch.h"

#include "platform/Memory.h"
#include "platform/Service.h"

namespace show {

namespace {

// Decoder in front of the platform's, so that the worker holds the decoder
// it uses even when the platform's is replaced meanwhile.
class KeptDecoder : public platform::PictureDecoder {
 public:
  explicit KeptDecoder(std::shared_ptr<platform::PictureDecoder> inner) : inner_(std::move(inner)) {}
  platform::DecodedPicture Decode(const std::string& path, platform::PictureFormat format,
                                  const platform::PictureDecodeOptions& options) override {
    return inner_->Decode(path, format, options);
  }
  const std::shared_ptr<platform::PictureDecoder>& Inner() const { return inner_; }

 private:
  std::shared_ptr<platform::PictureDecoder> inner_;
};

std::shared_ptr<platform::PictureDecoder> InnerDecoder() {
  using Svc = platform::Service<platform::PictureDecoder>;
  if (!Svc::Installed()) return nullptr;
  if (auto* wrapper = dynamic_cast<KeptDecoder*>(&Svc::Get())) return wrapper->Inner();
  std::shared_ptr<platform::PictureDecoder> inner(Svc::Release());
  Svc::Install(std::make_unique<KeptDecoder>(inner));
  return inner;
}

}  // namespace

PicturePrefetch& PicturePrefetch::Instance() {
  static PicturePrefetch instance;
  return instance;
}

PicturePrefetch::~PicturePrefetch() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void PicturePrefetch::Install() {
  InnerDecoder();
  transitions::TPictureComposer::TakeComposed = [](const std::string& path,
                                                   const transitions::TCompositionSettings& settings) {
    return Instance().Take(path, settings);
  };
}

void PicturePrefetch::Start(const std::string& path, const transitions::TCompositionSettings& settings) {
  std::shared_ptr<platform::PictureDecoder> decoder = InnerDecoder();
  if (!decoder) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job_ && !job_->done) return;  // never wait here: the show goes on
    if (job_ && job_->path == path && job_->settings == settings) return;
  }
  // The worker's own text renderer, made once, before the worker first
  // needs it (the worker is not running a job now).
  if (!text_ && platform::Service<platform::TextRenderer>::Installed())
    text_ = platform::Service<platform::TextRenderer>::Get().ForOtherThread();
  auto job = std::make_unique<Job>();
  job->path = path;
  job->settings = settings;
  job->decoder = std::move(decoder);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);  // frees a finished result nobody took
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  }
  changed_.notify_all();
}

void PicturePrefetch::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || (job_ && !job_->done); });
    if (quit_) return;
    Job* job = job_.get();
    lock.unlock();
    // The job stays alive while it is not done: Start does not replace and
    // Take and Cancel wait for a running job.
    std::optional<transitions::TComposedPicture> result;
    try {
      result = transitions::ComposeAhead(job->path, job->settings, *job->decoder, text_.get());
    } catch (...) {
      result.reset();  // the control loads the file itself and fares as usual
    }
    // The decoded photo and the steps between are freed now, and the show
    // has freed the bitmaps of its last transition: give their memory back
    // while the worker has nothing else to do.
    platform::ReleaseFreeMemory();
    lock.lock();
    job->result = std::move(result);
    job->done = true;
    changed_.notify_all();
  }
}

void PicturePrefetch::WaitDone() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !job_ || job_->done; });
}

std::optional<transitions::TComposedPicture> PicturePrefetch::Take(
    const std::string& path, const transitions::TCompositionSettings& settings) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!job_ || job_->path != path) return std::nullopt;
  }
  WaitDone();
  std::unique_ptr<Job> job;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job = std::move(job_);
  }
  if (!job || job->settings != settings) return std::nullopt;
  return std::move(job->result);
}

std::string PicturePrefetch::Pending() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return job_ ? job_->path : std::string();
}

void PicturePrefetch::Cancel() {
  WaitDone();
  std::unique_ptr<Job> job;
  std::lock_guard<std::mutex> lock(mutex_);
  job = std::move(job_);
}

}  // namespace show

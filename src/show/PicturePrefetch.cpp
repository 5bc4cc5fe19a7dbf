#include "show/PicturePrefetch.h"

#include <algorithm>
#include <cctype>

#include "platform/Service.h"

namespace show {

namespace {

// Decoder in front of the platform's: serves prefetched files.
class PrefetchingDecoder : public platform::PictureDecoder {
 public:
  explicit PrefetchingDecoder(std::shared_ptr<platform::PictureDecoder> inner) : inner_(std::move(inner)) {}
  platform::DecodedPicture Decode(const std::string& path, platform::PictureFormat format,
                                  const platform::PictureDecodeOptions& options) override {
    auto& prefetch = PicturePrefetch::Instance();
    prefetch.RememberTarget(options);
    if (auto ready = prefetch.Take(path, format, options)) return std::move(*ready);
    return inner_->Decode(path, format, options);
  }
  const std::shared_ptr<platform::PictureDecoder>& Inner() const { return inner_; }

 private:
  std::shared_ptr<platform::PictureDecoder> inner_;
};

std::shared_ptr<platform::PictureDecoder> InnerDecoder() {
  using Svc = platform::Service<platform::PictureDecoder>;
  if (!Svc::Installed()) return nullptr;
  if (auto* wrapper = dynamic_cast<PrefetchingDecoder*>(&Svc::Get())) return wrapper->Inner();
  std::shared_ptr<platform::PictureDecoder> inner(Svc::Release());
  Svc::Install(std::make_unique<PrefetchingDecoder>(inner));
  return inner;
}

}  // namespace

PicturePrefetch& PicturePrefetch::Instance() {
  static PicturePrefetch instance;
  return instance;
}

PicturePrefetch::~PicturePrefetch() { Cancel(); }

platform::PictureFormat PicturePrefetch::FormatOf(const std::string& path) {
  std::size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif") return platform::PictureFormat::Jpeg;
  if (ext == "gif") return platform::PictureFormat::Gif;
  return platform::PictureFormat::Other;
}

void PicturePrefetch::Install() { InnerDecoder(); }

void PicturePrefetch::Start(const std::string& path) {
  std::shared_ptr<platform::PictureDecoder> inner = InnerDecoder();
  if (!inner) return;
  if (job_) {
    bool done;
    {
      std::lock_guard<std::mutex> lock(job_->mutex);
      done = job_->done;
    }
    if (!done) return;  // never wait here: the show goes on
    if (job_->path == path) return;
    job_->thread.join();
    job_.reset();
  }
  auto job = std::make_unique<Job>();
  job->path = path;
  job->format = FormatOf(path);
  Job* raw = job.get();
  // The wish is a copy made here; it captures plain values only, so the
  // worker may ask it. What it answered is kept to check the match later.
  auto wish = lastTarget_;
  job->thread = std::thread([raw, inner, wish] {
    std::optional<platform::DecodedPicture> result;
    std::exception_ptr error;
    platform::PictureDecodeOptions options;
    if (wish) {
      options.targetSize = [raw, wish](platform::PictureSize full) {
        auto answer = wish(full);
        raw->targetAsked = true;
        raw->target = answer;
        return answer;
      };
    }
    try {
      result = inner->Decode(raw->path, raw->format, options);
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(raw->mutex);
    raw->result = std::move(result);
    raw->error = error;
    raw->done = true;
  });
  job_ = std::move(job);
}

std::optional<platform::DecodedPicture> PicturePrefetch::Take(const std::string& path,
                                                              platform::PictureFormat format,
                                                              const platform::PictureDecodeOptions& options) {
  if (!job_ || job_->path != path || job_->format != format) return std::nullopt;
  job_->thread.join();
  std::unique_ptr<Job> job = std::move(job_);
  if (job->error) std::rethrow_exception(job->error);
  if (!job->result) return std::nullopt;
  const platform::PictureSize full = job->result->fullSize;
  // Decoded for another size wish (the zoom changed, say): decode anew.
  if (job->targetAsked) {
    std::optional<platform::PictureSize> want;
    if (options.targetSize) want = options.targetSize(full);
    if (want != job->target) return std::nullopt;
  }
  if (std::int64_t(full.width) * full.height > options.maxPixels) {
    throw platform::PictureDecodeError("picture too large");
  }
  return std::move(job->result);
}

std::string PicturePrefetch::Pending() const { return job_ ? job_->path : std::string(); }

void PicturePrefetch::Cancel() {
  if (!job_) return;
  if (job_->thread.joinable()) job_->thread.join();
  job_.reset();
}

}  // namespace show

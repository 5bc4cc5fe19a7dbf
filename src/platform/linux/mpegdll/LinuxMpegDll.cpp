// The decoder library's Linux parts: MP3 decoding with libmpg123 and output
// to the desktop's sound server through PulseAudio's simple API (PipeWire
// serves it too).
#include <mpg123.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "mpegdll/MpegDllCore.h"

namespace mpegdll {
namespace {

// Output is always 16-bit signed at the file's own rate and channel count.
bool Configure(mpg123_handle* h) {
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Damaged data is skipped over, but a file that is not MP3 at all is
  // given up on soon instead of being searched to its end.
  mpg123_param(h, MPG123_RESYNC_LIMIT, 64 * 1024, 0);
  mpg123_format_none(h);
  const long* rates = nullptr;
  std::size_t count = 0;
  mpg123_rates(&rates, &count);
  for (std::size_t i = 0; i < count; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  return true;
}

class Mpg123Decoder final : public Decoder {
 public:
  explicit Mpg123Decoder(mpg123_handle* h) : h_(h) {}
  ~Mpg123Decoder() override {
    mpg123_close(h_);
    mpg123_delete(h_);
    if (reader_.close) reader_.close();
  }
  // Reads the first frame to learn the format. A seekable input is then
  // scanned frame by frame for its length: without a Xing or Info header
  // the library would estimate it from the first frame's bitrate, which for
  // a VBR file is far off (18 s for a 3 s song that starts quietly).
  bool Start(bool seekable) {
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(h_, &rate, &channels, &encoding) != MPG123_OK) return false;
    if (rate <= 0 || channels < 1 || channels > 2) return false;
    rate_ = int(rate);
    channels_ = channels;
    if (seekable) mpg123_scan(h_);  // on failure the estimate stays
    return true;
  }
  int Rate() const override { return rate_; }
  int Channels() const override { return channels_; }
  int Bitrate() const override {
    mpg123_frameinfo info{};
    return mpg123_info(h_, &info) == MPG123_OK ? info.bitrate : 0;
  }
  int Layer() const override {
    mpg123_frameinfo info{};
    return mpg123_info(h_, &info) == MPG123_OK ? info.layer : 0;
  }
  std::int64_t LengthFrames() override {
    off_t n = mpg123_length(h_);
    return n < 0 ? -1 : std::int64_t(n);
  }
  std::int64_t Read(std::uint8_t* out, std::size_t bytes) override {
    std::size_t done = 0;
    for (;;) {
      int r = mpg123_read(h_, out, bytes, &done);
      if (done > 0) return std::int64_t(done);
      if (r == MPG123_NEW_FORMAT) continue;  // the format is fixed; nothing to change
      if (r == MPG123_DONE) return 0;
      if (r != MPG123_OK) return -1;
    }
  }
  bool SeekFrame(std::int64_t frame) override { return mpg123_seek(h_, off_t(frame), SEEK_SET) >= 0; }

  StreamReader reader_;

 private:
  mpg123_handle* h_;
  int rate_ = 0, channels_ = 0;
};

mpg123_handle* NewHandle() {
  int err = MPG123_OK;
  mpg123_handle* h = mpg123_new(nullptr, &err);
  if (!h) return nullptr;
  Configure(h);
  return h;
}

ssize_t ReadThrough(void* handle, void* buffer, size_t bytes) {
  auto* r = static_cast<StreamReader*>(handle);
  std::int64_t n = r->read(buffer, bytes);
  return n < 0 ? -1 : ssize_t(n);
}
off_t SeekThrough(void* handle, off_t offset, int whence) {
  auto* r = static_cast<StreamReader*>(handle);
  if (!r->seekable) return -1;
  // The callbacks' move methods are those of the Windows file functions:
  // 0 from the start, 1 from here, 2 from the end, as SEEK_SET/CUR/END.
  return off_t(r->seek(offset, whence));
}

class PulseSink final : public Sink {
 public:
  explicit PulseSink(pa_simple* s) : s_(s) {}
  ~PulseSink() override { pa_simple_free(s_); }
  bool Write(const std::uint8_t* pcm, std::size_t bytes) override {
    int err = 0;
    return pa_simple_write(s_, pcm, bytes, &err) >= 0;
  }
  void Drain() override {
    int err = 0;
    pa_simple_drain(s_, &err);
  }
  void Discard() override {
    int err = 0;
    pa_simple_flush(s_, &err);
  }

 private:
  pa_simple* s_;
};

}  // namespace

bool PlatformInit() {
  static const bool ok = mpg123_init() == MPG123_OK;
  return ok;
}

std::unique_ptr<Decoder> MakeFileDecoder(const std::string& fileName) {
  mpg123_handle* h = NewHandle();
  if (!h) return nullptr;
  auto decoder = std::make_unique<Mpg123Decoder>(h);
  if (mpg123_open(h, fileName.c_str()) != MPG123_OK) return nullptr;
  if (!decoder->Start(true)) return nullptr;
  return decoder;
}

std::unique_ptr<Decoder> MakeStreamDecoder(StreamReader reader) {
  mpg123_handle* h = NewHandle();
  if (!h) {
    if (reader.close) reader.close();
    return nullptr;
  }
  auto decoder = std::make_unique<Mpg123Decoder>(h);
  decoder->reader_ = std::move(reader);
  if (!decoder->reader_.seekable) mpg123_param(h, MPG123_ADD_FLAGS, MPG123_NO_PEEK_END, 0);
  if (mpg123_replace_reader_handle(h, ReadThrough, SeekThrough, nullptr) != MPG123_OK) return nullptr;
  if (mpg123_open_handle(h, &decoder->reader_) != MPG123_OK) return nullptr;
  if (!decoder->Start(decoder->reader_.seekable)) return nullptr;
  return decoder;
}

std::unique_ptr<Sink> MakeSoundSink(int rate, int channels) {
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = std::uint32_t(rate);
  spec.channels = std::uint8_t(channels);
  // A short buffer, so that stopping is heard at once and the position
  // stays close to what is heard.
  pa_buffer_attr attr;
  attr.maxlength = std::uint32_t(-1);
  attr.tlength = std::uint32_t(rate * channels * 2 / 5);  // 200 ms
  attr.prebuf = std::uint32_t(-1);
  attr.minreq = std::uint32_t(-1);
  attr.fragsize = std::uint32_t(-1);
  int err = 0;
  pa_simple* s = pa_simple_new(nullptr, "imagesaver", PA_STREAM_PLAYBACK, nullptr, "background music", &spec, nullptr,
                               &attr, &err);
  if (!s) return nullptr;
  return std::make_unique<PulseSink>(s);
}

std::FILE* OpenFileForWriting(const std::string& fileName) { return std::fopen(fileName.c_str(), "wb"); }

void ApplyThreadPriority(int priority) {
  // Windows priority numbers onto nice values; raising needs a privilege
  // the desktop seldom grants, and is then left as it is.
  int nice = priority <= -15 ? 19 : priority == -2 ? 10 : priority == -1 ? 5 : priority == 0 ? 0
           : priority == 1 ? -5 : priority == 2 ? -10 : -20;
  setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), nice);
}

}  // namespace mpegdll

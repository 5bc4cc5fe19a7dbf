// PCM file output: a RIFF/WAVE file of 16-bit PCM whose sizes are filled in
// when the song has been written to its end (and also when it is stopped
// early, so the file always describes what it holds).
#include <cstdio>
#include <cstring>

#include "mpegdll/MpegDllCore.h"

namespace mpegdll {
namespace {

void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

class WavSink final : public Sink {
 public:
  WavSink(std::FILE* file, int rate, int channels) : file_(file), rate_(rate), channels_(channels) {
    WriteHeader();
  }
  ~WavSink() override {
    Finish();
    std::fclose(file_);
  }
  bool Write(const std::uint8_t* pcm, std::size_t bytes) override {
    if (std::fwrite(pcm, 1, bytes, file_) != bytes) return false;
    dataBytes_ += bytes;
    return true;
  }
  void Drain() override { Finish(); }
  void Discard() override { Finish(); }

 private:
  void WriteHeader() {
    std::uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    std::uint64_t limited = dataBytes_ > 0xFFFFFFD3ull ? 0xFFFFFFD3ull : dataBytes_;
    Put32(h + 4, std::uint32_t(36 + limited));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, std::uint16_t(channels_));
    Put32(h + 24, std::uint32_t(rate_));
    Put32(h + 28, std::uint32_t(rate_ * channels_ * 2));
    Put16(h + 32, std::uint16_t(channels_ * 2));
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, std::uint32_t(limited));
    std::fwrite(h, 1, sizeof h, file_);
  }
  void Finish() {
    std::fflush(file_);
    long end = std::ftell(file_);
    std::fseek(file_, 0, SEEK_SET);
    WriteHeader();
    std::fseek(file_, end, SEEK_SET);
    std::fflush(file_);
  }

  std::FILE* file_;
  int rate_, channels_;
  std::uint64_t dataBytes_ = 0;
};

}  // namespace

std::unique_ptr<Sink> MakeWavSink(const std::string& fileName, int rate, int channels) {
  if (fileName.empty()) return nullptr;
  std::FILE* f = OpenFileForWriting(fileName);
  if (!f) return nullptr;
  return std::make_unique<WavSink>(f, rate, channels);
}

}  // namespace mpegdll

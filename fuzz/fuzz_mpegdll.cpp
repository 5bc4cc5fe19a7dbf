// Feeds arbitrary bytes to the MPEG decoder library through its exports,
// as the music player calls them: opened as a file or through the stream
// callbacks (the first byte chooses, and where playing starts and ends),
// played to the WAV-file output, and closed. No crash, no hang, a length
// and position that are never negative, and a WAV file whose header
// describes exactly the bytes it holds.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "mpegdll/MpegDllApi.h"

extern "C" {
std::int32_t init();
std::int32_t Open(const char*, std::int32_t, mpegdll::OpenStreamFn, mpegdll::CloseStreamFn, mpegdll::RestartStreamFn,
                  mpegdll::ReadStreamFn, mpegdll::SeekStreamFn, mpegdll::StreamSizeFn, void*);
void SetOutputDevice(std::int32_t, const char*);
std::int32_t Play(std::int32_t, std::int32_t, std::uint8_t*);
void Stop();
void Close();
std::int32_t GetPlayerMode();
std::int32_t GetLength();
std::int32_t GetCurrentPos();
std::int32_t GetFrequency();
std::int32_t Seek(std::int32_t);
}

namespace {

// Says which check failed before stopping: some failures depend on timing
// and do not come back when the input is run again.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_mpegdll: %s\n", what);
  __builtin_trap();
}

struct Memory {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  bool closed = false;
};

void OpenCb(void* user, std::uint8_t* nonSeekable, void** context) {
  *nonSeekable = 0;
  *context = user;
}
void CloseCb(void*, void* context) { static_cast<Memory*>(context)->closed = true; }
void RestartCb(void*, void* context, std::uint8_t* result) {
  static_cast<Memory*>(context)->pos = 0;
  *result = 1;
}
void ReadCb(void*, void* context, void* buffer, std::int32_t want, std::int32_t* done, std::uint8_t* result) {
  auto* m = static_cast<Memory*>(context);
  std::size_t n = std::min<std::size_t>(std::size_t(want < 0 ? 0 : want), m->size - m->pos);
  std::memcpy(buffer, m->data + m->pos, n);
  m->pos += n;
  *done = std::int32_t(n);
  *result = n > 0 ? 1 : 0;
}
void SeekCb(void*, void* context, std::int32_t distance, std::int32_t method, std::int32_t* result) {
  auto* m = static_cast<Memory*>(context);
  std::int64_t base = method == 0 ? 0 : method == 1 ? std::int64_t(m->pos) : std::int64_t(m->size);
  std::int64_t to = base + distance;
  if (to < 0 || to > std::int64_t(m->size)) {
    *result = -1;
    return;
  }
  m->pos = std::size_t(to);
  *result = std::int32_t(to);
}
void SizeCb(void*, void* context, std::int32_t* result) { *result = std::int32_t(static_cast<Memory*>(context)->size); }

std::uint32_t Get32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }

void CheckWav(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;  // nothing played (the input had no audio)
  unsigned char h[44];
  std::size_t got = std::fread(h, 1, sizeof h, f);
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  std::fclose(f);
  if (got != sizeof h || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0) Fail("no WAV header");
  if (Get32(h + 40) != std::uint32_t(size - 44) || Get32(h + 4) != std::uint32_t(size - 8)) Fail("WAV sizes wrong");
  unsigned channels = h[22] | h[23] << 8;
  if (channels < 1 || channels > 2 || (size - 44) % long(channels * 2) != 0) Fail("WAV frames broken");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A folder of this run's own, removed at the end.
  static char made[] = "/tmp/fuzz_mpegdll.XXXXXX";
  static const std::string folder = [] {
    if (!mkdtemp(made)) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return std::string(made);
  }();
  static const bool ready = init() != 0;
  if (!ready || size < 1) return 0;
  const std::uint8_t flags = data[0];
  ++data;
  --size;
  const std::string input = folder + "/in.mp3";
  const std::string wav = folder + "/out.wav";
  std::remove(wav.c_str());

  Memory memory{data, size};
  std::int32_t opened;
  if (flags & 1) {
    opened = Open(nullptr, 1, OpenCb, CloseCb, RestartCb, ReadCb, SeekCb, SizeCb, &memory);
  } else {
    std::FILE* f = std::fopen(input.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    opened = Open(input.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  if (opened == 0) {
    if (GetLength() < 0 || GetFrequency() <= 0) Fail("negative length or no rate");
    if (flags & 2) Seek(std::int32_t(flags >> 4) * 100);
    SetOutputDevice(2, wav.c_str());
    std::uint8_t ended = 0;
    const std::int32_t start = (flags & 4) ? 20 : 0;
    const std::int32_t end = (flags & 8) ? start + 50 : 0;
    if (Play(start, end, &ended) == 0) {
      // Decoding to a file runs far faster than real time; a stream that
      // still plays after two seconds is stopped.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (GetPlayerMode() == mpegdll::kModePlaying && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (GetCurrentPos() < 0) Fail("negative position");
      if (GetPlayerMode() == mpegdll::kModeEnded && !ended) Fail("ended without the end byte");
      Stop();
    }
  }
  Close();
  if ((flags & 1) && opened == 0 && !memory.closed) Fail("stream not closed");  // the stream is given back
  CheckWav(wav);
  return 0;
}

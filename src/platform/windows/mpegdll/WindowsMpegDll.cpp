// The decoder library's Windows parts: MP3 decoding through the Audio
// Compression Manager's MPEG Layer-3 codec (part of Windows, and of Wine),
// output through the wave mapper.
//
// The decoder reads the whole song into memory, skips an ID3v2 tag, finds
// the MPEG audio frames by their headers (which also gives the length) and
// hands them to the codec a few frames at a time.
#include <windows.h>
#include <mmreg.h>
#include <msacm.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <vector>

#include "mpegdll/MpegDllCore.h"

namespace mpegdll {
namespace {

// The bitrate is in kbit/s, size is the whole frame in bytes with its header, and samples counts
// per channel.
struct FrameInfo {
  int version;  // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
  int rate, channels, bitrate, size, samples;
};

// A Layer III frame header at p (4 bytes), or false.
bool ParseHeader(const std::uint8_t* p, FrameInfo& f) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  int v = (p[1] >> 3) & 3, layer = (p[1] >> 1) & 3, br = p[2] >> 4, sr = (p[2] >> 2) & 3, pad = (p[2] >> 1) & 1;
  // Drops the reserved version, layers other than III, the free-format and invalid bitrate indexes
  // and the reserved rate. This also keeps the table lookups below in range: br is 1 to 14 and sr
  // 0 to 2.
  if (v == 1 || layer != 1 || br == 0 || br == 15 || sr == 3) return false;
  static const int kBitrates1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const int kBitrates2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static const int kRates[] = {44100, 48000, 32000};
  f.version = v == 3 ? 1 : v == 2 ? 2 : 25;
  // MPEG-2 halves the MPEG-1 rates and MPEG-2.5 quarters them: 44100 becomes 22050 or 11025.
  f.rate = kRates[sr] / (f.version == 1 ? 1 : f.version == 2 ? 2 : 4);
  f.bitrate = (f.version == 1 ? kBitrates1 : kBitrates2)[br];
  f.channels = (p[3] >> 6) == 3 ? 1 : 2;
  f.samples = f.version == 1 ? 1152 : 576;
  // MPEG-1 at 128 kbit/s and 44100 Hz: 144 * 128 * 1000 / 44100 is 417 after truncation, or 418
  // with the padding byte. Load steps from header to header by this size.
  f.size = (f.version == 1 ? 144 : 72) * f.bitrate * 1000 / f.rate + pad;
  return f.size > 4;
}

// Load keeps the whole song in data_ and lists its frames in frames_. Read then takes PCM from the
// front of pcm_, and DecodeSome refills the back from the frame at next_. Load has to succeed
// before the other methods mean anything, because it sets info_ and opens the codec stream.
class AcmDecoder final : public Decoder {
 public:
  ~AcmDecoder() override { CloseStream(); }

  bool Load(std::string bytes) {
    data_ = std::move(bytes);
    const auto* d = reinterpret_cast<const std::uint8_t*>(data_.data());
    std::size_t n = data_.size(), pos = 0;
    // ID3v2 tags, possibly several, each with its syncsafe size.
    while (n - pos >= 10 && std::memcmp(d + pos, "ID3", 3) == 0) {
      // Syncsafe sizes carry seven bits in each byte: 00 00 02 01 means 2 * 128 + 1 = 257.
      std::size_t size = (std::size_t(d[pos + 6] & 0x7F) << 21) | (std::size_t(d[pos + 7] & 0x7F) << 14) |
                         (std::size_t(d[pos + 8] & 0x7F) << 7) | std::size_t(d[pos + 9] & 0x7F);
      pos += 10 + size + ((d[pos + 5] & 0x10) ? 10 : 0);
    }
    // Frames: the first header that a second one follows, then every frame
    // of the same kind to the end (damage is skipped by searching again).
    FrameInfo first{};
    bool found = false;
    while (pos + 4 <= n) {
      FrameInfo f;
      if (ParseHeader(d + pos, f)) {
        FrameInfo g;
        // Audio data can contain bytes that look like a header, so a header counts only if another
        // of the same rate stands where this frame ends. Near the end of the data, where no
        // further header fits, it counts by itself.
        bool confirmed = pos + f.size + 4 > n || (ParseHeader(d + pos + f.size, g) && g.rate == f.rate);
        // The codec stream is opened for one rate and channel count, so frames that differ from
        // the first are passed over. The bitrate may vary from frame to frame.
        if (confirmed && (!found || (f.rate == first.rate && f.channels == first.channels))) {
          if (!found) first = f;
          found = true;
          if (pos + std::size_t(f.size) > n) break;  // a truncated last frame is left out
          frames_.push_back({pos, std::size_t(f.size)});
          pos += std::size_t(f.size);
          continue;
        }
      }
      ++pos;
      if (!found && pos > 64 * 1024 + 10) break;  // not MP3 data
    }
    if (frames_.empty()) return false;
    // The first frame speaks for the whole song, so with a variable bitrate Bitrate gives only
    // that frame's value.
    info_ = first;
    return OpenStream();
  }

  int Rate() const override { return info_.rate; }
  int Channels() const override { return info_.channels; }
  int Bitrate() const override { return info_.bitrate; }
  int Layer() const override { return 3; }
  // A length frame is one sample for each channel, not an MPEG frame: 1000 MPEG-1 frames give
  // 1152000, about 26 seconds at 44100 Hz.
  std::int64_t LengthFrames() override { return std::int64_t(frames_.size()) * info_.samples; }

  // Decodes batch after batch until pcm_ holds enough or the frames run out. At the end of the
  // song the count falls below what was asked for, and then to 0.
  std::int64_t Read(std::uint8_t* out, std::size_t bytes) override {
    while (pcm_.size() < bytes && next_ < frames_.size()) {
      if (!DecodeSome()) return pcm_.empty() ? -1 : 0;
    }
    std::size_t take = std::min(bytes, pcm_.size());
    std::copy(pcm_.begin(), pcm_.begin() + std::ptrdiff_t(take), out);
    pcm_.erase(pcm_.begin(), pcm_.begin() + std::ptrdiff_t(take));
    return std::int64_t(take);
  }

  // Starts again at the first frame and throws away decoded sound up to the target. A Layer III
  // frame may use bits stored in earlier frames, so decoding cannot simply begin in the middle.
  // The cost grows with the position.
  bool SeekFrame(std::int64_t frame) override {
    CloseStream();
    pcm_.clear();
    next_ = 0;
    if (!OpenStream()) return false;
    // Two bytes for each 16-bit sample: frame 44100 in stereo is 176400 bytes, discarded as 65536,
    // 65536 and 45328.
    std::int64_t skipBytes = frame * info_.channels * 2;
    std::vector<std::uint8_t> sink(65536);
    while (skipBytes > 0) {
      std::int64_t got = Read(sink.data(), std::size_t(std::min<std::int64_t>(skipBytes, std::int64_t(sink.size()))));
      // A target beyond the end stops at the end, and the method still returns true.
      if (got <= 0) break;
      skipBytes -= got;
    }
    return true;
  }

 private:
  // Takes the formats from info_, which must be set first. Rate and channels are the same on both
  // sides, so the codec only decodes and does not resample.
  bool OpenStream() {
    MPEGLAYER3WAVEFORMAT in{};
    in.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    in.wfx.nChannels = WORD(info_.channels);
    in.wfx.nSamplesPerSec = DWORD(info_.rate);
    in.wfx.nAvgBytesPerSec = DWORD(info_.bitrate * 1000 / 8);
    in.wfx.nBlockAlign = 1;
    in.wfx.wBitsPerSample = 0;
    in.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    in.wID = MPEGLAYER3_ID_MPEG;
    in.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
    in.nBlockSize = WORD(info_.size);
    in.nFramesPerBlock = 1;
    in.nCodecDelay = 0;
    WAVEFORMATEX outFmt{};
    outFmt.wFormatTag = WAVE_FORMAT_PCM;
    outFmt.nChannels = WORD(info_.channels);
    outFmt.nSamplesPerSec = DWORD(info_.rate);
    outFmt.wBitsPerSample = 16;
    outFmt.nBlockAlign = WORD(info_.channels * 2);
    outFmt.nAvgBytesPerSec = outFmt.nSamplesPerSec * outFmt.nBlockAlign;
    if (acmStreamOpen(&stream_, nullptr, &in.wfx, &outFmt, nullptr, 0, 0, 0) != 0) {
      // Cleared so that CloseStream has nothing to close after a failed open.
      stream_ = nullptr;
      return false;
    }
    return true;
  }
  // Clearing the handle lets SeekFrame and the destructor both come here without closing a stream
  // twice.
  void CloseStream() {
    if (stream_) acmStreamClose(stream_, 0);
    stream_ = nullptr;
  }
  // Converts the next few frames; false when the codec refuses.
  bool DecodeSome() {
    // At most eight frames at a time: 20 frames go as 8, 8 and 4.
    std::size_t first = next_, last = std::min(frames_.size(), next_ + 8);
    std::string input;
    // Copying frame by frame leaves out damaged bytes between frames, which therefore never reach
    // the codec.
    for (std::size_t i = first; i < last; ++i) input.append(data_, frames_[i].first, frames_[i].second);
    // Moved on before the conversion, so a batch the codec refuses is not tried again by the next
    // Read.
    next_ = last;
    DWORD outSize = 0;
    // Where the codec names no size, the room is estimated with two frames to spare: eight stereo
    // MPEG-1 frames give 10 * 1152 * 2 * 2 = 46080 bytes.
    if (acmStreamSize(stream_, DWORD(input.size()), &outSize, ACM_STREAMSIZEF_SOURCE) != 0 || outSize == 0)
      outSize = DWORD((last - first + 2) * info_.samples * info_.channels * 2);
    std::vector<std::uint8_t> output(outSize + 65536);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = reinterpret_cast<LPBYTE>(input.data());
    h.cbSrcLength = DWORD(input.size());
    h.pbDst = output.data();
    h.cbDstLength = DWORD(output.size());
    if (acmStreamPrepareHeader(stream_, &h, 0) != 0) return false;
    MMRESULT r = acmStreamConvert(stream_, &h, ACM_STREAMCONVERTF_BLOCKALIGN);
    // Comes before the result is tested, so that the header is released on failure as well.
    acmStreamUnprepareHeader(stream_, &h, 0);
    if (r != 0) return false;
    // Only the bytes the codec reports as written are sound; the rest of the buffer is spare room.
    pcm_.insert(pcm_.end(), output.begin(), output.begin() + h.cbDstLengthUsed);
    return true;
  }

  std::string data_;
  // Offset and size of each frame within data_, so data_ must not change while these are in use.
  std::vector<std::pair<std::size_t, std::size_t>> frames_;
  FrameInfo info_{};
  HACMSTREAM stream_ = nullptr;
  std::size_t next_ = 0;
  // Decoded bytes that no Read has taken yet.
  std::deque<std::uint8_t> pcm_;
};

std::wstring WideName(const std::string& name) {
  // UTF-8 when it is valid UTF-8, else ANSI.
  for (UINT cp : {UINT(CP_UTF8), UINT(CP_ACP)}) {
    // With this flag malformed UTF-8 fails instead of being replaced, and that failure is what
    // leads to the ANSI pass.
    DWORD flags = cp == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    // A length of -1 makes the count include the terminator: "a.mp3" gives 6, and the resize below
    // cuts it back to 5.
    int n = MultiByteToWideChar(cp, flags, name.c_str(), -1, nullptr, 0);
    if (n <= 0) continue;
    std::wstring w(std::size_t(n), L'\0');
    MultiByteToWideChar(cp, flags, name.c_str(), -1, w.data(), n);
    w.resize(std::size_t(n - 1));
    return w;
  }
  return L"";
}

// Plays through a fixed set of buffers whose header flags say who holds them. Without
// WHDR_PREPARED a buffer has no sound queued, with WHDR_DONE as well it has been played, and with
// WHDR_PREPARED alone the device still has it and it must not be touched. The sink owns the device
// handle and the event.
class WaveOutSink final : public Sink {
 public:
  static constexpr int kBuffers = 4;  // of 100 ms each
  static constexpr DWORD kStallMs = 2000;
  WaveOutSink(HWAVEOUT out, HANDLE event, std::size_t bufferBytes) : out_(out), event_(event) {
    for (auto& b : buffers_) {
      b.data.resize(bufferBytes);
      b.header = {};
    }
  }
  ~WaveOutSink() override {
    // The reset hands back the buffers still queued. Until then they can be neither unprepared nor
    // freed, and the device would refuse to close.
    waveOutReset(out_);
    for (auto& b : buffers_)
      if (b.header.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(out_, &b.header, sizeof b.header);
    waveOutClose(out_);
    CloseHandle(event_);
  }
  bool Write(const std::uint8_t* pcm, std::size_t bytes) override {
    while (bytes > 0) {
      Buffer* free = nullptr;
      // The event is also signalled for things other than a finished buffer, such as the opening,
      // so the flags are looked at again after each wait. Each round counts as 100 ms even when
      // the wait ends early.
      for (DWORD waited = 0; !free; waited += 100) {
        for (auto& b : buffers_)
          if (!(b.header.dwFlags & WHDR_PREPARED) || (b.header.dwFlags & WHDR_DONE)) free = &b;
        if (free) break;
        // A device that stops taking sound fails the song rather than
        // holding the play thread (and a caller's Stop) for ever.
        if (waited >= kStallMs) return false;
        WaitForSingleObject(event_, 100);
      }
      // A played buffer must be unprepared before its header is cleared and filled again.
      if (free->header.dwFlags & WHDR_PREPARED) waveOutUnprepareHeader(out_, &free->header, sizeof free->header);
      // Longer input is spread over several buffers: with 17640 bytes each, 40000 bytes go as
      // 17640, 17640 and 4720.
      std::size_t n = std::min(bytes, free->data.size());
      std::memcpy(free->data.data(), pcm, n);
      free->header = {};
      free->header.lpData = reinterpret_cast<LPSTR>(free->data.data());
      free->header.dwBufferLength = DWORD(n);
      if (waveOutPrepareHeader(out_, &free->header, sizeof free->header) != MMSYSERR_NOERROR) return false;
      if (waveOutWrite(out_, &free->header, sizeof free->header) != MMSYSERR_NOERROR) return false;
      pcm += n;
      bytes -= n;
    }
    return true;
  }
  void SetPaused(bool paused) override {
    if (paused) waveOutPause(out_);
    else waveOutRestart(out_);
  }
  // Waits until the device has finished its buffers, but for no more than 2400 ms: the 400 ms that
  // can be queued plus the stall limit. A paused device therefore cannot hold the caller longer.
  void Drain() override {
    for (DWORD waited = 0; waited < kStallMs + kBuffers * 100; waited += 100) {
      bool busy = false;
      for (auto& b : buffers_)
        if ((b.header.dwFlags & WHDR_PREPARED) && !(b.header.dwFlags & WHDR_DONE)) busy = true;
      if (!busy) return;
      WaitForSingleObject(event_, 100);
    }
  }
  // The reset marks queued buffers as done, so the next Write finds them free.
  void Discard() override { waveOutReset(out_); }

 private:
  struct Buffer {
    std::vector<std::uint8_t> data;
    WAVEHDR header;
  };
  HWAVEOUT out_;
  HANDLE event_;
  Buffer buffers_[kBuffers];
};

}  // namespace

bool PlatformInit() { return true; }

// Returns null when the file does not open, holds no MP3 frames or the codec does not accept the
// format.
std::unique_ptr<Decoder> MakeFileDecoder(const std::string& fileName) {
  std::ifstream f(WideName(fileName).c_str(), std::ios::binary);
  if (!f) return nullptr;
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  auto d = std::make_unique<AcmDecoder>();
  if (!d->Load(std::move(bytes))) return nullptr;
  return d;
}

std::unique_ptr<Decoder> MakeStreamDecoder(StreamReader reader) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    std::int64_t n = reader.read(buffer, sizeof buffer);
    // The end and an error look the same here: what has arrived so far is decoded.
    if (n <= 0) break;
    bytes.append(buffer, std::size_t(n));
  }
  // The source is closed before decoding starts and whether or not it held a song; a reader
  // without a close function is allowed.
  if (reader.close) reader.close();
  auto d = std::make_unique<AcmDecoder>();
  if (!d->Load(std::move(bytes))) return nullptr;
  return d;
}

std::unique_ptr<Sink> MakeSoundSink(int rate, int channels) {
  WAVEFORMATEX fmt{};
  fmt.wFormatTag = WAVE_FORMAT_PCM;
  fmt.nChannels = WORD(channels);
  fmt.nSamplesPerSec = DWORD(rate);
  fmt.wBitsPerSample = 16;
  fmt.nBlockAlign = WORD(channels * 2);
  fmt.nAvgBytesPerSec = fmt.nSamplesPerSec * fmt.nBlockAlign;
  // Auto-reset, so each signal ends one wait in the sink.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HWAVEOUT out = nullptr;
  if (waveOutOpen(&out, WAVE_MAPPER, &fmt, DWORD_PTR(event), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
    CloseHandle(event);
    return nullptr;
  }
  // From here on the sink closes both handles. At 44100 Hz in stereo a buffer is 176400 / 10 =
  // 17640 bytes.
  return std::make_unique<WaveOutSink>(out, event, std::size_t(fmt.nAvgBytesPerSec / 10));  // 100 ms each
}

std::FILE* OpenFileForWriting(const std::string& fileName) { return _wfopen(WideName(fileName).c_str(), L"wb"); }

// Acts on the calling thread, so it has to be called from the thread whose priority is meant.
void ApplyThreadPriority(int priority) { SetThreadPriority(GetCurrentThread(), priority); }

}  // namespace mpegdll

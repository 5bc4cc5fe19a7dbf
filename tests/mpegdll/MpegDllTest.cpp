// Our decoder library itself, loaded as the music loads it, turning MP3
// songs into WAV files in PCM-file mode (no sound device needed): the tone
// and length come out right, the end byte is written, and damaged input
// (a missing file, a file that is not MP3, a truncated song, a 10 MB tag)
// gives an error code or a shorter song, never a hang.
//
// The same test runs against the Windows build under Wine; both must agree
// on the measures below (tone within 1 %, length within two MPEG frames
// plus the encoder's delay, loudness within 10 %).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "mpegdll/MpegDllApi.h"

namespace {

using namespace mpegdll;

struct Library {
  void* handle = nullptr;
  InitFn init;
  OpenFn open;
  PauseFn pause;
  VoidFn restart, stop, close;
  SetOutputDeviceFn setOutputDevice;
  PlayFn play;
  IntFn getPlayerMode, getCurrentPos, getLength, lastError;

  template <class F>
  void Get(const char* name, F& f) {
#ifdef _WIN32
    f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name)));
#else
    f = reinterpret_cast<F>(dlsym(handle, name));
#endif
    ASSERT_NE(reinterpret_cast<void*>(f), nullptr) << name;
  }
  void Load() {
#ifdef _WIN32
    handle = LoadLibraryA(MPEGDLL_PATH);
#else
    handle = dlopen(MPEGDLL_PATH, RTLD_NOW);
#endif
    ASSERT_NE(handle, nullptr) << MPEGDLL_PATH;
    Get("init", init);
    Get("Open", open);
    Get("Pause", pause);
    Get("Restart", restart);
    Get("Stop", stop);
    Get("Close", close);
    Get("SetOutputDevice", setOutputDevice);
    Get("Play", play);
    Get("GetPlayerMode", getPlayerMode);
    Get("GetCurrentPos", getCurrentPos);
    Get("GetLength", getLength);
    Get("LastError", lastError);
  }
};

std::string DataFile(const char* name) {
  const char* dir = std::getenv("IMAGESAVER_TEST_DATA");
  return std::string(dir ? dir : ".") + "/data/" + name;
}
std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}
std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("mpegdll-test-" + name)).string();
}

struct Wav {
  int rate = 0, channels = 0;
  std::vector<std::int16_t> left;  // first channel
  double Seconds() const { return rate ? double(left.size()) / rate : 0; }
  double Frequency() const {  // zero crossings of the loud part
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = 1; i < left.size(); ++i) {
      if ((left[i - 1] < 0) != (left[i] < 0) && std::abs(left[i]) + std::abs(left[i - 1]) > 200) {
        if (!first) first = i;
        last = i;
        ++crossings;
      }
    }
    return last > first ? (crossings - 1) / 2.0 / (double(last - first) / rate) : 0;
  }
  double Rms() const {
    double sum = 0;
    for (auto s : left) sum += double(s) * s;
    return left.empty() ? 0 : std::sqrt(sum / double(left.size()));
  }
};

Wav ReadWav(const std::string& path) {
  std::string b = ReadAll(path);
  Wav w;
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
  auto u16 = [&](size_t o) { return int(std::uint8_t(b[o]) | std::uint8_t(b[o + 1]) << 8); };
  auto u32 = [&](size_t o) { return std::uint32_t(u16(o)) | std::uint32_t(u16(o + 2)) << 16; };
  w.channels = u16(22);
  w.rate = int(u32(24));
  std::uint32_t size = u32(40);
  EXPECT_EQ(size, b.size() - 44) << "data size in the header";
  for (size_t o = 44; o + 2 * size_t(w.channels) <= b.size(); o += 2 * size_t(w.channels))
    w.left.push_back(std::int16_t(u16(o)));
  return w;
}

class MpegDllTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lib_.Load();
    ASSERT_EQ(lib_.init() & 0xFF, 1);
  }
  // Decodes `mp3` to a WAV file; false when the end byte never came.
  bool Decode(const std::string& mp3, const std::string& wav, int start = 0, int end = 0) {
    lib_.open(mp3.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (lib_.lastError() != 0) return false;
    lib_.setOutputDevice(kDevicePcmFile, wav.c_str());
    EXPECT_EQ(lib_.lastError(), 0);
    EXPECT_EQ(lib_.play(start, end, &endFlag_), 0);
    EXPECT_EQ(lib_.lastError(), 0);
    return WaitFor(endFlag_);
  }
  static bool WaitFor(volatile std::uint8_t& flag) {
    for (int i = 0; i < 1000 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return flag != 0;
  }
  static Library lib_;
  // The end byte lives as long as the player, as the component's does: the
  // library keeps its address from Play for every Restart.
  static std::uint8_t endFlag_;
};
Library MpegDllTest::lib_;
std::uint8_t MpegDllTest::endFlag_ = 0;

// The encoder adds its delay and padding; one MPEG-1 frame is 1152 samples.
constexpr double kSlack = (2 * 1152 + 1105) / 44100.0;

TEST_F(MpegDllTest, Mp3BecomesAWavOfTheRightToneAndLength) {
  std::string wav = TempPath("tone.wav");
  ASSERT_TRUE(Decode(DataFile("tone440.mp3"), wav));
  EXPECT_EQ(lib_.getPlayerMode(), kModeEnded);
  EXPECT_NEAR(lib_.getLength(), 1000, 1000 * kSlack);
  EXPECT_EQ(lib_.getCurrentPos(), lib_.getLength());  // same unit, at the end
  Wav w = ReadWav(wav);
  EXPECT_EQ(w.rate, 44100);
  EXPECT_EQ(w.channels, 2);
  EXPECT_GE(w.Seconds(), 1.0 - 0.01);
  EXPECT_LE(w.Seconds(), 1.0 + kSlack);
  EXPECT_NEAR(w.Frequency(), 440, 4.4);
  EXPECT_NEAR(w.Rms(), 0.5 * 32767 / std::sqrt(2.0), 0.1 * 11585);
  std::printf("decoded: %.4f s, %.2f Hz, rms %.0f\n", w.Seconds(), w.Frequency(), w.Rms());

  // An end position cuts the song; Restart plays it again from the start.
  ASSERT_TRUE(Decode(DataFile("tone440.mp3"), wav, 0, 500));
  EXPECT_NEAR(ReadWav(wav).Seconds(), 0.5, 0.01);
  endFlag_ = 0;  // as the player clears it before a restart
  lib_.restart();
  EXPECT_EQ(lib_.lastError(), 0);
  ASSERT_TRUE(WaitFor(endFlag_));  // written again at the end
  EXPECT_EQ(lib_.getPlayerMode(), kModeEnded);
  EXPECT_NEAR(ReadWav(wav).Seconds(), 0.5, 0.01);
  lib_.close();
  std::remove(wav.c_str());
}

// A VBR file without a Xing header (1 s of silence, then 2 s of noise, at
// 22050 Hz): its length is counted, not estimated from the quiet first
// frame's bitrate.
TEST_F(MpegDllTest, TheLengthOfAVbrFileWithoutAHeaderIsCounted) {
  ASSERT_EQ(lib_.open(DataFile("vbr3s_noxing.mp3").c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr),
            0);
  EXPECT_NEAR(lib_.getLength(), 3000, 3000 * 0.02 + 2 * 576 * 1000 / 22050);
  std::string wav = TempPath("vbr.wav");
  ASSERT_TRUE(Decode(DataFile("vbr3s_noxing.mp3"), wav));
  EXPECT_NEAR(ReadWav(wav).Seconds() * 1000, lib_.getLength(), 60);  // the length is what plays
  lib_.close();
  std::remove(wav.c_str());
}

TEST_F(MpegDllTest, DamagedInputGivesAnErrorOrAShorterSong) {
  std::string song = ReadAll(DataFile("tone440.mp3"));
  ASSERT_GT(song.size(), 1000u);
  std::string wav = TempPath("damaged.wav");

  // Missing file, a file that is not MP3: "Input stream error".
  std::string text = TempPath("notes.mp3");
  WriteAll(text, std::string(200000, 'x'));
  for (const std::string& bad : {TempPath("missing.mp3"), text}) {
    lib_.open(bad.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(lib_.lastError(), kInputError) << bad;
    EXPECT_EQ(lib_.getPlayerMode(), kModeClosed);
  }

  // Truncated in the middle of a frame: the first half plays and ends.
  std::string half = TempPath("half.mp3");
  WriteAll(half, song.substr(0, song.size() / 2 + 77));
  ASSERT_TRUE(Decode(half, wav));
  Wav w = ReadWav(wav);
  EXPECT_GT(w.Seconds(), 0.3);
  EXPECT_LT(w.Seconds(), 0.7);
  EXPECT_NEAR(w.Frequency(), 440, 4.4);

  // A 10 MB tag in front: the same song.
  std::string tagged = TempPath("tagged.mp3");
  const std::uint32_t tagSize = 10 * 1024 * 1024;
  std::string tag = "ID3\x03";
  tag += '\0';
  tag += '\0';
  for (int shift : {21, 14, 7, 0}) tag += char((tagSize >> shift) & 0x7F);
  tag += std::string(tagSize, '\0');
  WriteAll(tagged, tag + song);
  ASSERT_TRUE(Decode(tagged, wav));
  EXPECT_NEAR(ReadWav(wav).Seconds(), 1.0, kSlack);
  EXPECT_NEAR(ReadWav(wav).Frequency(), 440, 4.4);
  lib_.close();
  for (const std::string& f : {text, half, tagged, wav}) std::remove(f.c_str());
}

TEST_F(MpegDllTest, CallsInTheWrongStateOrWithoutOutput) {
  lib_.close();
  lib_.stop();
  EXPECT_EQ(lib_.lastError(), kWrongMode);
  lib_.pause(0);
  EXPECT_EQ(lib_.lastError(), kWrongMode);
  std::uint8_t flag = 0;
  lib_.play(0, 0, &flag);
  EXPECT_EQ(lib_.lastError(), kWrongMode);
  // PCM-file output without a file name: "Output device failure".
  lib_.open(DataFile("tone440.mp3").c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(lib_.lastError(), 0);
  lib_.setOutputDevice(kDevicePcmFile, "");
  lib_.play(0, 0, &flag);
  EXPECT_EQ(lib_.lastError(), kOutputFailure);
  EXPECT_EQ(lib_.getPlayerMode(), kModeStopped);
  lib_.close();
}

#ifdef _WIN32
// The wave mapper, whatever the machine has behind it (under Wine: no sound
// card): the song either cannot start ("Output device failure") or plays;
// either way Stop and Close come back, and a device that stops taking sound
// ends the song instead of holding the play thread.
TEST_F(MpegDllTest, TheSoundDeviceNeverHoldsStopOrClose) {
  lib_.open(DataFile("tone440.mp3").c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(lib_.lastError(), 0);
  lib_.setOutputDevice(kDeviceWaveMapper, "");
  endFlag_ = 0;
  lib_.play(0, 0, &endFlag_);
  int error = lib_.lastError();
  std::printf("wave mapper: error %d, mode %d\n", error, lib_.getPlayerMode());
  if (error == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int mode = lib_.getPlayerMode();
    EXPECT_TRUE(mode == kModePlaying || mode == kModeEnded) << mode;
    if (mode == kModePlaying) {
      lib_.stop();
      EXPECT_EQ(lib_.lastError(), 0);
      EXPECT_EQ(lib_.getPlayerMode(), kModeStopped);
    }
  } else {
    EXPECT_EQ(error, kOutputFailure);
    EXPECT_EQ(lib_.getPlayerMode(), kModeStopped);
  }
  lib_.close();
  EXPECT_EQ(lib_.getPlayerMode(), kModeClosed);
}
#endif

}  // namespace

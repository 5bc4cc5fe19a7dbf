// Background music, fast and light:
//  - decoding a 5-minute MP3 with our decoder library in PCM-file mode,
//    against Debian's `mpg123 -w` on the same file (ratio; goal <= 1.1);
//  - the show's step pacing while a song plays through the decoder player
//    into a sound server (a PulseAudio null sink started here), against the
//    pacing without music (ratio of the mean step intervals; goal within 5 %).
// Needs sox, lame, mpg123 and pulseaudio, and an X display for the pacing:
//   xvfb-run -s "-screen 0 1280x720x24" build/linux/bench/music/bench_music
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mpegdll/MpegDllApi.h"
#include "music/QorMp3Class.h"
#include "package/Package.h"
#include "platform/EventLoop.h"
#include "platform/Service.h"
#include "platform/linux/LinuxPlatform.h"
#include "settings/SaverSettings.h"
#include "show/FullscreenFormP.h"
#include "show/RunDovrascreen.h"

#include "ShowPace.h"

// Takes two measurements in sequence: wall-clock decoding times first, then step intervals with
// and without a song. The decoding part works without a display, so its figures are printed before
// the display check can end the run. Both parts share one directory under the system's temporary
// path, which holds the song, the WAV outputs, the show's pictures and the sound server's socket.
// The pacing part depends on order: the PULSE_ variables are set before the server is spawned and
// before this process plays anything, and the quiet pass runs before the song starts.
extern char** environ;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Keeps the shortest of the runs, since other work on the machine can only lengthen a wall time:
// 410, 395 and 402 ms give 395.
template <class F>
double Best(int runs, F f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    best = std::min(best, Ms(Clock::now() - t0));
  }
  return best;
}

double DecodeWithLibrary(const std::string& mp3, const std::string& wav) {
  // RTLD_NOW binds the library's functions here, so neither loading nor symbol lookup falls into
  // the timed runs; init() is left out of them too.
  void* h = dlopen(MPEGDLL_PATH, RTLD_NOW);
  if (!h) return -1;
  auto init = reinterpret_cast<mpegdll::InitFn>(dlsym(h, "init"));
  auto open = reinterpret_cast<mpegdll::OpenFn>(dlsym(h, "Open"));
  auto setOut = reinterpret_cast<mpegdll::SetOutputDeviceFn>(dlsym(h, "SetOutputDevice"));
  auto play = reinterpret_cast<mpegdll::PlayFn>(dlsym(h, "Play"));
  auto close = reinterpret_cast<mpegdll::VoidFn>(dlsym(h, "Close"));
  init();
  return Best(3, [&] {
    open(mp3.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    setOut(mpegdll::kDevicePcmFile, wav.c_str());
    volatile std::uint8_t flag = 0;
    // The decode counts as finished when the flag turns non-zero. Polling every 200 microseconds
    // or so adds little to a time measured in milliseconds.
    play(0, 0, const_cast<std::uint8_t*>(&flag));
    while (!flag) std::this_thread::sleep_for(std::chrono::microseconds(200));
    close();
  });
}

// Looks the program up in PATH and hands it this process's current environment. The argument
// pointers borrow from args, which outlives the call. Returns 0 when the spawn fails.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return 0;
  return pid;
}

}  // namespace

int main() {
  // Line buffering keeps the report in step with stderr and the child programs' output even when
  // stdout is a file or pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const fs::path dir = fs::temp_directory_path() / "imagesaver-bench-music";
  fs::create_directories(dir);
  const std::string mp3 = (dir / "five-minutes.mp3").string(), wav = (dir / "out.wav").string(),
                    ref = (dir / "ref.wav").string();
  // The song stays in the directory after the run, so later runs skip this slow step.
  if (!fs::exists(mp3)) {
    std::string cmd = "sox -n -r 44100 -c 2 -b 16 -t wav - synth 300 sine 220:880 pinknoise vol 0.3 2>/dev/null | "
                      "lame --quiet -b 192 - '" + mp3 + "'";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "could not make the song (sox, lame)\n");
      return 2;
    }
  }

  std::printf("Decoding a 5-minute MP3 (44.1 kHz stereo, 192 kbit/s) to a WAV file, best of 3\n");
  const double ours = DecodeWithLibrary(mp3, wav);
  // This time includes starting a shell and mpg123 on every run.
  const double theirs = Best(3, [&] { std::system(("mpg123 -q -w '" + ref + "' '" + mp3 + "'").c_str()); });
  std::printf("  our library, PCM-file mode: %8.1f ms\n", ours);
  std::printf("  mpg123 -w                 : %8.1f ms\n", theirs);
  std::printf("  ratio                     : %8.3f (goal <= 1.1)\n", ours / theirs);

  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "the pacing needs an X display: xvfb-run -s \"-screen 0 1280x720x24\" bench_music\n");
    return 0;
  }
  // A sound server of our own, with a null sink.
  const std::string pulse = (dir / "pulse").string();
  fs::create_directories(pulse);
  setenv("PULSE_RUNTIME_PATH", pulse.c_str(), 1);
  setenv("PULSE_STATE_PATH", pulse.c_str(), 1);
  setenv("PULSE_CONFIG_PATH", pulse.c_str(), 1);
  // Names the same socket that the server is told to open below, so this process's client reaches
  // that server.
  setenv("PULSE_SERVER", ("unix:" + pulse + "/native").c_str(), 1);
  // Staying in the foreground makes the returned pid the server's own, and the idle time of -1
  // keeps it alive through the quiet pass.
  pid_t server = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--load=module-null-sink sink_name=bench", "--load=module-native-protocol-unix socket=" +
                        pulse + "/native auth-anonymous=1"});
  std::this_thread::sleep_for(std::chrono::seconds(2));

  platform::linuxos::Install();
  bench::PaceShow pace(dir);
  show::TRunDovrascreen& runner = *pace.runner;

  const double quiet = bench::MeanStepMs(runner);
  settings::UseMciForMp3 = false;
  std::string song = mp3;
  music::PlaySong(song);
  // Sampled before the second pass; it adds a warning to the report, because a ratio near 1 means
  // nothing if no song was playing.
  const bool playing = music::Music().DecoderPlayer && music::Music().DecoderPlayer->IsPlaying();
  const double withMusic = bench::MeanStepMs(runner);
  music::FreeMusic();
  std::printf("\nStep pacing on 1280 x 720, EffectSpeed2 3 (Delay %d ms), 12 transitions each\n",
              runner.Display->Delay());
  std::printf("  mean step without music: %6.2f ms\n", quiet);
  std::printf("  mean step with music   : %6.2f ms%s\n", withMusic, playing ? "" : " (the song did not play!)");
  std::printf("  ratio                  : %6.3f (goal <= 1.05)\n", withMusic / quiet);
  // With a pid of 0, kill would signal this process's whole group, so a failed spawn must skip
  // this.
  if (server > 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
  }
  return 0;
}

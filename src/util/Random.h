// The one shared pseudo-random generator of the engine. Every random choice
// of the show (picture order, styles, placement, the classic random region
// builders) draws from it; the procedure styles save it, reseed it for a
// frame and restore it, so that their per-transition choices stay fixed
// without disturbing anybody else's sequence.
//
// The generator is a 32-bit linear congruential generator
// (state = state * 0x08088405 + 1) whose draws take the high half of
// state * n, which gives a uniform integer in 0 .. n - 1. It is small,
// fast, identical on every platform and its whole state is one integer.
// Main thread only.
#pragma once

#include <cstdint>

namespace util {

class SharedRandom {
 public:
  static std::uint32_t State();
  static void Restore(std::uint32_t state);
  static void Seed(std::uint32_t seed) { Restore(seed); }
  // Seeds from the clock (milliseconds since midnight and more).
  static void Randomize();
  // Uniform integer in 0 .. n - 1; 0 when n <= 0.
  static int Next(int n);
};

// Saves the generator on construction and restores it on destruction, also
// when the scope is left by an exception.
class SavedRandomState {
 public:
  SavedRandomState() : saved_(SharedRandom::State()) {}
  ~SavedRandomState() { SharedRandom::Restore(saved_); }
  SavedRandomState(const SavedRandomState&) = delete;
  SavedRandomState& operator=(const SavedRandomState&) = delete;

 private:
  std::uint32_t saved_;
};

}  // namespace util

/*
 * Steps one process-wide state word, which State(), Restore() and Randomize() read or replace
 * directly.
 */
#include "util/Random.h"

#include <chrono>

namespace util {
namespace {
std::uint32_t g_state = 0;
}

std::uint32_t SharedRandom::State() { return g_state; }
void SharedRandom::Restore(std::uint32_t state) { g_state = state; }

void SharedRandom::Randomize() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  g_state = std::uint32_t(ns ^ (ns >> 32));
}

int SharedRandom::Next(int n) {
  // The step comes before the range check, so a draw with n <= 0 also moves the sequence on.
  g_state = g_state * 0x08088405u + 1u;
  if (n <= 0) return 0;
  return int((std::uint64_t(g_state) * std::uint32_t(n)) >> 32);
}

}  // namespace util

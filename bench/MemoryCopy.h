// A full-frame copy that goes to memory: the reference of the frame-cost
// benchmarks beside the copy of a frame that may sit in the processor's
// cache. Each copy takes the next frame-sized block of a source and a
// destination pool, each several times the last-level cache, so no block is
// still cached when its turn comes again: its time is memory bandwidth's,
// steady from run to run where a cached copy's swings with what else the
// cache holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// The largest cache the kernel lists for the first processor (32 MB when
// it lists none).
inline std::size_t LastLevelCacheBytes() {
  std::size_t largest = 0;
  for (int index = 0; index < 8; ++index) {
    std::ifstream in("/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/size");
    std::size_t value = 0;
    std::string unit;
    if (!(in >> value)) continue;
    std::getline(in, unit);
    if (!unit.empty() && (unit[0] == 'K' || unit[0] == 'k')) value <<= 10;
    if (!unit.empty() && (unit[0] == 'M' || unit[0] == 'm')) value <<= 20;
    largest = std::max(largest, value);
  }
  return largest ? largest : std::size_t(32) << 20;
}

class MemoryCopy {
 public:
  explicit MemoryCopy(std::size_t frameBytes)
      : frame_(frameBytes),
        pool_(std::max(4 * LastLevelCacheBytes(), 3 * frameBytes) / frameBytes * frameBytes),
        src_(pool_, 0x5A),
        dst_(pool_, 0) {}

  std::size_t PoolBytes() const { return pool_; }

  // Copies one frame-sized block to the next place of the pools.
  void Copy() {
    std::memcpy(dst_.data() + at_, src_.data() + at_, frame_);
    at_ += frame_;
    if (at_ + frame_ > pool_) at_ = 0;
  }

 private:
  std::size_t frame_, pool_, at_ = 0;
  std::vector<unsigned char> src_, dst_;
};

}  // namespace bench

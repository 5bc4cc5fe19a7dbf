#include "transitions/ComplexRegion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace transitions {
namespace {

void PutInt(std::uint8_t* p, std::int32_t v) { std::memcpy(p, &v, 4); }
std::int32_t GetInt(const std::uint8_t* p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Every frame fills a fresh TComplexRegion with up to some 100,000
// rectangles. Its buffer grows in steps of 500 slots, but the memory behind
// it grows at least twofold, and a freed buffer is kept (one per thread) for
// the next one: otherwise each frame would copy the rectangles over and over
// and fault fresh pages in.
struct SpareBuffer {
  std::uint8_t* data = nullptr;
  std::size_t bytes = 0;
  ~SpareBuffer() { std::free(data); }
};
thread_local SpareBuffer tSpare;

}  // namespace

TComplexRegion::TComplexRegion() { Clear(); }

TComplexRegion::~TComplexRegion() { Clear(); }

void TComplexRegion::Clear() {
  if (FData != nullptr) {
    // Keep the larger of this buffer and the spare one.
    if (FReserved > tSpare.bytes) {
      std::swap(FData, tSpare.data);
      std::swap(FReserved, tSpare.bytes);
    }
    std::free(FData);
  }
  FData = nullptr;
  FReserved = 0;
  FNext = nullptr;
  FCount = 0;
  FCapacity = 0;
  FBounds = EmptyBounds;
}

void TComplexRegion::AddRect(int Left, int Top, int Right, int Bottom) {
  if (FCount == FCapacity) {
    const int capacity = FCapacity + Growth;
    const std::size_t need = 36 + RectSize * std::size_t(capacity);
    if (FData == nullptr && tSpare.bytes >= need) {
      FData = tSpare.data;
      FReserved = tSpare.bytes;
      tSpare.data = nullptr;
      tSpare.bytes = 0;
    }
    if (need > FReserved) {
      std::size_t bytes = std::max(need, 2 * FReserved);
      void* grown = std::realloc(FData, bytes);
      if (grown == nullptr) grown = std::realloc(FData, bytes = need);
      if (grown == nullptr) throw std::bad_alloc();  // FData is still valid and still ours
      FData = static_cast<std::uint8_t*>(grown);
      FReserved = bytes;
    }
    FCapacity = capacity;
    FNext = FData + HeaderSize + RectSize * std::size_t(FCount);
  }
  PutInt(FNext, Left);
  PutInt(FNext + 4, Top);
  PutInt(FNext + 8, Right);
  PutInt(FNext + 12, Bottom);
  FNext += RectSize;
  ++FCount;
  if (Left < FBounds.Left) FBounds.Left = Left;
  if (Top < FBounds.Top) FBounds.Top = Top;
  if (Right > FBounds.Right) FBounds.Right = Right;
  if (Bottom > FBounds.Bottom) FBounds.Bottom = Bottom;
}

gfx::Rect TComplexRegion::RectAt(int index) const {
  const std::uint8_t* p = FData + HeaderSize + RectSize * std::size_t(index);
  return {GetInt(p), GetInt(p + 4), GetInt(p + 8), GetInt(p + 12)};
}

std::optional<gfx::Region> TComplexRegion::CreateRegion() {
  if (FData == nullptr) return std::nullopt;
  // The header as the system's region-data call reads it.
  PutInt(FData + 0, std::int32_t(HeaderSize));
  PutInt(FData + 4, 1);  // rectangles
  PutInt(FData + 8, FCount);
  PutInt(FData + 12, std::int32_t(RectSize));
  PutInt(FData + 16, FBounds.Left);
  PutInt(FData + 20, FBounds.Top);
  PutInt(FData + 24, FBounds.Right);
  PutInt(FData + 28, FBounds.Bottom);
  // Read the rectangles back from the buffer, count taken from the header.
  const int count = GetInt(FData + 8);
  thread_local std::vector<gfx::Rect> rects;  // reused: regions are rebuilt every frame
  rects.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) rects[std::size_t(i)] = RectAt(i);
  return gfx::Region::FromRects(rects.data(), rects.size());
}

}  // namespace transitions

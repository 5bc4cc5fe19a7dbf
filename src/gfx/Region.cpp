// Regions as y-x banded boxes. Every operation produces the canonical form:
// bands sorted by top, boxes of a band sorted by x and never touching, and
// two vertically adjacent bands with the same spans merged into one. Two
// regions covering the same pixels therefore have the same boxes.
//
// Pixel rules of the shapes (what the system's regions give):
// - rectangles: the pixels (x, y) with Left <= x < Right, Top <= y < Bottom;
// - polygons (winding rule): a pixel belongs to the polygon when its
//   top-left corner (x, y) has a non-zero winding number; a corner lying
//   exactly on a slanted edge counts as right of that edge (so it is in on
//   a left edge and out on a right one). With integer vertices an
//   axis-aligned polygon covers exactly the rectangle it outlines, and two
//   polygons sharing an edge never share a pixel;
// - rounded rectangles and ellipses: the box less its last column and row,
//   minus four corners cut along an integer midpoint ellipse walk (see
//   CornerInsets). Everything is decided in exact integer arithmetic, so
//   the pixels are the same on every platform and compiler.
//
// Shapes are clipped to the square [-2^18, 2^18] on both axes (far beyond
// any frame): huge or extreme coordinates neither overflow nor make the
// scan conversion run over billions of rows.
#include "gfx/Region.h"
#include "gfx/WideInt.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace gfx {
namespace {

constexpr std::int64_t kLimit = std::int64_t(1) << 18;
// Corner geometry of rounded rectangles is clamped to this range first so
// that its squared products stay inside 128 bits.
constexpr std::int64_t kGeomLimit = std::int64_t(1) << 28;

using i128 = WideInt;

int ClampCoord(std::int64_t v) {
  return int(std::clamp<std::int64_t>(v, -kLimit, kLimit));
}

struct Span {
  int l, r;
};

// Box storage of regions that went away, kept for the next regions built
// on the same thread. A frame's region can hold tens of thousands of boxes;
// such a block is too big for the allocator's free lists and would come
// fresh from the system (and be faulted in page by page) every frame.
// Small blocks are left to the allocator.
class BoxPool {
 public:
  static constexpr std::size_t kMinKept = 2048;  // boxes
  static constexpr std::size_t kSlots = 6;

  ~BoxPool() { gone_ = true; }

  // An empty vector that can hold at least n boxes.
  std::vector<Rect> Take(std::size_t n) {
    std::size_t best = free_.size();
    for (std::size_t i = 0; i < free_.size(); ++i)
      if (free_[i].capacity() >= n &&
          (best == free_.size() || free_[i].capacity() < free_[best].capacity()))
        best = i;
    std::vector<Rect> v;
    if (best < free_.size()) {
      v = std::move(free_[best]);
      free_[best] = std::move(free_.back());
      free_.pop_back();
      v.clear();
    }
    v.reserve(n);
    return v;
  }

  void Give(std::vector<Rect>&& v) {
    if (v.capacity() < kMinKept) return;
    if (free_.size() < kSlots) {
      free_.push_back(std::move(v));
      return;
    }
    // Full: the new block replaces the smallest one kept if it is larger.
    auto smallest = std::min_element(free_.begin(), free_.end(), [](const auto& a, const auto& b) {
      return a.capacity() < b.capacity();
    });
    if (smallest->capacity() < v.capacity()) *smallest = std::move(v);
  }

  // Regions destroyed during thread exit, after the pool itself, must not
  // touch it; the flag is trivially destructible and stays readable.
  static bool Gone() { return gone_; }

 private:
  static thread_local bool gone_;
  std::vector<std::vector<Rect>> free_;
};

thread_local bool BoxPool::gone_ = false;
thread_local BoxPool tBoxPool;

// Appends bands row by row (or band by band) in increasing y, merging a new
// band into the previous one when it continues it with identical spans.
//
// The bands are collected in a per-thread scratch buffer and handed over at
// the end in one allocation of the exact size: regions are rebuilt every
// frame, and growing a fresh vector each time costs more in page faults
// than the band work itself.
class BandWriter {
 public:
  explicit BandWriter(std::vector<Rect>& result) : out_(Scratch()), result_(result) {
    out_.clear();
  }
  // Hands the bands over to the result; call once, at the end.
  void Finish() {
    result_ = tBoxPool.Take(out_.size());
    result_.assign(out_.begin(), out_.end());
  }
  BandWriter(const BandWriter&) = delete;
  BandWriter& operator=(const BandWriter&) = delete;

  void Add(int top, int bottom, const std::vector<Span>& spans) {
    if (spans.empty() || bottom <= top) return;
    if (lastStart_ != SIZE_MAX && out_.back().Bottom == top &&
        out_.size() - lastStart_ == spans.size()) {
      bool same = true;
      for (std::size_t i = 0; i < spans.size(); ++i) {
        const Rect& b = out_[lastStart_ + i];
        if (b.Left != spans[i].l || b.Right != spans[i].r) {
          same = false;
          break;
        }
      }
      if (same) {
        for (std::size_t i = lastStart_; i < out_.size(); ++i) out_[i].Bottom = bottom;
        return;
      }
    }
    lastStart_ = out_.size();
    for (const Span& s : spans) out_.push_back({s.l, top, s.r, bottom});
  }

 private:
  static std::vector<Rect>& Scratch() {
    thread_local std::vector<Rect> scratch;
    return scratch;
  }
  std::vector<Rect>& out_;
  std::vector<Rect>& result_;
  std::size_t lastStart_ = SIZE_MAX;
};

// Sorts spans by left edge and merges overlapping or touching ones.
void NormalizeSpans(std::vector<Span>& spans) {
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.l < b.l; });
  std::size_t n = 0;
  for (const Span& s : spans) {
    if (s.r <= s.l) continue;
    if (n > 0 && s.l <= spans[n - 1].r) {
      spans[n - 1].r = std::max(spans[n - 1].r, s.r);
    } else {
      spans[n++] = s;
    }
  }
  spans.resize(n);
}

enum class Op { Union, Intersect, Subtract, Xor };

constexpr bool Apply(Op op, bool a, bool b) {
  switch (op) {
    case Op::Union: return a || b;
    case Op::Intersect: return a && b;
    case Op::Subtract: return a && !b;
    case Op::Xor: return a != b;
  }
  return false;
}

// Combines the spans of one band of each operand (either may be absent).
// The operation is a template argument: this loop runs once per box edge.
template <Op op>
void CombineSpans(const Rect* a, std::size_t na, const Rect* b, std::size_t nb,
                  std::vector<Span>& out) {
  out.clear();
  std::size_t i = 0, j = 0;  // boundary indices: 2k = left of box k, 2k+1 = right
  bool inA = false, inB = false, inside = false;
  int start = 0;
  while (i < 2 * na || j < 2 * nb) {
    int xa = i < 2 * na ? ((i & 1) ? a[i / 2].Right : a[i / 2].Left) : INT_MAX;
    int xb = j < 2 * nb ? ((j & 1) ? b[j / 2].Right : b[j / 2].Left) : INT_MAX;
    int x = std::min(xa, xb);
    if (xa == x) {
      inA = !(i & 1);
      ++i;
    }
    if (xb == x) {
      inB = !(j & 1);
      ++j;
    }
    bool now = Apply(op, inA, inB);
    if (now != inside) {
      if (now) {
        start = x;
      } else {
        out.push_back({start, x});
      }
      inside = now;
    }
  }
}

std::size_t BandEnd(const std::vector<Rect>& boxes, std::size_t start) {
  std::size_t e = start + 1;
  while (e < boxes.size() && boxes[e].Top == boxes[start].Top) ++e;
  return e;
}

template <Op op>
std::vector<Rect> Combine(const std::vector<Rect>& A, const std::vector<Rect>& B) {
  std::vector<Rect> out;
  BandWriter writer(out);
  thread_local std::vector<Span> spans;
  std::size_t ia = 0, ib = 0;
  std::size_t ea = A.empty() ? 0 : BandEnd(A, 0);
  std::size_t eb = B.empty() ? 0 : BandEnd(B, 0);
  std::int64_t y = INT64_MIN;
  while (ia < A.size() || ib < B.size()) {
    if (op == Op::Intersect && (ia >= A.size() || ib >= B.size())) break;
    if (op == Op::Subtract && ia >= A.size()) break;
    bool hasA = ia < A.size(), hasB = ib < B.size();
    std::int64_t ta = hasA ? std::max<std::int64_t>(A[ia].Top, y) : INT64_MAX;
    std::int64_t tb = hasB ? std::max<std::int64_t>(B[ib].Top, y) : INT64_MAX;
    std::int64_t top = std::min(ta, tb);
    bool actA = hasA && ta == top, actB = hasB && tb == top;
    std::int64_t bottom = INT64_MAX;
    if (hasA) bottom = std::min<std::int64_t>(bottom, actA ? A[ia].Bottom : ta);
    if (hasB) bottom = std::min<std::int64_t>(bottom, actB ? B[ib].Bottom : tb);
    CombineSpans<op>(actA ? &A[ia] : nullptr, actA ? ea - ia : 0, actB ? &B[ib] : nullptr,
                 actB ? eb - ib : 0, spans);
    writer.Add(int(top), int(bottom), spans);
    y = bottom;
    if (hasA && A[ia].Bottom <= y) {
      ia = ea;
      if (ia < A.size()) ea = BandEnd(A, ia);
    }
    if (hasB && B[ib].Bottom <= y) {
      ib = eb;
      if (ib < B.size()) eb = BandEnd(B, ib);
    }
  }
  writer.Finish();
  return out;
}


// Sorts the rectangles by Top and lists the distinct y edges (tops and
// bottoms) in increasing order. Frame regions span a few thousand rows but
// are made of tens of thousands of rectangles, so when the rows are few
// compared with the rectangles a counting sort over the rows replaces the
// comparison sorts. The order of rectangles with equal tops does not
// matter to the sweep.
void SortByTopAndCollectEdges(std::vector<Rect>& rs, std::vector<int>& ys) {
  thread_local std::vector<Rect> sorted;
  thread_local std::vector<std::uint32_t> count;  // per row: rectangles starting there
  thread_local std::vector<std::uint8_t> edge;    // per row: some edge lies there
  int lo = INT_MAX, hi = INT_MIN;
  for (const Rect& r : rs) {
    lo = std::min(lo, r.Top);
    hi = std::max(hi, r.Bottom);
  }
  const std::size_t rows = std::size_t(std::int64_t(hi) - lo) + 1;
  ys.clear();
  if (rows > 4 * rs.size() + 4096) {
    std::sort(rs.begin(), rs.end(), [](const Rect& a, const Rect& b) { return a.Top < b.Top; });
    ys.reserve(rs.size() * 2);
    for (const Rect& r : rs) {
      ys.push_back(r.Top);
      ys.push_back(r.Bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    return;
  }
  count.assign(rows + 1, 0);
  edge.assign(rows, 0);
  for (const Rect& r : rs) {
    ++count[std::size_t(r.Top - lo) + 1];
    edge[std::size_t(r.Top - lo)] = 1;
    edge[std::size_t(r.Bottom - lo)] = 1;
  }
  for (std::size_t i = 1; i <= rows; ++i) count[i] += count[i - 1];  // first slot of each row
  sorted.resize(rs.size());
  for (const Rect& r : rs) sorted[count[std::size_t(r.Top - lo)]++] = r;
  rs.swap(sorted);
  for (std::size_t i = 0; i < rows; ++i)
    if (edge[i]) ys.push_back(int(std::int64_t(lo) + std::int64_t(i)));
}

std::uint64_t ISqrt(std::uint64_t v) {
  std::uint64_t r = std::uint64_t(std::sqrt(double(v)));
  while (r > 0 && r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

// floor((p q - s) / d) for d > 0, exact. The product needs the wide type
// only when `wide` is set.
std::int64_t FloorDivProduct(std::int64_t p, std::int64_t q, std::int64_t s, std::int64_t d,
                             bool wide) {
  if (wide) return std::int64_t(i128::FloorDivMod(i128(p) * q - s, d).quotient);
  const std::int64_t n = p * q - s;
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

std::int64_t CeilHalf(std::int64_t v) { return v >= 0 ? (v + 1) / 2 : -((-v) / 2); }

// The corner curve of rounded rectangles and ellipses: a quarter of the
// ellipse whose box is ea + 1 pixels wide and eb + 1 rows high, traced
// pixel by pixel from its middle row (v = 0, no inset) outwards as an
// integer midpoint ellipse walk traces it, and written as the inset of each
// row: Inset(v) pixels are cut off on each side of row v.
//
// With the curve f(X, Y) = eb^2 X^2 + ea^2 Y^2 - ea^2 eb^2 in doubled
// coordinates (X = 0 on the middle column, Y = 0 on the middle line) and
// b1 = eb mod 2, the walk steps inwards past the boundary of columns u and
// u + 1 while that boundary lies outside the curve on row v + 1:
//   xOut(u, v):  eb^2 ((ea - 1 - 2u)^2 + 1) + ea^2 (2v + b1 + 2)^2 >= ea^2 eb^2,
// and moves on to row v + 1 once the centre of column u + 1 on the line
// between the rows lies inside:
//   yIn(u, v):   eb^2 (ea - 2 - 2u)^2 + ea^2 ((2v + b1 + 1)^2 + 1) <= ea^2 eb^2.
// Both tests change monotonically with u and v, so every row's inset has a
// closed form of its own:
//   Inset(0) = 0,
//   Inset(v) = e + [xOut(e, v - 1)],  e = max(T(v - 2), C(v - 1)),
// where T(v) is the first u with xOut(u, v) false (T(-1) = 0) and C(v) the
// first u with yIn(u, v) true. The walk stops once its inset passes the
// middle column: row v is reached only while both exist and 2e <= ea. A
// narrow, tall curve stops before its last rows; those keep the inset of
// the last row reached, so the shape goes on straight up to its box.
// Writes the insets of v = vMin .. vMax.
void CornerInsets(std::int64_t ea, std::int64_t eb, std::int64_t vMin, std::int64_t vMax,
                  std::vector<std::int64_t>& out) {
  // ea, eb < 2^30: their squares fit 64 bits and only products of two
  // squares may need the wide type (small corners, the usual case, do not).
  const bool wide = ea >= (std::int64_t(1) << 15) || eb >= (std::int64_t(1) << 15);
  const std::int64_t ea2 = ea * ea, eb2 = eb * eb, b1 = eb & 1;
  constexpr std::int64_t kNone = -1;
  // xOut(u, v) is false exactly when (ea - 1 - 2u)^2 <= M(v).
  auto M = [&](std::int64_t v) {
    const std::int64_t y = 2 * v + b1 + 2;
    return FloorDivProduct(ea2, eb2 - y * y, 1, eb2, wide) - 1;
  };
  // yIn(u, v) holds exactly when (ea - 2 - 2u)^2 <= N(v).
  auto N = [&](std::int64_t v) {
    const std::int64_t y = 2 * v + b1 + 1;
    return FloorDivProduct(ea2, eb2 - y * y - 1, 0, eb2, wide);
  };
  // The first u >= 0 with |c - 2u| <= isqrt(m), or kNone.
  auto firstWithin = [](std::int64_t c, std::int64_t m) {
    if (m < 0) return kNone;
    const std::int64_t k = std::int64_t(ISqrt(std::uint64_t(m)));
    const std::int64_t u = std::max<std::int64_t>(0, CeilHalf(c - k));
    return c - 2 * u >= -k ? u : kNone;
  };
  // The inset of row v, or kNone when the walk does not reach it.
  auto inset = [&](std::int64_t v) {
    if (v == 0) return std::int64_t(0);
    const std::int64_t t = v == 1 ? 0 : firstWithin(ea - 1, M(v - 2));
    const std::int64_t c = firstWithin(ea - 2, N(v - 1));
    if (t == kNone || c == kNone) return kNone;
    const std::int64_t e = std::max(t, c);
    if (2 * e > ea) return kNone;
    const std::int64_t s = ea - 1 - 2 * e, m = M(v - 1);
    return e + (m >= 0 && s * s <= m ? 0 : 1);
  };
  std::int64_t last = kNone;  // inset of the last row reached, once one is not
  for (std::int64_t v = vMin; v <= vMax; ++v) {
    std::int64_t i = last == kNone ? inset(v) : kNone;
    if (i == kNone) {
      if (last == kNone) {
        // The rows reached are 0 .. w for some w < v: find w.
        std::int64_t lo = 0, hi = v - 1;
        while (lo < hi) {
          const std::int64_t mid = lo + (hi - lo + 1) / 2;
          if (inset(mid) != kNone) lo = mid;
          else hi = mid - 1;
        }
        last = inset(lo);
      }
      i = last;
    }
    out.push_back(i);
  }
}

}  // namespace

namespace {
const Region::ShapeBuilders* gShapeBuilders = nullptr;
}  // namespace

void Region::SetShapeBuildersForTesting(const ShapeBuilders* builders) { gShapeBuilders = builders; }

Region::~Region() {
  if (boxes_.capacity() >= BoxPool::kMinKept && !BoxPool::Gone()) tBoxPool.Give(std::move(boxes_));
}

Region Region::FromRect(int left, int top, int right, int bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  Rect r{ClampCoord(left), ClampCoord(top), ClampCoord(right), ClampCoord(bottom)};
  Region out;
  if (!r.IsEmpty()) out.boxes_.push_back(r);
  return out;
}

Region Region::FromRects(const Rect* rects, std::size_t count) {
  // Sweep down the y edges of all rectangles; in each slice between two
  // consecutive edges the rectangles covering it give the spans.
  // Scratch buffers are kept per thread: regions are rebuilt every frame and
  // reusing them spares the allocator and the page faults of fresh memory.
  // The rectangles covering the current slice, by value (what the sweep
  // reads of them, side by side in memory) and kept sorted by Left so that
  // each slice's spans come out in one merging pass.
  struct Active {
    int Left, Right, Bottom;
  };
  thread_local std::vector<Rect> rs;
  thread_local std::vector<int> ys;
  thread_local std::vector<Active> active, incoming, merged;
  thread_local std::vector<Span> spans;
  rs.clear();
  ys.clear();
  active.clear();
  rs.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Rect& s = rects[i];
    if (s.Right <= s.Left || s.Bottom <= s.Top) continue;
    Rect c{ClampCoord(s.Left), ClampCoord(s.Top), ClampCoord(s.Right), ClampCoord(s.Bottom)};
    if (!c.IsEmpty()) rs.push_back(c);
  }
  Region out;
  if (rs.empty()) return out;
  SortByTopAndCollectEdges(rs, ys);

  BandWriter writer(out.boxes_);
  std::size_t next = 0;
  auto byLeft = [](const Active& a, const Active& b) { return a.Left < b.Left; };
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    int y0 = ys[k], y1 = ys[k + 1];
    std::erase_if(active, [y0](const Active& a) { return a.Bottom <= y0; });
    if (next < rs.size() && rs[next].Top <= y0) {
      incoming.clear();
      for (; next < rs.size() && rs[next].Top <= y0; ++next)
        incoming.push_back({rs[next].Left, rs[next].Right, rs[next].Bottom});
      std::sort(incoming.begin(), incoming.end(), byLeft);
      merged.resize(active.size() + incoming.size());
      std::merge(active.begin(), active.end(), incoming.begin(), incoming.end(), merged.begin(),
                 byLeft);
      std::swap(active, merged);
    }
    if (active.empty()) continue;
    spans.clear();
    for (const Active& r : active) {
      if (!spans.empty() && r.Left <= spans.back().r) {
        spans.back().r = std::max(spans.back().r, r.Right);
      } else {
        spans.push_back({r.Left, r.Right});
      }
    }
    writer.Add(y0, y1, spans);
  }
  writer.Finish();
  return out;
}

Region Region::FromPolygon(const Point* points, std::size_t count) {
  if (gShapeBuilders) return gShapeBuilders->Polygon(points, count);
  Region out;
  if (count < 3) return out;

  struct Edge {
    std::int64_t x0, y0, y1;  // upper end (x0, y0); rows y0 .. y1 - 1
    std::int64_t dx, dy;      // dy > 0
    int dir;
    // Incremental state: first pixel at or right of the crossing = x0 + q + (rem != 0).
    std::int64_t q = 0, rem = 0, qStep = 0, remStep = 0;
    std::int64_t Start() const { return x0 + q + (rem != 0 ? 1 : 0); }
  };
  std::vector<Edge> edges;
  std::int64_t ymin = INT64_MAX, ymax = INT64_MIN;
  for (std::size_t i = 0; i < count; ++i) {
    Point p = points[i], q = points[(i + 1) % count];
    if (p.y == q.y) continue;
    Edge e;
    e.dir = q.y > p.y ? 1 : -1;
    if (q.y < p.y) std::swap(p, q);
    e.x0 = p.x;
    e.y0 = p.y;
    e.y1 = q.y;
    e.dx = std::int64_t(q.x) - p.x;
    e.dy = std::int64_t(q.y) - p.y;
    ymin = std::min(ymin, e.y0);
    ymax = std::max(ymax, e.y1);
    edges.push_back(e);
  }
  if (edges.empty()) return out;
  ymin = std::max(ymin, -kLimit);
  ymax = std::min(ymax, kLimit);
  if (ymin >= ymax) return out;

  // Row y samples the line through the pixels' top-left corners: the edge
  // crosses it at X = x0 + (y - y0) dx / dy, and the first pixel at or right
  // of the crossing is x0 + ceil((y - y0) dx / dy).
  auto startAt = [](Edge& e, std::int64_t y) {
    const i128 num = i128(y - e.y0) * e.dx;
    const auto start = i128::FloorDivMod(num, e.dy);
    e.q = std::int64_t(start.quotient);
    e.rem = start.remainder;
    const auto step = i128::FloorDivMod(i128(e.dx), e.dy);
    e.qStep = std::int64_t(step.quotient);
    e.remStep = step.remainder;
  };

  std::sort(edges.begin(), edges.end(),
            [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  std::vector<Edge*> active;
  struct Crossing {
    std::int64_t x;
    int dir;
  };
  std::vector<Crossing> xs;
  std::vector<Span> spans;
  BandWriter writer(out.boxes_);
  std::size_t next = 0;
  for (std::int64_t y = ymin; y < ymax; ++y) {
    std::erase_if(active, [y](const Edge* e) { return e->y1 <= y; });
    while (next < edges.size() && edges[next].y0 <= y) {
      Edge& e = edges[next++];
      if (e.y1 <= y) continue;
      startAt(e, y);
      active.push_back(&e);
    }
    if (active.empty()) {
      // Skip straight to the next edge that starts.
      if (next < edges.size()) y = std::min(ymax, edges[next].y0) - 1;
      else break;
      continue;
    }
    xs.clear();
    for (Edge* e : active) xs.push_back({e->Start(), e->dir});
    std::sort(xs.begin(), xs.end(),
              [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    spans.clear();
    int wind = 0;
    for (std::size_t k = 0; k < xs.size(); ++k) {
      int before = wind;
      wind += xs[k].dir;
      if (before == 0 && wind != 0) {
        spans.push_back({ClampCoord(xs[k].x), 0});
      } else if (before != 0 && wind == 0) {
        spans.back().r = ClampCoord(xs[k].x);
        if (spans.back().r <= spans.back().l) spans.pop_back();
      }
    }
    NormalizeSpans(spans);
    writer.Add(int(y), int(y + 1), spans);
    for (Edge* e : active) {
      e->q += e->qStep;
      e->rem += e->remStep;
      if (e->rem >= e->dy) {
        e->rem -= e->dy;
        ++e->q;
      }
    }
  }
  writer.Finish();
  return out;
}

Region Region::FromRoundRect(int left, int top, int right, int bottom, int ellipseWidth,
                             int ellipseHeight) {
  if (gShapeBuilders) return gShapeBuilders->RoundRect(left, top, right, bottom, ellipseWidth, ellipseHeight);
  std::int64_t l = std::clamp<std::int64_t>(left, -kGeomLimit, kGeomLimit);
  std::int64_t t = std::clamp<std::int64_t>(top, -kGeomLimit, kGeomLimit);
  std::int64_t r = std::clamp<std::int64_t>(right, -kGeomLimit, kGeomLimit);
  std::int64_t b = std::clamp<std::int64_t>(bottom, -kGeomLimit, kGeomLimit);
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // The shape leaves out the last column and the last row of the box.
  --r;
  --b;
  // A corner ellipse larger than the box is cut to its size, which turns
  // the whole shape into an ellipse; one narrower than two pixels leaves
  // the plain (reduced) rectangle, put in order like any rectangle.
  const std::int64_t ew = std::min<std::int64_t>(std::abs(std::int64_t(ellipseWidth)), r - l);
  const std::int64_t eh = std::min<std::int64_t>(std::abs(std::int64_t(ellipseHeight)), b - t);
  if (ew < 2 || eh < 2) return FromRect(int(l), int(t), int(r), int(b));

  // Corner rows, counted outwards from the ellipse's middle: row v of the
  // top corners is t + floor(eb / 2) - v, row v of the bottom ones is
  // b - eh + ceil(eb / 2) + v, for v = 0 .. floor(eb / 2); both are cut in
  // by Inset(v) pixels on each side.
  const std::int64_t ea = ew - 1, eb = eh - 1;
  const std::int64_t half = eb / 2;
  const std::int64_t topMid = t + half, bottomMid = b - eh + (eb + 1) / 2;
  // Only the rows inside the coordinate square are made.
  const std::int64_t y0 = std::max(t, -kLimit), y1 = std::min(b, kLimit);
  if (y0 >= y1) return Region();
  // The range of v whose rows are made.
  std::int64_t vMin = INT64_MAX, vMax = -1;
  if (y0 <= topMid) {
    vMin = topMid - std::min(y1 - 1, topMid);
    vMax = topMid - y0;
  }
  if (const std::int64_t first = std::max({y0, bottomMid, topMid + 1}); first < y1) {
    vMin = std::min(vMin, first - bottomMid);
    vMax = std::max(vMax, y1 - 1 - bottomMid);
  }
  thread_local std::vector<std::int64_t> insets;
  insets.clear();
  if (vMax >= vMin) CornerInsets(ea, eb, vMin, vMax, insets);

  Region out;
  BandWriter writer(out.boxes_);
  std::vector<Span> spans(1);
  auto cornerRow = [&](std::int64_t y, std::int64_t v) {
    const std::int64_t u = insets[std::size_t(v - vMin)];
    spans[0] = {ClampCoord(l + u), ClampCoord(r - u)};
    if (spans[0].r > spans[0].l) writer.Add(int(y), int(y + 1), spans);
  };
  std::int64_t y = y0;
  for (; y < y1 && y <= topMid; ++y) cornerRow(y, topMid - y);
  // Rows between the two corners are full width.
  const std::int64_t midEnd = std::clamp<std::int64_t>(bottomMid, y, y1);
  spans[0] = {ClampCoord(l), ClampCoord(r)};
  if (midEnd > y && spans[0].r > spans[0].l) writer.Add(int(y), int(midEnd), spans);
  for (y = std::max(y, midEnd); y < y1; ++y) cornerRow(y, y - bottomMid);
  writer.Finish();
  return out;
}

Region Region::FromEllipse(int left, int top, int right, int bottom) {
  if (gShapeBuilders) return gShapeBuilders->Ellipse(left, top, right, bottom);
  std::int64_t w = std::abs(std::int64_t(right) - left), h = std::abs(std::int64_t(bottom) - top);
  return FromRoundRect(left, top, right, bottom, int(std::min<std::int64_t>(w, INT_MAX)),
                       int(std::min<std::int64_t>(h, INT_MAX)));
}

Rect Region::Bounds() const {
  if (boxes_.empty()) return {};
  Rect b{INT_MAX, boxes_.front().Top, INT_MIN, boxes_.back().Bottom};
  for (const Rect& r : boxes_) {
    b.Left = std::min(b.Left, r.Left);
    b.Right = std::max(b.Right, r.Right);
  }
  return b;
}

bool Region::Contains(int x, int y) const {
  auto it = std::upper_bound(boxes_.begin(), boxes_.end(), y,
                             [](int v, const Rect& r) { return v < r.Bottom; });
  for (; it != boxes_.end() && it->Top <= y; ++it) {
    if (x < it->Left) return false;
    if (x < it->Right) return true;
  }
  return false;
}

std::int64_t Region::Area() const {
  std::int64_t a = 0;
  for (const Rect& r : boxes_) a += std::int64_t(r.Right - r.Left) * (r.Bottom - r.Top);
  return a;
}

Region Region::Union(const Region& other) const {
  if (other.IsEmpty()) return *this;
  if (IsEmpty()) return other;
  Region out;
  out.boxes_ = Combine<Op::Union>(boxes_, other.boxes_);
  return out;
}

Region Region::Intersect(const Region& other) const {
  Region out;
  if (IsEmpty() || other.IsEmpty()) return out;
  out.boxes_ = Combine<Op::Intersect>(boxes_, other.boxes_);
  return out;
}

Region Region::Subtract(const Region& other) const {
  if (IsEmpty() || other.IsEmpty()) return *this;
  Region out;
  out.boxes_ = Combine<Op::Subtract>(boxes_, other.boxes_);
  return out;
}

Region Region::Xor(const Region& other) const {
  if (other.IsEmpty()) return *this;
  if (IsEmpty()) return other;
  Region out;
  out.boxes_ = Combine<Op::Xor>(boxes_, other.boxes_);
  return out;
}

void Region::Offset(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  // Moving a region keeps it inside the coordinate square; what would leave
  // it is cut off, and boxes squeezed to nothing are dropped.
  bool clipped = false;
  for (Rect& r : boxes_) {
    Rect n{ClampCoord(std::int64_t(r.Left) + dx), ClampCoord(std::int64_t(r.Top) + dy),
           ClampCoord(std::int64_t(r.Right) + dx), ClampCoord(std::int64_t(r.Bottom) + dy)};
    if (n.Width() != r.Width() || n.Height() != r.Height()) clipped = true;
    r = n;
  }
  if (clipped) *this = FromRects(boxes_.data(), boxes_.size());
}

}  // namespace gfx

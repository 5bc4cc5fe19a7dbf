// Regions as y-x banded boxes. Every operation produces the canonical form:
// bands sorted by top, boxes of a band sorted by x and never touching, and
// two vertically adjacent bands with the same spans merged into one. Two
// regions covering the same pixels therefore have the same boxes.
//
// Pixel rules of the shapes (what the system's regions give):
// - rectangles: the pixels (x, y) with Left <= x < Right, Top <= y < Bottom;
// - polygons (winding rule): a pixel belongs to the polygon when its centre
//   (x + 0.5, y + 0.5) has a non-zero winding number; a centre lying exactly
//   on a slanted edge counts as right of that edge. With integer vertices
//   an axis-aligned polygon covers exactly the rectangle it outlines, left
//   and top edges in, right and bottom edges out;
// - rounded rectangles and ellipses: the rectangle minus its four corners,
//   each corner a quarter of an ellipse of the given width and height; a
//   pixel of a corner belongs to the shape when its centre lies inside or on
//   that ellipse. Everything is decided in exact integer arithmetic, so the
//   pixels are the same on every platform and compiler.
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

bool Apply(Op op, bool a, bool b) {
  switch (op) {
    case Op::Union: return a || b;
    case Op::Intersect: return a && b;
    case Op::Subtract: return a && !b;
    case Op::Xor: return a != b;
  }
  return false;
}

// Combines the spans of one band of each operand (either may be absent).
void CombineSpans(Op op, const Rect* a, std::size_t na, const Rect* b, std::size_t nb,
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

std::vector<Rect> Combine(Op op, const std::vector<Rect>& A, const std::vector<Rect>& B) {
  std::vector<Rect> out;
  BandWriter writer(out);
  std::vector<Span> spans;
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
    CombineSpans(op, actA ? &A[ia] : nullptr, actA ? ea - ia : 0, actB ? &B[ib] : nullptr,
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

}  // namespace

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
  thread_local std::vector<Rect> rs;
  thread_local std::vector<int> ys;
  thread_local std::vector<const Rect*> active;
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
  // The rectangles covering the current slice, kept sorted by Left so that
  // each slice's spans come out in one merging pass.
  std::size_t next = 0;
  auto byLeft = [](const Rect* a, const Rect* b) { return a->Left < b->Left; };
  for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
    int y0 = ys[k], y1 = ys[k + 1];
    std::erase_if(active, [y0](const Rect* r) { return r->Bottom <= y0; });
    const std::size_t old = active.size();
    while (next < rs.size() && rs[next].Top <= y0) active.push_back(&rs[next++]);
    if (active.size() > old) {
      std::sort(active.begin() + std::ptrdiff_t(old), active.end(), byLeft);
      std::inplace_merge(active.begin(), active.begin() + std::ptrdiff_t(old), active.end(), byLeft);
    }
    if (active.empty()) continue;
    spans.clear();
    for (const Rect* r : active) {
      if (!spans.empty() && r->Left <= spans.back().r) {
        spans.back().r = std::max(spans.back().r, r->Right);
      } else {
        spans.push_back({r->Left, r->Right});
      }
    }
    writer.Add(y0, y1, spans);
  }
  writer.Finish();
  return out;
}

Region Region::FromPolygon(const Point* points, std::size_t count) {
  Region out;
  if (count < 3) return out;

  struct Edge {
    std::int64_t x0, y0, y1;  // upper end (x0, y0); rows y0 .. y1 - 1
    std::int64_t dx, dy;      // dy > 0
    int dir;
    // Incremental state: first pixel right of the crossing = x0 + q + (rem != 0).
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

  // The crossing of an edge with the centre line of row y lies at
  // X = x0 + (2(y - y0) + 1) dx / (2 dy); the first pixel whose centre is at
  // or right of it is x0 + ceil(((2(y - y0) + 1) dx - dy) / (2 dy)).
  auto startAt = [](Edge& e, std::int64_t y) {
    const std::int64_t den = 2 * e.dy;
    const i128 num = (i128(2) * (y - e.y0) + 1) * e.dx - e.dy;
    const auto start = i128::FloorDivMod(num, den);
    e.q = std::int64_t(start.quotient);
    e.rem = start.remainder;
    const auto step = i128::FloorDivMod(i128(2) * e.dx, den);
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
      if (e->rem >= 2 * e->dy) {
        e->rem -= 2 * e->dy;
        ++e->q;
      }
    }
  }
  writer.Finish();
  return out;
}

Region Region::FromRoundRect(int left, int top, int right, int bottom, int ellipseWidth,
                             int ellipseHeight) {
  std::int64_t l = std::clamp<std::int64_t>(left, -kGeomLimit, kGeomLimit);
  std::int64_t t = std::clamp<std::int64_t>(top, -kGeomLimit, kGeomLimit);
  std::int64_t r = std::clamp<std::int64_t>(right, -kGeomLimit, kGeomLimit);
  std::int64_t b = std::clamp<std::int64_t>(bottom, -kGeomLimit, kGeomLimit);
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  Region out;
  if (l == r || t == b) return out;
  // A corner ellipse larger than the rectangle is cut to its size, which
  // turns the whole shape into an ellipse.
  std::int64_t ew = std::min<std::int64_t>(std::abs(std::int64_t(ellipseWidth)), r - l);
  std::int64_t eh = std::min<std::int64_t>(std::abs(std::int64_t(ellipseHeight)), b - t);
  if (ew == 0 || eh == 0) return FromRect(int(l), int(t), int(r), int(b));

  // Doubled coordinates keep the corner centres integral: the top corners
  // are centred on row 2cyT / 2, the bottom ones on 2cyB / 2, the left ones
  // on column 2cxL / 2 and the right ones on 2cxR / 2.
  const std::int64_t twoCyT = 2 * t + eh, twoCyB = 2 * b - eh;
  const std::int64_t twoCxL = 2 * l + ew, twoCxR = 2 * r - ew;
  // ew, eh <= 2^29, so their squares fit 64 bits; only the product of two
  // squares needs the wide type.
  const std::int64_t ew2 = ew * ew, eh2 = eh * eh;
  const std::int64_t y0 = std::max(t, -kLimit), y1 = std::min(b, kLimit);
  BandWriter writer(out.boxes_);
  std::vector<Span> spans(1);
  auto cornerRow = [&](std::int64_t y, std::int64_t dyv) {
    // Pixel x is inside when (2x + 1 - 2cx)^2 eh^2 + dyv^2 ew^2 <= ew^2 eh^2.
    const std::int64_t k =
        std::int64_t(i128::FloorDivMod(i128(ew2) * (eh2 - dyv * dyv), eh2).quotient);
    std::int64_t s = std::int64_t(ISqrt(std::uint64_t(k)));
    std::int64_t lo = twoCxL - 1 - s;  // x >= ceil(lo / 2)
    std::int64_t hi = twoCxR - 1 + s;  // x <= floor(hi / 2)
    std::int64_t xl = lo >= 0 ? (lo + 1) / 2 : -((-lo) / 2);
    std::int64_t xr = (hi >= 0 ? hi / 2 : -((-hi + 1) / 2)) + 1;
    spans[0] = {ClampCoord(xl), ClampCoord(xr)};
    if (spans[0].r > spans[0].l) writer.Add(int(y), int(y + 1), spans);
    else writer.Add(int(y), int(y + 1), {});
  };
  std::int64_t y = y0;
  for (; y < y1 && 2 * y + 1 < twoCyT; ++y) cornerRow(y, twoCyT - (2 * y + 1));
  // Rows whose centre lies between the corner centres are full width.
  std::int64_t midEnd = y;
  if (y < y1) {
    // Last row with 2y + 1 <= 2cyB.
    std::int64_t lastMid = (twoCyB - 1) >= 0 ? (twoCyB - 1) / 2 : -((-(twoCyB - 1) + 1) / 2);
    midEnd = std::clamp<std::int64_t>(lastMid + 1, y, y1);
    spans[0] = {ClampCoord(l), ClampCoord(r)};
    if (midEnd > y && spans[0].r > spans[0].l) writer.Add(int(y), int(midEnd), spans);
  }
  for (y = midEnd; y < y1; ++y) cornerRow(y, (2 * y + 1) - twoCyB);
  writer.Finish();
  return out;
}

Region Region::FromEllipse(int left, int top, int right, int bottom) {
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
  out.boxes_ = Combine(Op::Union, boxes_, other.boxes_);
  return out;
}

Region Region::Intersect(const Region& other) const {
  Region out;
  if (IsEmpty() || other.IsEmpty()) return out;
  out.boxes_ = Combine(Op::Intersect, boxes_, other.boxes_);
  return out;
}

Region Region::Subtract(const Region& other) const {
  if (IsEmpty() || other.IsEmpty()) return *this;
  Region out;
  out.boxes_ = Combine(Op::Subtract, boxes_, other.boxes_);
  return out;
}

Region Region::Xor(const Region& other) const {
  if (other.IsEmpty()) return *this;
  if (IsEmpty()) return other;
  Region out;
  out.boxes_ = Combine(Op::Xor, boxes_, other.boxes_);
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

// Colour reduction of a 24-bit image to a palette of at most 256 colours.
//
// 1. A histogram of the picture (of a sample of its pixels when it is large) on a 64x64x64 grid
//    keeps, for every cell, the number of pixels and the sums of their exact values, so the
//    cells' means carry the full precision.
// 2. Wu's variance-minimising box cut over the grid's cumulative moments gives a first palette.
// 3. Weighted k-means (Lloyd's iterations) over the occupied cells moves each colour to the mean of
//    what it represents, until the squared error stops falling.
// 4. Every pixel is mapped to its nearest palette colour, exactly, through a table of the nearest
//    colour of each point of every 4x4x4 cell the picture uses, filled from candidate lists of
//    larger cells: only the colours that can be nearest to some point of a cell are tried there.
// Nothing is dithered. Images with no more distinct colours than asked for keep them all exactly.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "kit/codecs.h"
#include "kit/page_memory.h"

namespace velk::kit {
namespace {

// On x86-64 the filling of a cell's block is also built for processors with AVX2, chosen when the
// program starts: the distances of eight points at once instead of four, a sixth less time for a
// whole reduction. (Built so, the other searches came out slower.)
#if defined(__x86_64__) && defined(__GNUC__) && defined(__has_attribute)
#if __has_attribute(target_clones) && !defined(VELK_NO_CLONES)
#define VELK_KIT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
#endif
#ifndef VELK_KIT_CLONES
#define VELK_KIT_CLONES
#endif

constexpr int kSide = 65;  // 64 cells a channel, plus the zero plane of the cumulative moments
constexpr int kCells = kSide * kSide * kSide;

inline int Index(int r, int g, int b) { return (r * kSide + g) * kSide + b; }

struct Colour {
  double r = 0, g = 0, b = 0;
};

// One of the histogram's moments over the grid. The five moments of a cell lie side by side, so
// that gathering the histogram touches one cache line a pixel.
struct Plane {
  double* p;
  double& operator[](int i) const { return p[5 * i]; }
};

// The moments of the histogram (pixels, sums of red, green and blue, sum of squares), made
// cumulative for Wu's box sums.
struct Moments {
  explicit Moments(uint8_t* memory) {
    auto* base = reinterpret_cast<double*>(memory);
    weight = {base}, red = {base + 1}, green = {base + 2}, blue = {base + 3}, squares = {base + 4};
  }
  double* Cell(int i) const { return weight.p + 5 * i; }
  Plane weight, red, green, blue, squares;
};

struct Box {
  int r0, r1, g0, g1, b0, b1;  // exclusive lower, inclusive upper bounds
  int volume;
};

double Volume(const Box& c, Plane m) {
  return m[Index(c.r1, c.g1, c.b1)] - m[Index(c.r1, c.g1, c.b0)] - m[Index(c.r1, c.g0, c.b1)] +
         m[Index(c.r1, c.g0, c.b0)] - m[Index(c.r0, c.g1, c.b1)] + m[Index(c.r0, c.g1, c.b0)] +
         m[Index(c.r0, c.g0, c.b1)] - m[Index(c.r0, c.g0, c.b0)];
}

// The part of a box's sum that does not depend on the position of a cut along `axis`.
double Bottom(const Box& c, int axis, Plane m) {
  switch (axis) {
    case 0:
      return -m[Index(c.r0, c.g1, c.b1)] + m[Index(c.r0, c.g1, c.b0)] +
             m[Index(c.r0, c.g0, c.b1)] - m[Index(c.r0, c.g0, c.b0)];
    case 1:
      return -m[Index(c.r1, c.g0, c.b1)] + m[Index(c.r1, c.g0, c.b0)] +
             m[Index(c.r0, c.g0, c.b1)] - m[Index(c.r0, c.g0, c.b0)];
    default:
      return -m[Index(c.r1, c.g1, c.b0)] + m[Index(c.r1, c.g0, c.b0)] +
             m[Index(c.r0, c.g1, c.b0)] - m[Index(c.r0, c.g0, c.b0)];
  }
}

double Top(const Box& c, int axis, int pos, Plane m) {
  switch (axis) {
    case 0:
      return m[Index(pos, c.g1, c.b1)] - m[Index(pos, c.g1, c.b0)] - m[Index(pos, c.g0, c.b1)] +
             m[Index(pos, c.g0, c.b0)];
    case 1:
      return m[Index(c.r1, pos, c.b1)] - m[Index(c.r1, pos, c.b0)] - m[Index(c.r0, pos, c.b1)] +
             m[Index(c.r0, pos, c.b0)];
    default:
      return m[Index(c.r1, c.g1, pos)] - m[Index(c.r1, c.g0, pos)] - m[Index(c.r0, c.g1, pos)] +
             m[Index(c.r0, c.g0, pos)];
  }
}

// The sum of squared deviations of the pixels of a box from their mean.
double Variance(const Box& c, const Moments& m) {
  double w = Volume(c, m.weight);
  if (w <= 0) return 0;
  double r = Volume(c, m.red), g = Volume(c, m.green), b = Volume(c, m.blue);
  return Volume(c, m.squares) - (r * r + g * g + b * b) / w;
}

// The best cut of a box along one axis: the position that maximises the sum of the halves'
// squared sums over weights (equivalently, minimises their summed variance).
double Maximize(const Box& c, int axis, int first, int last, int* cut, double wholeR,
                double wholeG, double wholeB, double wholeW, const Moments& m) {
  double baseR = Bottom(c, axis, m.red), baseG = Bottom(c, axis, m.green);
  double baseB = Bottom(c, axis, m.blue), baseW = Bottom(c, axis, m.weight);
  double best = 0;
  *cut = -1;
  for (int i = first; i < last; ++i) {
    double halfR = baseR + Top(c, axis, i, m.red), halfG = baseG + Top(c, axis, i, m.green);
    double halfB = baseB + Top(c, axis, i, m.blue), halfW = baseW + Top(c, axis, i, m.weight);
    if (halfW <= 0) continue;
    double restW = wholeW - halfW;
    if (restW <= 0) break;
    double value = (halfR * halfR + halfG * halfG + halfB * halfB) / halfW;
    double restR = wholeR - halfR, restG = wholeG - halfG, restB = wholeB - halfB;
    value += (restR * restR + restG * restG + restB * restB) / restW;
    if (value > best) {
      best = value;
      *cut = i;
    }
  }
  return best;
}

bool Cut(Box* a, Box* b, const Moments& m) {
  double wholeR = Volume(*a, m.red), wholeG = Volume(*a, m.green);
  double wholeB = Volume(*a, m.blue), wholeW = Volume(*a, m.weight);
  int cutR, cutG, cutB;
  double maxR = Maximize(*a, 0, a->r0 + 1, a->r1, &cutR, wholeR, wholeG, wholeB, wholeW, m);
  double maxG = Maximize(*a, 1, a->g0 + 1, a->g1, &cutG, wholeR, wholeG, wholeB, wholeW, m);
  double maxB = Maximize(*a, 2, a->b0 + 1, a->b1, &cutB, wholeR, wholeG, wholeB, wholeW, m);
  int axis;
  if (maxR >= maxG && maxR >= maxB) {
    axis = 0;
    if (cutR < 0) return false;
  } else if (maxG >= maxR && maxG >= maxB) {
    axis = 1;
  } else {
    axis = 2;
  }
  *b = *a;
  switch (axis) {
    case 0:
      b->r0 = a->r1 = cutR;
      break;
    case 1:
      if (cutG < 0) return false;
      b->g0 = a->g1 = cutG;
      break;
    default:
      if (cutB < 0) return false;
      b->b0 = a->b1 = cutB;
      break;
  }
  a->volume = (a->r1 - a->r0) * (a->g1 - a->g0) * (a->b1 - a->b0);
  b->volume = (b->r1 - b->r0) * (b->g1 - b->g0) * (b->b1 - b->b0);
  return true;
}

// The integer histogram: 64x64x64 cells of 4 values a side.
constexpr int kBins = 64 * 64 * 64;
struct Bin {
  uint32_t n, r, g, b;
};

// The working memory of a reduction, about 16 MB, kept from one reduction to the next: a batch
// of conversions would otherwise have the system clear it afresh for every picture. The
// histogram is left all zeros by the reduction that used it (each cell is cleared as it is read),
// and the moments' zero planes are never written; every other cell of the moments is written
// before it is read.
struct ReductionMemory {
  PageBuffer bins{sizeof(Bin) * kBins};
  PageBuffer squares{sizeof(uint32_t) * kBins};
  PageBuffer moments{sizeof(double) * 5 * kCells};
  bool clean = true;  // the histogram is all zeros

  static ReductionMemory* Get() {
    static thread_local std::unique_ptr<ReductionMemory> kept;
    if (!kept) {
      kept.reset(new ReductionMemory);
      if (!kept->bins.data() || !kept->squares.data() || !kept->moments.data()) kept.reset();
    }
    return kept.get();
  }
  // Zeros the histogram when an earlier reduction stopped half way.
  void Prepare() {
    if (!clean) {
      std::memset(bins.data(), 0, sizeof(Bin) * kBins);
      std::memset(squares.data(), 0, sizeof(uint32_t) * kBins);
    }
    clean = false;
  }
};

// Large pictures are sampled, every step-th pixel in reading order: about a quarter of a million
// pixels give nearly the palette of all of them (within 0.15 dB on photographs and screenshots).
// The sums of a cell hold at most 255 times its count in 32 bits, so no more than 2^24 + 1 pixels
// are ever counted.
int HistogramStep(uint64_t pixels) {
  uint64_t step = (pixels + (uint64_t{1} << 17)) >> 18;  // about a quarter of a million pixels
  step = std::max(step, (pixels + (uint64_t{1} << 24) - 1) >> 24);
  return static_cast<int>(std::clamp<uint64_t>(step, 1, 1 << 30));
}

// One occupied histogram cell: the mean of its pixels and their number.
struct Sample {
  float r, g, b;
  float weight;
};

// Exact nearest-colour search. The colour cube is split into cells of 32, 16, 8 and 4 values a
// side. A cell of the first three sizes, on first use, lists the palette colours that can be
// nearest to a point in it (those whose least distance to the cell does not exceed the smallest
// greatest distance of any colour); it picks them from the list of the larger cell around it, so
// only the few largest cells look at the whole palette. The lists of cells of 16 are ordered by
// that least distance, so a search there can stop as soon as no further colour can win. A cell of
// 4 values a side, on first use, holds the number of a block of the nearest colour of each of its
// 64 points, shared by all cells where a single colour can be nearest: a pixel costs two table
// reads and no branch.
class NearestColour {
 public:
  // `pixels` makes the smallest cells available to Find.
  bool Build(const Colour* palette, int count, bool pixels) {
    count_ = count;
    for (int i = 0; i < count; ++i) {
      pr_[i] = static_cast<int>(std::lround(palette[i].r));
      pg_[i] = static_cast<int>(std::lround(palette[i].g));
      pb_[i] = static_cast<int>(std::lround(palette[i].b));
    }
    try {
      for (int level = 0; level < kLevels; ++level) {
        first_[level].assign(size_t{1} << (3 * (3 + level)), -1);
        lists_[level].clear();
      }
      cells_.assign(pixels ? size_t{1} << 18 : 0, kUnfilled);
      // Block k < 256 is colour k at all 64 points: the block of a cell with a single colour.
      blocks_.resize(pixels ? 256 * 64 : 0);
      for (size_t i = 0; i < blocks_.size(); ++i) blocks_[i] = static_cast<uint8_t>(i >> 6);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  int Find(int r, int g, int b) {
    const size_t cell = static_cast<size_t>((r >> 2) << 12 | (g >> 2) << 6 | (b >> 2));
    uint32_t entry = cells_[cell];
    if (entry >= kNoBlock) {
      if (entry == kUnfilled) entry = FillCell(r >> 2, g >> 2, b >> 2);
      if (entry == kNoBlock) return FindPoint(r, g, b);
    }
    return blocks_[size_t{entry} << 6 | static_cast<size_t>((r & 3) << 4 | (g & 3) << 2 | (b & 3))];
  }

  // The same for a point given with fractions (a histogram cell's mean), searched in the lists of
  // 16 values a side: each such point is looked up once, so filling smaller cells would not pay.
  int FindExact(float r, float g, float b) {
    const Candidate* c =
        List(1, static_cast<int>(r) >> 4, static_cast<int>(g) >> 4, static_cast<int>(b) >> 4);
    int best = c->index;
    if (c[1].index < 0) return best;
    float bestDistance = std::numeric_limits<float>::max();
    for (; c->index >= 0 && static_cast<float>(c->least) <= bestDistance; ++c) {
      float dr = r - pr_[c->index], dg = g - pg_[c->index], db = b - pb_[c->index];
      float d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) bestDistance = d, best = c->index;
    }
    return best;
  }

 private:
  struct Candidate {
    int index;  // -1 ends a cell's list
    int least;  // least squared distance from the cell to the colour
  };

  // The list of the cell (r,g,b) of a level (0: 32 values a side, 1: 16, 2: 8).
  const Candidate* List(int level, int r, int g, int b) {
    const int bits = 3 + level;
    int32_t& first = first_[level][static_cast<size_t>((r << bits | g) << bits | b)];
    if (first < 0) {
      uint8_t from[256];
      int count = 0;
      if (level == 0) {
        for (int i = 0; i < count_; ++i) from[count++] = static_cast<uint8_t>(i);
      } else {
        for (const Candidate* c = List(level - 1, r >> 1, g >> 1, b >> 1); c->index >= 0; ++c)
          from[count++] = static_cast<uint8_t>(c->index);
      }
      const int side = 32 >> level;
      first = static_cast<int32_t>(lists_[level].size());
      // Only the lists of 16 values a side are searched in order; the others are read whole.
      Select(from, count, r * side, g * side, b * side, side, level == 1, &lists_[level]);
    }
    return lists_[level].data() + first;
  }

  // Fills the entry of the cell (r,g,b) of 4 values a side: the number of the block of its 64
  // points' nearest colours, which is the colour's own block when only one can be nearest there.
  // The points are searched all at once, colour after colour, which the compiler turns into
  // vector instructions; of equally near colours the first in the list wins.
  VELK_KIT_CLONES uint32_t FillCell(int r, int g, int b) {
    uint8_t from[256];
    int count = 0;
    for (const Candidate* c = List(2, r >> 1, g >> 1, b >> 1); c->index >= 0; ++c)
      from[count++] = static_cast<uint8_t>(c->index);
    uint8_t chosen[256];
    const int n = Possible(from, count, r * 4, g * 4, b * 4, 4, chosen);
    uint16_t& entry = cells_[static_cast<size_t>((r << 6 | g) << 6 | b)];
    if (n == 1) return entry = chosen[0];
    if (blocks_.size() >> 6 >= kNoBlock) return entry = kNoBlock;
    static constexpr struct Offsets {
      int32_t r[64], g[64], b[64];
      constexpr Offsets() : r(), g(), b() {
        for (int p = 0; p < 64; ++p) r[p] = p >> 4, g[p] = (p >> 2) & 3, b[p] = p & 3;
      }
    } kOffsets;
    int32_t best[64], index[64];
    for (int k = 0; k < n; ++k) {
      const int c = chosen[k];
      const int32_t dr = r * 4 - pr_[c], dg = g * 4 - pg_[c], db = b * 4 - pb_[c];
      for (int p = 0; p < 64; ++p) {
        const int32_t er = dr + kOffsets.r[p], eg = dg + kOffsets.g[p], eb = db + kOffsets.b[p];
        const int32_t d = er * er + eg * eg + eb * eb;
        const bool nearer = k == 0 || d < best[p];
        best[p] = nearer ? d : best[p];
        index[p] = nearer ? c : index[p];
      }
    }
    entry = static_cast<uint16_t>(blocks_.size() >> 6);
    blocks_.resize(blocks_.size() + 64);
    uint8_t* block = blocks_.data() + (blocks_.size() - 64);
    for (int p = 0; p < 64; ++p) block[p] = static_cast<uint8_t>(index[p]);
    return entry;
  }

  // The nearest colour of one point, from the list of its cell of 8 values a side; for the cells
  // that found the blocks' numbers used up (more than 65,000 cells where several colours can be
  // nearest).
  int FindPoint(int r, int g, int b) {
    int best = -1, bestDistance = std::numeric_limits<int>::max();
    for (const Candidate* c = List(2, r >> 3, g >> 3, b >> 3); c->index >= 0; ++c) {
      int dr = r - pr_[c->index], dg = g - pg_[c->index], db = b - pb_[c->index];
      int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) bestDistance = d, best = c->index;
    }
    return best;
  }

  // Those of `from` (count colours) that can be nearest in the box of `side` values a side from
  // (r0,g0,b0), in their order, into `out`; returns how many.
  int Possible(const uint8_t* from, int count, int r0, int g0, int b0, int side, uint8_t* out) {
    int least[256], far[256];
    Distances(from, count, r0, g0, b0, side, least, far);
    int bound = std::numeric_limits<int>::max();
    for (int k = 0; k < count; ++k) bound = std::min(bound, far[k]);
    int n = 0;
    for (int k = 0; k < count; ++k)
      if (least[k] <= bound) out[n++] = from[k];
    return n;
  }

  // The least and greatest squared distances from each of `from` to the box.
  void Distances(const uint8_t* from, int count, int r0, int g0, int b0, int side, int* least,
                 int* far) {
    const int e = side - 1;
    // Branch-free so that the compiler can do several colours at once.
    for (int k = 0; k < count; ++k) {
      int i = from[k];
      int nr = std::max(r0 - pr_[i], 0) + std::max(pr_[i] - (r0 + e), 0);
      int ng = std::max(g0 - pg_[i], 0) + std::max(pg_[i] - (g0 + e), 0);
      int nb = std::max(b0 - pb_[i], 0) + std::max(pb_[i] - (b0 + e), 0);
      int fr = std::max(std::abs(pr_[i] - r0), std::abs(pr_[i] - (r0 + e)));
      int fg = std::max(std::abs(pg_[i] - g0), std::abs(pg_[i] - (g0 + e)));
      int fb = std::max(std::abs(pb_[i] - b0), std::abs(pb_[i] - (b0 + e)));
      least[k] = nr * nr + ng * ng + nb * nb;
      far[k] = fr * fr + fg * fg + fb * fb;
    }
  }

  // Appends to `out` those of `from` (count colours) that can be nearest in the box of `side`
  // values a side from (r0,g0,b0), then the end mark.
  void Select(const uint8_t* from, int count, int r0, int g0, int b0, int side, bool sorted,
              std::vector<Candidate>* out) {
    int least[256], far[256];
    Distances(from, count, r0, g0, b0, side, least, far);
    int bound = std::numeric_limits<int>::max();
    for (int k = 0; k < count; ++k) bound = std::min(bound, far[k]);
    size_t start = out->size();
    for (int k = 0; k < count; ++k)
      if (least[k] <= bound) out->push_back({from[k], least[k]});
    if (sorted)
      std::sort(out->begin() + static_cast<std::ptrdiff_t>(start), out->end(),
                [](const Candidate& a, const Candidate& b) { return a.least < b.least; });
    out->push_back({-1, 0});
  }

  int count_ = 0;
  int pr_[256], pg_[256], pb_[256];
  static constexpr int kLevels = 3;  // cells of 32, 16 and 8 values a side
  std::vector<int32_t> first_[kLevels];
  std::vector<Candidate> lists_[kLevels];
  // The cells of 4 values a side: a colour (below 256), a block's number, or one of these.
  static constexpr uint16_t kUnfilled = 0xFFFF, kNoBlock = 0xFFFE;
  std::vector<uint16_t> cells_;
  std::vector<uint8_t> blocks_;
};

// When the picture has at most `limit` distinct colours, collects them (in order of first
// appearance) and returns true.
bool FewColours(const imgdes* source, int limit, std::vector<uint32_t>* colours) {
  constexpr uint32_t kSlots = 1024;  // a power of two, more than 256 x 2
  uint32_t keys[kSlots];
  std::fill(std::begin(keys), std::end(keys), 0xFFFFFFFFu);
  int found = 0;
  for (int y = 0; y < source->length; ++y) {
    const uint8_t* p = source->Row(y);
    uint32_t last = 0xFFFFFFFFu;
    for (int x = 0; x < source->width; ++x, p += 3) {
      uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      if (key == last) continue;
      last = key;
      uint32_t slot = (key * 2654435761u) >> 22;
      while (keys[slot] != 0xFFFFFFFFu && keys[slot] != key) slot = (slot + 1) & (kSlots - 1);
      if (keys[slot] == key) continue;
      if (++found > limit) return false;
      keys[slot] = key;
      colours->push_back(key);
    }
  }
  return true;
}

// Every pixel to its nearest colour. No test for a run of one colour: in a photograph such a
// test goes either way at random, and a wrongly guessed branch costs more than the lookup.
void MapPixels(const imgdes* source, imgdes* target, NearestColour* nearest) {
  for (int y = 0; y < source->length; ++y) {
    const uint8_t* p = source->Row(y);
    uint8_t* out = target->Row(y);
    for (int x = 0; x < source->width; ++x, p += 3)
      out[x] = static_cast<uint8_t>(nearest->Find(p[0], p[1], p[2]));
  }
}

int MapExact(const imgdes* source, imgdes* target, const std::vector<uint32_t>& colours) {
  for (int i = 0; i < 256; ++i) target->palette[i] = {};
  Colour palette[256];
  for (size_t i = 0; i < colours.size(); ++i) {
    uint32_t c = colours[i];
    target->palette[i] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                          static_cast<uint8_t>(c)};
    palette[i] = {double(c >> 16), double((c >> 8) & 255), double(c & 255)};
  }
  target->colors = static_cast<int>(colours.size());
  NearestColour nearest;
  if (!nearest.Build(palette, static_cast<int>(colours.size()), true)) return kNoMemory;
  MapPixels(source, target, &nearest);
  return kOk;
}

// The nearest colours of each colour of a palette, and how far the next one is: a point no further
// from a colour than half that distance has its nearest colour among them, the colour itself
// included (any other colour is at least as far from the point as the colour is).
struct Neighbours {
  static constexpr int kCount = 12;
  uint8_t index[256][kCount];
  int used = 0;          // neighbours a colour has: kCount, or fewer when the palette is small
  float reach[256];      // the next colour's squared distance: a point within a quarter of it
                         // (half the distance) is near enough

  void Find(const float* qr, const float* qg, const float* qb, int count) {
    used = std::min(kCount, count - 1);
    const int keep = used + 1;  // the nearest ones and the next
    for (int a = 0; a < count; ++a) {
      // The nearest so far in order, each new colour put in its place; most are farther than the
      // last kept one and cost one comparison.
      float nearest[kCount + 1];
      int which[kCount + 1];
      int kept = 0;
      for (int c = 0; c < count; ++c) {
        if (c == a) continue;
        const float dr = qr[a] - qr[c], dg = qg[a] - qg[c], db = qb[a] - qb[c];
        const float d = dr * dr + dg * dg + db * db;
        if (kept == keep && d >= nearest[keep - 1]) continue;
        int k = kept < keep ? kept++ : keep - 1;
        for (; k > 0 && nearest[k - 1] > d; --k) nearest[k] = nearest[k - 1], which[k] = which[k - 1];
        nearest[k] = d;
        which[k] = c;
      }
      for (int k = 0; k < used; ++k) index[a][k] = static_cast<uint8_t>(which[k]);
      // Squared distances: the next colour's is d^2, and a point within d/2 has (d/2)^2 = d^2/4.
      reach[a] = kept > used ? nearest[used] : std::numeric_limits<float>::max();
    }
  }

};

// Lloyd's iterations over the occupied cells; every colour is kept. After the first
// round a cell's nearest colour is looked for among the neighbours of the colour it had, which
// holds it whenever the cell is near enough to that colour; only the others are searched afresh.
void Refine(const std::vector<Sample>& samples, Colour* palette, int count) {
  constexpr int kMaxRounds = 6;
  std::vector<double> sr(256), sg(256), sb(256), sw(256);
  std::vector<uint8_t> had(samples.size());
  auto neighbours = std::make_unique<Neighbours>();
  double previous = std::numeric_limits<double>::max();
  NearestColour nearest;
  for (int round = 0; round < kMaxRounds; ++round) {
    if (!nearest.Build(palette, count, false)) break;
    std::fill(sr.begin(), sr.end(), 0);
    std::fill(sg.begin(), sg.end(), 0);
    std::fill(sb.begin(), sb.end(), 0);
    std::fill(sw.begin(), sw.end(), 0);
    double error = 0, worstError = -1;
    size_t worst = 0;
    float qr[256], qg[256], qb[256];  // the colours as they are stored
    for (int i = 0; i < count; ++i)
      qr[i] = float(std::lround(palette[i].r)), qg[i] = float(std::lround(palette[i].g)),
      qb[i] = float(std::lround(palette[i].b));
    if (round > 0) neighbours->Find(qr, qg, qb, count);
    for (size_t s = 0; s < samples.size(); ++s) {
      const Sample& p = samples[s];
      int i;
      if (round == 0) {
        i = nearest.FindExact(p.r, p.g, p.b);
      } else {
        const int a = had[s];
        auto distance = [&](int c) {
          float dr = p.r - qr[c], dg = p.g - qg[c], db = p.b - qb[c];
          return dr * dr + dg * dg + db * db;
        };
        const float own = distance(a);
        if (4 * own <= neighbours->reach[a]) {
          i = a;
          float best = own;
          for (int k = 0; k < neighbours->used; ++k) {
            const int c = neighbours->index[a][k];
            const float d = distance(c);
            if (d < best) best = d, i = c;
          }
        } else {
          i = nearest.FindExact(p.r, p.g, p.b);
        }
      }
      had[s] = static_cast<uint8_t>(i);
      double dr = p.r - qr[i], dg = p.g - qg[i], db = p.b - qb[i];
      double e = (dr * dr + dg * dg + db * db) * p.weight;
      error += e;
      if (e > worstError) worstError = e, worst = s;
      sr[i] += p.r * p.weight;
      sg[i] += p.g * p.weight;
      sb[i] += p.b * p.weight;
      sw[i] += p.weight;
    }
    bool moved = false;
    for (int i = 0; i < count; ++i) {
      if (sw[i] > 0) {
        Colour c{sr[i] / sw[i], sg[i] / sw[i], sb[i] / sw[i]};
        if (std::lround(c.r) != std::lround(palette[i].r) ||
            std::lround(c.g) != std::lround(palette[i].g) ||
            std::lround(c.b) != std::lround(palette[i].b))
          moved = true;
        palette[i] = c;
      } else if (worstError > 0) {
        // An unused colour goes where the error is greatest.
        palette[i] = {samples[worst].r, samples[worst].g, samples[worst].b};
        worstError = 0;
        moved = true;
      }
    }
    if (!moved || error >= previous * 0.998) break;  // less than 0.2% better: done
    previous = error;
  }
}

// The distinct colours of a picture and how many pixels have each, when there are at most
// `limit`; false (and nothing useful in the lists) when there are more.
bool DistinctColours(const imgdes* source, size_t limit, std::vector<uint32_t>* colours,
                     std::vector<uint32_t>* counts) {
  size_t slots = 1;
  while (slots < 2 * limit) slots <<= 1;
  std::vector<uint32_t> keys(slots, 0xFFFFFFFFu), at(slots, 0);
  const uint32_t shift = 32 - static_cast<uint32_t>(std::countr_zero(slots));
  for (int y = 0; y < source->length; ++y) {
    const uint8_t* p = source->Row(y);
    uint32_t last = 0xFFFFFFFFu;
    size_t lastAt = 0;
    for (int x = 0; x < source->width; ++x, p += 3) {
      uint32_t key = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
      if (key == last) {
        ++(*counts)[lastAt];
        continue;
      }
      uint32_t slot = (key * 2654435761u) >> shift;
      while (keys[slot] != 0xFFFFFFFFu && keys[slot] != key) slot = (slot + 1) & (slots - 1);
      if (keys[slot] != key) {
        if (colours->size() == limit) return false;
        keys[slot] = key;
        at[slot] = static_cast<uint32_t>(colours->size());
        colours->push_back(key);
        counts->push_back(0);
      }
      last = key;
      lastAt = at[slot];
      ++(*counts)[lastAt];
    }
  }
  return true;
}

// Pictures of this many distinct colours or fewer are reduced from their exact colours.
constexpr size_t kExactColours = 4096;

// Merges the closest clusters of distinct colours, two at a time, until `wanted` remain: each step
// takes the pair whose merging adds the least squared error (Ward's rule), so a picture of a few
// more colours than the palette holds loses only the few colours that lie nearest to others.
// Returns the number of colours in `palette`.
int MergeClosest(const std::vector<uint32_t>& colours, const std::vector<uint32_t>& counts,
                 int wanted, Colour* palette) {
  const size_t n = colours.size();
  std::vector<double> r(n), g(n), b(n), w(n), best(n);
  std::vector<uint32_t> partner(n);
  std::vector<uint32_t> alive(n);
  for (size_t i = 0; i < n; ++i) {
    r[i] = double(colours[i] >> 16), g[i] = double((colours[i] >> 8) & 255), b[i] = double(colours[i] & 255);
    w[i] = counts[i];
    alive[i] = static_cast<uint32_t>(i);
  }
  auto cost = [&](size_t a, size_t c) {
    double dr = r[a] - r[c], dg = g[a] - g[c], db = b[a] - b[c];
    return w[a] * w[c] / (w[a] + w[c]) * (dr * dr + dg * dg + db * db);
  };
  auto findPartner = [&](size_t a) {
    best[a] = std::numeric_limits<double>::max();
    for (uint32_t c : alive)
      if (c != a) {
        double d = cost(a, c);
        if (d < best[a]) best[a] = d, partner[a] = c;
      }
  };
  for (uint32_t a : alive) findPartner(a);
  while (alive.size() > static_cast<size_t>(wanted)) {
    size_t k = 0;
    for (size_t i = 1; i < alive.size(); ++i)
      if (best[alive[i]] < best[alive[k]]) k = i;
    const uint32_t a = alive[k], c = partner[a];
    // The merged cluster's mean, weighted by the pixels of each.
    const double total = w[a] + w[c];
    r[a] = (r[a] * w[a] + r[c] * w[c]) / total;
    g[a] = (g[a] * w[a] + g[c] * w[c]) / total;
    b[a] = (b[a] * w[a] + b[c] * w[c]) / total;
    w[a] = total;
    alive.erase(std::find(alive.begin(), alive.end(), c));
    // A merged cluster is never nearer to a third than the nearer of its parts was, so only the
    // clusters whose partner was one of the two look again.
    for (uint32_t i : alive)
      if (i == a || partner[i] == a || partner[i] == c) findPartner(i);
  }
  for (size_t i = 0; i < alive.size(); ++i) palette[i] = {r[alive[i]], g[alive[i]], b[alive[i]]};
  return static_cast<int>(alive.size());
}

// The target's palette from the refined colours (rounded to bytes, the rest black), and every
// pixel of the source mapped to its nearest colour.
int PaletteAndMap(const imgdes* source, imgdes* target, const Colour* palette, int used) {
  for (int i = 0; i < 256; ++i) target->palette[i] = {};
  for (int i = 0; i < used; ++i)
    target->palette[i] = {static_cast<uint8_t>(std::clamp<long>(std::lround(palette[i].r), 0, 255)),
                          static_cast<uint8_t>(std::clamp<long>(std::lround(palette[i].g), 0, 255)),
                          static_cast<uint8_t>(std::clamp<long>(std::lround(palette[i].b), 0, 255))};
  target->colors = used;
  NearestColour nearest;
  if (!nearest.Build(palette, used, true)) return kNoMemory;
  MapPixels(source, target, &nearest);
  return kOk;
}

// The reduction of a picture of few distinct colours: merged from its exact colours, then refined
// over them (not over cells of the histogram, whose means would blur neighbouring colours).
int ReduceExact(const imgdes* source, imgdes* target, const std::vector<uint32_t>& colours,
                const std::vector<uint32_t>& counts, int wanted) {
  Colour palette[256];
  int used = MergeClosest(colours, counts, wanted, palette);
  std::vector<Sample> samples(colours.size());
  for (size_t i = 0; i < colours.size(); ++i)
    samples[i] = {float(colours[i] >> 16), float((colours[i] >> 8) & 255), float(colours[i] & 255),
                  float(counts[i])};
  Refine(samples, palette, used);
  return PaletteAndMap(source, target, palette, used);
}

}  // namespace

int convertrgbtopal(int colors, imgdes* source, imgdes* target) {
  if (!source || !target || !source->ibuff || !target->ibuff) return kBadSize;
  if (source->bpp != 24 || target->bpp != 8) return kBadDepth;
  if (source->width != target->width || source->length != target->length || source->width <= 0 ||
      source->length <= 0)
    return kBadSize;
  int wanted = std::clamp(colors, 1, 256);

  try {
    std::vector<uint32_t> few;
    few.reserve(static_cast<size_t>(wanted) + 1);
    if (FewColours(source, wanted, &few)) return MapExact(source, target, few);
    {
      std::vector<uint32_t> colours, counts;
      if (DistinctColours(source, kExactColours, &colours, &counts))
        return ReduceExact(source, target, colours, counts, wanted);
    }

    // 1. The histogram, gathered in integers (4 MB of counts and sums, 1 MB of squares).
    const uint64_t pixels = uint64_t(source->width) * uint64_t(source->length);
    const int step = HistogramStep(pixels);
    ReductionMemory* memory = ReductionMemory::Get();
    if (!memory) return kNoMemory;
    memory->Prepare();
    auto* bins = reinterpret_cast<Bin*>(memory->bins.data());
    auto* squares = reinterpret_cast<uint32_t*>(memory->squares.data());
    int first = 0;  // the first pixel of the row to count
    for (int y = 0; y < source->length; ++y) {
      const uint8_t* row = source->Row(y);
      int x = first;
      for (; x < source->width; x += step) {
        const uint8_t* p = row + 3 * x;
        const int r = p[0], g = p[1], b = p[2];
        const int cell = (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
        Bin& bin = bins[cell];
        ++bin.n;
        bin.r += uint32_t(r);
        bin.g += uint32_t(g);
        bin.b += uint32_t(b);
        squares[cell] += uint32_t((r & 3) * (r & 3) + (g & 3) * (g & 3) + (b & 3) * (b & 3));
      }
      first = x - source->width;
      // Where the rows are a whole number of steps, each row starts one later, so that not
      // always the same columns are counted.
      if (source->width % step == 0) first = (first + 1) % step;
    }
    // 2. Wu's box cut on the cumulative moments, made straight from the histogram in one pass:
    // the cells are met in the order of the grid, and each one's moments (and its sample, when
    // it has pixels) are taken as the sums reach it.
    Moments m(memory->moments.data());
    std::vector<Sample> samples;
    for (int r = 1; r < kSide; ++r) {
      double area[kSide] = {}, areaR[kSide] = {}, areaG[kSide] = {}, areaB[kSide] = {},
             area2[kSide] = {};
      for (int g = 1; g < kSide; ++g) {
        double line = 0, lineR = 0, lineG = 0, lineB = 0, line2 = 0;
        for (int b = 1; b < kSide; ++b) {
          const int cell = (r - 1) << 12 | (g - 1) << 6 | (b - 1);
          const Bin bin = bins[cell];
          if (bin.n != 0) {
            const uint32_t square = squares[cell];
            bins[cell] = {};
            squares[cell] = 0;
            const double n = bin.n, cr = r - 1, cg = g - 1, cb = b - 1;
            line += n;
            lineR += bin.r;
            lineG += bin.g;
            lineB += bin.b;
            // Each value is 4c + d for its cell's c: the sum of squares from the sums and those
            // of d.
            line2 += square + 8 * (cr * bin.r + cg * bin.g + cb * bin.b) -
                     16 * n * (cr * cr + cg * cg + cb * cb);
            samples.push_back({static_cast<float>(bin.r / n), static_cast<float>(bin.g / n),
                               static_cast<float>(bin.b / n), static_cast<float>(n)});
          }
          const int i = Index(r, g, b), above = Index(r - 1, g, b);
          area[b] += line;
          areaR[b] += lineR;
          areaG[b] += lineG;
          areaB[b] += lineB;
          area2[b] += line2;
          m.weight[i] = m.weight[above] + area[b];
          m.red[i] = m.red[above] + areaR[b];
          m.green[i] = m.green[above] + areaG[b];
          m.blue[i] = m.blue[above] + areaB[b];
          m.squares[i] = m.squares[above] + area2[b];
        }
      }
    }
    memory->clean = true;

    std::vector<Box> boxes(256);
    std::vector<double> variance(256, 0);
    boxes[0] = {0, kSide - 1, 0, kSide - 1, 0, kSide - 1, 0};
    int count = wanted;
    int next = 0;
    for (int i = 1; i < wanted; ++i) {
      if (Cut(&boxes[next], &boxes[i], m)) {
        variance[next] = boxes[next].volume > 1 ? Variance(boxes[next], m) : 0;
        variance[i] = boxes[i].volume > 1 ? Variance(boxes[i], m) : 0;
      } else {
        variance[next] = 0;
        --i;
      }
      next = 0;
      double most = variance[0];
      for (int k = 1; k <= i; ++k)
        if (variance[k] > most) most = variance[k], next = k;
      if (most <= 0) {
        count = i + 1;
        break;
      }
    }
    Colour palette[256];
    int used = 0;
    for (int k = 0; k < count; ++k) {
      double w = Volume(boxes[k], m.weight);
      if (w <= 0) continue;
      palette[used++] = {Volume(boxes[k], m.red) / w, Volume(boxes[k], m.green) / w,
                         Volume(boxes[k], m.blue) / w};
    }

    // 3. Refinement, 4. mapping.
    Refine(samples, palette, used);
    samples = std::vector<Sample>();
    return PaletteAndMap(source, target, palette, used);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
}

}  // namespace velk::kit

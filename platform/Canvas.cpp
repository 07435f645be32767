#include "platform/Canvas.h"

#include <algorithm>
#include <bit>  // std::countr_zero
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

namespace {

using i64 = std::int64_t;
using i128 = __int128;

i64 Clamp(i64 v) { return std::clamp(v, -TCanvas::kCoordinateLimit, TCanvas::kCoordinateLimit); }
TPoint Clamp(TPoint p) { return {Clamp(p.X), Clamp(p.Y)}; }

// floor(num / den) and ceil(num / den) for den > 0.
i128 FloorDiv(i128 num, i128 den) {
  i128 q = num / den;
  if (num % den != 0 && num < 0) --q;
  return q;
}
i128 CeilDiv(i128 num, i128 den) {
  i128 q = num / den;
  if (num % den != 0 && num > 0) ++q;
  return q;
}

// The closed interval lo..hi of pixel indices, empty when lo > hi.
struct Span {
  i64 lo = 1;
  i64 hi = 0;
  bool Empty() const { return lo > hi; }
};

// Pixels of a row whose centres lie in the real interval [a, b].
Span PixelsIn(double a, double b) {
  if (!(a <= b)) return {};
  // Far outside any bitmap either way; keep the integers in range. The limit is
  // an integer, so clamping first leaves ceil and floor as they were, and within
  // it truncation and a step by the compare give them without the slow rounding
  // sequences (this runs for every row of every wide stroke).
  constexpr double limit = 4.0e18;
  const double lo = std::clamp(a, -limit, limit), hi = std::clamp(b, -limit, limit);
  const i64 truncatedLo = static_cast<i64>(lo), truncatedHi = static_cast<i64>(hi);
  return {truncatedLo + (lo > static_cast<double>(truncatedLo)), truncatedHi - (hi < static_cast<double>(truncatedHi))};
}

// The pixels of row y inside the disc of centre (cx, cy) and squared radius r2.
Span DiscRow(double cx, double cy, double r2, i64 y) {
  const double dy = static_cast<double>(y) - cy;
  const double h2 = r2 - dy * dy;
  if (h2 < 0) return {};
  const double h = std::sqrt(h2);
  return PixelsIn(cx - h, cx + h);
}

// The rows of a pen's disc about the pixel (0, 0), for the rows -reach .. reach.
// Moved to any pixel within 2^24 of the origin they are the rows DiscRow gives
// there: the centre and a row differ by a multiple of ½, so r2 − dy² is a
// multiple of ¼ whose root is a multiple of ½ exactly or lies at least 1/4000
// from one, far beyond what rounding next to such a centre can move.
struct DiscTable {
  static constexpr i64 kNear = i64{1} << 24;
  i64 reach = 0;
  const i64* rows = nullptr;  // first and last column of each, 2 · reach + 1 of them

  Span At(i64 x, i64 y, i64 row) const {
    const i64 k = row - y;
    if (k < -reach || k > reach) return {};
    const i64* s = rows + 2 * (k + reach);
    return {x + s[0], x + s[1]};
  }
};

// A wide stroke in "centre coordinates", where pixel (px, py) has its centre at
// (px, py): a capsule of radius r around the segment a-b. Everything that does
// not depend on the row is worked out once per stroke. With a table the ends'
// discs are read from it about the end pixels a and b.
class Capsule {
public:
  Capsule(double ax, double ay, double bx, double by, double r, const DiscTable* table = nullptr, TPoint a = {},
          TPoint b = {})
      : fAx(ax), fAy(ay), fBx(bx), fBy(by), fR2(r * r), fTable(table), fA(a), fB(b) {
    // The body is measured from the end nearer to the origin, so a far-off other
    // end costs no precision on screen.
    fOx = ax, fOy = ay, fDx = bx - ax, fDy = by - ay;
    if (std::fabs(bx) + std::fabs(by) < std::fabs(ax) + std::fabs(ay)) {
      fOx = bx, fOy = by, fDx = -fDx, fDy = -fDy;
    }
    fLen2 = fDx * fDx + fDy * fDy;
    fRl = r * std::sqrt(fLen2);
  }

  Span DiscA(i64 y) const { return fTable ? fTable->At(fA.X, fA.Y, y) : DiscRow(fAx, fAy, fR2, y); }

  // The whole capsule on row y, given its disc A there: the hull of both discs
  // and the body between them (the capsule is convex, so its row is one interval).
  Span Row(i64 y, const Span& discA) const {
    Span s = discA;
    Merge(s, fTable ? fTable->At(fB.X, fB.Y, y) : DiscRow(fBx, fBy, fR2, y));
    Merge(s, Body(y));
    return s;
  }

private:
  static void Merge(Span& into, const Span& other) {
    if (other.Empty()) return;
    if (into.Empty()) {
      into = other;
      return;
    }
    into.lo = std::min(into.lo, other.lo);
    into.hi = std::max(into.hi, other.hi);
  }

  // The rectangle of half-width r along the segment: points whose projection falls
  // on the segment and whose distance from its line is at most r. With u = x − ox:
  // 0 ≤ u·dx + ry·dy ≤ len2 and |u·dy − ry·dx| ≤ r·len.
  Span Body(i64 y) const {
    if (fLen2 == 0) return {};
    const double ry = static_cast<double>(y) - fOy;
    const double e1 = ry * fDy, e2 = ry * fDx;
    double lo = -HUGE_VAL, hi = HUGE_VAL;
    if (fDx != 0) {
      double u0 = -e1 / fDx, u1 = (fLen2 - e1) / fDx;
      if (u0 > u1) std::swap(u0, u1);
      lo = std::max(lo, u0), hi = std::min(hi, u1);
    } else if (e1 < 0 || e1 > fLen2) {
      return {};
    }
    if (fDy != 0) {
      double u0 = (e2 - fRl) / fDy, u1 = (e2 + fRl) / fDy;
      if (u0 > u1) std::swap(u0, u1);
      lo = std::max(lo, u0), hi = std::min(hi, u1);
    } else if (std::fabs(e2) > fRl) {
      return {};
    }
    return PixelsIn(fOx + lo, fOx + hi);
  }

  double fAx, fAy, fBx, fBy, fR2;
  double fOx, fOy, fDx, fDy, fLen2, fRl;
  const DiscTable* fTable;
  TPoint fA, fB;
};

// Where a wide stroke may paint, cheaply and with a pixel to spare: inside the box
// of its capsule and, unless its ends lie far out, inside the band of half-width r
// along its line. The capsule lies in both, so a row or a run of rows whose
// columns here are all painted already needs no exact outline.
class StrokeBound {
public:
  StrokeBound(double ax, double ay, double bx, double by, double r)
      : fLeft(std::min(ax, bx) - r - 1.0), fRight(std::max(ax, bx) + r + 1.0) {
    // Beyond 2^24 pixels the band's doubles could stray by more than the pixel to
    // spare; the box alone always holds.
    constexpr double kNear = 0x1.0p24;
    const bool near = std::max({std::fabs(ax), std::fabs(ay), std::fabs(bx), std::fabs(by)}) <= kNear;
    fBanded = near && ay != by;
    if (fBanded) {
      fAx = ax, fAy = ay;
      fSlope = (bx - ax) / (by - ay);
      fHalf = r * std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay)) / std::fabs(by - ay) + 1.0;
      fBodyTop = std::min(ay, by) + r + 1.0;
      fBodyBottom = std::max(ay, by) - r - 1.0;
    }
  }

  // Whether row y lies off both caps, where the band hugs the stroke; nearer a
  // cap the band's corners stick out, and the exact outline is the better check.
  bool Hugs(i64 y) const {
    const double row = static_cast<double>(y);
    return fBanded && row >= fBodyTop && row <= fBodyBottom;
  }

  // The columns the stroke may paint in rows y0 .. y1, clipped to 0 .. lastColumn.
  Span Columns(i64 y0, i64 y1, i64 lastColumn) const {
    double lo = fLeft, hi = fRight;
    if (fBanded) {
      // The band's edges move linearly with the row: its ends bound the run.
      const double c0 = fAx + (static_cast<double>(y0) - fAy) * fSlope;
      const double c1 = fAx + (static_cast<double>(y1) - fAy) * fSlope;
      lo = std::max(lo, std::min(c0, c1) - fHalf);
      hi = std::min(hi, std::max(c0, c1) + fHalf);
    }
    if (!(lo <= hi) || hi < 0 || lo > static_cast<double>(lastColumn)) return {};
    // Within -1 .. lastColumn + 1 truncation does for floor and ceil, without a
    // call into the maths library.
    lo = std::max(lo, -1.0), hi = std::min(hi, static_cast<double>(lastColumn) + 1.0);
    const i64 truncatedHi = static_cast<i64>(hi);
    return {std::max<i64>(static_cast<i64>(lo), 0),
            std::min<i64>(truncatedHi + (hi > static_cast<double>(truncatedHi)), lastColumn)};
  }

private:
  double fLeft, fRight;
  bool fBanded = false;
  double fAx = 0, fAy = 0, fSlope = 0, fHalf = 0;
  double fBodyTop = 0, fBodyBottom = -1;
};

}  // namespace

// The pixels the strokes painted since BeginUnderpaint: a bit for each, and for
// each tile of 16 by 16 pixels a count of its painted pixels and a bit that says
// all are. The part of a tile beyond the bitmap's right or bottom edge counts as
// painted, so that the tiles along the edges fill up as well. A column of four
// tiles (a block of 64 rows) has a bit too, set once all four are full, so that a
// long stroke over painted ground is passed over in a quarter of the checks.
//
// A track of many short segments begins afresh for each, so beginning costs
// nothing: each row and each band of tiles carries the round it was last written
// in, and one from an earlier round counts as unpainted and is cleared when first
// painted in this one.
class TPaintedPixels {
public:
  static constexpr i64 kTileSize = 16;
  static constexpr int kBandsPerBlock = 4;
  static constexpr i64 kBlockRows = kTileSize * kBandsPerBlock;

  TPaintedPixels(int width, int height)
      : fWidth(width), fHeight(height), fWords((width + 63) / 64), fTiles(fWords * 4),
        fTileWords((fTiles + 63) / 64), fBits(static_cast<std::size_t>(height) * fWords),
        fTileCount(static_cast<std::size_t>(Bands()) * fTiles),
        fFullTiles(static_cast<std::size_t>(Bands()) * fTileWords),
        fFullBlocks(static_cast<std::size_t>(Blocks()) * fTileWords), fRowRound(height), fBandRound(Bands()),
        fBlockRound(Blocks()) {}

  int Width() const { return fWidth; }
  int Height() const { return fHeight; }

  // Nothing counts as painted any more.
  void Restart() {
    if (++fRound == 0) {  // after 2^32 rounds: the old ones must not come back
      std::fill(fRowRound.begin(), fRowRound.end(), 0);
      std::fill(fBandRound.begin(), fBandRound.end(), 0);
      std::fill(fBlockRound.begin(), fBlockRound.end(), 0);
      fRound = 1;
    }
  }

  // Whether every pixel of columns x0 .. x1 (on the bitmap, x0 ≤ x1) is painted,
  // in row y, or in all rows of the tiles of row y.
  bool RowPainted(i64 y, i64 x0, i64 x1) const {
    return fRowRound[static_cast<std::size_t>(y)] == fRound && AllSet(&fBits[Row(y)], x0, x1);
  }
  bool BandPainted(i64 y, i64 x0, i64 x1) const {
    const std::size_t band = static_cast<std::size_t>(y / kTileSize);
    return fBandRound[band] == fRound && AllSet(&fFullTiles[band * fTileWords], x0 / kTileSize, x1 / kTileSize);
  }
  bool BlockPainted(i64 y, i64 x0, i64 x1) const {
    const std::size_t block = static_cast<std::size_t>(y / kBlockRows);
    return fBlockRound[block] == fRound && AllSet(&fFullBlocks[block * fTileWords], x0 / kTileSize, x1 / kTileSize);
  }

  // Paints the pixels of columns x0 .. x1 of row y that are not painted yet.
  void Paint(std::uint32_t* row, i64 y, i64 x0, i64 x1, std::uint32_t pixel) {
    const int band = static_cast<int>(y / kTileSize);
    StartRow(y);
    StartBand(band);
    std::uint64_t* bits = &fBits[Row(y)];
    for (i64 w = x0 >> 6; w <= x1 >> 6; ++w) {
      const i64 first = std::max(x0, w * 64), last = std::min(x1, w * 64 + 63);
      const std::uint64_t range = RangeMask(first - w * 64, last - w * 64);
      std::uint64_t fresh = range & ~bits[w];
      if (fresh == 0) continue;
      bits[w] |= fresh;
      const std::uint64_t added = QuarterCounts(fresh);
      for (int quarter = 0; quarter < 4; ++quarter) {
        const auto addedHere = static_cast<std::uint16_t>(added >> (16 * quarter));
        if (addedHere == 0) continue;
        const int tile = static_cast<int>(w) * 4 + quarter;
        std::uint16_t& count = Count(band, tile);
        count = static_cast<std::uint16_t>(count + addedHere);
        if (count == kTilePixels) MarkFull(band, tile);
      }
      if (fresh == range) {
        std::fill(row + first, row + last + 1, pixel);
      } else {
        for (; fresh != 0; fresh &= fresh - 1) row[w * 64 + std::countr_zero(fresh)] = pixel;
      }
    }
  }

private:
  static constexpr std::uint16_t kTilePixels = kTileSize * kTileSize;

  // The set bits of each 16-bit quarter of a word, in that quarter: a handful of
  // plain operations where std::popcount, without the instruction at hand, is a
  // call per quarter.
  static std::uint64_t QuarterCounts(std::uint64_t v) {
    v = v - ((v >> 1) & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (v + (v >> 8)) & 0x00FF00FF00FF00FFull;
  }

  // Bits first .. last (0 ≤ first ≤ last ≤ 63) of a word.
  static std::uint64_t RangeMask(i64 first, i64 last) { return (~0ull >> (63 - last)) & (~0ull << first); }
  static bool AllSet(const std::uint64_t* words, i64 first, i64 last) {
    for (i64 w = first >> 6; w <= last >> 6; ++w) {
      const std::uint64_t range = RangeMask(std::max(first, w * 64) - w * 64, std::min(last, w * 64 + 63) - w * 64);
      if ((words[w] & range) != range) return false;
    }
    return true;
  }
  int Bands() const { return static_cast<int>((fHeight + kTileSize - 1) / kTileSize); }
  int Blocks() const { return static_cast<int>((fHeight + kBlockRows - 1) / kBlockRows); }
  std::size_t Row(i64 y) const { return static_cast<std::size_t>(y) * fWords; }
  std::uint16_t& Count(int band, int tile) { return fTileCount[static_cast<std::size_t>(band) * fTiles + tile]; }
  bool Full(int band, int tile) const {
    return fBandRound[static_cast<std::size_t>(band)] == fRound &&
           (fFullTiles[static_cast<std::size_t>(band) * fTileWords + tile / 64] >> (tile % 64) & 1) != 0;
  }
  // Bands below the bitmap have no pixels to wait for.
  void MarkFull(int band, int tile) {
    fFullTiles[static_cast<std::size_t>(band) * fTileWords + tile / 64] |= 1ull << (tile % 64);
    const int block = band / kBandsPerBlock;
    const int last = std::min(Bands(), (block + 1) * kBandsPerBlock) - 1;
    for (int other = block * kBandsPerBlock; other <= last; ++other)
      if (!Full(other, tile)) return;
    if (fBlockRound[static_cast<std::size_t>(block)] != fRound) {
      fBlockRound[static_cast<std::size_t>(block)] = fRound;
      std::fill_n(&fFullBlocks[static_cast<std::size_t>(block) * fTileWords], fTileWords, 0);
    }
    fFullBlocks[static_cast<std::size_t>(block) * fTileWords + tile / 64] |= 1ull << (tile % 64);
  }

  // Row y, and the tiles of a band, as nothing painted yet, on their first paint
  // of the round.
  void StartRow(i64 y) {
    if (fRowRound[static_cast<std::size_t>(y)] == fRound) return;
    fRowRound[static_cast<std::size_t>(y)] = fRound;
    std::fill_n(&fBits[Row(y)], fWords, 0);
  }
  void StartBand(int band) {
    if (fBandRound[static_cast<std::size_t>(band)] == fRound) return;
    fBandRound[static_cast<std::size_t>(band)] = fRound;
    std::fill_n(&fFullTiles[static_cast<std::size_t>(band) * fTileWords], fTileWords, 0);
    const int rows = std::min<int>(kTileSize, fHeight - band * static_cast<int>(kTileSize));
    for (int tile = 0; tile < fTiles; ++tile) {
      const int columns = std::clamp(fWidth - static_cast<int>(kTileSize) * tile, 0, static_cast<int>(kTileSize));
      Count(band, tile) = static_cast<std::uint16_t>(kTilePixels - columns * rows);
      if (Count(band, tile) == kTilePixels) MarkFull(band, tile);
    }
  }

  int fWidth, fHeight;
  int fWords;      // words of bits per row
  int fTiles;      // tiles per band of 16 rows, four per word
  int fTileWords;  // words of tile bits per band
  std::vector<std::uint64_t> fBits;
  std::vector<std::uint16_t> fTileCount;
  std::vector<std::uint64_t> fFullTiles;
  std::vector<std::uint64_t> fFullBlocks;  // per block of four bands, as fFullTiles
  std::uint32_t fRound = 1;
  std::vector<std::uint32_t> fRowRound;   // the round each row was last painted in; 0 never
  std::vector<std::uint32_t> fBandRound;  // the same for each band of tiles
  std::vector<std::uint32_t> fBlockRound;  // and for each block
};

TCanvas::TCanvas(TBitmap& target) : fTarget(target) {}
TCanvas::~TCanvas() = default;

void TCanvas::BeginUnderpaint() {
  if (fPainted && fPainted->Width() == fTarget.Width() && fPainted->Height() == fTarget.Height()) {
    fPainted->Restart();
  } else {
    fPainted = std::make_unique<TPaintedPixels>(fTarget.Width(), fTarget.Height());
  }
  fUnderpainting = true;
}

void TCanvas::EndUnderpaint() { fUnderpainting = false; }

void TCanvas::MoveTo(std::int64_t x, std::int64_t y) { PenPos = Clamp(TPoint{x, y}); }

void TCanvas::LineTo(std::int64_t x, std::int64_t y) {
  const TPoint to = Clamp(TPoint{x, y});
  Stroke(PenPos, to);
  PenPos = to;
}

void TCanvas::Polyline(std::span<const TPoint> points) {
  for (std::size_t i = 1; i < points.size(); ++i) Stroke(Clamp(points[i - 1]), Clamp(points[i]));
}

void TCanvas::Stroke(TPoint from, TPoint to) {
  if (fUnderpainting && (fPainted->Width() != fTarget.Width() || fPainted->Height() != fTarget.Height()))
    BeginUnderpaint();
  if (Pen.Width <= 1) {
    ThinLine(from, to, Pen.Color);
  } else {
    WideLine(from, to, std::min(Pen.Width, kMaxPenWidth), Pen.Color);
  }
}

void TCanvas::HorizontalSpan(std::uint32_t* words, std::int64_t y, std::int64_t x0, std::int64_t x1, TColor color) {
  if (y < 0 || y >= fTarget.Height()) return;
  x0 = std::max<i64>(x0, 0);
  x1 = std::min<i64>(x1, fTarget.Width() - 1);
  if (x0 > x1) return;
  std::uint32_t* row = words + y * fTarget.Width();
  std::fill(row + x0, row + x1 + 1, TBitmap::ColorToPixel(color));
}

void TCanvas::ThinLine(TPoint from, TPoint to, TColor color) {
  const i64 dx = to.X - from.X, dy = to.Y - from.Y;
  const i64 adx = std::llabs(dx), ady = std::llabs(dy);
  const bool xMajor = adx >= ady;
  const i64 n = xMajor ? adx : ady;  // steps; the end pixel is step n, left out
  if (n == 0) return;
  const i64 major0 = xMajor ? from.X : from.Y;
  const i64 minor0 = xMajor ? from.Y : from.X;
  const i64 majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const i64 minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const i64 m = xMajor ? ady : adx;
  const i64 majorSize = xMajor ? fTarget.Width() : fTarget.Height();
  const i64 minorSize = xMajor ? fTarget.Height() : fTarget.Width();

  // Steps whose major coordinate lies on the bitmap: at most its width or height,
  // however far away the ends are.
  i64 first, last;
  if (majorStep > 0) {
    first = -major0, last = majorSize - 1 - major0;
  } else {
    first = major0 - (majorSize - 1), last = major0;
  }
  first = std::max<i64>(first, 0);
  last = std::min<i64>(last, n - 1);
  if (first > last) return;

  const std::uint32_t p = TBitmap::ColorToPixel(color);
  std::uint32_t* const words = Words();
  for (i64 i = first; i <= last; ++i) {
    // The minor offset i·m/n rounded to nearest, halves away from the start.
    const i64 offset = static_cast<i64>(FloorDiv(static_cast<i128>(2) * i * m + n, static_cast<i128>(2) * n));
    const i64 minor = minor0 + minorStep * offset;
    if (minor < 0 || minor >= minorSize) continue;
    const i64 major = major0 + majorStep * i;
    StrokePixel(words, xMajor ? major : minor, xMajor ? minor : major, p);
  }
}

void TCanvas::StrokePixel(std::uint32_t* words, std::int64_t x, std::int64_t y, std::uint32_t pixel) {
  std::uint32_t* row = words + y * fTarget.Width();
  if (fUnderpainting) {
    fPainted->Paint(row, y, x, x, pixel);
  } else {
    row[x] = pixel;
  }
}

void TCanvas::WideLine(TPoint from, TPoint to, int width, TColor color) {
  // Odd widths centre the stroke on the end pixels, even ones on their top-left
  // corners, so that a stroke of width w covers exactly w rows or columns.
  const double shift = (width % 2 == 0) ? 0.5 : 0.0;
  const i64 reach = width / 2 + 1;
  // Ends near the bitmap, as good as all, take their discs' rows from the pen's table.
  const bool near =
      std::max({std::llabs(from.X), std::llabs(from.Y), std::llabs(to.X), std::llabs(to.Y)}) <= DiscTable::kNear;
  DiscTable table;
  if (near) {
    if (fDiscWidth != width) {
      fDiscRows.clear();
      for (i64 k = -reach; k <= reach; ++k) {
        const Span s = DiscRow(-shift, -shift, (width / 2.0) * (width / 2.0), k);
        fDiscRows.push_back(s.lo);
        fDiscRows.push_back(s.hi);
      }
      fDiscWidth = width;
    }
    table = {reach, fDiscRows.data()};
  }
  auto outline = [&] {
    return Capsule(static_cast<double>(from.X) - shift, static_cast<double>(from.Y) - shift,
                   static_cast<double>(to.X) - shift, static_cast<double>(to.Y) - shift, width / 2.0,
                   near ? &table : nullptr, from, to);
  };
  const i64 y0 = std::max<i64>(std::min(from.Y, to.Y) - reach, 0);
  const i64 y1 = std::min<i64>(std::max(from.Y, to.Y) + reach, fTarget.Height() - 1);

  if (fUnderpainting) {
    // Most strokes beneath find everything painted: the exact outline and the
    // pixels are taken only once a row needs them.
    std::optional<Capsule> capsule;
    std::uint32_t* words = nullptr;
    // Beneath: a band of 16 rows, then a row off the caps, whose columns in reach
    // are all painted is passed over; only the rest is worked out exactly.
    const StrokeBound bound(static_cast<double>(from.X) - shift, static_cast<double>(from.Y) - shift,
                            static_cast<double>(to.X) - shift, static_cast<double>(to.Y) - shift, width / 2.0);
    const i64 lastColumn = fTarget.Width() - 1;
    const std::uint32_t pixel = TBitmap::ColorToPixel(color);
    // Where the stroke crosses more than a band of a block of 64 rows, the block
    // is asked first.
    for (i64 blockTop = y0; blockTop <= y1;) {
      const i64 blockBottom =
          std::min(y1, blockTop - blockTop % TPaintedPixels::kBlockRows + TPaintedPixels::kBlockRows - 1);
      if (blockBottom - blockTop >= TPaintedPixels::kTileSize) {
        const Span block = bound.Columns(blockTop, blockBottom, lastColumn);
        if (block.Empty() || fPainted->BlockPainted(blockTop, block.lo, block.hi)) {
          blockTop = blockBottom + 1;
          continue;
        }
      }
      for (i64 top = blockTop; top <= blockBottom;) {
        const i64 bottom =
            std::min(blockBottom, top - top % TPaintedPixels::kTileSize + TPaintedPixels::kTileSize - 1);
        const Span band = bound.Columns(top, bottom, lastColumn);
        if (!band.Empty() && !fPainted->BandPainted(top, band.lo, band.hi)) {
          for (i64 y = top; y <= bottom; ++y) {
            if (bound.Hugs(y)) {
              const Span reachable = bound.Columns(y, y, lastColumn);
              if (reachable.Empty() || fPainted->RowPainted(y, reachable.lo, reachable.hi)) continue;
            }
            if (!capsule) capsule.emplace(outline());
            const Span row = capsule->Row(y, capsule->DiscA(y));
            const i64 lo = std::max<i64>(row.lo, 0), hi = std::min(row.hi, lastColumn);
            if (row.Empty() || lo > hi) continue;
            if (!words) words = Words();
            fPainted->Paint(words + y * fTarget.Width(), y, lo, hi, pixel);
          }
        }
        top = bottom + 1;
      }
      blockTop = blockBottom + 1;
    }
    // Beneath, no end cap is remembered for the next stroke: part of it may keep
    // another stroke's colour.
    return;
  }

  // A track is drawn as a chain of short strokes of one colour. Each starts on the
  // cap the previous one ended with; while nothing else has touched the bitmap,
  // the pixels of that cap already have our colour and are left alone, so a chain
  // costs the area it adds rather than a whole disc per stroke.
  const bool capIsThere = fLastStroke.valid && fLastStroke.end == from && fLastStroke.width == width &&
                          fLastStroke.color == color && fLastStroke.generation == fTarget.Generation();
  const Capsule capsule = outline();
  std::uint32_t* const words = Words();
  for (i64 y = y0; y <= y1; ++y) {
    const Span discA = capsule.DiscA(y);
    const Span row = capsule.Row(y, discA);
    if (row.Empty()) continue;
    const Span cap = capIsThere ? discA : Span{};
    if (cap.Empty()) {
      HorizontalSpan(words, y, row.lo, row.hi, color);
    } else {
      HorizontalSpan(words, y, row.lo, cap.lo - 1, color);
      HorizontalSpan(words, y, cap.hi + 1, row.hi, color);
    }
  }
  fLastStroke = {true, to, width, color, fTarget.Generation()};
}

void TCanvas::Polygon(std::span<const TPoint> points) {
  if (points.size() < 2) return;
  std::vector<TPoint> v(points.begin(), points.end());
  for (TPoint& p : v) p = Clamp(p);

  if (Brush.Style == TBrushStyle::bsSolid) {
    // Even-odd fill: each edge crossing the centre line y + ½ of a row starts or
    // ends a span at the first pixel whose centre lies at or right of the crossing.
    struct Crossing {
      i64 y, x;
      bool operator<(const Crossing& o) const { return y != o.y ? y < o.y : x < o.x; }
    };
    std::vector<Crossing> crossings;
    const i64 h = fTarget.Height();
    for (std::size_t i = 0; i < v.size(); ++i) {
      TPoint a = v[i], b = v[(i + 1) % v.size()];
      if (a.Y == b.Y) continue;
      if (a.Y > b.Y) std::swap(a, b);
      const i64 first = std::max<i64>(a.Y, 0), last = std::min<i64>(b.Y - 1, h - 1);
      const i128 dx = static_cast<i128>(b.X) - a.X, dy = static_cast<i128>(b.Y) - a.Y;
      for (i64 y = first; y <= last; ++y) {
        // ceil(x − ½) with x = a.X + (y + ½ − a.Y) · dx / dy, exactly.
        const i128 num = 2 * static_cast<i128>(a.X) * dy + (2 * (static_cast<i128>(y) - a.Y) + 1) * dx - dy;
        const i128 x = CeilDiv(num, 2 * dy);
        crossings.push_back({y, static_cast<i64>(std::clamp<i128>(x, -kCoordinateLimit, kCoordinateLimit))});
      }
    }
    std::sort(crossings.begin(), crossings.end());
    std::uint32_t* const words = Words();
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Every edge that crosses a row has a partner that closes it, so crossings
      // come in pairs per row.
      HorizontalSpan(words, crossings[i].y, crossings[i].x, crossings[i + 1].x - 1, Brush.Color);
    }
  }

  v.push_back(v.front());
  Polyline(v);
}

void TCanvas::Ellipse(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  left = Clamp(left), right = Clamp(right), top = Clamp(top), bottom = Clamp(bottom);
  if (right - left <= 0 || bottom - top <= 0) return;
  const long double cx = (static_cast<long double>(left) + right) / 2;
  const long double cy = (static_cast<long double>(top) + bottom) / 2;
  const long double a = (static_cast<long double>(right) - left) / 2;
  const long double b = (static_cast<long double>(bottom) - top) / 2;
  const int penWidth = std::clamp(Pen.Width, 1, kMaxPenWidth);
  std::uint32_t* const words = Words();

  // Pixels of row y whose centres lie inside the ellipse of semi-axes ea, eb.
  auto rowOf = [&](i64 y, long double ea, long double eb) -> Span {
    if (ea <= 0 || eb <= 0) return {};
    const long double t = (static_cast<long double>(y) + 0.5L - cy) / eb;
    const long double q = 1 - t * t;
    if (q < 0) return {};
    const long double half = ea * std::sqrt(q);
    return PixelsIn(static_cast<double>(cx - half - 0.5L), static_cast<double>(cx + half - 0.5L));
  };

  const i64 y0 = std::max<i64>(top, 0), y1 = std::min<i64>(bottom - 1, fTarget.Height() - 1);
  for (i64 y = y0; y <= y1; ++y) {
    const Span outer = rowOf(y, a, b);
    if (outer.Empty()) continue;
    if (Brush.Style == TBrushStyle::bsSolid) HorizontalSpan(words, y, outer.lo, outer.hi, Brush.Color);
    if (penWidth <= 1) {
      // The rim: pixels with a 4-neighbour outside.
      const Span above = rowOf(y - 1, a, b), below = rowOf(y + 1, a, b);
      // Only the columns on the bitmap: a huge ellipse costs its visible part.
      const i64 xFirst = std::max<i64>(outer.lo, 0), xLast = std::min<i64>(outer.hi, fTarget.Width() - 1);
      for (i64 x = xFirst; x <= xLast; ++x) {
        const bool inAbove = !above.Empty() && x >= above.lo && x <= above.hi;
        const bool inBelow = !below.Empty() && x >= below.lo && x <= below.hi;
        if (x == outer.lo || x == outer.hi || !inAbove || !inBelow) SetPixel(x, y, Pen.Color);
      }
    } else {
      const Span inner = rowOf(y, a - penWidth, b - penWidth);
      if (inner.Empty()) {
        HorizontalSpan(words, y, outer.lo, outer.hi, Pen.Color);
      } else {
        HorizontalSpan(words, y, outer.lo, inner.lo - 1, Pen.Color);
        HorizontalSpan(words, y, inner.hi + 1, outer.hi, Pen.Color);
      }
    }
  }
}

void TCanvas::FillRect(const TRect& rect) { fTarget.FillRect(rect, Brush.Color); }

void TCanvas::FrameRect(const TRect& rect) {
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  fTarget.FillRect({rect.Left, rect.Top, rect.Right, rect.Top + 1}, Brush.Color);
  fTarget.FillRect({rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom}, Brush.Color);
  fTarget.FillRect({rect.Left, rect.Top, rect.Left + 1, rect.Bottom}, Brush.Color);
  fTarget.FillRect({rect.Right - 1, rect.Top, rect.Right, rect.Bottom}, Brush.Color);
}

TColor TCanvas::Pixel(std::int64_t x, std::int64_t y) const {
  if (x < 0 || y < 0 || x >= fTarget.Width() || y >= fTarget.Height()) return TBitmap::kInvalidColor;
  return fTarget.Pixel(static_cast<int>(x), static_cast<int>(y));
}

void TCanvas::SetPixel(std::int64_t x, std::int64_t y, TColor color) {
  if (x < 0 || y < 0 || x >= fTarget.Width() || y >= fTarget.Height()) return;
  fTarget.SetPixel(static_cast<int>(x), static_cast<int>(y), color);
}

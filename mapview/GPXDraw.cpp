/*
 * Draws a GPX document's track segments onto a canvas and keeps the geographic box, BBox, that the
 * view shows, with its pixel scales Rx, Ry and Rm. Zooming and panning turn a pixel rectangle into
 * an area through Projection().AreaOf and hand it to ZoomTo, which replaces the box and works the
 * scale out again. ResetBBox must have made the box Complete before anything draws, zooms or cuts.
 * After each full redraw the canvas is copied into two buffers, so a rubber band can be drawn over
 * a restored clean picture. Selection, cutting and joining pick objects by WGS84 distance, and
 * ForgetFreed keeps the selection and the cut point off freed objects.
 */
#include "mapview/GPXDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>

#include "model/ColorInterpolate.h"
#include "platform/NumberText.h"
#include "platform/UserFolders.h"

namespace {

constexpr TColor kWhite = 0xFFFFFF;
// FindNearest only takes a candidate that is strictly closer, so an object at this distance or
// farther is never picked.
constexpr double kNoDistanceYet = 2147483647.0;

// Rounding to the nearest integer with halves to even.
long double RoundEven(long double v) { return std::nearbyintl(v); }

// A route or a track segment: the point lists a user picks to cut or join.
bool IsPickedPointList(const TObject* object) {
  return object && (object->Is<TGPXrte>() || object->Is<TGPXtrkseg>());
}

// The half margins and the shift toward the point of ZoomInAt and ZoomOutAt,
// worked out in extended precision and kept as doubles.
struct ZoomAtSteps {
  // hx and hy are half the view's width and height times the zoom factor; sx and sy are how far
  // the point lies from the view's centre, times the same factor.
  double hx, hy, sx, sy;
};
// Example with factor f, width 800 and at.X 200: hx is 400f and sx is 200f, so ZoomInAt's left
// edge is 200f and its right edge is 800 − 600f, which moves the centre 200f pixels toward the
// point.
ZoomAtSteps StepsFor(int width, int height, const TPoint& at) {
  const long double f = TGPXDraw::kZoomFactor;
  return {static_cast<double>(width * f / 2), static_cast<double>(height * f / 2),
          static_cast<double>((width / 2.0L - static_cast<long double>(at.X)) * f),
          static_cast<double>((height / 2.0L - static_cast<long double>(at.Y)) * f)};
}
// The clamp keeps huge or infinite values inside the range of int64 before the cast.
std::int64_t Trunc(double v) { return static_cast<std::int64_t>(std::clamp(std::trunc(v), -4.0e18, 4.0e18)); }

}  // namespace

// --- TDrawOptions --------------------------------------------------------------

void TDrawOptions::CopyFrom(const TDrawOptions& DrawOption) {
  // Every option is copied except TrackColor, which keeps the value it had.
  const TColor trackColor = TrackColor;
  *this = DrawOption;
  TrackColor = trackColor;
}

// --- life cycle and size -------------------------------------------------------

TGPXDraw::TGPXDraw() { Clear(); }

TGPXDraw::~TGPXDraw() = default;

void TGPXDraw::Clear() {
  BBox.Clear();
  filled = false;
  mLog.clear();
  MouseMode = mmMove;
  MouseX = MouseY = LastX = LastY = 0;
  // The view keeps no pointer into a document it has let go.
  wptSelection = nullptr;
  // The document's own selection is emptied as well as the cut point.
  if (GPXd) GPXd->Selection.Clear();
  if (Canvas) {
    Canvas->Brush.Color = Options.BackGroundColor;
    Canvas->FillRect(ClientRect());
    if (ShadowMapEnabled) ShadowMap.FillRect(ClientRect(), kWhite);
    SaveToBuffer();
  }
  // The buffers and the shadow map shrink to nothing after the background was saved; Resize must
  // give them a size before they are used again.
  SetWidth(0);
  SetHeight(0);
}

// The buffers and the enabled shadow map follow the view's width, so the CopyRect calls over
// ClientRect() cover them exactly.
void TGPXDraw::SetWidth(int value) {
  fWidth = value;
  Buffer.SetWidth(value);
  Buffer2.SetWidth(value);
  if (ShadowMapEnabled) ShadowMap.SetWidth(value);
}

void TGPXDraw::SetHeight(int value) {
  fHeight = value;
  Buffer.SetHeight(value);
  Buffer2.SetHeight(value);
  if (ShadowMapEnabled) ShadowMap.SetHeight(value);
}

void TGPXDraw::Resize(int iWidth, int iHeight) {
  SetWidth(iWidth);
  SetHeight(iHeight);
}

void TGPXDraw::ResizeToRect(const TRect& rect) {
  // Absolute differences, so a rectangle with swapped corners gives the same size.
  Resize(SaturateToInt(std::llabs(rect.Right - rect.Left)), SaturateToInt(std::llabs(rect.Bottom - rect.Top)));
}

// Both buffers take the finished picture: Buffer is what DrawSelectionRect restores, while Buffer2
// can be overwritten on its own through SaveToSecondBuffer.
void TGPXDraw::SaveToBuffer() {
  if (!Canvas) return;
  Buffer.CopyRect(ClientRect(), Canvas->Bitmap(), ClientRect());
  Buffer2.CopyRect(ClientRect(), Canvas->Bitmap(), ClientRect());
}

void TGPXDraw::LoadFromBuffer() {
  if (Canvas) Canvas->CopyRect(ClientRect(), Buffer, ClientRect());
}

void TGPXDraw::SaveToSecondBuffer() {
  if (Canvas) Buffer2.CopyRect(ClientRect(), Canvas->Bitmap(), ClientRect());
}

void TGPXDraw::LoadFromSecondBuffer() {
  if (Canvas) Canvas->CopyRect(ClientRect(), Buffer2, ClientRect());
}

bool TGPXDraw::IsOnScreen(const TPoint4D2& Point4D) const {
  const TPoint p = Point4D2ToPixel(Point4D);
  // The bounds include fWidth and fHeight, so a point one pixel past the last column or row still
  // counts as on screen.
  return p.X >= 0 && p.X <= fWidth && p.Y >= 0 && p.Y <= fHeight;
}

// --- visible area --------------------------------------------------------------

void TGPXDraw::CalcRm(bool OverSize) {
  // A box with no width or no height leaves Rx, Ry and Rm as they were.
  if (BBox.E == BBox.O || BBox.N == BBox.S) return;
  const long double rx = std::fabs(static_cast<long double>(fWidth) / (static_cast<long double>(BBox.E) - BBox.O));
  const long double ry = std::fabs(static_cast<long double>(fHeight) / (static_cast<long double>(BBox.N) - BBox.S));
  BBox.Rx = static_cast<double>(rx);
  BBox.Ry = static_cast<double>(ry);
  // From the stored double scales, not their extended-precision intermediates.
  const long double byWidth = BBox.Rx / K;
  const long double byHeight = BBox.Ry;
  // Rm is the smaller scale, so the box fits both ways; for example, 800 pixels over 2 degrees
  // gives Rx 400, and 600 over 1 gives Ry 600, so with K 2 Rm is 200.
  const long double rm = byWidth < byHeight ? byWidth : byHeight;
  // OverSize shrinks the scale by 1%, leaving a small margin round the data.
  BBox.Rm = static_cast<double>(rm / (OverSize ? 1.01L : 1.0L));
}

// Equal margins on opposite sides, so the box spans the whole view. A view without
// width or height has no scale (Rm 0) and nothing to centre in.
void TGPXDraw::CenterArea() {
  const long double rm = BBox.Rm;
  if (rm == 0) return;
  // mx is half the horizontal pixels the box leaves unused: with width 800, a span of 2, rm 300
  // and K 1, 600 pixels are used and mx is 100, which widens O and E by a third of a degree each.
  const long double mx =
      std::fabs(std::truncl(RoundEven(fWidth - (static_cast<long double>(BBox.E) - BBox.O) * rm * K) / 2));
  const long double my =
      std::fabs(std::truncl(RoundEven(fHeight - (static_cast<long double>(BBox.N) - BBox.S) * rm) / 2));
  BBox.N = static_cast<double>(BBox.N + my / rm);
  BBox.S = static_cast<double>(BBox.S - my / rm);
  BBox.O = static_cast<double>(BBox.O - mx / (rm * K));
  BBox.E = static_cast<double>(BBox.E + mx / (rm * K));
}

void TGPXDraw::ResetBBox(bool Center, bool OverSize) {
  BBox.Clear();
  // Each reset adds one entry to mLog, even when there is no document.
  mLog.emplace_back();
  if (!GPXd) return;
  // Each list's box is recomputed, and a list whose box is not Complete adds nothing to the union.
  auto addList = [this](TPointList2& list) {
    list.CalcBBox(true);
    if (list.BBox.Complete) BBox.Add(list.BBox);
  };
  addList(GPXd->wpt);
  for (TGPXrte& route : GPXd->rte) addList(route);
  for (TGPXtrk& track : GPXd->trk)
    for (TGPXtrkseg& segment : track) addList(segment);
  // A union of a single point, or of points on one meridian or parallel, stays incomplete, so
  // nothing draws or zooms until the data spreads out.
  if (BBox.E == BBox.O || BBox.N == BBox.S) return;
  CalcRm(OverSize);
  if (Center) CenterArea();
  BBox.Complete = true;
}

bool TGPXDraw::ZoomTo(const TRect& ZoomRect) {
  if (!BBox.Complete) return false;
  // AreaOf works from the current scale, so a box that never had one gets it first.
  if (BBox.Rm == 0) CalcRm(false);
  const TViewProjection::TArea area = Projection().AreaOf(ZoomRect);
  // An empty area leaves the view as it was and reports false.
  if (area.Empty()) return false;
  BBox.N = area.N;
  BBox.S = area.S;
  BBox.E = area.E;
  BBox.O = area.O;
  CalcRm(false);
  return true;
}

bool TGPXDraw::ZoomIn() {
  const std::int64_t dx = static_cast<std::int64_t>(std::truncl(fWidth * kZoomFactor / 2));
  const std::int64_t dy = static_cast<std::int64_t>(std::truncl(fHeight * kZoomFactor / 2));
  // The rectangles given to ZoomTo count y upward from the bottom of the view, as MouseRectTo's
  // flip shows, so Top is the higher row; insetting every side by dx or dy shrinks the area and
  // zooms in.
  return ZoomTo({dx, fHeight - dy, fWidth - dx, dy});
}

bool TGPXDraw::ZoomOut() {
  const std::int64_t dx = static_cast<std::int64_t>(std::truncl(fWidth * kZoomFactor / 2));
  const std::int64_t dy = static_cast<std::int64_t>(std::truncl(fHeight * kZoomFactor / 2));
  // The same rectangle pushed out by dx and dy on every side, which widens the area.
  return ZoomTo({-dx, fHeight + dy, fWidth + dx, -dy});
}

bool TGPXDraw::ZoomInAt(const TPoint& RelPos) {
  const auto [hx, hy, sx, sy] = StepsFor(fWidth, fHeight, RelPos);
  // The window is inset by the half margins and shifted by sx and sy, so the point under the mouse
  // moves toward the centre.
  return ZoomTo({Trunc(hx - sx), Trunc(fHeight - hy + sy), Trunc(fWidth - hx - sx), Trunc(hy + sy)});
}

bool TGPXDraw::ZoomOutAt(const TPoint& RelPos) {
  const auto [hx, hy, sx, sy] = StepsFor(fWidth, fHeight, RelPos);
  return ZoomTo({Trunc(sx - hx), Trunc(fHeight + hy - sy), Trunc(fWidth + hx + sx), Trunc(-hy - sy)});
}

bool TGPXDraw::ZoomToPointList(TPointList2& PointList) {
  return ZoomToPointListFromTo(PointList, 0, PointList.Count() - 1);
}

bool TGPXDraw::ZoomToPointListFromTo(TPointList2& PointList, int pFrom, int pTo) {
  TBBox saved;
  // The list's own box is saved with its Complete flag and put back after use, so measuring a
  // range leaves the list unchanged.
  saved.Copy(PointList.BBox);
  saved.Complete = PointList.BBox.Complete;
  PointList.CalcBBoxFromTo(pFrom, pTo, true);
  BBox.Copy(PointList.BBox);
  CalcRm(false);
  PointList.BBox.Copy(saved);
  PointList.BBox.Complete = saved.Complete;
  CenterArea();
  // Always true, even for an empty or reversed range.
  return true;
}

void TGPXDraw::MoveFromTo(int X1, int Y1, int X2, int Y2) {
  // The window moves against the drag: dragging 10 pixels to the right gives dx −10, so the
  // picture follows the mouse; dy is reversed because the rectangle's y runs upward.
  const std::int64_t dx = static_cast<std::int64_t>(X1) - X2;
  const std::int64_t dy = static_cast<std::int64_t>(Y2) - Y1;
  (void)ZoomTo({dx, dy, dx + fWidth, dy + fHeight});
}

void TGPXDraw::MoveMouseTo(int X2, int Y2) {
  // A stored position of (0, 0), as Clear leaves it, means no drag has started, so the first call
  // only records the mouse.
  if (MouseX != 0 || MouseY != 0) MoveFromTo(MouseX, MouseY, X2, Y2);
  MouseX = X2;
  MouseY = Y2;
}

TRect TGPXDraw::MouseRectTo(int X, int Y) const {
  // The corners are put in order and y flipped, so dragging in any direction gives the same
  // rectangle.
  return {std::min(X, MouseX), static_cast<std::int64_t>(fHeight) - std::min(Y, MouseY), std::max(X, MouseX),
          static_cast<std::int64_t>(fHeight) - std::max(Y, MouseY)};
}

bool TGPXDraw::ZoomMouseTo(int X, int Y) {
  return ZoomTo(MouseRectTo(X, Y));
}

void TGPXDraw::DrawSelectionRect(int X1, int Y1, int X2, int Y2, TColor Color) {
  if (!Canvas) return;
  // The clean picture goes back first, so the previous rubber band disappears before the new one
  // is drawn.
  LoadFromBuffer();
  Canvas->Pen.Color = Color;
  Canvas->Pen.Width = 1;
  const TPoint outline[] = {{X1, Y1}, {X1, Y2}, {X2, Y2}, {X2, Y1}, {X1, Y1}};
  Canvas->Polyline(outline);
}

void TGPXDraw::DrawMouseSelectionRectTo(int X2, int Y2, TColor Color) {
  DrawSelectionRect(MouseX, MouseY, X2, Y2, Color);
}

// --- drawing -------------------------------------------------------------------

void TGPXDraw::Redraw() {
  if (!Canvas || !GPXd) return;
  Canvas->Brush.Color = Options.BackGroundColor;
  Canvas->FillRect(ClientRect());
  if (ShadowMapEnabled) {
    // The shadow map is resized and whitened on every redraw before any segment is drawn on it.
    ShadowMap.SetSize(fWidth, fHeight);
    ShadowMap.Fill(kWhite);
  }
  // Unselected segments are drawn first and selected ones after, so selected tracks lie on top;
  // disabled segments are skipped, and waypoints and routes are not drawn here.
  for (const bool selected : {false, true}) {
    for (TGPXtrk& track : GPXd->trk)
      for (TGPXtrkseg& segment : track)
        if (segment.Enabled() && GPXd->Selection.IsInSelection(&segment) == selected)
          DrawPointList(segment, selected);
  }
  SaveToBuffer();
}

bool TGPXDraw::DrawPointList(TPointList2& Track, bool Selected) {
  return DrawPointListFromTo(Track, 0, Track.Count() - 1, Selected);
}

// A stroke takes the colour of the depth it starts from. Without a usable
// maximum depth every depth counts as deep rather than dividing by zero.
TColor TGPXDraw::StrokeColor(const TPoint4D2& from, bool Selected) const {
  if (from.HBdepth > 0) {
    if (MaxDepth <= 0) return DepthColorDeep;
    // Example: depth 5 with MaxDepth 20 blends a quarter of the way from the shallow colour to the
    // deep one.
    return InterpolateColor(DepthColorShallow, DepthColorDeep, from.HBdepth / MaxDepth);
  }
  return Selected ? Options.SelectedColor : DepthColorShallow;
}

bool TGPXDraw::DrawPointListFromTo(TPointList2& Track, int pFrom, int PTo, bool Selected) {
  // Without a complete box there is no scale for turning points into pixels.
  if (Track.IsEmpty() || !BBox.Complete || !Canvas) return false;
  (void)Track.GetPoint(pFrom);  // a start outside the list fails here, before anything is drawn
  Canvas->Pen.Width = Selected ? 2 * TrackWidth : TrackWidth;
  TCanvas* shadow = ShadowMapEnabled ? &ShadowMap.Canvas() : nullptr;
  if (shadow) {
    shadow->Pen.Color = ShadowMapTrackColor;
    shadow->Pen.Width = ShadowMapTrackWidth;
  }
  // In points-only mode the pens are set but no strokes are drawn, and the call still counts as
  // success.
  if (TrackRouteEdition && Options.TREPointDraw == 1) return true;  // points only: no strokes

  // Stroke i runs from point i − 1 to point i. Each point's pixel is worked out
  // once: in either order the next stroke shares one end with this one.
  int knownIndex = -1;
  TPoint knownPixel;
  auto pixelOf = [&](int i, const TPoint4D2* point) {
    if (i != knownIndex) knownIndex = i, knownPixel = Point4D2ToPixel(point ? *point : *Track.GetPoint(i));
    return knownPixel;
  };
  const bool lastFirst = LaysLastFirst(Track, pFrom, PTo, Selected);
  const TUnderpainting beneathTracks(lastFirst ? Canvas : nullptr);
  const TUnderpainting beneathShadow(lastFirst ? shadow : nullptr);
  // A reversed range gives no strokes instead of a negative count.
  const int strokes = std::max(PTo - pFrom, 0);
  // Where drawing in order leaves the pens: the tracks' after the last stroke, the
  // shadow's after the last one from a point with depth.
  std::optional<TPoint> trackPenEnd, shadowPenEnd;
  TColor trackPenColor = Canvas->Pen.Color;
  // The points lie wherever the heap put them: a miss each, which the strokes
  // between keep the processor from overlapping unless asked ahead.
  constexpr int kAhead = 8;
  for (int k = 0; k < strokes; ++k) {
    // Drawing in order starts with the stroke into pFrom + 1; last-first starts with the stroke
    // into PTo and works back.
    const int i = lastFirst ? PTo - k : pFrom + 1 + k;
    // The guard keeps the point asked for inside the range: with k + kAhead below strokes, i +
    // kAhead is at most PTo and i − 1 − kAhead is at least pFrom.
    if (k + kAhead < strokes) __builtin_prefetch(Track.GetPoint(lastFirst ? i - 1 - kAhead : i + kAhead));
    const TPoint4D2& prev = *Track.GetPoint(i - 1);
    const TPoint nextPixel = pixelOf(i, nullptr);
    const TPoint prevPixel = pixelOf(i - 1, &prev);
    // A stroke whose two ends fall on one pixel is skipped unless it ends at PTo, so runs of
    // points on one pixel cost no line calls while the last stroke is always drawn.
    const bool draw = !(nextPixel == prevPixel && i != PTo);
    const TPoint penEnd = draw ? nextPixel : prevPixel;
    const TColor color = StrokeColor(prev, Selected);
    Canvas->Pen.Color = color;
    if (draw) {
      Canvas->MoveTo(prevPixel.X, prevPixel.Y);
      Canvas->LineTo(nextPixel.X, nextPixel.Y);
    }
    // In either order this is the stroke that ends the range, so its end and colour are where
    // drawing in order would leave the pen.
    if (i == PTo) trackPenEnd = penEnd, trackPenColor = color;
    // Only strokes from a point with depth reach the shadow map.
    if (shadow && prev.HBdepth > 0) {
      if (draw) {
        shadow->MoveTo(prevPixel.X, prevPixel.Y);
        shadow->LineTo(nextPixel.X, nextPixel.Y);
      }
      // In order the last stroke from a point with depth wins; drawing last-first, the first one
      // met is that same stroke, so later ones must not overwrite it.
      if (!shadowPenEnd || !lastFirst) shadowPenEnd = penEnd;
    }
  }
  // The pens are left in the state drawing in order would leave them, whichever order was used.
  Canvas->Pen.Color = trackPenColor;
  if (trackPenEnd) Canvas->MoveTo(trackPenEnd->X, trackPenEnd->Y);
  if (shadowPenEnd) shadow->MoveTo(shadowPenEnd->X, shadowPenEnd->Y);
  return true;
}

bool TGPXDraw::LaysLastFirst(const TPointList2& Track, int pFrom, int PTo, bool Selected) const {
  // A few strokes cannot hide much of one another.
  constexpr int kFewStrokes = 256;
  // Counting in int64 keeps PTo − pFrom from overflowing.
  const std::int64_t strokes = std::int64_t{PTo} - pFrom;
  // Drawing in order is the default; last-first needs StrokesLastFirst and at least 256 strokes.
  if (!StrokesLastFirst || strokes < kFewStrokes) return false;
  int widestPen = Selected ? 2 * TrackWidth : TrackWidth;
  if (ShadowMapEnabled) widestPen = std::max(widestPen, ShadowMapTrackWidth);
  // 16 strokes spread evenly over the range, each as long as its longer side.
  constexpr int kSample = 16;
  double length = 0;  // in doubles: far-off ends are near the ends of int64
  for (int k = 0; k < kSample; ++k) {
    // With pFrom 0 and 300 strokes, k 0 samples the stroke into point 1 and k 15 the stroke into
    // point 300, the last one.
    const int i = static_cast<int>(pFrom + 1 + k * (strokes - 1) / (kSample - 1));
    const TPoint a = Point4D2ToPixel(*Track.GetPoint(i - 1)), b = Point4D2ToPixel(*Track.GetPoint(i));
    length += std::max(std::fabs(static_cast<double>(b.X) - static_cast<double>(a.X)),
                       std::fabs(static_cast<double>(b.Y) - static_cast<double>(a.Y)));
  }
  // Long strokes, and enough of them to cover the picture several times over.
  const double meanLength = length / kSample, pen = widestPen;
  const double picture = static_cast<double>(fWidth) * static_cast<double>(fHeight);
  // Example: 20000 strokes with mean length 50 and pen 2 give 2,080,000, above four times an 800
  // by 600 view (1,920,000), so they are drawn last-first; 1000 such strokes are not.
  return meanLength > pen && static_cast<double>(strokes) * (meanLength + pen) * pen > 4 * picture;
}

bool TGPXDraw::DrawPoint4D(const TPoint4D2* Point4D, TColor Color, int Shape, const std::string& Symbol) {
  // Nothing is drawn for a null point, a missing canvas or a point off screen.
  if (!Point4D || !Canvas || !IsOnScreen(*Point4D)) return false;
  TCanvas& c = *Canvas;
  c.Pen.Color = Color;
  // The pen width is put back at the end; the brush colour set here is not.
  const int penWidth = c.Pen.Width;
  c.Pen.Width = 1;
  c.Brush.Color = Options.WayPointColor;
  const TPoint p = Point4D2ToPixel(*Point4D);
  const std::int64_t x = p.X, y = p.Y;
  auto line = [&c](std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    c.MoveTo(x1, y1);
    c.LineTo(x2, y2);
  };
  auto box = [&c, x, y](std::int64_t hx, std::int64_t hy) {
    const TPoint outline[] = {{x - hx, y - hy}, {x - hx, y + hy}, {x + hx, y + hy}, {x + hx, y - hy}, {x - hx, y - hy}};
    c.Polyline(outline);
  };
  // Shape 0 is a square, 1 a slightly wider box, 2 an X with uneven arms, 3 a white circle, 4 a
  // circle filled with Color, 5 a thick X and 6 the symbol's icon, falling back to the square; any
  // other value sets one pixel.
  switch (Shape) {
    case 0:
      box(6, 6);
      break;
    case 1:
      box(7, 6);
      break;
    case 2:
      line(x - 6, y - 6, x + 6, y + 7);
      line(x - 6, y + 6, x + 6, y - 7);
      break;
    case 3:
      c.Brush.Color = kWhite;
      c.Ellipse(x - 7, y - 7, x + 7, y + 7);
      break;
    case 4:
      c.Brush.Color = Color;
      c.Ellipse(x - 6, y - 6, x + 6, y + 6);
      break;
    case 5:
      c.Pen.Width = 2;
      line(x - 6, y - 6, x + 6, y + 6);
      line(x - 6, y + 6, x + 6, y - 6);
      break;
    case 6:
      if (!DrawIcon(Point4D, Symbol)) box(6, 6);
      break;
    default:
      c.SetPixel(x, y, Color);
      break;
  }
  c.Pen.Width = penWidth;
  return true;
}

std::string TGPXDraw::GetPersonalFolder() const { return userfolders::DocumentsFolder(); }

// The folder of custom waypoint symbols in the user's documents, with '/' as the
// separator of this platform. A symbol's name never leaves that folder: every
// '/' in it becomes '-'.
std::string TGPXDraw::IconFileName(const std::string& Symbol) const {
  // An empty name makes DrawIcon give up before touching the file system.
  if (Symbol.empty()) return {};
  const std::string folder = GetPersonalFolder() + "/My Garmin/Custom Waypoint Symbols/";
  constexpr std::string_view prefix = "Custom ";
  // "Custom 7" becomes 007.bmp, "Custom -5" becomes -005.bmp and "Custom 1234" becomes 1234.bmp;
  // text that does not parse, −1 and values outside int32 give no file.
  if (Symbol.size() > prefix.size() && Symbol.compare(0, prefix.size(), prefix) == 0) {
    const auto n = numtext::ParseInt(std::string_view(Symbol).substr(prefix.size()));
    if (!n || *n == -1 || *n < std::numeric_limits<std::int32_t>::min() ||
        *n > std::numeric_limits<std::int32_t>::max())
      return {};
    // "%.3d": at least three digits, the sign in front.
    std::string digits = numtext::FormatInt(*n < 0 ? -*n : *n);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return folder + (*n < 0 ? "-" : "") + digits + ".bmp";
  }
  std::string name = Symbol;
  // Other names swap spaces for underscores, so "Boat Ramp" becomes Boat_Ramp.bmp.
  std::replace(name.begin(), name.end(), ' ', '_');
  name += ".bmp";
  std::replace(name.begin(), name.end(), '/', '-');
  return folder + name;
}

bool TGPXDraw::DrawIcon(const TPoint4D2* Point4D, const std::string& Symbol) {
  if (!Point4D || !Canvas || !IsOnScreen(*Point4D) || Symbol.empty()) return false;
  const std::string fileName = IconFileName(Symbol);
  std::error_code error;
  // The error_code overload makes a failed check return false instead of throwing.
  if (fileName.empty() || !std::filesystem::is_regular_file(fileName, error)) return false;
  TBitmap picture;
  if (!picture.LoadFromFile(fileName)) return false;
  const std::int64_t w = picture.Width(), h = picture.Height();
  const TPoint p = Point4D2ToPixel(*Point4D);
  if (Options.IconsAreTransparent) {
    // A transparent picture drops the colour of its bottom-left pixel.
    Canvas->DrawTransparent(p.X - w / 2, p.Y - h / 2, picture, picture.Pixel(0, static_cast<int>(h - 1)));
  } else {
    // An opaque picture is copied into a box centred on the point's pixel.
    Canvas->CopyRect({p.X - w / 2, p.Y - h / 2, p.X + w / 2, p.Y + h / 2}, picture, {0, 0, w, h});
  }
  return true;
}

void TGPXDraw::GenerateAllShorelinePolygons() {
  if (!Canvas || !GPXd) return;
  // nPolygon starts at −1 so the first shoreline gets index 0; only segments with maxdepth 0 count
  // as shoreline.
  ShorelinePolygons.clear();
  nPolygon = -1;
  for (TGPXtrk& track : GPXd->trk)
    for (TGPXtrkseg& segment : track)
      if (segment.maxdepth == 0) GenerateShorelinePolygons(segment);
}

void TGPXDraw::GenerateShorelinePolygons(const TPointList2& Track) {
  if (Track.IsEmpty() || !BBox.Complete) return;
  ++nPolygon;
  // The vector grows by one polygon for each segment that has points and a complete box.
  ShorelinePolygons.resize(static_cast<std::size_t>(nPolygon) + 1);
  std::vector<TPoint>& polygon = ShorelinePolygons[static_cast<std::size_t>(nPolygon)];
  polygon.clear();
  TPoint prev = Point4D2ToPixel(*Track.GetPoint(0));
  polygon.push_back(prev);
  const int last = Track.Count() - 1;
  for (int i = 0; i <= last; ++i) {
    const TPoint pixel = Point4D2ToPixel(*Track.GetPoint(i));
    // Repeated pixels are dropped but the last point is always kept, so pixels A, A, B, B give A,
    // B, B, and a single point gives A twice.
    if (!(pixel == prev) || i == last) polygon.push_back(pixel);
    prev = pixel;
  }
}

// --- selection and editing -------------------------------------------------------

TObject* TGPXDraw::FindNearest(const TPoint4D2& Where, int kinds) const {
  if (!GPXd) return nullptr;
  double best = kNoDistanceYet;
  TObject* winner = nullptr;
  auto consider = [&](const TPoint4D2& candidate, TObject* object) {
    const double d = candidate.WGS84Distance(Where, false);
    // Strict comparison keeps the earlier of two equally close candidates, and waypoints are tried
    // before routes and routes before segments.
    if (d < best) {
      best = d;
      winner = object;
    }
  };
  if (kinds & kWaypoints)
    for (TGPXwpt& waypoint : GPXd->wpt.Waypoints()) consider(waypoint, &waypoint);
  if (kinds & kRoutes)
    for (TGPXrte& route : GPXd->rte)
      for (TGPXwpt& point : route.Waypoints()) consider(point, &route);
  if (kinds & kSegments)
    for (TGPXtrk& track : GPXd->trk)
      for (TGPXtrkseg& segment : track)
        for (TGPXwpt& point : segment.Waypoints()) consider(point, &segment);
  return winner;
}

void TGPXDraw::Select(TObject* winner, bool AddToSelection) {
  // Finding nothing leaves the selection untouched, even when not adding.
  if (!winner) return;
  if (!AddToSelection) GPXd->Selection.Clear();
  // An object already selected is not added twice.
  if (!GPXd->Selection.IsInSelection(winner)) GPXd->Selection.Add(winner);
}

void TGPXDraw::SelectAnything(const TPoint4D2& Where, bool AddToSelection) {
  Select(FindNearest(Where, kWaypoints | kRoutes | kSegments), AddToSelection);
}

void TGPXDraw::SelectWayPoint(const TPoint4D2& Where, bool AddToSelection) {
  Select(FindNearest(Where, kWaypoints), AddToSelection);
}

void TGPXDraw::SelectRoute(const TPoint4D2& Where, bool AddToSelection) {
  Select(FindNearest(Where, kRoutes), AddToSelection);
}

void TGPXDraw::SelectTrack(const TPoint4D2& Where, bool AddToSelection) {
  Select(FindNearest(Where, kSegments), AddToSelection);
}

void TGPXDraw::SelectForCut(const TPoint4D2& Where) {
  TObject* winner = FindNearest(Where, kRoutes | kSegments);
  if (!winner) return;
  // FindNearest was limited to routes and segments, so the winner is a point list.
  auto* list = static_cast<TGPXwptList*>(winner);
  TPoint4D2* cut = list->FindClosestPoint(Where.Longitude, Where.Latitude);
  GPXd->Selection.Clear();
  GPXd->Selection.Add(winner);
  // If the list has no point to offer, the old cut point stays.
  if (cut) wptSelection = static_cast<TGPXwpt*>(cut);
}

void TGPXDraw::SelectForCutSelected(const TPoint4D2& Where) {
  // Only a selection of exactly one route or segment takes a new cut point.
  if (!GPXd || GPXd->Selection.Count() != 1) return;
  TObject* object = GPXd->Selection.Items(0);
  if (!IsPickedPointList(object)) return;
  // An emptied route or segment has no point to offer; the cut point stays.
  TPoint4D2* p = static_cast<TGPXwptList*>(object)->FindClosestPoint(Where.Longitude, Where.Latitude);
  if (p) wptSelection = static_cast<TGPXwpt*>(p);
}

void TGPXDraw::SelectForBind(const TPoint4D2& Where) {
  if (!GPXd || GPXd->Selection.Count() == 0) return;
  while (GPXd->Selection.Count() > 1) GPXd->Selection.Delete(GPXd->Selection.Count() - 1);
  TObject* first = GPXd->Selection.Items(0);
  TObject* winner = nullptr;
  if (first->Is<TGPXrte>()) {
    winner = FindNearest(Where, kRoutes);
  } else if (first->Is<TGPXtrkseg>()) {
    winner = FindNearest(Where, kSegments);
  }
  if (winner && winner != first) GPXd->Selection.Add(winner);
}

void TGPXDraw::RemoveFromSelection(const TObject* object) {
  if (!GPXd) return;
  // Every copy of the object goes, until Remove reports it is no longer there.
  while (GPXd->Selection.Remove(object) >= 0) {
  }
}

void TGPXDraw::ForgetFreed(const TObject* object) {
  if (!object) return;
  // Freeing the whole document drops the selection, the cut point and the selected list.
  if (GPXd && object == GPXd) {
    GPXd->Selection.Clear();
    wptSelection = nullptr;
    wptListSelecion = nullptr;
    return;
  }
  RemoveFromSelection(object);
  // What the object owns goes with it: a track's segments, a list's points.
  const auto* track = dynamic_cast<const TGPXtrk*>(object);
  const auto* list = dynamic_cast<const TPointList2*>(object);
  if (track) {
    // Segments are forgotten one by one, which also drops selected points they hold.
    for (const TGPXtrkseg& segment : *track) ForgetFreed(&segment);
  } else if (list && GPXd) {
    std::vector<const TObject*> points;
    for (const TObject* item : GPXd->Selection)
      if (list->Contains(item)) points.push_back(item);
    for (const TObject* point : points) RemoveFromSelection(point);
  }
  // The cut point goes if it is the freed object or lies inside the freed list.
  if (object == wptSelection || (list && wptSelection && list->Contains(wptSelection))) wptSelection = nullptr;
  if (object == wptListSelecion) wptListSelecion = nullptr;
}

bool TGPXDraw::DeleteCutPoint() {
  const TGPXwpt* point = wptSelection;
  // The cut point is cleared first, so even a failed delete leaves none behind.
  wptSelection = nullptr;
  if (!point || !GPXd) return false;
  TGPXwptList* firstList = nullptr;
  for (TObject* item : GPXd->Selection)
    if (IsPickedPointList(item)) {
      firstList = static_cast<TGPXwptList*>(item);
      break;
    }
  if (!firstList) return false;
  // Found by identity before anything reads it: a point this list does not hold
  // may long be gone.
  std::unique_ptr<TPoint4D2> removed = firstList->Extract(point);
  if (!removed) return false;
  // Forgotten while the point is still alive; the unique_ptr frees it on return.
  ForgetFreed(removed.get());
  return true;
}

// Frees the points of list that the cut hits, from the last index down, after
// taking each out of the selection and forgetting it as the cut point.
void TGPXDraw::FreeHitPoints(TPointList2& list, double E, double O, double S, double N, bool Outside) {
  // Walking down from the end keeps FreeAndDelete from shifting points not yet visited.
  for (int i = list.Count() - 1; i >= 0; --i) {
    const TPoint4D2* point = list.GetPoint(i);
    // With Outside true the points outside the box are freed; otherwise those inside it.
    if (point->IsInBox(E, O, S, N) == Outside) continue;
    ForgetFreed(point);
    list.FreeAndDelete(i);
  }
}

TCutterUnlinked TGPXDraw::CutterTo(const TRect& CutterRect, bool OnlySelected, bool Outside) {
  TCutterUnlinked unlinked;
  if (!GPXd || !BBox.Complete) return unlinked;
  // As in ZoomTo, AreaOf needs the current scale.
  if (BBox.Rm == 0) CalcRm(false);
  const TViewProjection::TArea area = Projection().AreaOf(CutterRect);
  if (area.Empty()) return unlinked;
  const auto [N, S, E, O] = area;
  const TGPXSelection& selection = GPXd->Selection;

  TGPXwptList& waypoints = GPXd->wpt;
  for (int i = waypoints.Count() - 1; i >= 0; --i) {
    const TPoint4D2* waypoint = waypoints.GetPoint(i);
    if (OnlySelected && !selection.IsInSelection(waypoint)) continue;
    if (waypoint->IsInBox(E, O, S, N) == Outside) continue;
    ForgetFreed(waypoint);
    waypoints.FreeAndDelete(i);
  }

  for (int r = GPXd->rte.Count() - 1; r >= 0; --r) {
    TGPXrte* route = GPXd->rte.GetRoute(r);
    if (OnlySelected && !selection.IsInSelection(route)) continue;
    FreeHitPoints(*route, E, O, S, N, Outside);
    if (route->IsEmpty()) {
      RemoveFromSelection(route);
      // Emptied routes are unlinked rather than freed and handed back to the caller.
      unlinked.rte.push_back(GPXd->rte.Delete(r));
    }
  }

  for (int t = GPXd->trk.Count() - 1; t >= 0; --t) {
    TGPXtrk* track = GPXd->trk.GetTrack(t);
    for (int s = track->Count() - 1; s >= 0; --s) {
      TGPXtrkseg* segment = track->GetTrkSeg(s);
      if (OnlySelected && !selection.IsInSelection(segment)) continue;
      FreeHitPoints(*segment, E, O, S, N, Outside);
      if (segment->IsEmpty()) {
        RemoveFromSelection(segment);
        unlinked.trkseg.push_back(track->Delete(s));
      }
    }
    // A track emptied by the cut goes even when it was not itself selected, and so does one that
    // was already empty.
    if (track->IsEmpty()) {
      RemoveFromSelection(track);
      unlinked.trk.push_back(GPXd->trk.Delete(t));
    }
  }
  return unlinked;
}

TCutterUnlinked TGPXDraw::CutterMouseTo(int X, int Y, bool OnlySelected, bool Outside) {
  // The drag rectangle goes through the same flip as zooming with the mouse.
  return CutterTo(MouseRectTo(X, Y), OnlySelected, Outside);
}

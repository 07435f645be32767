#include "app/logic/SourceMap.h"

#include <cmath>

#include "app/logic/InterpolationArea.h"
#include "mapview/GPXDraw.h"
#include "platform/Canvas.h"

void BindAndFit(TGPXDraw& view, TBitmap& picture, int width, int height) {
  picture.SetSize(width, height);
  view.Canvas = &picture.Canvas();
  view.Resize(picture.Width(), picture.Height());
  view.filled = false;
  view.ResetBBox(true, true);
  view.Redraw();
}

std::unique_ptr<TGPXDraw> NewMapView() {
  auto view = std::make_unique<TGPXDraw>();
  view->TrackWidth = 2;
  view->Options.BackGroundColor = 0xFFFFFF;
  view->ShadowMapEnabled = true;
  return view;
}

namespace {
std::unique_ptr<TGPXDraw> NewSourceView() {
  auto view = NewMapView();
  view->ShadowMapTrackColor = 0xC0C0C0;  // the contour view's shadow pen keeps the view's default
  return view;
}
}  // namespace

TSourceMap::TSourceMap(TBitmap& picture, TBitmap& shoreLine)
    : fPicture(picture), fShoreLine(shoreLine), fView(NewSourceView()), fMouse(*fView, TMapKind::Source) {}

TSourceMap::~TSourceMap() = default;

// ---- the view ---------------------------------------------------------------------

void TSourceMap::Bind(const TMapArea& area) {
  BindAndFit(*fView, fPicture, area.Width, area.Height);
  fFitPending = !area.Visible;
}

bool TSourceMap::Resize(const TMapArea& area) {
  fPicture.SetSize(area.Width, area.Height);
  fView->Resize(fPicture.Width(), fPicture.Height());
  // The visible area stays, unless it was fitted to a size the user never saw.
  const bool refit = fFitPending && area.Visible;
  if (refit) {
    fView->ResetBBox(true, true);
    fFitPending = false;
  }
  fView->Redraw();
  ViewChanged(TViewChange::Refitted);
  return refit;
}

TMapFigures TSourceMap::Figures() const {
  return MeasureMap(fView->Projection(), fView->Width(), fView->Height(), fView->MaxDepth, fPicture.Width(),
                    fPicture.Height());
}

TThinningSteps TSourceMap::ThinningSteps() const {
  const int W = fView->Width();
  const TBBox& box = fView->BBox;
  // Both steps are divided by the view's width.
  if (W <= 0) return {};
  return {std::fabs(box.N - box.S) / W, std::fabs(box.E - box.O) / W};
}

void TSourceMap::Clear() {
  fView->Clear();
  fView->MaxDepth = 0;  // else the next figures show the old data's depth
  fFitPending = false;
  fShoreCoord.clear();
  fShoreDepth.clear();
}

// ---- the interpolation area ----------------------------------------------------------

void TSourceMap::BuildShadowArray() {
  const int width = fView->Width();
  const int height = fView->Height();
  // A white frame: the view's outermost rows and columns are never interpolated.
  TCanvas& shadow = fView->ShadowMap.Canvas();
  shadow.Brush.Color = 0xFFFFFF;
  shadow.Brush.Style = TBrushStyle::bsSolid;
  shadow.FrameRect({0, 0, width, height});
  fShoreLine.SetSize(width, height);
  fView->GenerateAllShorelinePolygons();
  PaintShoreLine(fShoreLine, fView->ShorelinePolygons);
  CombineMask(fView->ShadowMap, fShoreLine, fView->Projection(), fShadowArray, fShoreCoord, fShoreDepth);
  fShadowMap = fView->ShadowMap;
}

void TSourceMap::ComposePreview(TBitmap& target) const {
  target.SetSize(0, 0);
  target.SetSize(fPicture.Width(), fPicture.Height());
  target.DrawTransparent(0, 0, fShadowMap, 0xFFFFFF);
  target.DrawTransparent(0, 0, fPicture, 0xFFFFFF);
}

// ---- the radii --------------------------------------------------------------------------

void TSourceMap::ViewChanged(TViewChange change) {
  // The cut-off radius in degrees follows the scale; a zoom step also has the
  // extrapolation radius applied again, which rebuilds the area and sets the
  // don't-care radius to twice it.
  fLastDontCareRadius = -1;
  if (change == TViewChange::Zoomed) fLastInterpolationWidth = -1;
}

void TSourceMap::ResetRadii() {
  fLastInterpolationWidth = -1;
  fLastDontCareRadius = -1;
}

void TSourceMap::SetExtrapolationRadius(std::int32_t pixels) { fView->ShadowMapTrackWidth = pixels; }

void TSourceMap::ApplyExtrapolationRadius(std::int32_t pixels) {
  SetExtrapolationRadius(pixels);
  fView->Redraw();
  fLastInterpolationWidth = pixels;
}

void TSourceMap::ApplyDontCareRadius(int R) {
  const TDontCareRadii radii = DontCareRadii(fView->Projection(), R);
  fMaxDontCareRadius = radii.Max;
  fMinDontCareRadius = radii.Min;
  fLastDontCareRadius = R;
}

double TSourceMap::MetresPerPixel() const { return ::MetresPerPixel(fView->Projection()); }

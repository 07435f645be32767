#pragma once

#include <cstdint>
#include <memory>

#include "app/logic/MapFigures.h"
#include "app/logic/MapMouse.h"
#include "gridding/ShepardInterp.h"
#include "model/CommonTypes.h"
#include "platform/Bitmap.h"

class TGPXDraw;

// The size a map's picture has in the window. While its page is hidden the
// window has not laid it out yet, and the size is not the one the user will see.
struct TMapArea {
  int Width = 0;
  int Height = 0;
  bool Visible = true;
};

// How the source view changed, for the radii that depend on its scale.
enum class TViewChange {
  Refitted,  // fitted anew or resized: the don't-care radius is put into the new scale
  Zoomed,    // a zoom step or a zoom rectangle: both radii are applied again
};

// `view` draws on `picture`, sized `width` x `height`, fitted to all its data.
void BindAndFit(TGPXDraw& view, TBitmap& picture, int width, int height);
// A map's view as both maps start it: tracks 2 pixels wide on white, with the
// shadow map.
std::unique_ptr<TGPXDraw> NewMapView();

// The steps by which "Interpolate" thins the loaded tracks, degrees: the visible
// extent in latitude and in longitude, each divided by the view's width.
struct TThinningSteps {
  double Latitude = 0;
  double Longitude = 0;
};

// The source map: the loaded data's view on the Source Tracks picture and its
// mouse, the interpolation area built from it (the mask, the shore samples and
// the shadow map's copy for the preview), and the two radii put into its scale.
// What it draws and shows is the workspace's to decide: it holds no rule of when.
class TSourceMap {
public:
  // The view draws on `picture`; the shore lines are painted on `shoreLine`.
  // Both must outlive the map.
  TSourceMap(TBitmap& picture, TBitmap& shoreLine);
  ~TSourceMap();
  TSourceMap(const TSourceMap&) = delete;
  TSourceMap& operator=(const TSourceMap&) = delete;

  TGPXDraw& View() { return *fView; }
  const TGPXDraw& View() const { return *fView; }
  TMapMouse& Mouse() { return fMouse; }
  const TMapMouse& Mouse() const { return fMouse; }

  // ---- the view -----------------------------------------------------------------
  // The view on its picture at the map's area, fitted to all its data; bound
  // while hidden, it is fitted again at the first size it is shown with.
  void Bind(const TMapArea& area);
  bool FitPending() const { return fFitPending; }
  // The picture took a new size: the view keeps its area, or is fitted anew when
  // it was bound while hidden and is now visible; true then.
  bool Resize(const TMapArea& area);
  // The figures of the view as it is now, measured on its picture.
  TMapFigures Figures() const;
  TThinningSteps ThinningSteps() const;
  // Unbound: the view cleared, nothing pending, no shore samples (the mask and
  // the radii stay).
  void Clear();

  // ---- the interpolation area ----------------------------------------------------
  // Paints the shore lines (on the ShoreLine picture, sized as the view) and
  // rebuilds the mask, the shore samples and the shadow map's copy.
  void BuildShadowArray();
  // The preview of the area on `target`: the grey strokes, the tracks over them.
  void ComposePreview(TBitmap& target) const;
  const TBitmap& ShadowMap() const { return fShadowMap; }
  const TBooleanArray& ShadowArray() const { return fShadowArray; }
  const TPointList& ShoreCoord() const { return fShoreCoord; }
  const TValueList& ShoreDepth() const { return fShoreDepth; }

  // ---- the radii --------------------------------------------------------------------
  // After a change of scale the radii that depend on it are applied again.
  void ViewChanged(TViewChange change);
  // Both radii applied again at the next tick.
  void ResetRadii();
  // The shadow pen's width: the extrapolation radius, pixels.
  void SetExtrapolationRadius(std::int32_t pixels);
  // The pen takes the radius and the map is drawn anew; it is the one applied now.
  void ApplyExtrapolationRadius(std::int32_t pixels);
  // The don't-care radius of R pixels in degrees of the current view.
  void ApplyDontCareRadius(int R);
  double MetresPerPixel() const;
  std::int32_t LastExtrapolationRadius() const { return fLastInterpolationWidth; }  // -1: applied at the next tick
  std::int32_t LastDontCareRadius() const { return fLastDontCareRadius; }
  double MaxDontCareRadius() const { return fMaxDontCareRadius; }  // the interpolator's cut-off, degrees of longitude
  double MinDontCareRadius() const { return fMinDontCareRadius; }  // one pixel, degrees of longitude

private:
  friend class TWorkspaceProbe;

  TBitmap& fPicture;
  TBitmap& fShoreLine;
  std::unique_ptr<TGPXDraw> fView;
  TMapMouse fMouse;
  bool fFitPending = false;

  TBitmap fShadowMap;
  TBooleanArray fShadowArray;
  TPointList fShoreCoord;
  TValueList fShoreDepth;

  std::int32_t fLastInterpolationWidth = -1;
  std::int32_t fLastDontCareRadius = -1;
  double fMaxDontCareRadius = 0;
  double fMinDontCareRadius = 0;
};

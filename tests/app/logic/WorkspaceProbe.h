#pragma once

// The tests' way into the workspace: what they check that no window reads (the
// parts' state behind the façade), and the states that the road through the
// windows reaches only slowly or not at all (contour data of a given size, a
// finished map of a few pixels). The program itself reads the workspace and
// calls its operations only.

#include <memory>
#include <optional>

#include "app/logic/Workspace.h"
#include "mapview/GPXDraw.h"
#include "model/GPX.h"

class TWorkspaceProbe {
public:
  // ---- the loaded data and the source map ------------------------------------------
  static TGPX& GPXdata(TWorkspace& ws) { return *ws.fGPXdata; }
  static TGPXDraw& GPXView(TWorkspace& ws) { return ws.fSource.View(); }
  static const TGPXDraw& GPXView(const TWorkspace& ws) { return ws.fSource.View(); }
  static std::int32_t MaxDepth(const TWorkspace& ws) { return ws.fMaxDepth; }
  static const TBitmap& Picture(const TWorkspace& ws, TPicture picture) { return ws.Picture(picture); }
  static const TBitmap& ShadowMap(const TWorkspace& ws) { return ws.fSource.ShadowMap(); }
  static const TBooleanArray& ShadowArray(const TWorkspace& ws) { return ws.fSource.ShadowArray(); }
  static const TPointList& ShoreCoord(const TWorkspace& ws) { return ws.fSource.ShoreCoord(); }
  static TThinningSteps ThinningSteps(const TWorkspace& ws) { return ws.fSource.ThinningSteps(); }
  static std::int32_t Last_udInterpolationWidth(const TWorkspace& ws) { return ws.fSource.LastExtrapolationRadius(); }
  static std::int32_t Last_udDontCareRadius(const TWorkspace& ws) { return ws.fSource.LastDontCareRadius(); }
  static double maxDontCareRadius(const TWorkspace& ws) { return ws.fSource.MaxDontCareRadius(); }
  static double minDontCareRadius(const TWorkspace& ws) { return ws.fSource.MinDontCareRadius(); }
  static double MetresPerPixel(const TWorkspace& ws) { return ws.fSource.MetresPerPixel(); }
  static void SetLastInterpolationWidth(TWorkspace& ws, int pixels) { ws.fSource.fLastInterpolationWidth = pixels; }
  static void ViewChanged(TWorkspace& ws, TViewChange change) { ws.fSource.ViewChanged(change); }
  static void ResetRadii(TWorkspace& ws) { ws.fSource.ResetRadii(); }
  static void ApplyDontCareRadius(TWorkspace& ws, int R) { ws.fSource.ApplyDontCareRadius(R); }
  static std::optional<std::string> CannotInterpolate(const TWorkspace& ws) { return ws.CannotInterpolate(); }
  static void SetWaterColours(TWorkspace& ws, TColor shallow, TColor deep) { ws.SetWaterColours(shallow, deep); }

  // ---- the interpolation run ----------------------------------------------------------
  static bool InterpLoaded(const TWorkspace& ws) { return ws.fRun.Completed(); }
  static void SetInterpLoaded(TWorkspace& ws, bool loaded) { ws.fRun.fCompleted = loaded; }
  static const std::shared_ptr<TPointList>& InCoord(const TWorkspace& ws) { return ws.fRun.fInCoord; }
  static const std::shared_ptr<TValueList>& InDepth(const TWorkspace& ws) { return ws.fRun.fInDepth; }
  static const TColorArray& InterpolArray(const TWorkspace& ws) { return ws.fRun.fInterpolArray; }
  static TDoubleArray& InterpolVArray(TWorkspace& ws) { return ws.fRun.fInterpolVArray; }
  static const TDoubleArray& InterpolVArray(const TWorkspace& ws) { return ws.fRun.fInterpolVArray; }
  static std::optional<TInterpolatedMap>& InterpolatedMap(TWorkspace& ws) { return ws.fRun.fMap; }
  static const std::optional<TInterpolatedMap>& InterpolatedMap(const TWorkspace& ws) { return ws.fRun.fMap; }
  static const TInterpolationJob* Job(const TWorkspace& ws) { return ws.fRun.fJob.get(); }
  static const TInterpolationJob::TInterpolatorFactory& MakeInterpolator(const TWorkspace& ws) {
    return ws.fRun.fMakeInterpolator;
  }

  // ---- the contour map -----------------------------------------------------------------
  static TGPX& IsoData(TWorkspace& ws) { return *ws.fContours.fData; }
  static const TGPX& IsoData(const TWorkspace& ws) { return *ws.fContours.fData; }
  static TGPXDraw& IsoView(TWorkspace& ws) { return *ws.fContours.fView; }
  static const TGPXDraw& IsoView(const TWorkspace& ws) { return *ws.fContours.fView; }
  static bool IsoLoaded(const TWorkspace& ws) { return ws.fContours.Shown(); }
  static void BindIsoView(TWorkspace& ws, int width, int height) {
    ws.fContours.Bind({width, height, true}, ws.fMaxDepth);
  }

  // The contour data replaced by `data`, as if traced: its commands can act; a
  // view showing the old data shows the new.
  static void ReplaceIsoData(TWorkspace& ws, std::unique_ptr<TGPX> data) {
    TContourMap& contours = ws.fContours;
    contours.fShown = true;
    contours.fView->ForgetFreed(contours.fData.get());
    const bool shown = contours.fView->GPXd == contours.fData.get();
    contours.fData = std::move(data);
    if (shown) contours.fView->GPXd = contours.fData.get();
  }
};

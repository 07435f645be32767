// The contour map of the workspace: what "ISO Map" traces and shows.

#include <chrono>
#include <functional>
#include <stdexcept>

#include "app/logic/ContourOutput.h"
#include "app/logic/Dialogs.h"
#include "app/logic/MapPicture.h"
#include "app/logic/Workspace.h"
#include "mapview/GPXDraw.h"

namespace {
const TInterpolatedMap& FinishedMap(const std::optional<TInterpolatedMap>& map) {
  if (!map) throw std::logic_error("There is no interpolated map to trace contours on.");
  return *map;
}

// The tracer's way to the window, with the contour view bound to what is traced
// so far before the window is told to show it.
//
// Each refresh draws every contour traced so far, so with thousands of levels
// refreshing after each would cost far more than the tracing: a level's refresh
// is left out until four times as long as the last one took has passed, which
// keeps the refreshes to a fifth of the time. The command shows the end result.
class TBoundContourHost : public TIsoMapHost {
public:
  using TClock = std::chrono::steady_clock;

  TBoundContourHost(TIsoMapHost* window, std::function<void()> bind, const bool& stop)
      : fWindow(window), fBind(std::move(bind)), fStop(stop) {}

  void SetIsoProgressMax(int maximum) override {
    if (fWindow) fWindow->SetIsoProgressMax(maximum);
  }
  void SetIsoProgress(int position) override {
    if (fWindow) fWindow->SetIsoProgress(position);
  }
  void ProcessMessages() override {
    if (fWindow) fWindow->ProcessMessages();
  }
  bool StopRequested() override { return fStop; }
  void UpdateIsoImage() override {
    const TClock::time_point start = TClock::now();
    if (start - fLastEnd < kIdleFactor * fLastCost) return;
    fBind();
    if (fWindow) fWindow->UpdateIsoImage();
    fLastEnd = TClock::now();
    fLastCost = fLastEnd - start;
  }

private:
  static constexpr int kIdleFactor = 4;
  TIsoMapHost* fWindow;
  std::function<void()> fBind;
  const bool& fStop;
  TClock::time_point fLastEnd{};
  TClock::duration fLastCost{};
};
}  // namespace

TWorkspace::TContourStep TWorkspace::CheckContourStep(std::string_view stepText) const {
  if (!fInterpolatedMap) return {0, "There is no interpolated map to trace contours on: run \"Interpolate\" first."};
  if (fInterpolatedMap->MaxDepth <= 0)
    return {0, "The interpolated map has no depth (maximum depth 0 cm): there are no contours to trace."};
  const std::optional<int> step = ParseIsoStep(stepText);
  if (!step) return {0, IsoStepError(stepText)};
  return {*step, TooManyLevelsError(fInterpolatedMap->MaxDepth, *step)};
}

TWorkspace::TContourAnswer TWorkspace::TraceContours(std::string_view stepText, const TMapArea& contourArea,
                                                     TIsoMapHost* host) {
  TContourAnswer answer;
  RefuseWhileHeld("trace the contours");
  // Refused before anything is cleared.
  const TContourStep step = CheckContourStep(stepText);
  if (!step.Error.empty()) {
    fDialogs.ShowError(step.Error);
    return answer;
  }
  // The tracer pumps the window's messages between levels: until it ends, the
  // operations that would change the view, the mask or the data hold off.
  struct TTracing {
    bool& flag;
    explicit TTracing(bool& f) : flag(f) { flag = true; }
    ~TTracing() { flag = false; }
  };
  TGPXUnlinked unlinked;  // the old contours, alive until the view is bound again
  {
    const TTracing tracing(fTracing);
    fStopTracing = false;
    Draw(TPicture::IsoMap).SetSize(0, 0);
    unlinked = ClearContours();
    TBoundContourHost bound(host, [&] { BindIsoView(contourArea); }, fStopTracing);
    TraceLevels(step.Step, &bound);
  }
  if (fStopTracing) {
    // Stopped (the window closes): no half-traced contours are left to save.
    Draw(TPicture::IsoMap).SetSize(0, 0);
    const TGPXUnlinked traced = ClearContours();
    fIsoLoaded = false;
    answer.Stopped = true;
    return answer;
  }
  answer.Tracks = fIsoData->trk.Count();
  answer.Points = CountPoints(*fIsoData, kHTOverhead);
  AddShoreLinesToContours();
  BindIsoView(contourArea);
  answer.ContourMode = fIsoView->MouseMode;
  answer.Traced = true;
  return answer;
}

TGPXUnlinked TWorkspace::ClearContours() {
  fIsoView->Clear();
  fIsoView->ForgetFreed(fIsoData.get());
  return fIsoData->Clear();
}

void TWorkspace::TraceLevels(int step, TIsoMapHost* host) {
  const TInterpolatedMap& map = FinishedMap(fInterpolatedMap);
  TMovingSquares tracer(*fIsoData, map.Projection, Draw(TPicture::IsoMap), Draw(TPicture::Interpolated), map.Mask,
                        host);
  tracer.clShallow = map.Shallow;
  tracer.clDeep = map.Deep;
  tracer.GenerateISO(0, map.MaxDepth, step);
}

void TWorkspace::AddShoreLinesToContours() {
  const TInterpolatedMap& map = FinishedMap(fInterpolatedMap);
  CopyShoreLineSegments(fGPXdata->trk, fIsoData->trk);
  DrawShoreLines(Draw(TPicture::IsoMap).Canvas(), fGPXdata->trk, map.Projection, fGPXView->TrackWidth, map.Shallow);
}

void TWorkspace::BindIsoView(const TMapArea& area) {
  fIsoView->GPXd = fIsoData.get();
  fIsoLoaded = true;
  fIsoView->MaxDepth = fInterpolatedMap ? fInterpolatedMap->MaxDepth : fMaxDepth;
  BindAndFit(*fIsoView, Draw(TPicture::Contour), area.Width, area.Height);
  fContourFitPending = !area.Visible;
}

/*
 * Drives the interpolation run of the map. PrepareSamples thins the tracks and builds new sample
 * lists, shore samples first. Start copies the view's projection, size and mask into a new map and
 * gives it, with fresh grids, to a TInterpolationJob. Complete takes the finished map once and
 * paints the picture. The samples are shared pointers, so PrepareSamples and Clear replace the
 * members without altering lists an interpolator was made from. Clear refuses while a job runs,
 * because the workers write the grids held here.
 */
#include "app/logic/MapInterpolation.h"

#include <stdexcept>

#include "app/logic/Dialogs.h"
#include "app/logic/InterpolationSamples.h"
#include "app/logic/MapPicture.h"
#include "app/logic/WindowNumbers.h"
#include "gridding/ShepardGridInterp.h"
#include "mapview/GPXDraw.h"
#include "model/GPX.h"
#include "platform/Canvas.h"

namespace {
// The factory the constructor falls back on when it is given none.
std::unique_ptr<TDepthInterpolator> MakeShepardGridInterp(std::shared_ptr<const TPointList> coord,
                                                          std::shared_ptr<const TValueList> depth, double power,
                                                          double maxRadius, double minRadius, TMessageBox* messages) {
  return std::make_unique<TShepardGridInterp>(std::move(coord), std::move(depth), power, maxRadius, minRadius,
                                              messages);
}
}  // namespace

TMapInterpolation::TMapInterpolation(TDispatcher* windowThread,
                                     TInterpolationJob::TInterpolatorFactory makeInterpolator,
                                     TInterpolationJob::TBandStarter startBand, TDialogs& dialogs, TLog log)
    : fWindowThread(windowThread),
      fMakeInterpolator(makeInterpolator ? std::move(makeInterpolator) : MakeShepardGridInterp),
      fStartBand(std::move(startBand)),
      fDialogs(dialogs),
      fLog(std::move(log)),
      fInCoord(std::make_shared<TPointList>()),
      fInDepth(std::make_shared<TValueList>()) {}

TMapInterpolation::~TMapInterpolation() = default;

void TMapInterpolation::PrepareSamples(TGPX& data, const TSourceMap& area, const TThinningSteps& steps) {
  fLog("Interpolate: DecimateLatitude is " + LocaleGeneral(steps.Latitude));
  fLog("Interpolate: DecimateLongitude is " + LocaleGeneral(steps.Longitude));
  DecimateTracks(data, steps.Latitude, steps.Longitude);
  auto coord = std::make_shared<TPointList>(area.ShoreCoord());
  auto depth = std::make_shared<TValueList>(area.ShoreDepth());
  AppendTrackSamples(data, *coord, *depth);
  fInCoord = std::move(coord);
  fInDepth = std::move(depth);
  fLog("Interpolate: maxDontCareRadius is " + LocaleGeneral(area.MaxDontCareRadius()));
  fLog("Interpolate: minDontCareRadius is " + LocaleGeneral(area.MinDontCareRadius()));
}

void TMapInterpolation::Start(const TRunRequest& request, const TSourceMap& area, std::int32_t maxDepth,
                              TColor shallow, TColor deep, TInterpolationJob::TCallbacks callbacks) {
  // The check comes before anything changes, so a refused start leaves the previous run's grids
  // and job as they were.
  if (!fWindowThread) throw std::logic_error("The workspace has no window thread for a run to report to.");
  const TGPXDraw& view = area.View();
  const TBooleanArray& mask = area.ShadowArray();
  const int W = view.Width();
  const int H = view.Height();
  TInterpolatedMap map;
  map.Projection = view.Projection();
  map.Width = W;
  map.Height = H;
  map.MaxDepth = maxDepth;
  map.Shallow = shallow;
  map.Deep = deep;
  map.Mask.SetLength(W, H);
  // Only the overlap of view and mask is copied: an 800 × 600 view with a 790 × 600 mask copies
  // columns 0 to 789.
  for (int x = 0; x < W && x < mask.Width(); ++x)
    for (int y = 0; y < H && y < mask.Height(); ++y) map.Mask[x][y] = mask[x][y];

  auto interpolator = fMakeInterpolator(fInCoord, fInDepth, request.Power, area.MaxDontCareRadius(),
                                        area.MinDontCareRadius(), &fDialogs);
  // Fresh grids: every pixel starts black at fraction 0.
  fInterpolArray.SetLength(W, H);
  fInterpolVArray.SetLength(W, H);
  // Reset here so that Completed() stays false until this run's Complete takes its map.
  fCompleted = false;
  fSmoothingRuns = request.SmoothingRuns;
  if (!callbacks.Log) callbacks.Log = fLog;
  // Each run gets a new job, and assigning it releases the one before.
  fJob = std::make_unique<TInterpolationJob>(*fWindowThread, std::move(callbacks), fStartBand);
  // The grids are members of this object, so they outlive the job as Start requires.
  fJob->Start(std::move(interpolator), std::move(map), fInterpolArray, fInterpolVArray, request.Threads);
}

void TMapInterpolation::Stop() {
  if (fJob) fJob->RequestStop();
}

TMapInterpolation::TOutcome TMapInterpolation::Complete(TBitmap& picture, const TGPX& data, int trackWidth) {
  TOutcome outcome;
  // Once: the map leaves the job, and a second call finds none.
  if (!fJob) return outcome;
  // TakeMap answers nothing before the end, after a stop or after an earlier take, so the rest
  // runs at most once per run.
  std::optional<TInterpolatedMap> map = fJob->TakeMap();
  if (!map) return outcome;
  outcome.MissingColumns = fJob->MissingColumnsText();
  fMap = std::move(map);
  fCompleted = true;
  outcome.Completed = true;
  // The picture: the colours, smoothed, with the shore lines over them.
  GridToPicture(fInterpolArray, picture);
  // The pass count is the one the request gave at Start, and each pass uses the finished map's
  // mask.
  for (int i = 0; i < fSmoothingRuns; ++i) SmoothMap(picture, fMap->Mask);
  DrawShoreLines(picture.Canvas(), data.trk, fMap->Projection, trackWidth, fMap->Shallow);
  // Missing columns still count as a completed run: the map and picture are kept, and the gap is
  // only reported.
  if (!outcome.MissingColumns.empty()) {
    fLog("Interpolation failed for columns " + outcome.MissingColumns);
    fDialogs.ShowError("The interpolation failed for the columns " + outcome.MissingColumns +
                       ": they stay black on the map. The debug log has the reasons.");
  }
  return outcome;
}

void TMapInterpolation::Clear() {
  // The workers of a running job write fInterpolArray and fInterpolVArray, so they must not be
  // released here.
  if (Running()) throw std::logic_error("An interpolation run cannot be forgotten while it runs.");
  fMap.reset();
  fJob.reset();  // a finished job's map belongs to data that is gone
  fCompleted = false;
  fInterpolArray.SetLength(0, 0);
  fInterpolVArray.SetLength(0, 0);
  // Empty new lists replace the samples, so a Start with no PrepareSamples before it interpolates
  // from no samples.
  fInCoord = std::make_shared<TPointList>();
  fInDepth = std::make_shared<TValueList>();
}
